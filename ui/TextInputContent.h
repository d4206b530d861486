#pragma once

#include "DialogCardParts.h"
#include "OlvModalContent.h"

#include <functional>

namespace OlvDialog
{
// A text prompt: brand, title, message, a one-line field and confirm and cancel buttons.
// Return in the field calls onReturn.
class TextInputContent : public OlvModalContent
{
public:
    TextInputContent (const juce::String& title, const juce::String& message, const juce::String& initialText);

    void resized() override;

    std::function<void()> onReturn;
    juce::Label brandLabel;
    juce::Label titleLabel;
    Olvrin::ui::ModalMessageLabel messageLabel;
    juce::TextEditor textField;
    BarButton confirmButton;
    BarButton cancelButton;

protected:
    // Message, field and buttons centred in the space below a header row ending at headerTop.
    void layoutPrompt (int headerTop);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TextInputContent)
};

// The prompt for a new preset's name: 640 x 224, confirmed with "SAVE".
class PresetNameContent : public TextInputContent
{
public:
    PresetNameContent (const juce::String& title, const juce::String& message, const juce::String& initialText);

    void resized() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetNameContent)
};

// Connects the buttons and Return in the field to finish, gives the host the card's look, and
// focuses the field with its whole text selected so that typing replaces it.
void wireTextInputContent (TextInputContent* card, juce::Component* host, std::function<void (int)> finish);
void wirePresetNameContent (PresetNameContent* card, juce::Component* host, std::function<void (int)> finish);
} // namespace OlvDialog
