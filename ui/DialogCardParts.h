#pragma once

#include "BarButton.h"
#include "ModalMessageLabel.h"
#include "OlvModalContent.h"

#include <functional>

namespace OlvDialog
{
// What the dialog cards share: the brand text, label and button styling and the header row.

const juce::String& dialogBrandText(); // "Olvrin  |"

constexpr int dialogButtonWidth = 128;
constexpr int dialogButtonHeight = 32;
constexpr int dialogButtonGap = 20;

// Width in pixels of the text on one line in the font, rounded up.
int measureTextWidth (const juce::String& text, const juce::Font& font);

void styleBrandLabel (juce::Label& label);
void styleTitleLabel (juce::Label& label, const juce::String& title);
void styleMessageLabel (Olvrin::ui::ModalMessageLabel& label, const juce::String& message, float fontHeight);
void styleDialogButton (BarButton& button);

// Places the brand label and the title in the card's top row, which ends at `top`.
void layoutCardHeader (juce::Label& brandLabel, juce::Label& titleLabel, int width, int top);

// Confirm answers 1 and cancel 0 through copies of finish; the host takes the card's look so
// that the card and its children draw with it.
void wireCardButtons (OlvModalContent& card, BarButton& confirmButton, BarButton& cancelButton,
                      juce::Component& host, const std::function<void (int)>& finish);

// Places the confirm button and, when visible, the cancel button centred at the card's bottom.
void layoutCardButtons (BarButton& confirmButton, BarButton& cancelButton, int width, int height);
} // namespace OlvDialog
