#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterTable.h"

#include <array>
#include <functional>

// One parameter-tree listener per tracked parameter, each knowing its position in
// trackedParameterIds, so that a change reaches the handler without any lookup by name (hosts
// deliver automation on the audio thread). Registers in table order when built and removes
// itself when destroyed.
class TrackedParameterListeners
{
public:
    // Called on the thread that changed the parameter; must not lock or allocate.
    using Handler = std::function<void (int trackedIndex, float newValue)>;

    TrackedParameterListeners (juce::AudioProcessorValueTreeState& parameters, Handler handler);
    ~TrackedParameterListeners();

    // What the tree calls for tracked position i.
    juce::AudioProcessorValueTreeState::Listener& listenerFor (int trackedIndex) noexcept
    {
        return entries[(size_t) trackedIndex];
    }

private:
    struct Entry final : juce::AudioProcessorValueTreeState::Listener
    {
        TrackedParameterListeners* owner = nullptr;
        int index = 0;
        void parameterChanged (const juce::String&, float newValue) override { owner->handler (index, newValue); }
    };

    juce::AudioProcessorValueTreeState& parameters;
    Handler handler;
    std::array<Entry, numTrackedParameters> entries;

    JUCE_DECLARE_NON_COPYABLE (TrackedParameterListeners)
};
