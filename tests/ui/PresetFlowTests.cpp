// The editor's preset side: loading, the display and its modified mark, previous/next, the
// browser call-out, and the save and delete dialog flows.

#include "PresetFlowTestSupport.h"
#include "tests/SlotStoreTestAccess.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tarvolo::test;

namespace
{
// Drives an open editor through loading, stepping and browsing presets, and compares the slot's
// stored path, its dirty mask and the display text after the actions. The fixture has removed the
// user presets, so most expected keys are read from the browser's own cache instead of being
// written out. Actions go through the PresetBrowser, the header buttons or a knob; effects that
// arrive over the message loop are awaited with pumpUntil or waitForCard, while those checked
// without pumping must be complete when the call returns. Paths that name no preset are planted
// straight into the slot store.
struct PresetFlowTest : PresetFlowFixture
{

    // The first preset key of every category, in browser order.
    std::vector<juce::String> firstPresetOfEachCategory()
    {
        std::vector<juce::String> keys;
        const auto groups = groupPresetsByCategory (e.browser().getPresetCache());
        // at() throws for a category missing from the grouping and front() needs at least one
        // preset in it, so this relies on the order naming only categories that hold presets.
        for (const auto& category : browserCategoryOrder (groups))
            keys.push_back (groups.categories.at (category).front().key);
        return keys;
    }

    // Goes through the store's test access instead of a load, so a path that names no preset can
    // be planted too. Nothing here redraws the display; callers do that with
    // refreshPresetDisplay().
    void setSlotPath (const juce::String& path)
    {
        SlotStoreTestAccess::setPresetPath (e.processor().getSlotStore(), 0, path);
    }


    // Saves through the name dialog with the typed text; returns the name card's initial text.
    juce::String typeNameAndSave (const juce::String& typed)
    {
        e.browser().savePresetFlow();
        auto* card = e.waitForCard<OlvDialog::PresetNameContent> ("Save Preset");
        if (card == nullptr)
            return "<no name dialog>";
        const auto initial = card->textField.getText();
        card->textField.setText (typed, false);
        PresetFlowEditor::press (card->confirmButton);
        return initial;
    }
};

InteractiveSlider& depthKnob (TarvoloAudioProcessorEditor& editor) { return EditorTestAccess::depthOneSlider (editor); }
} // namespace

TEST_F (PresetFlowTest, LoadingEachCategorysFirstPresetShowsItAndTheKnobMarksIt)
{
    const auto keys = firstPresetOfEachCategory();
    // With the user presets cleared, the count pins the categories of the remaining presets.
    // Adding or losing a category fails here, before the loop, and the number must change with it.
    ASSERT_EQ (keys.size(), 14u);
    EXPECT_EQ (keys.front(), "Factory/Default");

    auto& knob = depthKnob (*e.editor);
    for (const auto& key : keys)
    {
        // Leave the display modified first, so the load has something to clear.
        knob.setValue (knob.getValue() == knob.getMaximum() ? knob.getMinimum() : knob.getMaximum());
        ASSERT_TRUE (pumpUntil ([&] { return e.displayText().endsWith (" * "); })) << key;

        // No messages are pumped between the load and the checks below, so path, mask, display
        // text and flash must all be in place when loadPreset returns. For "Factory/Default" the
        // expected text is " Default ", without the star.
        e.browser().loadPreset (key);
        EXPECT_EQ (e.currentPath(), key);
        EXPECT_EQ (e.currentMask(), 0u) << key;
        EXPECT_EQ (e.displayText(), " " + presetNamePart (key) + " ") << key;
        EXPECT_TRUE (EditorTestAccess::presetLoadedFlash (*e.editor).isVisible()) << key;
        pumpMessages (300); // past the load's suppression window

        // Moves the knob away from the loaded value and back to exactly that value. The mark has
        // to go again, so it must follow the difference from the loaded preset, not the mere fact
        // that the knob was touched.
        const auto loaded = knob.getValue();
        knob.setValue (loaded == knob.getMaximum() ? knob.getMinimum() : knob.getMaximum());
        EXPECT_TRUE (pumpUntil ([&] { return e.displayText() == " " + presetNamePart (key) + " * "; })) << key;
        knob.setValue (loaded);
        EXPECT_TRUE (pumpUntil ([&] { return e.displayText() == " " + presetNamePart (key) + " "; })) << key;
        EXPECT_EQ (e.currentMask(), 0u) << key;
    }
}

