#include "TarvoloAudioProcessorEditor.h"

#include "../processor/TarvoloAudioProcessor.h"

TarvoloAudioProcessorEditor::TarvoloAudioProcessorEditor (TarvoloAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit), audioProcessor (processorToEdit)
{
    setResizable (false, false);
    setSize (848, 640);
}

void TarvoloAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF10161C));
    g.setColour (juce::Colour (0xFF64C6B1));
    g.setFont (28.0f);
    g.drawText ("Tarvolo", getLocalBounds(), juce::Justification::centred);
}
