#pragma once

#include "ConfirmContent.h"
#include "EmbeddedDialog.h"
#include "TextInputContent.h"

namespace OlvDialog
{
// Asks with a message card. onResult gets 1 for confirm, 0 for cancel or Escape, once.
// An empty cancelText gives a one-button message; an empty confirmText shows "OK".
void showConfirmDialog (juce::Component* parent, const juce::String& title, const juce::String& message,
                        const juce::String& confirmText, const juce::String& cancelText,
                        std::function<void (int)> onResult);

// Asks for a preset name, with initialText selected in the field. onResult gets 1 (SAVE or
// Return in the field) or 0 (CANCEL, or Escape when it reaches the host) and the field's text.
void showPresetNameDialog (juce::Component* parent, const juce::String& title, const juce::String& message,
                           const juce::String& initialText,
                           std::function<void (int, const juce::String&)> onResult);
} // namespace OlvDialog
