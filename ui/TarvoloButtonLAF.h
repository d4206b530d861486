#pragma once

#include "TarvoloLookAndFeel.h"

// The look of the section buttons: a rounded fill and either a text or a drawn icon, named by
// the button's "TarvoloIcon" property ("power", "phase", "tarv" or "wave").
class TarvoloButtonLAF : public TarvoloLookAndFeel
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;
};

// The icon path for a button of this size; empty for an unknown name. Waveform index 0 sine,
// 1 triangle, 2 saw, 3 square, anything else random.
juce::Path makeButtonIconPath (const juce::String& icon, int waveformIndex, float width, float height,
                               float& strokeThickness);
