/*
 * Checks a five-row menu that marks the current waveform, reports a clicked row through onPick and
 * then closes. The first two tests build the menu alone and read its rows directly. The click
 * tests place it in a TestWindow or a call-out box and click a row's centre, recording what the
 * callbacks receive. The last one compares a rendering with a stored image.
 */
#include "GoldenImage.h"
#include "MenuTestSupport.h"

#include "ui/WaveformMenu.h"

#include <gtest/gtest.h>

using OlvDialog::WaveformMenu;

namespace
{
// Returns the indices of the selected rows, so comparing with a one-element list fails when a
// second row is marked as well as when none is.
std::vector<int> selectedRows (const WaveformMenu& menu)
{
    std::vector<int> selected;
    for (size_t i = 0; i < menu.rows.size(); ++i)
        if (menu.rows[i]->isSelected())
            selected.push_back ((int) i);
    return selected;
}
} // namespace

TEST (WaveformMenu, MarksExactlyTheCurrentWaveformClampedToTheFive)
{
    const struct
    {
        int index;
        // Indices outside the rows go to the nearest end: 7 marks row 4 and -1 marks row 0.
        int marked;
    } cases[] = { { 0, 0 }, { 2, 2 }, { 4, 4 }, { 7, 4 }, { -1, 0 } };

    for (const auto& c : cases)
    {
        WaveformMenu menu (c.index, {}, {});
        EXPECT_EQ (menu.selectedIndex, c.marked) << c.index;
        EXPECT_EQ (selectedRows (menu), std::vector<int> { c.marked }) << c.index;
    }
}

TEST (WaveformMenu, RowsReadTheWaveformNamesInParameterOrderAndStackThirtyTwoHigh)
{
    WaveformMenu menu (0, {}, {});
    // Setting the size triggers the layout, so the row bounds can be read without a window; row 3
    // starts at y = 96.
    menu.setSize (160, 160);
    const char* names[] = { "Sine", "Triangle", "Saw", "Square", "Random" };
    ASSERT_EQ (menu.rows.size(), 5u);
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_EQ (menu.rows[(size_t) i]->getButtonText(), names[i]);
        EXPECT_EQ (menu.rows[(size_t) i]->getBounds(), juce::Rectangle<int> (0, 32 * i, 160, 32)) << i;
    }
}

// A click on each row reports that row's index once, then closes; nothing else is reported.
TEST (WaveformMenu, ClickReportsThePickedIndexThenCloses)
{
    for (int row = 0; row < 5; ++row)
    {
        menutest::TestWindow window;
        std::vector<juce::String> calls;
        // Both callbacks write to one list, which proves their order as well as their number. The
        // menu starts on row 1, so the loop also covers picking the row already marked.
        auto* menu = new WaveformMenu (1, [&] (int index) { calls.push_back ("pick " + juce::String (index)); },
                                       [&] { calls.push_back ("close"); });
        window.addAndMakeVisible (menu);
        menu->setBounds (20, 20, 160, 160);

        window.click (window.centreOf (*menu->rows[(size_t) row]));

        const std::vector<juce::String> expected { "pick " + juce::String (row), "close" };
        EXPECT_EQ (calls, expected) << row;
    }
}

// Without onClose, a pick dismisses the call-out box the menu sits in.
TEST (WaveformMenu, PickWithoutOnCloseDismissesItsCallOutBox)
{
    menutest::TestWindow window;
    int picked = -1;
    auto menu = std::make_unique<WaveformMenu> (0, [&] (int index) { picked = index; }, nullptr);
    menu->setSize (160, 160);
    // The box takes over the menu in the next call, so the raw pointer must be fetched before the
    // move.
    auto* rawMenu = menu.get();
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (menu), { 200, 200, 10, 10 }, &window);
    // A SafePointer turns null when its component is deleted, which is how the test sees that the
    // box has gone.
    juce::Component::SafePointer<juce::CallOutBox> boxAlive (&box);
    tarvolo::test::pumpMessages (30);

    window.click (window.centreOf (*rawMenu->rows[3]));
    // Closing a call-out box goes through the message queue, so messages must run before the box
    // can be checked.
    tarvolo::test::pumpMessages (50);

    EXPECT_EQ (picked, 3);
    EXPECT_EQ (boxAlive.getComponent(), nullptr);
}

// A pick whose callback deletes the menu (as closing the call-out does) must not touch it after.
TEST (WaveformMenu, PickThatDeletesTheMenuLeavesNoDanglingCall)
{
    menutest::TestWindow window;
    int closes = 0;
    auto* menu = new WaveformMenu (0, nullptr, [&] { ++closes; });
    // This callback needs the menu's own address, so it is set after construction instead of being
    // passed to the constructor.
    menu->onPick = [&window, menu] (int) { window.removeChildComponent (menu); delete menu; };
    window.addAndMakeVisible (menu);
    menu->setBounds (20, 20, 160, 160);
    juce::Component::SafePointer<juce::Component> alive (menu);

    window.click (window.centreOf (*menu->rows[2]));
    tarvolo::test::pumpMessages (20);

    EXPECT_EQ (alive.getComponent(), nullptr);
    // A menu that survives its pick calls onClose afterwards; here it is gone by then, so the
    // count must stay 0.
    EXPECT_EQ (closes, 0);
}

TEST (WaveformMenu, GoldenWithSawMarkedAndTriangleHovered)
{
    menutest::TestWindow window;
    auto* menu = new WaveformMenu (2, {}, {});
    window.addAndMakeVisible (menu);
    menu->setBounds (20, 20, 160, 160);
    // The hovered row 1 differs from the marked row 2, so one image covers both looks.
    window.moveTo (window.centreOf (*menu->rows[1]));
    tarvolo::test::pumpMessages (400);

    EXPECT_MATCHES_GOLDEN (menutest::renderOnBackdrop (*menu), "waveform-menu", tarvolo::test::GoldenTolerance {});
}
