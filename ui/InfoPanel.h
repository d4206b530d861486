#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A container that paints the standard dark panel with 12 px corners.
class InfoPanel : public juce::Component
{
public:
    InfoPanel() = default;

    void paint (juce::Graphics& g) override;
};