TEST_F (PresetFlowTest, LoadKeepsBypassAndAFailedLoadKeepsTheSlot)
{
    // Switched on before the load, so a load that reset bypass would show up as 0.
    setRawParameter (e.processor(), "bypassOn", 1.0f);
    // The third category's preset, not "Factory/Default" at index 0, so that a failed load falling
    // back to the default would be noticed in the path check below.
    const auto key = firstPresetOfEachCategory()[2];
    e.browser().loadPreset (key);
    EXPECT_EQ (rawParameter (e.processor(), "bypassOn"), 1.0f);
    EXPECT_EQ (e.currentPath(), key);

    // Taken after the good load; the failing load must leave these values as well as the path
    // alone.
    std::vector<float> baseline, after;
    e.processor().getSlotBaseline (0, baseline);
    e.browser().loadPreset ("Bass/No Such Preset");
    auto* card = e.waitForCard<OlvDialog::ConfirmContent> ("Preset not loaded");
    ASSERT_NE (card, nullptr);
    EXPECT_EQ (card->messageLabel.getText(), "We couldn't load this preset. Please try again.");
    EXPECT_FALSE (card->cancelButton.isVisible());
    EXPECT_EQ (e.editor->getOpenDialogCount(), 1);
    EXPECT_EQ (e.currentPath(), key);
    e.processor().getSlotBaseline (0, after);
    EXPECT_EQ (after, baseline);
    EXPECT_EQ (rawParameter (e.processor(), "bypassOn"), 1.0f);
    PresetFlowEditor::press (card->confirmButton);
    EXPECT_TRUE (e.waitForNoDialog());
}

TEST_F (PresetFlowTest, DisplayResolvesLetterCaseAndUnknownPaths)
{
    struct Case
    {
        const char* path;
        const char* shown;
    };
    // Index 1 skips "Factory/Default". Its name equals the fallback text, so it could not tell a
    // match that ignores case from a path that was not found.
    const auto bassKey = firstPresetOfEachCategory()[1];
    const Case cases[] = {
        { "", " Default " },
        { "Nowhere/Missing", " Default " },
        { "factory/default", " Default " },
    };
    for (const auto& c : cases)
    {
        setSlotPath (c.path);
        e.browser().refreshPresetDisplay();
        EXPECT_EQ (e.displayText(), c.shown) << c.path;
    }

    // A key that differs from a listed one only in case is shown and stepped from as the listed key.
    setSlotPath (bassKey.toLowerCase());
    e.browser().refreshPresetDisplay();
    EXPECT_EQ (e.displayText(), " " + presetNamePart (bassKey) + " ");
    const auto all = collectAllPresets (groupPresetsByCategory (e.browser().getPresetCache()));
    // The key comes from the same cache, so the search finds it. The check below also needs a
    // preset after it, which a third category provides.
    const auto at = (size_t) (std::find (all.begin(), all.end(), bassKey) - all.begin());
    e.browser().stepPreset (1);
    EXPECT_EQ (e.currentPath(), all[at + 1]);
}

