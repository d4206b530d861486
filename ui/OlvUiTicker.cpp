/*
 * Drives registered clients from one shared timer that stops when the last one leaves. Clients are
 * held as raw pointers, so each must be removed before it is destroyed.
 */
#include "OlvUiTicker.h"

#include <algorithm>

OlvUiTicker& OlvUiTicker::instance()
{
    static OlvUiTicker ticker;
    return ticker;
}

void OlvUiTicker::addClient (Client* client)
{
    // A repeated add is ignored, so a client ticks once per pass.
    if (client != nullptr && ! isRegistered (client))
        clients.push_back (client);
    if (! isTimerRunning())
        startTimer (intervalMs);
}

void OlvUiTicker::removeClient (Client* client)
{
    clients.erase (std::remove (clients.begin(), clients.end(), client), clients.end());
    if (clients.empty())
        stopTimer();
}

bool OlvUiTicker::isRegistered (const Client* client) const
{
    return std::find (clients.begin(), clients.end(), client) != clients.end();
}

void OlvUiTicker::timerCallback()
{
    // The pass walks a copy because tick may change the live list; a client added meanwhile waits
    // for the next pass.
    const auto pass = clients;
    for (auto* client : pass)
        if (isRegistered (client))
            client->tick();
}
