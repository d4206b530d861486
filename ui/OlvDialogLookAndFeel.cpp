/*
 * Draws the dialog cards' text fields as rounded boxes that get an outline only while they hold
 * keyboard focus, and resolves fonts through embeddedTypefaceForFont.
 */
#include "OlvDialogLookAndFeel.h"

#include "Palette.h"
#include "TarvoloLookAndFeel.h"

namespace OlvDialog
{
OlvDialogLookAndFeel::OlvDialogLookAndFeel()
{
    setColour (juce::ResizableWindow::backgroundColourId, TarvoloPalette::panelGreyColour);
}

juce::Typeface::Ptr OlvDialogLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return embeddedTypefaceForFont (font);
}

void OlvDialogLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, fieldCornerRadius);
}

void OlvDialogLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Passing true also counts focus held by a child of the editor.
    if (! editor.hasKeyboardFocus (true))
        return;

    juce::Path outline;
    // The stroke is centred on this path: inset by 0.5 and 2 wide, it runs from 0.5 outside the
    // field's edge to 1.5 inside it.
    outline.addRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f,
                                 fieldCornerRadius, fieldCornerRadius, true, true, true, true);
    g.setColour (juce::Colours::white);
    g.strokePath (outline, juce::PathStrokeType (2.0f));
}
} // namespace OlvDialog
