#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class PresetLibrary;

// Draws new values for both sections and most global controls, each set inside its own change
// gesture so that the host records it like an edit. The order of the draws is fixed: one
// generator state gives one result. Leaves bypassOn, safeLimiterMode, level, power and react
// alone, and mix, depth and tilt while the controls are locked. Message thread; no lock.
class Randomiser
{
public:
    explicit Randomiser (juce::AudioProcessorValueTreeState& tree) : parameters (tree) {}

    // The library whose controls lock is honoured; null counts as locked.
    void setPresetLibrary (PresetLibrary* library) noexcept { presetLibrary = library; }

    // Width is drawn only when the output has more than one channel.
    void randomise (juce::Random& generator, int numOutputChannels);

    // A value by the parameter's type: a choice index, on or off, or anywhere in the range.
    void randomiseParameter (const juce::String& parameterId, juce::Random& generator);

    // Snapped into the range and set with host notification inside one gesture.
    void setParameterWithGesture (const juce::String& parameterId, float valueInUnits);

private:
    juce::AudioProcessorValueTreeState& parameters;
    PresetLibrary* presetLibrary = nullptr;
};
