// The save and delete dialog flows: the name dialog, the overwrite question, failed writes,
// the delete confirmation and its refusals, and closing the editor in the middle of a flow.

#include "PresetFlowTestSupport.h"
#include "tests/SlotStoreTestAccess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

using namespace tarvolo::test;

namespace
{
// Walks the save and delete flows dialog by dialog and checks what each outcome did to the file,
// the slot's path, its dirty mask, the display and the preset cache. A flow is started on the
// browser, its card awaited by title and answered with a button, and then either the next card or
// the end of the dialogs is awaited. Tests reach the rarer branches by planting a slot path,
// putting a folder where the file would go, filling the disk or closing the editor. Edits go
// through setDepthOne, whose wait must come between a load and the change.
struct PresetSaveDeleteTest : PresetFlowFixture
{


    // The card belongs to the editor's dialog, so callers check the pointer at once and stop using
    // it after pressing the button that ends the dialog.
    OlvDialog::PresetNameContent* openNameDialog()
    {
        e.browser().savePresetFlow();
        return e.waitForCard<OlvDialog::PresetNameContent> ("Save Preset");
    }

    // Types the name into the name dialog and presses SAVE.
    void typeAndSave (OlvDialog::PresetNameContent& card, const juce::String& typed)
    {
        card.textField.setText (typed, false);
        PresetFlowEditor::press (card.confirmButton);
    }

    // Only for names that save without a further question: an existing name would stop at the
    // overwrite dialog and fail the last check. A failed ASSERT in here leaves this helper, not
    // the calling test.
    void saveAs (const juce::String& typed)
    {
        auto* card = openNameDialog();
        ASSERT_NE (card, nullptr);
        typeAndSave (*card, typed);
        ASSERT_TRUE (e.waitForNoDialog());
    }

    // Waits out the suppression window of a preceding load, so the change counts as an edit.
    void setDepthOne (float raw)
    {
        pumpMessages (300);
        setRawParameter (e.processor(), "depthOne", raw);
        pumpMessages (40);
    }
};
} // namespace

