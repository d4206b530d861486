/*
 * Checks the state menu's rows by clicking and hovering them in a test window. A recorder gives
 * each of the menu's five callbacks a name and collects the names in one list, so a single
 * comparison covers which callbacks ran, how often and in what order. The test in which a callback
 * deletes the menu builds its own instead, and the last one compares a rendered picture.
 */
#include "GoldenImage.h"
#include "MenuTestSupport.h"

#include "ui/OlvStateMenu.h"

#include <gtest/gtest.h>

using OlvDialog::OlvStateMenu;

namespace
{
// A menu whose every callback records its name.
struct RecordingStateMenu
{
    // The callbacks capture this recorder, so it must stay at the same address for as long as the
    // menu can call them.
    explicit RecordingStateMenu (bool pasteEnabled)
        : menu (new OlvStateMenu ("Copy A to B", pasteEnabled,
                                  [this] { calls.push_back ("first"); }, [this] { calls.push_back ("copy"); },
                                  [this] { calls.push_back ("paste"); }, [this] { calls.push_back ("reset"); },
                                  [this] { calls.push_back ("close"); }))
    {
        window.addAndMakeVisible (menu);
        menu->setBounds (20, 20, 160, 128);
    }

    // Index 0 to 3 follows the order on screen; the index is not checked.
    BarButton& row (int index)
    {
        BarButton* rows[] = { &menu->firstRow, &menu->copyRow, &menu->pasteRow, &menu->resetRow };
        return *rows[index];
    }

    menutest::TestWindow window;
    std::vector<juce::String> calls;
    OlvStateMenu* menu;
};
} // namespace

TEST (OlvStateMenu, RowsReadTheirTextsInOrder)
{
    RecordingStateMenu recorder (true);
    const char* texts[] = { "Copy A to B", "Copy state", "Paste state", "Reset to default" };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (recorder.row (i).getButtonText(), texts[i]);
}

// A click calls that row's callback and then closes; no other row reports.
TEST (OlvStateMenu, ClickCallsOnlyThatRowThenCloses)
{
    const char* names[] = { "first", "copy", "paste", "reset" };
    for (int i = 0; i < 4; ++i)
    {
        // A new recorder for each row starts with an empty list and a menu that has not yet been
        // closed.
        RecordingStateMenu recorder (true);
        recorder.window.click (recorder.window.centreOf (recorder.row (i)));
        const std::vector<juce::String> expected { names[i], "close" };
        EXPECT_EQ (recorder.calls, expected) << names[i];
    }
}

TEST (OlvStateMenu, DisabledPasteRowTakesNoClick)
{
    RecordingStateMenu recorder (false);
    EXPECT_FALSE (recorder.row (2).isEnabled());
    recorder.window.click (recorder.window.centreOf (recorder.row (2)));
    EXPECT_TRUE (recorder.calls.empty());

    // The same recorder is used again: a click on an enabled row must still work, and its two
    // entries must be the only ones.
    recorder.window.click (recorder.window.centreOf (recorder.row (1)));
    const std::vector<juce::String> expected { "copy", "close" };
    EXPECT_EQ (recorder.calls, expected);
}

TEST (OlvStateMenu, RowsAreThirtyTwoHighAndTheLastShrinksToWhatIsLeft)
{
    const struct
    {
        int height;
        // At height 100, three full rows use 96 and leave 4 for the last. At height 40 the second
        // row gets 8 and the others nothing.
        int rowHeights[4];
    } cases[] = { { 128, { 32, 32, 32, 32 } }, { 100, { 32, 32, 32, 4 } }, { 40, { 32, 8, 0, 0 } } };

    for (const auto& c : cases)
    {
        RecordingStateMenu recorder (true);
        recorder.menu->setSize (160, c.height);
        int y = 0;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (recorder.row (i).getBounds(), juce::Rectangle<int> (0, y, 160, c.rowHeights[i]))
                << "height " << c.height << " row " << i;
            // Summing the expected heights also fixes where empty rows lie: at height 40 the rows
            // start at 0, 32, 40 and 40.
            y += c.rowHeights[i];
        }
    }
}

// The row's callback deletes the menu, as dismissing the call-out does: the follow-up close
// must find the menu gone instead of calling through it.
TEST (OlvStateMenu, RowCallbackThatDeletesTheMenuLeavesNoDanglingCall)
{
    menutest::TestWindow window;
    int closes = 0;
    OlvStateMenu* menu = nullptr;
    // Captures the pointer by reference because it is still null here; the menu is assigned only
    // afterwards, and the lambda reads it when it runs.
    auto deleteMenu = [&] { window.removeChildComponent (menu); delete menu; };
    menu = new OlvStateMenu ("Copy B to A", true, deleteMenu, deleteMenu, deleteMenu, deleteMenu, [&] { ++closes; });
    window.addAndMakeVisible (menu);
    menu->setBounds (20, 20, 160, 128);
    // A SafePointer turns null when its component is deleted, so the test can see the deletion
    // without touching the freed menu.
    juce::Component::SafePointer<juce::Component> alive (menu);

    window.click (window.centreOf (menu->resetRow));
    // Pumping gives a close that was posted as a message the chance to arrive, so a late call
    // would be counted too.
    tarvolo::test::pumpMessages (20);

    EXPECT_EQ (alive.getComponent(), nullptr);
    EXPECT_EQ (closes, 0);
}

TEST (OlvStateMenu, GoldenWithPasteDisabledAndCopyHovered)
{
    RecordingStateMenu recorder (false);
    recorder.window.moveTo (recorder.window.centreOf (recorder.row (1)));
    tarvolo::test::pumpMessages (400);
    EXPECT_MATCHES_GOLDEN (menutest::renderOnBackdrop (*recorder.menu), "state-menu", tarvolo::test::GoldenTolerance {});
}
