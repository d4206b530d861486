#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Preset library seam: no folders, no presets.
class PresetLibrary
{
public:
    PresetLibrary (juce::AudioProcessorValueTreeState& tree, const juce::String& productFolderName);

    juce::File resolvePresetFile (const juce::String& key) const;
    bool loadPresetFile (const juce::File& file);

    bool controlsLocked = true;

private:
    juce::AudioProcessorValueTreeState& parameters;
};
