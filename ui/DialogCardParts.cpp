/*
 * Gives the dialog cards a common look and arrangement. The style functions set text, fonts and
 * colours, the layout functions work out bounds from the card's size, and wireCardButtons() links
 * clicks to the dialog's answer. layoutCardHeader() measures the brand text itself, so its font
 * must stay the same as the one in styleBrandLabel().
 */
#include "DialogCardParts.h"

#include "EmbeddedFonts.h"
#include "Palette.h"

#include <cmath>

namespace OlvDialog
{
const juce::String& dialogBrandText()
{
    static const juce::String text ("Olvrin  |");
    return text;
}

int measureTextWidth (const juce::String& text, const juce::Font& font)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    // The arguments take in all glyphs, trailing spaces included. Rounding up turns 50.2 into 51,
    // so a label of this width does not cut the text.
    return (int) std::ceil (glyphs.getBoundingBox (0, -1, true).getWidth());
}

void styleBrandLabel (juce::Label& label)
{
    label.setText (dialogBrandText(), juce::dontSendNotification);
    label.setFont (makeMontserratBoldFont (16.0f));
    label.setColour (juce::Label::textColourId, TarvoloPalette::lightTextColour);
    label.setJustificationType (juce::Justification::centredLeft);
}

void styleTitleLabel (juce::Label& label, const juce::String& title)
{
    label.setText (title, juce::dontSendNotification);
    label.setFont (makeMontserratMediumFont (16.0f));
    label.setColour (juce::Label::textColourId, TarvoloPalette::lightTextColour);
    label.setJustificationType (juce::Justification::centredLeft);
}

void styleMessageLabel (Olvrin::ui::ModalMessageLabel& label, const juce::String& message, float fontHeight)
{
    label.setFont (makeMontserratMediumFont (fontHeight));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setJustificationType (juce::Justification::centred);
    label.setText (message, juce::dontSendNotification);
}

void styleDialogButton (BarButton& button)
{
    // Together with the solid look this keeps the text white, even on a disabled button.
    button.setForceLightText (true);
    button.useSolidStyle();
    button.setRedHover (false);
    // This colour outranks the red tint, so setRedHover (true) has no visible effect while it is
    // set.
    button.customHoverColour = TarvoloPalette::accentPinkColour;
    button.setCornerRadius (12.0f);
}

void wireCardButtons (OlvModalContent& card, BarButton& confirmButton, BarButton& cancelButton,
                      juce::Component& host, const std::function<void (int)>& finish)
{
    // Answering may delete the button and this lambda with it, so the call runs on a local copy.
    confirmButton.onClick = [finish] { auto answer = finish; answer (1); };
    cancelButton.onClick = [finish] { auto answer = finish; answer (0); };
    // The host only refers to the card's look and does not own it.
    if (&host.getLookAndFeel() != &card.lookAndFeel)
        host.setLookAndFeel (&card.lookAndFeel);
}

void layoutCardHeader (juce::Label& brandLabel, juce::Label& titleLabel, int width, int top)
{
    const auto headerHeight = juce::jmax (top - 12, 0);
    const auto innerWidth = juce::jmax (width - 24, 0);
    // The cap keeps the title's width from going negative. On a card 480 wide, brand text of 70
    // gives a brand label of 80 and a title from 92 to 468.
    const auto brandWidth = juce::jmin (innerWidth, measureTextWidth (dialogBrandText(), makeMontserratBoldFont (16.0f)) + 10);
    brandLabel.setBounds (12, 6, brandWidth, headerHeight);
    titleLabel.setBounds (brandWidth + 12, 6, innerWidth - brandWidth, headerHeight);
}

void layoutCardButtons (BarButton& confirmButton, BarButton& cancelButton, int width, int height)
{
    // A hidden cancel button takes no space and keeps its old bounds. At a width of 480 two
    // buttons take 276, so they start at 102 and 250; a single one starts at 176.
    const auto both = cancelButton.isVisible();
    const auto total = both ? 2 * dialogButtonWidth + dialogButtonGap : dialogButtonWidth;
    const auto x0 = (width - total) / 2;
    const auto y = height - 54;
    confirmButton.setBounds (x0, y, dialogButtonWidth, dialogButtonHeight);
    if (both)
        cancelButton.setBounds (x0 + dialogButtonWidth + dialogButtonGap, y, dialogButtonWidth, dialogButtonHeight);
}
} // namespace OlvDialog
