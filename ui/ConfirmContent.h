#pragma once

#include "DialogCardParts.h"
#include "OlvModalContent.h"

#include <functional>

namespace OlvDialog
{
// A message card: brand, title, scrolling message and one or two buttons. Return confirms.
class ConfirmContent : public OlvModalContent
{
public:
    // An empty confirmText shows "OK"; an empty cancelText leaves a one-button message.
    ConfirmContent (const juce::String& title, const juce::String& message,
                    const juce::String& confirmText, const juce::String& cancelText);

    void resized() override;

    static constexpr int cardWidth = 480;
    static constexpr int minHeight = 180;
    static constexpr int maxHeight = 360;

    juce::Label brandLabel;
    juce::Label titleLabel;
    Olvrin::ui::ModalMessageLabel messageLabel;
    BarButton confirmButton;
    BarButton cancelButton;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfirmContent)
};

// Connects the card's buttons to the dialog's finish and gives the host the card's look.
void wireConfirmContent (ConfirmContent* card, juce::Component* host, std::function<void (int)> finish);
} // namespace OlvDialog
