// The A/B menu and the process-wide state clipboard: copying between slots, copy and paste
// across editors, reset, the flashes and the menu's call-out.

#include "PresetFlowTestSupport.h"

#include <gtest/gtest.h>

using namespace tarvolo::test;

namespace
{
// Gives each test an empty clipboard and helpers that drive the menu through real button clicks.
// Clearing on both sides matters because the clipboard outlives the editors: a copy left by one
// test would enable the paste row in the next.
struct StateMenuTest : ::testing::Test
{
    StateMenuTest() { stateClipboard().clear(); }
    ~StateMenuTest() override { stateClipboard().clear(); }

    // Slot 0 is A and 1 is B, and the menu is anchored to the matching button. Choosing a row
    // closes the menu, so fetch the content again for each action instead of keeping the pointer.
    static OlvDialog::OlvStateMenu* openMenu (PresetFlowEditor& e, int slot)
    {
        e.editor->showStateMenu (slot, slot == 0 ? EditorTestAccess::stateAButton (*e.editor)
                                                 : EditorTestAccess::stateBButton (*e.editor));
        return e.stateMenuContent();
    }

    // Clicks a menu row as the mouse would and lets its action and the close run.
    static void choose (juce::Button& row)
    {
        // triggerClick only posts a message, so nothing has happened when it returns; the pump
        // delivers the click and whatever it sets off.
        row.triggerClick();
        pumpMessages (30);
    }

    static void editDepth (PresetFlowEditor& e, float raw)
    {
        pumpMessages (300); // past any suppression window
        setRawParameter (e.processor(), "depthOne", raw);
        // The dirty mask follows the parameter change only after messages have run. The outcome of
        // the wait is not passed on, so a test that depends on the mask asserts it itself.
        pumpUntil ([&] { return e.currentMask() != 0; });
    }

    // The editor has one flash overlay, which is placed over the button concerned, so matching
    // bounds tell which slot was flashed. Bounds are relative to the parent, hence the check that
    // the overlay sits in the editor itself.
    static bool flashedOver (PresetFlowEditor& e, BarButton& button)
    {
        auto& flash = EditorTestAccess::flashOverlay (*e.editor);
        return flash.isVisible() && flash.getParentComponent() == e.editor && flash.getBounds() == button.getBounds()
               && flash.getRemainingCount() > 0;
    }

    // Returns the slot's serialised state, so that comparing two blocks compares every byte of it.
    static juce::MemoryBlock slotState (PresetFlowEditor& e, int slot)
    {
        juce::MemoryBlock block;
        e.processor().getSlotState (slot, block);
        return block;
    }
};
} // namespace

TEST_F (StateMenuTest, CopyInOneEditorPastesInAnother)
{
    PresetFlowEditor one, two;

    auto* menu = openMenu (two, 0);
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->firstRow.getButtonText(), "Copy A to B");
    EXPECT_FALSE (menu->pasteRow.isEnabled()) << "nothing copied yet";
    two.editor->closeStateMenu();

    // The key is held by value, so it can still be compared after the browser has loaded the
    // preset. The index needs at least five presets in the cache.
    const auto key = one.browser().getPresetCache()[4].key;
    one.browser().loadPreset (key);
    // Editing after the load makes the copied state a preset plus a change, so the path, the value
    // and the dirty mark can each be checked after the paste.
    editDepth (one, 0.37f);
    ASSERT_NE (one.currentMask(), 0u);

    menu = openMenu (one, 0);
    ASSERT_NE (menu, nullptr);
    choose (menu->copyRow);
    EXPECT_TRUE (flashedOver (one, EditorTestAccess::stateAButton (*one.editor)));
    EXPECT_EQ (one.stateMenu().getCallout(), nullptr) << "every action closes the menu";

    // Bypass is set only in the receiving editor, so a paste that overwrote it would show up as a
    // value other than 1.
    setRawParameter (two.processor(), "bypassOn", 1.0f);
    menu = openMenu (two, 0);
    ASSERT_NE (menu, nullptr);
    ASSERT_TRUE (menu->pasteRow.isEnabled());
    choose (menu->pasteRow);

    EXPECT_FLOAT_EQ (rawParameter (two.processor(), "depthOne"), 0.37f);
    EXPECT_EQ (rawParameter (two.processor(), "bypassOn"), 1.0f) << "paste keeps bypass";
    EXPECT_EQ (two.currentPath(), key);
    EXPECT_NE (two.currentMask(), 0u);
    EXPECT_EQ (two.displayText(), " " + presetNamePart (key) + " * ");
    EXPECT_TRUE (flashedOver (two, EditorTestAccess::stateAButton (*two.editor)));

    // Into the slot that is not current the mask stays 1 until that slot becomes current.
    EXPECT_TRUE (two.stateMenu().pasteStateFromClipboard (1));
    pumpMessages (40);
    EXPECT_EQ (two.processor().getSlotDirtyMask (1), 1u);
    EXPECT_EQ (two.processor().getSlotPresetPath (1), key);

    // Equal paths and parameter values do not prove equal baselines, so the two vectors are
    // compared on their own.
    std::vector<float> baselineOne, baselineTwo;
    one.processor().getSlotBaseline (0, baselineOne);
    two.processor().getSlotBaseline (0, baselineTwo);
    EXPECT_EQ (baselineTwo, baselineOne);
}

