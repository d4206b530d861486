#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace OlvDialog
{
// The look of the dialog cards: embedded fonts and the rounded text field with a white focus ring.
class OlvDialogLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OlvDialogLookAndFeel();

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;

    static constexpr float fieldCornerRadius = 12.0f;
};
} // namespace OlvDialog
