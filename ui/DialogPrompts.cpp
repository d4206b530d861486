/*
 * Turns a prompt into an embedded dialog by handing showEmbeddedDialog() three things: a factory
 * for the card, the function that wires its controls, and an adapter that passes the answer to the
 * caller. If the parent is not an EmbeddedDialogParent, no card is made and onResult does not run.
 */
#include "DialogPrompts.h"

namespace OlvDialog
{
void showConfirmDialog (juce::Component* parent, const juce::String& title, const juce::String& message,
                        const juce::String& confirmText, const juce::String& cancelText,
                        std::function<void (int)> onResult)
{
    showEmbeddedDialog<ConfirmContent> (
        parent,
        [title, message, confirmText, cancelText] { return new ConfirmContent (title, message, confirmText, cancelText); },
        wireConfirmContent,
        [onResult = std::move (onResult)] (ConfirmContent*, int code)
        {
            // An empty onResult is skipped. The copy stays valid if the callback causes this
            // lambda to be destroyed.
            if (auto callback = onResult)
                callback (code);
        });
}

void showPresetNameDialog (juce::Component* parent, const juce::String& title, const juce::String& message,
                           const juce::String& initialText,
                           std::function<void (int, const juce::String&)> onResult)
{
    showEmbeddedDialog<PresetNameContent> (
        parent,
        [title, message, initialText] { return new PresetNameContent (title, message, initialText); },
        wirePresetNameContent,
        [onResult = std::move (onResult)] (PresetNameContent* card, int code)
        {
            // The field is read before the callback starts. Its text is passed on for cancel too,
            // so callers must check the code before using it.
            if (auto callback = onResult)
                callback (code, card != nullptr ? card->textField.getText() : juce::String());
        });
}
} // namespace OlvDialog
