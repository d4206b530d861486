#pragma once

#include "BarButton.h"

#include <functional>

namespace OlvDialog
{
// The A/B state menu: the caller's first item, "Copy state", "Paste state" and
// "Reset to default". A row click calls that row's callback, then onClose.
class OlvStateMenu : public juce::Component
{
public:
    OlvStateMenu (const juce::String& firstItemText, bool pasteEnabled,
                  std::function<void()> onFirstItem, std::function<void()> onCopy,
                  std::function<void()> onPaste, std::function<void()> onReset,
                  std::function<void()> onClose);

    void resized() override;

    BarButton firstRow, copyRow, pasteRow, resetRow;
    std::function<void()> onClose;

private:
    void setUpRow (BarButton& row, std::function<void()> callback);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OlvStateMenu)
};
} // namespace OlvDialog