TEST_F (PresetFlowTest, PreviousAndNextWalkTheBrowserOrderAndWrap)
{
    const auto all = collectAllPresets (groupPresetsByCategory (e.browser().getPresetCache()));
    // At least four entries make the first, all[1], all[2] and the last distinct, so that a step
    // in the wrong direction cannot pass by accident.
    ASSERT_GT (all.size(), 3u);

    struct Case
    {
        const char* what;
        juce::Button& button;
        juce::String expected;
    };
    EXPECT_EQ (e.currentPath(), all.front());
    // The cases form one walk, each click starting where the one before ended: first, last, first,
    // second, third, second. Reordering or removing one changes what the later ones must expect.
    const Case cases[] = {
        { "previous from the first wraps to the last", EditorTestAccess::previousPresetButton (*e.editor), all.back() },
        { "next from the last wraps to the first", EditorTestAccess::nextPresetButton (*e.editor), all.front() },
        { "next", EditorTestAccess::nextPresetButton (*e.editor), all[1] },
        { "next again", EditorTestAccess::nextPresetButton (*e.editor), all[2] },
        { "previous", EditorTestAccess::previousPresetButton (*e.editor), all[1] },
    };
    for (const auto& c : cases)
    {
        // triggerClick() only posts the click, so the loop has to run before the path can be read.
        c.button.triggerClick();
        pumpMessages (10);
        EXPECT_EQ (e.currentPath(), c.expected) << c.what;
        EXPECT_EQ (e.displayText(), " " + presetNamePart (c.expected) + " ") << c.what;
    }
}

//==============================================================================
TEST_F (PresetFlowTest, BrowserOpensUnderTheHeaderLoadsAPickAndGuardsReopening)
{
    auto& display = EditorTestAccess::presetDisplay (*e.editor);
    e.browser().openPresetMenu();
    auto* content = e.browserContent();
    ASSERT_NE (content, nullptr);
    EXPECT_TRUE ((bool) display.getProperties()["menuHoverLock"]);

    auto* box = e.presetCallout();
    auto& previous = EditorTestAccess::previousPresetButton (*e.editor);
    auto& next = EditorTestAccess::nextPresetButton (*e.editor);
    pumpMessages (20);
    // The browser lines up with the header's preset group: its left edge is the previous button's,
    // its content reaches to the next button's right edge, and it starts 6 pixels below the
    // display. A previous button at x = 100 and a next button ending at 400 give a content width
    // of 300.
    EXPECT_EQ (box->getX(), previous.getX());
    EXPECT_EQ (box->getY(), display.getBottom() + 6);
    EXPECT_EQ (content->getWidth(), next.getRight() - previous.getX());
    EXPECT_EQ (box->getHeight(), 400);

    // Rows: "FACTORY" first with "Default" selected under it; "USER" present with nothing under it.
    const auto& rows = content->getVisibleRows();
    ASSERT_GT (rows.size(), 4u);
    EXPECT_EQ (rows[0].text, "FACTORY");
    EXPECT_EQ (rows[1].key, "Factory/Default");
    EXPECT_TRUE (rows[1].selected);
    const auto user = std::find_if (rows.begin(), rows.end(), [] (const PresetMenuRow& r) { return r.text == "USER"; });
    ASSERT_NE (user, rows.end());
    // A separator straight after the heading shows that no preset rows follow it, as the fixture
    // emptied the user folder. Reading user + 1 relies on the heading not being the last row.
    EXPECT_EQ ((user + 1)->kind, (int) PresetMenuRow::separator);

    // A second click closes it and blocks reopening for 220 ms.
    e.browser().openPresetMenu();
    EXPECT_EQ (e.presetCallout(), nullptr);
    EXPECT_FALSE ((bool) display.getProperties()["menuHoverLock"]);
    e.browser().openPresetMenu();
    EXPECT_EQ (e.presetCallout(), nullptr);
    // Uses the guard's own constant plus a margin of 30 ms, so the wait follows if the guard time
    // changes.
    pumpMessages ((int) PresetBrowser::reopenGuardMs + 30);
    e.browser().openPresetMenu();
    // Fetched anew, because the earlier pointer belonged to the box that has closed.
    content = e.browserContent();
    ASSERT_NE (content, nullptr);

    // Picking a preset row loads it and closes the browser.
    const auto pick = std::find_if (content->getVisibleRows().begin(), content->getVisibleRows().end(),
                                    [] (const PresetMenuRow& r) { return r.kind == PresetMenuRow::preset && ! r.selected; });
    ASSERT_NE (pick, content->getVisibleRows().end());
    // Copied before the click, which closes the browser whose row list the iterator points into.
    const auto key = pick->key;
    content->listBoxItemClicked ((int) (pick - content->getVisibleRows().begin()), makeLeftClick (*content));
    EXPECT_EQ (e.currentPath(), key);
    EXPECT_EQ (e.presetCallout(), nullptr);
}

