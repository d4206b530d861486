/*
 * Builds a four-row menu whose rows share one click path: the row's own callback runs first, then
 * the menu's close callback if the menu still exists. Each click handler holds its callback and a
 * SafePointer to the menu, so it can tell whether the callback deleted it.
 */
#include "OlvStateMenu.h"

#include "EmbeddedFonts.h"
#include "MenuRowStyle.h"

namespace OlvDialog
{
namespace
{
// The row's callback may close the call-out and so delete the menu.
void stateMenuRowClicked (juce::Component::SafePointer<OlvStateMenu> menu, const std::function<void()>& callback)
{
    // The call runs on a local copy, because the original sits in the row's click handler and dies
    // with the menu.
    if (auto call = callback)
        call();
    if (menu == nullptr)
        return;
    // Copied for the same reason: closing may destroy onClose while it runs.
    if (auto close = menu->onClose)
        close();
}
} // namespace

OlvStateMenu::OlvStateMenu (const juce::String& firstItemText, bool pasteEnabled,
                            std::function<void()> onFirstItem, std::function<void()> onCopy,
                            std::function<void()> onPaste, std::function<void()> onReset,
                            std::function<void()> close)
    : firstRow (firstItemText, makeMontserratMediumFont (18.0f)),
      copyRow ("Copy state", makeMontserratMediumFont (18.0f)),
      pasteRow ("Paste state", makeMontserratMediumFont (18.0f)),
      resetRow ("Reset to default", makeMontserratMediumFont (18.0f)),
      onClose (std::move (close))
{
    setOpaque (false);
    setUpRow (firstRow, std::move (onFirstItem));
    setUpRow (copyRow, std::move (onCopy));
    setUpRow (pasteRow, std::move (onPaste));
    setUpRow (resetRow, std::move (onReset));
    // A disabled button does not fire onClick, so paste cannot run from a click then.
    pasteRow.setEnabled (pasteEnabled);
}

void OlvStateMenu::setUpRow (BarButton& row, std::function<void()> callback)
{
    styleMenuRow (row);
    addAndMakeVisible (row);
    row.onClick = [menu = juce::Component::SafePointer<OlvStateMenu> (this), callback = std::move (callback)]
    {
        stateMenuRowClicked (menu, callback);
    };
}

void OlvStateMenu::resized()
{
    layoutMenuRows ({ &firstRow, &copyRow, &pasteRow, &resetRow }, getWidth(), getHeight());
}
} // namespace OlvDialog
