#pragma once

#include "OlvDialogLookAndFeel.h"

namespace OlvDialog
{
// Base of every dialog card: paints the card panel and carries the look that the dialog host
// takes on, so the card and its children draw with it.
class OlvModalContent : public juce::Component
{
public:
    OlvModalContent();

    void paint (juce::Graphics& g) override;

    // Whether a plain Return confirms the card (Ctrl+Return always does).
    virtual bool acceptsReturnKey() const { return true; }

    OlvDialogLookAndFeel lookAndFeel;

    static constexpr float cornerRadius = 12.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvModalContent)
};
} // namespace OlvDialog
