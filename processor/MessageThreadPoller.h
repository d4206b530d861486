#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

namespace Olvrin::rt
{
// A 16 ms message-thread timer that runs its callback once per tick when a run was requested.
// Requesting a run is one atomic store, so it is safe from any thread, the audio thread included.
class MessageThreadPoller : private juce::Timer
{
public:
    explicit MessageThreadPoller (std::function<void()> callbackToRun);
    ~MessageThreadPoller() override;

    void start();
    void stop();
    void requestRun() noexcept { pending.store (true, std::memory_order_release); }
    bool isRunPending() const noexcept { return pending.load (std::memory_order_acquire); }
    bool isRunning() const noexcept { return isTimerRunning(); }

    // Pollers of the process whose timer runs now.
    static int getNumRunning() noexcept;

    void timerCallback() override;

private:
    std::function<void()> callback;
    std::atomic<bool> pending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MessageThreadPoller)
};
} // namespace Olvrin::rt
