#include "PresetLibrary.h"

PresetLibrary::PresetLibrary (juce::AudioProcessorValueTreeState& tree, const juce::String&)
    : parameters (tree)
{
}

juce::File PresetLibrary::resolvePresetFile (const juce::String&) const
{
    return {};
}

bool PresetLibrary::loadPresetFile (const juce::File&)
{
    return false;
}