TEST_F (StateMenuTest, PasteRefusesABlockOfAnotherTree)
{
    PresetFlowEditor e;
    {
        // The block and the path are written under the clipboard's own lock, so that a reader
        // holding it sees both from the same copy. The inner scope releases it before the menu
        // opens.
        auto& clipboard = stateClipboard();
        const juce::ScopedLock lock (clipboard.lock);
        juce::XmlElement other ("SomethingElse");
        // This is a well-formed block whose only oddity is its root tag, so the refusal cannot
        // come from empty or unreadable data. The path is filled in as well, to show if it alone
        // were taken over.
        juce::AudioProcessor::copyXmlToBinary (other, clipboard.stateBlock);
        clipboard.presetPath = "Bass/Whatever";
    }
    const auto before = slotState (e, 0);
    auto* menu = openMenu (e, 0);
    ASSERT_NE (menu, nullptr);
    EXPECT_FALSE (menu->pasteRow.isEnabled());
    e.editor->closeStateMenu();

    // Calls the paste directly, past the disabled row, since the refusal must not depend on the
    // menu.
    EXPECT_FALSE (e.stateMenu().pasteStateFromClipboard (0));
    EXPECT_EQ (slotState (e, 0), before);
    EXPECT_EQ (e.currentPath(), "Factory/Default");
    EXPECT_FALSE (EditorTestAccess::flashOverlay (*e.editor).isVisible());
}

TEST_F (StateMenuTest, CopyBetweenSlotsAndResetFromTheMenu)
{
    struct Case
    {
        const char* what;
        int currentSlot;
        int menuSlot;
        bool reset;
        bool liveChanges;
        int flashedSlot;
    };
    // The live parameters change only when the slot written to is the current one. A copy writes
    // to, and flashes, the slot opposite the menu's; a reset does both to the menu's own slot.
    // Copy A to B with B current therefore moves the live depth from 1.0 to 0.25 and flashes B.
    const Case cases[] = {
        { "Copy A to B while A is current", 0, 0, false, false, 1 },
        { "Copy A to B while B is current", 1, 0, false, true, 1 },
        { "Copy B to A while A is current", 0, 1, false, true, 0 },
        { "reset of the current slot", 0, 0, true, true, 0 },
        { "reset of the other slot", 0, 1, true, false, 1 },
    };

    for (const auto& c : cases)
    {
        // A new editor for each case keeps the edits and slot changes of one from reaching the
        // next.
        PresetFlowEditor e;
        auto& a = EditorTestAccess::stateAButton (*e.editor);
        auto& b = EditorTestAccess::stateBButton (*e.editor);

        // A holds an edited state, B the default; then the case's slot becomes current.
        editDepth (e, 0.25f);
        if (c.currentSlot == 1)
        {
            b.triggerClick();
            pumpMessages (30);
            ASSERT_EQ (e.processor().getCurrentSlot(), 1) << c.what;
        }
        const auto liveBefore = rawParameter (e.processor(), "depthOne");
        // Taken before the menu acts, so a copy that altered its own source would not match it
        // afterwards.
        const auto source = slotState (e, c.menuSlot);

        auto* menu = openMenu (e, c.menuSlot);
        ASSERT_NE (menu, nullptr) << c.what;
        EXPECT_EQ (menu->firstRow.getButtonText(), c.menuSlot == 0 ? "Copy A to B" : "Copy B to A") << c.what;
        choose (c.reset ? menu->resetRow : menu->firstRow);

        const auto liveAfter = rawParameter (e.processor(), "depthOne");
        EXPECT_EQ (liveAfter != liveBefore, c.liveChanges) << c.what;
        if (c.reset)
        {
            EXPECT_EQ (e.processor().getSlotPresetPath (c.menuSlot), "Factory/Default") << c.what;
            if (c.liveChanges)
            {
                EXPECT_FLOAT_EQ (liveAfter, 1.0f) << c.what;
            }
        }
        else
        {
            EXPECT_EQ (slotState (e, 1 - c.menuSlot), source) << c.what;
        }
        EXPECT_TRUE (flashedOver (e, c.flashedSlot == 0 ? a : b)) << c.what;
        EXPECT_EQ (e.stateMenu().getCallout(), nullptr) << c.what;
    }
}