TEST_F (PresetSaveDeleteTest, NameDialogProposesTheCurrentPresetsName)
{
    struct Case
    {
        const char* current;
        const char* proposed;
    };
    // The default preset, in either letter case, and an empty path give the neutral proposal.
    // Otherwise the part after the category is proposed, "Rubber Low End" for "Bass/Rubber Low
    // End", and a path without a category is proposed whole.
    const Case cases[] = {
        { "Factory/Default", "My Preset" },
        { "factory/default", "My Preset" },
        { "", "My Preset" },
        { "Bass/Rubber Low End", "Rubber Low End" },
        { "Loose Name", "Loose Name" },
    };
    for (const auto& c : cases)
    {
        {
            SlotStoreTestAccess::setPresetPath (e.processor().getSlotStore(), 0, c.current);
        }
        auto* card = openNameDialog();
        ASSERT_NE (card, nullptr) << c.current;
        EXPECT_EQ (card->textField.getText(), c.proposed) << c.current;
        EXPECT_EQ (card->messageLabel.getText(), "Enter a name for the new preset");

        // CANCEL ends the flow: nothing written, the slot untouched.
        PresetFlowEditor::press (card->cancelButton);
        EXPECT_TRUE (e.waitForNoDialog()) << c.current;
        EXPECT_EQ (e.currentPath(), juce::String (c.current)) << c.current;
    }
    // Counted once after all five cancelled flows; the fixture started with an empty folder, so a
    // single file written along the way would show.
    EXPECT_EQ (e.library().userFolder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST_F (PresetSaveDeleteTest, SaveUnderANewNameMakesItCurrent)
{
    // An edit before saving gives the save a non-zero mask to clear; otherwise the zero check
    // below would prove nothing.
    setDepthOne (0.61f);
    ASSERT_TRUE (pumpUntil ([&] { return e.currentMask() != 0; }));

    saveAs ("Warm Strings");
    ASSERT_TRUE (userFile ("Warm Strings").existsAsFile());
    EXPECT_EQ (e.currentPath(), "User/Warm Strings");
    EXPECT_EQ (e.currentMask(), 0u);
    EXPECT_EQ (e.displayText(), " Warm Strings ");
    const auto& cache = e.browser().getPresetCache();
    // The test does not refresh the cache itself, so the save flow must have added the new entry.
    EXPECT_TRUE (std::any_of (cache.begin(), cache.end(),
                              [] (const PresetEntry& entry) { return entry.key == "User/Warm Strings"; }));
    EXPECT_FLOAT_EQ (rawParameter (e.processor(), "depthOne"), 0.61f);
}

TEST_F (PresetSaveDeleteTest, ExistingNameAsksToOverwriteWithTheCleanedName)
{
    setDepthOne (0.3f);
    saveAs ("Warm Strings");
    const auto written = userFile ("Warm Strings").loadFileAsString();
    // Changes the sound after the first save, so that overwriting produces a different file. With
    // the same value, the comparison with the first content could not tell an overwrite from a
    // cancel.
    setDepthOne (0.75f);

    const juce::String typed ("  Warm Strings  ");
    juce::String cleaned, error;
    ASSERT_TRUE (sanitisePresetName (typed, cleaned, error));
    // Makes sure that cleaning really changes the typed text, so the message check below proves
    // that the question quotes the cleaned name and not the typed one.
    ASSERT_NE (cleaned, typed);

    struct Case
    {
        const char* answer;
        bool overwrites;
    };
    // CANCEL has to come first: both passes expect the file to hold its first content until the
    // question is answered, and OVERWRITE replaces that content.
    for (const auto& c : { Case { "CANCEL", false }, Case { "OVERWRITE", true } })
    {
        auto* name = openNameDialog();
        ASSERT_NE (name, nullptr) << c.answer;
        typeAndSave (*name, typed);
        auto* question = e.waitForCard<OlvDialog::ConfirmContent> ("Overwrite Preset");
        ASSERT_NE (question, nullptr) << c.answer;
        EXPECT_EQ (question->messageLabel.getText(), "\"" + cleaned + "\" already exists. Overwrite it?");
        EXPECT_EQ (question->confirmButton.getButtonText(), "OVERWRITE");
        EXPECT_EQ (question->cancelButton.getButtonText(), "CANCEL");
        EXPECT_EQ (userFile ("Warm Strings").loadFileAsString(), written) << "nothing written before the answer";

        PresetFlowEditor::press (c.overwrites ? question->confirmButton : question->cancelButton);
        ASSERT_TRUE (e.waitForNoDialog()) << c.answer;
        // Both comparisons turn on the answer: after CANCEL the file is unchanged and the edit
        // still pending, after OVERWRITE the file differs and the mask is zero.
        EXPECT_EQ (userFile ("Warm Strings").loadFileAsString() != written, c.overwrites) << c.answer;
        EXPECT_EQ (e.currentMask() == 0, c.overwrites) << c.answer;
    }
    EXPECT_TRUE (userFile ("Warm Strings").loadFileAsString().contains ("0.75"));
}

TEST_F (PresetSaveDeleteTest, RefusedNamesAndFailedWritesShowTheirDialogAndLoseNothing)
{
    e.browser().loadPreset (e.browser().getPresetCache()[3].key);
    // Leaves an unsaved edit pending, so the failures below have something to lose. The mask must
    // be non-zero before it is recorded.
    setDepthOne (0.42f);
    ASSERT_TRUE (pumpUntil ([&] { return e.currentMask() != 0; }));
    // A folder that holds a file cannot be replaced by a file.
    ASSERT_TRUE (userFile ("Blocked").createDirectory());
    ASSERT_TRUE (userFile ("Blocked").getChildFile ("inside.txt").replaceWithText ("x"));

    juce::String cleaned, refusal;
    ASSERT_FALSE (sanitisePresetName ("   ", cleaned, refusal));

    struct Case
    {
        const char* typed;
        juce::String title, message;
    };
    // The blank name expects the message sanitisePresetName gives, or the general one if it gives
    // none. "CON" is a device name reserved on Windows, refused here although the file system
    // under this test would accept it.
    const Case cases[] = {
        { "   ", "Invalid Name", refusal.isNotEmpty() ? refusal : "This preset name can't be used. Please choose another name." },
        { "CON", "Invalid Name", "This preset name can't be used. Please choose another name." },
        // A folder where the file would go: the write fails at a file step.
        { "Blocked", "Preset not saved", "We couldn't save your preset. Please try again." },
    };

    // Recorded once before the loop, so each refusal is compared with the state before the first
    // one and small changes cannot add up unnoticed.
    const auto path = e.currentPath();
    const auto mask = e.currentMask();
    const auto shown = e.displayText();
    const auto cacheSize = e.browser().getPresetCache().size();
    std::vector<float> baseline;
    e.processor().getSlotBaseline (0, baseline);

    for (const auto& c : cases)
    {
        auto* name = openNameDialog();
        ASSERT_NE (name, nullptr) << c.typed;
        typeAndSave (*name, c.typed);
        auto* failure = e.waitForCard<OlvDialog::ConfirmContent> (c.title);
        ASSERT_NE (failure, nullptr) << c.typed;
        EXPECT_EQ (failure->messageLabel.getText(), c.message) << c.typed;
        EXPECT_EQ (failure->confirmButton.getButtonText(), "OK") << c.typed;
        EXPECT_FALSE (failure->cancelButton.isVisible()) << c.typed;
        PresetFlowEditor::press (failure->confirmButton);
        ASSERT_TRUE (e.waitForNoDialog()) << c.typed;

        std::vector<float> after;
        e.processor().getSlotBaseline (0, after);
        EXPECT_EQ (after, baseline) << c.typed;
        EXPECT_EQ (e.currentPath(), path) << c.typed;
        EXPECT_EQ (e.currentMask(), mask) << c.typed;
        EXPECT_EQ (e.displayText(), shown) << c.typed;
        EXPECT_EQ (e.browser().getPresetCache().size(), cacheSize) << c.typed;
    }
    EXPECT_TRUE (userFile ("Blocked").isDirectory());
    // Counts files only, so the folder named "Blocked.olv" is left out and zero means that none of
    // the attempts wrote a preset.
    EXPECT_EQ (e.library().userFolder.getNumberOfChildFiles (juce::File::findFiles, "*.olv"), 0);
}

TEST_F (PresetSaveDeleteTest, SaveOnAFullDiskShowsTheFailureAndLosesNothing)
{
    // A tiny file system over the user folder, filled to the brim.
    juce::String kept;
    // Saving first makes sure the folder exists as a mount point. The mount then hides this preset
    // until it is taken away again.
    ASSERT_TRUE (e.library().saveUserPreset ("Kept", kept).wasOk());
    const auto folder = e.library().userFolder.getFullPathName();
    // Mounting needs privileges that many test environments lack, so a refusal skips the test
    // instead of failing it.
    if (::mount ("tmpfs", folder.toRawUTF8(), "tmpfs", 0, "size=8k") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror (errno);

    // Takes the mount away on each way out of the test, including a failed ASSERT. It is destroyed
    // before the fixture, whose clean-up then sees the real folder again. MNT_DETACH lets the
    // unmount go through even while a file in it is still open.
    struct Unmount
    {
        juce::String path;
        ~Unmount() { ::umount2 (path.toRawUTF8(), MNT_DETACH); }
    } unmount { folder };

    {
        juce::FileOutputStream filler (e.library().userFolder.getChildFile ("filler.bin"));
        const juce::HeapBlock<char> block (4096, true);
        // Offers up to 8 blocks of 4096 bytes, 32 KiB, to a file system of 8 KiB. Flushing each
        // block sends it to the disk instead of leaving it in the stream's buffer, and the fixed
        // count ends the loop even if no write reports a failure.
        for (int i = 0; i < 8 && filler.write (block, 4096); ++i)
            filler.flush();
    }

    // Factory presets lie outside the mounted folder, so this load still works on the full disk.
    e.browser().loadPreset ("Factory/Default");
    setDepthOne (0.33f);
    ASSERT_TRUE (pumpUntil ([&] { return e.currentMask() != 0; }));
    const auto shown = e.displayText();
    const auto cacheSize = e.browser().getPresetCache().size();

    auto* name = openNameDialog();
    ASSERT_NE (name, nullptr);
    typeAndSave (*name, "Too Big");
    auto* failure = e.waitForCard<OlvDialog::ConfirmContent> ("Preset not saved");
    ASSERT_NE (failure, nullptr);
    EXPECT_EQ (failure->messageLabel.getText(), "We couldn't save your preset. Please try again.");
    PresetFlowEditor::press (failure->confirmButton);
    ASSERT_TRUE (e.waitForNoDialog());

    // The failed save must not leave a partly written preset behind under the new name.
    EXPECT_FALSE (userFile ("Too Big").existsAsFile());
    EXPECT_EQ (e.currentPath(), "Factory/Default");
    EXPECT_NE (e.currentMask(), 0u);
    EXPECT_EQ (e.displayText(), shown);
    EXPECT_EQ (e.browser().getPresetCache().size(), cacheSize);
    EXPECT_FLOAT_EQ (rawParameter (e.processor(), "depthOne"), 0.33f);
}

TEST_F (PresetSaveDeleteTest, DeleteRemovesOnlyAConfirmedUserPreset)
{
    struct Case
    {
        const char* what;
        juce::String current;
        juce::String message;  // first dialog's message
        bool asksToConfirm;
        // The answer given to the question; it has no effect in cases that only show a message.
        bool confirm;
        bool deleted;
    };
    // Read before "Doomed" is saved, while the cache holds no user presets, so this entry is a
    // factory one.
    const juce::String factoryKey = e.browser().getPresetCache()[5].key;
    // The two "Doomed" cases share one file, so the cancelled one must run before the confirmed
    // one. The first two cases also check that the file survives.
    const Case cases[] = {
        { "factory preset", factoryKey, "Factory presets cannot be deleted.", false, false, false },
        { "no preset", "", "No preset selected. Select a preset to delete.", false, false, false },
        { "cancelled", "User/Doomed", "Are you sure you want to permanently delete\n\"Doomed\"?", true, false, false },
        { "confirmed", "User/Doomed", "Are you sure you want to permanently delete\n\"Doomed\"?", true, true, true },
    };

    juce::String saved;
    ASSERT_TRUE (e.library().saveUserPreset ("Doomed", saved).wasOk());
    e.browser().refreshPresetCache();
    for (const auto& c : cases)
    {
        // Only the user preset is loaded; the other paths are planted, since an empty path names
        // nothing to load.
        if (c.current.startsWith ("User/"))
            e.browser().loadPreset (c.current);
        else
        {
            SlotStoreTestAccess::setPresetPath (e.processor().getSlotStore(), 0, c.current);
        }

        e.browser().deletePresetFlow();
        auto* card = e.waitForCard<OlvDialog::ConfirmContent> ("Delete Preset");
        ASSERT_NE (card, nullptr) << c.what;
        EXPECT_EQ (card->messageLabel.getText(), c.message) << c.what;
        EXPECT_EQ (card->cancelButton.isVisible(), c.asksToConfirm) << c.what;
        EXPECT_EQ (card->confirmButton.getButtonText(), c.asksToConfirm ? "DELETE" : "OK") << c.what;
        // A card that only informs has just its confirm button, shown as OK. So "factory preset"
        // presses confirm, "cancelled" presses cancel and "confirmed" presses confirm.
        PresetFlowEditor::press (c.confirm || ! c.asksToConfirm ? card->confirmButton : card->cancelButton);
        ASSERT_TRUE (e.waitForNoDialog()) << c.what;

        EXPECT_EQ (! userFile ("Doomed").existsAsFile(), c.deleted) << c.what;
        EXPECT_EQ (e.currentPath(), c.deleted ? juce::String ("Factory/Default") : c.current) << c.what;
        if (c.deleted)
        {
            EXPECT_EQ (e.displayText(), " Default ");
            const auto& cache = e.browser().getPresetCache();
            EXPECT_TRUE (std::none_of (cache.begin(), cache.end(),
                                       [] (const PresetEntry& entry) { return entry.key == "User/Doomed"; }));
        }
    }
    EXPECT_TRUE (e.library().resolvePresetFile (factoryKey).existsAsFile());
}

TEST_F (PresetSaveDeleteTest, DeleteOfAGoneFileOrOneOutsideUser)
{
    struct Case
    {
        const char* what;
        const char* current;
        bool failureDialog;
    };
    // A bare "Default" resolves into the factory folder: refused after the confirmation.
    const Case cases[] = {
        { "removed behind the editor's back", "User/Vanished", false },
        { "bare key resolving into Factory", "Default", true },
    };
    for (const auto& c : cases)
    {
        {
            SlotStoreTestAccess::setPresetPath (e.processor().getSlotStore(), 0, c.current);
        }
        e.browser().deletePresetFlow();
        auto* card = e.waitForCard<OlvDialog::ConfirmContent> ("Delete Preset");
        ASSERT_NE (card, nullptr) << c.what;
        // A visible cancel button shows that both cases first get the real question; the refusal
        // for the factory file comes only after the answer.
        ASSERT_TRUE (card->cancelButton.isVisible()) << c.what;
        PresetFlowEditor::press (card->confirmButton);

        if (c.failureDialog)
        {
            auto* failure = e.waitForCard<OlvDialog::ConfirmContent> ("Delete Preset");
            ASSERT_NE (failure, nullptr) << c.what;
            // Both cards carry the same title, so the message is what identifies this one as the
            // failure.
            EXPECT_EQ (failure->messageLabel.getText(), "We couldn't delete this preset. Please try again.");
            PresetFlowEditor::press (failure->confirmButton);
            EXPECT_EQ (e.currentPath(), juce::String (c.current)) << c.what;
        }
        ASSERT_TRUE (e.waitForNoDialog()) << c.what;
        if (! c.failureDialog)
        {
            EXPECT_EQ (e.currentPath(), "Factory/Default") << c.what;
        }
    }
    EXPECT_TRUE (e.library().factoryFolder.getChildFile ("Default.olv").existsAsFile());
}

TEST_F (PresetSaveDeleteTest, ClosingTheEditorMidFlowEndsItWithoutEffect)
{
    juce::String saved;
    ASSERT_TRUE (e.library().saveUserPreset ("Keep", saved).wasOk());
    e.browser().refreshPresetCache();

    struct Case
    {
        const char* what;
        // Brings the editor to the point where it will be closed. A failed ASSERT inside leaves
        // only this function, and the loop goes on with the closing.
        std::function<void (PresetSaveDeleteTest&)> reach;
    };
    const Case cases[] = {
        { "name dialog open", [] (PresetSaveDeleteTest& t) { ASSERT_NE (t.openNameDialog(), nullptr); } },
        { "overwrite question open",
          [] (PresetSaveDeleteTest& t) {
              auto* name = t.openNameDialog();
              ASSERT_NE (name, nullptr);
              t.typeAndSave (*name, "Keep");
              ASSERT_NE (t.e.waitForCard<OlvDialog::ConfirmContent> ("Overwrite Preset"), nullptr);
          } },
        { "delete confirmation open",
          [] (PresetSaveDeleteTest& t) {
              t.e.browser().deletePresetFlow();
              ASSERT_NE (t.e.waitForCard<OlvDialog::ConfirmContent> ("Delete Preset"), nullptr);
          } },
        { "browser open",
          [] (PresetSaveDeleteTest& t) {
              t.e.browser().openPresetMenu();
              ASSERT_NE (t.e.presetCallout(), nullptr);
          } },
        { "A/B menu open",
          [] (PresetSaveDeleteTest& t) {
              t.e.editor->showStateMenu (0, EditorTestAccess::stateAButton (*t.e.editor));
              ASSERT_NE (t.e.stateMenu().getCallout(), nullptr);
          } },
    };

    for (const auto& c : cases)
    {
        // Reloaded in each pass, so that the slot starts from the saved preset again and not from
        // the edit of the pass before.
        e.browser().loadPreset ("User/Keep");
        setDepthOne (0.88f);
        const auto before = userFile ("Keep").loadFileAsString();
        juce::MemoryBlock stateBefore;
        // Taken after the edit, so the comparison also proves that the unsaved change outlives the
        // editor.
        e.processor().getSlotState (0, stateBefore);

        c.reach (*this);
        e.fixture.closeEditor();
        // Gives callbacks still queued by the interrupted flow time to run, so that a late write
        // or slot change would show in the checks below.
        pumpMessages (400);

        EXPECT_EQ (userFile ("Keep").loadFileAsString(), before) << c.what;
        EXPECT_EQ (e.processor().getSlotPresetPath (0), "User/Keep") << c.what;
        juce::MemoryBlock stateAfter;
        e.processor().getSlotState (0, stateAfter);
        EXPECT_EQ (stateAfter, stateBefore) << c.what;
        // A dialog or call-out left on the desktop would be counted here, so this must come before
        // the editor is opened again.
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0) << c.what;

        // Closing ended the editor that e.editor points to; open() sets the pointer to a new one
        // over the same processor for the next pass.
        e.open();
    }
}
