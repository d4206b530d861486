#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class TarvoloAudioProcessor;

// The plug-in's own window: a fixed 848 x 640 editor.
class TarvoloAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit TarvoloAudioProcessorEditor (TarvoloAudioProcessor& processorToEdit);
    ~TarvoloAudioProcessorEditor() override = default;

    void paint (juce::Graphics& g) override;

private:
    TarvoloAudioProcessor& audioProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvoloAudioProcessorEditor)
};