TEST_F (StateMenuTest, MenusReplaceEachOtherAndTheFlashFindsItsSlot)
{
    PresetFlowEditor e;
    e.browser().openPresetMenu();
    ASSERT_NE (e.presetCallout(), nullptr);

    ASSERT_NE (openMenu (e, 0), nullptr);
    EXPECT_EQ (e.presetCallout(), nullptr) << "the A/B menu closes the browser";
    auto* first = e.stateMenu().getCallout();

    // The SafePointer turns null when the call-out is deleted, which lets the test tell a hidden
    // menu that is still fading from one that is gone. A raw pointer could not show this.
    juce::Component::SafePointer<juce::CallOutBox> fading (first);
    ASSERT_NE (openMenu (e, 1), nullptr);
    EXPECT_NE (e.stateMenu().getCallout(), first);
    EXPECT_TRUE (fading != nullptr && ! fading->isVisible()) << "A's menu fades out before it goes";
    EXPECT_TRUE (pumpUntil ([&] { return fading == nullptr; }, 1000));

    // The browser was closed when the A/B menu opened, so the test waits 30 ms beyond its reopen
    // guard before asking for it again.
    pumpMessages ((int) PresetBrowser::reopenGuardMs + 30);
    e.browser().openPresetMenu();
    EXPECT_EQ (e.stateMenu().getCallout(), nullptr) << "the browser closes the A/B menu";
    e.browser().closePresetMenu();

    // Slot 7 means the slot that is not current.
    e.editor->flashStateChange (7);
    EXPECT_TRUE (flashedOver (e, EditorTestAccess::stateBButton (*e.editor)));
    // With B current, the same slot number has to land on A, which shows that the target is worked
    // out at each call.
    EditorTestAccess::stateBButton (*e.editor).triggerClick();
    pumpMessages (400);
    e.editor->flashStateChange (7);
    EXPECT_TRUE (flashedOver (e, EditorTestAccess::stateAButton (*e.editor)));
}

TEST_F (StateMenuTest, AnEmptyClipboardOffersNoPasteAndPastesNothing)
{
    // Under the sanitizers this also catches a copy of the empty block through a null pointer.
    PresetFlowEditor e;
    // The fixture has just cleared the clipboard, so the query, the paste itself and the menu row
    // must all agree that there is nothing to paste, and the slot must keep its exact bytes.
    const auto before = slotState (e, 0);
    EXPECT_FALSE (stateClipboard().canPasteInto (e.processor()));
    EXPECT_FALSE (stateClipboard().pasteInto (e.processor(), 0));
    EXPECT_EQ (slotState (e, 0), before);
    auto* menu = openMenu (e, 0);
    ASSERT_NE (menu, nullptr);
    EXPECT_FALSE (menu->pasteRow.isEnabled());
}
