/*
 * Builds text prompts, lays them out and connects them to a result callback. The constructors
 * style the children and set the size, which triggers the layout; the wiring functions come
 * afterwards and fill in onReturn, so until then Return in the field does nothing. The preset
 * variant reuses the same children and layout with its own size, header depth and button text.
 */
#include "TextInputContent.h"

#include "EmbeddedFonts.h"
#include "Palette.h"

namespace OlvDialog
{
namespace
{
void styleTextField (juce::TextEditor& field, const juce::String& initialText)
{
    field.setMultiLine (false, false);
    field.setReturnKeyStartsNewLine (false);
    field.setFont (makeMontserratMediumFont (16.0f));
    field.setJustification (juce::Justification::centred);
    field.setColour (juce::TextEditor::backgroundColourId, TarvoloPalette::buttonDarkColour);
    field.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    field.setColour (juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field.setColour (juce::TextEditor::highlightColourId, TarvoloPalette::accentPinkColour.withAlpha ((juce::uint8) 0x42));
    field.setColour (juce::TextEditor::highlightedTextColourId, juce::Colours::white);
    field.setColour (juce::CaretComponent::caretColourId, TarvoloPalette::accentPinkColour);
    field.setColour (juce::ScrollBar::thumbColourId, juce::Colour (0x80FFFFFF));
    field.setColour (juce::ScrollBar::trackColourId, TarvoloPalette::buttonGreyColour);
    // False suppresses the change notification, so the initial text does not count as an edit.
    field.setText (initialText, false);
}
} // namespace

TextInputContent::TextInputContent (const juce::String& title, const juce::String& message, const juce::String& initialText)
    : confirmButton ("OK", makeMontserratMediumFont (15.0f)),
      cancelButton ("CANCEL", makeMontserratMediumFont (15.0f))
{
    styleBrandLabel (brandLabel);
    styleTitleLabel (titleLabel, title);
    styleMessageLabel (messageLabel, message, 16.0f);
    styleTextField (textField, initialText);
    styleDialogButton (confirmButton);
    styleDialogButton (cancelButton);

    for (auto* child : std::initializer_list<juce::Component*> { &brandLabel, &titleLabel, &messageLabel, &textField,
                                                                 &confirmButton, &cancelButton })
        addAndMakeVisible (child);

    juce::Component::SafePointer<TextInputContent> self (this);
    textField.onReturnKey = [self]
    {
        if (self == nullptr)
            return;
        // Calls a local copy, so the function stays alive even if it replaces onReturn or deletes
        // the card.
        if (auto callback = self->onReturn)
            callback();
    };

    // Comes last because it runs resized, which measures the message and so needs its text and
    // font in place.
    setSize (480, 208);
}

void TextInputContent::resized()
{
    layoutPrompt (juce::jmin (getHeight(), 40));
}

void TextInputContent::layoutPrompt (int top)
{
    const auto w = getWidth(), h = getHeight();
    layoutCardHeader (brandLabel, titleLabel, w, top);

    // The message block is its text height plus 12, held to 36..48. At 480 x 208 with top 40, a
    // text height of 20 gives 36, so y0 is 40 + (208 - 40 - 36 - 94) / 2 = 59 and the field starts
    // at 103. In a card too short for this, y0 stays at top.
    const auto block = juce::jlimit (36, 48, messageLabel.getPreferredHeight (w - 24) + 12);
    const auto y0 = top + juce::jmax ((h - top - block - 94) / 2, 0);
    messageLabel.setBounds (12, y0 + 6, juce::jmax (w - 24, 0), juce::jmax (block - 12, 0));
    textField.setBounds (24, y0 + block + 8, juce::jmax (w - 48, 0), 32);
    layoutCardButtons (confirmButton, cancelButton, w, h);
}

PresetNameContent::PresetNameContent (const juce::String& title, const juce::String& message, const juce::String& initialText)
    : TextInputContent (title, message, initialText)
{
    // The base constructor has already laid the card out with its own resized, since virtual calls
    // there do not reach this class; this size change runs the override.
    setSize (640, 224);
    messageLabel.setFont (makeMontserratMediumFont (15.0f));
    // The new font leaves the label's bounds as they were, so its resized is called directly.
    messageLabel.resized();
    messageLabel.repaint();
    confirmButton.setButtonText ("SAVE");
}

void PresetNameContent::resized()
{
    layoutPrompt (juce::jmin (getHeight(), 48));
}

void wireTextInputContent (TextInputContent* card, juce::Component* host, std::function<void (int)> finish)
{
    if (card == nullptr || host == nullptr)
        return;

    wireCardButtons (*card, card->confirmButton, card->cancelButton, *host, finish);

    auto& field = card->textField;
    if (field.isShowing())
        field.grabKeyboardFocus();
    // The caret moves before the selection is made, because moving it afterwards would clear the
    // highlight.
    field.moveCaretToEnd();
    field.setHighlightedRegion ({ 0, field.getText().length() });

    // Return reports 1. The copy keeps the callback alive if finishing destroys the card and this
    // lambda with it.
    card->onReturn = [finish] { auto answer = finish; answer (1); };
}

void wirePresetNameContent (PresetNameContent* card, juce::Component* host, std::function<void (int)> finish)
{
    wireTextInputContent (card, host, std::move (finish));
}
} // namespace OlvDialog