TEST_F (PresetFlowTest, BrowserClosesFromAnotherThreadAndWhenADialogOpens)
{
    e.browser().openPresetMenu();
    ASSERT_NE (e.presetCallout(), nullptr);
    // The join blocks the message thread, so closePresetMenu must return without waiting for that
    // thread, or this would hang. The pumping afterwards lets a posted close arrive.
    std::thread other ([this] { e.editor->closePresetMenu(); });
    other.join();
    EXPECT_TRUE (pumpUntil ([&] { return e.presetCallout() == nullptr; }));

    pumpMessages ((int) PresetBrowser::reopenGuardMs + 30);
    e.browser().openPresetMenu();
    ASSERT_NE (e.presetCallout(), nullptr);
    e.browser().deletePresetFlow();
    EXPECT_EQ (e.presetCallout(), nullptr);
    auto* card = e.waitForCard<OlvDialog::ConfirmContent> ("Delete Preset");
    ASSERT_NE (card, nullptr);
    // The slot still holds the factory default, so this card only informs and its confirm button
    // is an OK; nothing is deleted.
    PresetFlowEditor::press (card->confirmButton);
    EXPECT_TRUE (e.waitForNoDialog());
}

TEST_F (PresetFlowTest, FactoryPresetHasNoDeleteRow)
{
    struct Case
    {
        const char* key;
        // Tells whether clicking the delete row leads to the confirmation, not whether the row is
        // listed: it is the last row in both cases.
        bool deleteShown;
    };
    juce::String saved;
    ASSERT_TRUE (e.library().saveUserPreset ("Mine", saved).wasOk());
    e.browser().refreshPresetCache();
    const Case cases[] = { { "Factory/Default", false }, { "User/Mine", true } };
    for (const auto& c : cases)
    {
        e.browser().loadPreset (c.key);
        // The previous pass has just closed the browser, and an opening inside the guard time
        // would be ignored.
        pumpMessages ((int) PresetBrowser::reopenGuardMs + 30);
        e.browser().openPresetMenu();
        auto* content = e.browserContent();
        ASSERT_NE (content, nullptr) << c.key;
        const auto& rows = content->getVisibleRows();
        ASSERT_EQ (rows.back().kind, (int) PresetMenuRow::deleteAction) << c.key;

        // The delete row starts the confirmation only where deleting is allowed.
        content->listBoxItemClicked ((int) rows.size() - 1, makeLeftClick (*content));
        EXPECT_EQ (e.presetCallout(), nullptr) << c.key;
        // Waiting for a card that must not come uses up the whole timeout, so that case gets 400
        // ms instead of 3000.
        auto* card = e.waitForCard<OlvDialog::ConfirmContent> ("Delete Preset", c.deleteShown ? 3000 : 400);
        EXPECT_EQ (card != nullptr, c.deleteShown) << c.key;
        if (card != nullptr)
            PresetFlowEditor::press (card->cancelButton);
        EXPECT_TRUE (e.waitForNoDialog()) << c.key;
        EXPECT_TRUE (userFile ("Mine").existsAsFile()) << c.key;
    }
}
