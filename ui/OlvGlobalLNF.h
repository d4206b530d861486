#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The framework's look with nothing changed; the base of the call-out look.
class OlvGlobalLNF : public juce::LookAndFeel_V4
{
};

// A call-out look that draws no arrow, border or background: the content paints its own panel.
std::unique_ptr<juce::LookAndFeel_V4> makeTransparentCalloutLaf();

// The look of invisible hit areas that only darken under the mouse.
std::unique_ptr<juce::LookAndFeel_V4> makeHitboxLnf();
