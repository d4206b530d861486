#pragma once

#include <juce_events/juce_events.h>

#include <vector>

// One 16 ms timer for every button animation of the process. It runs only while clients are
// registered, and a pass never calls a client that left the list during that pass.
class OlvUiTicker : public juce::Timer
{
public:
    class Client
    {
    public:
        virtual ~Client() = default;
        virtual void tick() = 0;
    };

    static OlvUiTicker& instance();

    void addClient (Client* client);
    void removeClient (Client* client);

    bool isRegistered (const Client* client) const;
    int getNumClients() const noexcept { return (int) clients.size(); }

    void timerCallback() override;

    static constexpr int intervalMs = 16;

private:
    OlvUiTicker() = default;

    std::vector<Client*> clients;

    JUCE_DECLARE_NON_COPYABLE (OlvUiTicker)
};
