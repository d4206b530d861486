#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "MessageThreadPoller.h"

// The LV2 wrapper tells its host a parameter's value only when that parameter changes while
// running, so a host that reads values from the plug-in never learns those set before it listened
// (at instantiation) or left equal by a restore. On request, every parameter's current value goes
// once through the wrapper's own change path, on the message thread. Other wrappers report values
// themselves, so there it does nothing.
class HostValueReporter
{
public:
    explicit HostValueReporter (juce::AudioProcessor& processorToReport);

    // Any thread: the report runs at the next 16 ms tick.
    void requestReport() noexcept;

    bool isActive() const noexcept { return active; }

private:
    void report();

    juce::AudioProcessor& processor;
    const bool active;
    Olvrin::rt::MessageThreadPoller poller;

    JUCE_DECLARE_NON_COPYABLE (HostValueReporter)
};
