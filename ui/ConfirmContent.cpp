/*
 * Builds a message card whose height follows its text, and connects its buttons to a dialog's
 * result function. The constructor styles the parts, measures the message and sets the size, which
 * makes resized() place everything. wireConfirmContent() comes later, once the card has a host.
 */
#include "ConfirmContent.h"

#include "EmbeddedFonts.h"

namespace OlvDialog
{
ConfirmContent::ConfirmContent (const juce::String& title, const juce::String& message,
                                const juce::String& confirmText, const juce::String& cancelText)
    : confirmButton (confirmText.isEmpty() ? juce::String ("OK") : confirmText.toUpperCase(), makeMontserratMediumFont (15.0f)),
      cancelButton (cancelText.isEmpty() ? juce::String ("CANCEL") : cancelText.toUpperCase(), makeMontserratMediumFont (15.0f))
{
    styleBrandLabel (brandLabel);
    styleTitleLabel (titleLabel, title);
    styleMessageLabel (messageLabel, message, 15.0f);
    styleDialogButton (confirmButton);
    styleDialogButton (cancelButton);

    for (auto* child : std::initializer_list<juce::Component*> { &brandLabel, &titleLabel, &messageLabel, &confirmButton, &cancelButton })
        addAndMakeVisible (child);
    // Must follow addAndMakeVisible(), which would show the button again, and precede setSize(),
    // because resized() places the buttons by this visibility.
    cancelButton.setVisible (cancelText.isNotEmpty());

    // 452 is the message width in resized(), 480 - 28, and 112 is the height it keeps from the
    // message. A preferred height of 120 gives a card of 232 and a label of exactly 120; one of
    // 300 is cut to a card of 360 and a label of 248.
    const auto height = juce::jlimit (minHeight, maxHeight, messageLabel.getPreferredHeight (452) + 112);
    setSize (cardWidth, height);
}

void ConfirmContent::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto top = juce::jmin (h, 40);
    layoutCardHeader (brandLabel, titleLabel, w, top);
    messageLabel.setBounds (14, top + 6, juce::jmax (w - 28, 0),
                            juce::jmax (juce::jmin (h - top, juce::jmax (h - 100, 0)) - 12, 0));
    layoutCardButtons (confirmButton, cancelButton, w, h);
}

void wireConfirmContent (ConfirmContent* card, juce::Component* host, std::function<void (int)> finish)
{
    if (card == nullptr || host == nullptr)
        return;

    wireCardButtons (*card, card->confirmButton, card->cancelButton, *host, finish);
}
} // namespace OlvDialog
