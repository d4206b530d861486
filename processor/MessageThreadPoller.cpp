/*
 * A process-wide count follows which timers run, while each tick turns a pending flag into at most
 * one callback.
 */
#include "MessageThreadPoller.h"

namespace Olvrin::rt
{
namespace
{
std::atomic<int> runningPollers { 0 };
}

int MessageThreadPoller::getNumRunning() noexcept
{
    return runningPollers.load();
}

MessageThreadPoller::MessageThreadPoller (std::function<void()> callbackToRun)
    : callback (std::move (callbackToRun))
{
    jassert (callback != nullptr);
}

MessageThreadPoller::~MessageThreadPoller()
{
    if (isTimerRunning())
        --runningPollers;
    stopTimer();
    pending.store (false, std::memory_order_release);
    callback = nullptr;
}

void MessageThreadPoller::start()
{
    // Counted only on the change from stopped to running, so a repeated start() leaves the count
    // right.
    if (! isTimerRunning())
        ++runningPollers;
    startTimer (16);
}

void MessageThreadPoller::stop()
{
    if (isTimerRunning())
        --runningPollers;
    stopTimer();
    pending.store (false, std::memory_order_release);
}

void MessageThreadPoller::timerCallback()
{
    // The flag is cleared before the callback runs, so a request made during it survives for the
    // next tick.
    if (pending.exchange (false, std::memory_order_acq_rel) && callback != nullptr)
        callback();
}
} // namespace Olvrin::rt
