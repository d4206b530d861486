// The editor under a monkey: random clicks, drags, wheel turns and keys at whatever is showing,
// while another thread automates parameters as a host does; between bursts host state is saved
// and restored, slots switched, presets loaded, saved and deleted, and the window closed and
// reopened, sometimes over an open dialog or the preset browser. After every burst the
// parameters, slot masks, dialog count, preset folder and audio output must still be sound.
//
// TARVOLO_MONKEY_SEED replays a run, TARVOLO_MONKEY_EVENTS sets its number of events and
// TARVOLO_MONKEY_SECONDS bounds its time.

#include "KnobTestSupport.h"
#include "MonkeyInput.h"
#include "PresetFlowTestSupport.h"

#include "editor/BrowserLauncher.h"
#include "processor/ParameterLayout.h"
#include "state/PresetFiles.h"
#include "ui/ModalTransitionHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <map>
#include <thread>

using namespace tarvolo::test;

namespace
{
// An unset or empty variable gives the fallback. Otherwise the leading digits count, and a text
// without any gives 0.
juce::int64 environmentNumber (const char* name, juce::int64 fallback)
{
    const char* text = std::getenv (name);
    return text != nullptr && *text != '\0' ? juce::String (text).getLargeIntValue() : fallback;
}

// Moves random parameters from its own thread, as a host's automation does, until paused or stopped.
class AutomationThread
{
public:
    AutomationThread (TarvoloAudioProcessor& processorToAutomate, juce::int64 seed)
        : processor (processorToAutomate), thread ([this, seed] { run (seed); })
    {
    }

    // The thread looks at the stop flag once per round, paused or not, so the join waits for one
    // change and its sleep at most. The join is needed because destroying a running std::thread
    // ends the program.
    ~AutomationThread()
    {
        stopping = true;
        thread.join();
    }

    // Returns once the thread has finished its current change.
    void pause()
    {
        // The flag goes up first and the wait follows. Together with the second look at the flag
        // in run(), this guarantees that no parameter changes after pause() returns.
        paused = true;
        while (! idle.load())
            std::this_thread::yield();
    }

    void resume() { paused = false; }
    int getChanges() const noexcept { return changes.load(); }

private:
    void run (juce::int64 seed)
    {
        juce::Random random (seed);
        const auto& list = processor.getParameters();
        while (! stopping.load())
        {
            if (paused.load())
            {
                idle = true;
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
                continue;
            }
            // Clears idle first and then looks at paused again. If pause() came in between, the
            // thread goes back without touching a parameter. If it comes later, it finds idle
            // false and waits for the change to end. Without the second look, pause() could see an
            // old true and return just as a change begins.
            idle = false;
            if (paused.load())
                continue;

            auto* parameter = list[random.nextInt (list.size())];
            // One change in four is wrapped in a gesture, as when a user holds a control in the
            // host; the rest arrive bare, like automation.
            const bool gesture = random.nextInt (4) == 0;
            if (gesture)
                parameter->beginChangeGesture();
            // One value in six is exactly 0 or 1, because the ends of a range are hardly ever hit
            // by nextFloat, which never returns 1.
            parameter->setValueNotifyingHost (random.nextInt (6) == 0 ? (float) random.nextInt (2) : random.nextFloat());
            if (gesture)
                parameter->endChangeGesture();
            ++changes;
            // Pauses of 1 to 4 ms leave the message thread time between the changes.
            std::this_thread::sleep_for (std::chrono::microseconds (1000 + random.nextInt (3000)));
        }
        // A pause() that is waiting when the thread stops would otherwise never return.
        idle = true;
    }

    TarvoloAudioProcessor& processor;
    std::atomic<bool> stopping { false }, paused { false }, idle { false };
    std::atomic<int> changes { 0 };
    // Declared last because members are initialised in this order and the thread starts running as
    // soon as it is constructed. The flags and the processor reference it reads must exist by
    // then.
    std::thread thread;
};

// Relative path of every file below the folder.
std::map<juce::String, juce::File> listFiles (const juce::File& folder)
{
    // Keyed by relative path, so a listing from the start of the run can be compared with a later
    // one. Subfolders are included and hidden files left out.
    std::map<juce::String, juce::File> files;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles | juce::File::ignoreHiddenFiles))
        files[entry.getFile().getRelativePathFrom (folder)] = entry.getFile();
    return files;
}

// Owns the processor, its window and the automation for one run. The test calls burst(),
// checkInvariants() and betweenBursts() in turn, so whatever the last one left open gets random
// input before it is checked. Nearly every choice comes from the generator inside the input, so
// one seed determines them; the automation has its own generator, seeded with the next number.
class Monkey
{
public:
    explicit Monkey (juce::int64 seed) : input (seed)
    {
        processor().prepareToPlay (48000.0, blockSize);
        noise.setSize (2, blockSize);
        clearUserPresets (e.library());
        // Taken after the user presets are cleared, so it holds only what the run is not meant to
        // change.
        initialFiles = listFiles (e.library().rootFolder);
        // Keeps hostStates from ever being empty, which restoreHostState() needs in order to pick
        // one.
        saveHostState();
        // Started last, so nothing moves during the setup above.
        automation = std::make_unique<AutomationThread> (processor(), seed + 1);
    }

    ~Monkey()
    {
        // The automation stops first, while the processor it changes still exists. The buttons are
        // released next, because that needs an open editor.
        automation.reset();
        if (e.editor != nullptr)
            input.releaseButtons (*e.editor);
        e.fixture.closeEditor();
        // The next tests start from an empty user folder and clipboard.
        clearUserPresets (e.library());
        stateClipboard().clear();
    }

    juce::Random& random() { return input.getRandom(); }
    TarvoloAudioProcessor& processor() { return e.processor(); }
    int events() const { return input.getEventCount(); }
    int automationChanges() const { return automation->getChanges(); }

    void burst (int count)
    {
        for (int i = 0; i < count && e.editor != nullptr; ++i)
        {
            input.sendRandomEvent (*e.editor);
            // About once in 150 events, with no messages run in between, so a click, drag or
            // dialog may be only half processed when the window goes.
            if (random().nextInt (150) == 0)
            {
                // The host closes the window at once, whatever the last event started.
                closeEditor();
                e.open();
                ++tally.abruptCloses;
            }
            // Mostly 1 ms, so events pile up faster than the editor settles; one time in four 12
            // ms, so that timers and animations get their turn.
            pumpMessages (random().nextInt (4) == 0 ? 12 : 1);
            if (random().nextInt (50) == 0)
                render();
        }
        // A button still down would turn whatever happens between the bursts into part of a drag.
        if (e.editor != nullptr)
            input.releaseButtons (*e.editor);
    }

    // One of the things a host or the user does between bursts.
    void betweenBursts()
    {
        // Values 0 to 10 each have their own case and 11 falls to the default. Cases that need a
        // window do nothing without one, and those that open a dialog or menu leave it open for
        // the next burst.
        switch (random().nextInt (12))
        {
            case 0: saveHostState(); break;
            case 1: restoreHostState(); break;
            case 2: switchSlot(); break;
            case 3: loadRandomPreset(); break;
            case 4: savePreset(); break;
            case 5: if (editorOpen()) e.browser().deletePresetFlow(); break;
            case 6: if (editorOpen()) e.browser().openPresetMenu(); break;
            case 7: if (editorOpen()) e.editor->showStateMenu (random().nextInt (2), random().nextBool() ? EditorTestAccess::stateAButton (*e.editor) : EditorTestAccess::stateBButton (*e.editor)); break;
            case 8: if (editorOpen()) EditorTestAccess::shortcutsButton (*e.editor).triggerClick(); break;
            case 9: reopenEditor (true); break;
            case 10: reopenEditor (false); break;
            default: closedEditorSpell(); break;
        }
        // After only 5 ms the next burst may well meet a window or dialog that is still opening.
        pumpMessages (random().nextInt (3) == 0 ? 60 : 5);
    }

    // What the run went through, for its report.
    struct Tally
    {
        // closes includes the abrupt ones, since both go through closeEditor(). slotSwitches
        // compares only the slots found at two successive checks, so a switch there and back in
        // between is not counted.
        int closes = 0, abruptCloses = 0, checksWithDialog = 0, checksWithCallout = 0, checksWithTextEntry = 0,
            userPresetsSeen = 0, slotSwitches = 0;
    } tally;

    juce::String describe() const
    {
        return juce::String (events()) + " events, " + juce::String (automationChanges()) + " automated changes, "
               + juce::String (tally.closes) + " closes (" + juce::String (tally.abruptCloses) + " abrupt), "
               + juce::String (tally.slotSwitches) + " slot switches; checks with a dialog "
               + juce::String (tally.checksWithDialog) + ", a call-out " + juce::String (tally.checksWithCallout)
               + ", a text entry " + juce::String (tally.checksWithTextEntry) + "; most user presets "
               + juce::String (tally.userPresetsSeen);
    }

    // Stops the automation, lets the processor settle and checks everything that must hold.
    void checkInvariants()
    {
        // The automation has to stand still, or a parameter could move between reading its value
        // and comparing it with the mask.
        automation->pause();
        // Suppression windows run out and the processor's own recompute runs.
        pumpMessages (60);
        // At most 1.5 seconds, so a suppression that never ends cannot hang the run; the checks
        // then go ahead and report what they find.
        const juce::uint32 settleUntil = juce::Time::getMillisecondCounter() + 1500;
        while (processor().isDirtyTrackingSuppressed() && juce::Time::getMillisecondCounter() < settleUntil)
            pumpMessages (20);
        // Time for work that could only start once the suppression was over.
        pumpMessages (40);

        countWhatIsOpen();
        checkParameters();
        checkMasks();
        checkDialogs();
        checkPresetFolder();
        checkAudio();
        // Reached even if a check fails fatally, as an ASSERT returns only from the function it
        // stands in.
        automation->resume();
    }

private:
    bool editorOpen() const { return e.editor != nullptr; }

    void saveHostState()
    {
        juce::MemoryBlock block;
        processor().getStateInformation (block);
        EXPECT_GT (block.getSize(), 0u);
        // Keeps the four latest states and drops the oldest, so a restore can also jump back past
        // several later changes.
        if (hostStates.size() >= 4)
            hostStates.erase (hostStates.begin());
        hostStates.push_back (std::move (block));
    }

    void restoreHostState()
    {
        const auto& block = hostStates[(size_t) random().nextInt ((int) hostStates.size())];
        processor().setStateInformation (block.getData(), (int) block.getSize());
    }

    void switchSlot()
    {
        // With a window open, half of the switches take the editor's own command and the rest go
        // straight to the processor, the way a switch without a window has to.
        if (editorOpen() && random().nextBool())
            e.editor->handleCommandMessage (switchStateCommand);
        else if (processor().isStateA())
            processor().switchToStateB();
        else
            processor().switchToStateA();
    }

    void loadRandomPreset()
    {
        const auto keys = e.library().listPresets();
        // Random::nextInt needs a positive limit, so an empty list has to be turned away first.
        if (keys.isEmpty() || ! editorOpen())
            return;
        e.browser().loadPreset (keys[random().nextInt (keys.size())]);
    }

    // The save dialog, sometimes answered with a name and Return, sometimes left to the monkey.
    void savePreset()
    {
        if (! editorOpen())
            return;
        e.browser().savePresetFlow();
        // Gives the save dialog time to appear before the name is typed at it.
        pumpMessages (30);
        // Only four names, "Monkey 0" to "Monkey 3", so later saves soon meet a preset that
        // already exists. When nothing is typed, the dialog stays open for the next burst.
        if (random().nextBool())
            input.typeText (*e.editor, "Monkey " + juce::String (random().nextInt (4)), juce::KeyPress (juce::KeyPress::returnKey));
    }

    void reopenEditor (bool overSomethingOpen)
    {
        if (editorOpen())
        {
            if (overSomethingOpen)
            {
                switch (random().nextInt (4))
                {
                    case 0: e.browser().openPresetMenu(); break;
                    case 1: e.browser().savePresetFlow(); break;
                    case 2: e.browser().deletePresetFlow(); break;
                    default: e.editor->showStateMenu (0, EditorTestAccess::stateAButton (*e.editor)); break;
                }
                // Half of the time the window closes without a single message having run since the
                // dialog or menu was requested; otherwise it may be partly through opening.
                if (random().nextBool())
                    pumpMessages (random().nextInt (40));
            }
            closeEditor();
            pumpMessages (random().nextInt (30));
        }
        // Also reached when the window was already closed, so this always ends with an open one.
        e.open();
    }

    void closeEditor()
    {
        // Needs an open editor, which all callers check. The buttons are released while it still
        // exists, and the pointer is cleared after it is gone, because editorOpen() and the loop
        // in burst() test that pointer.
        input.releaseButtons (*e.editor);
        e.fixture.closeEditor();
        e.editor = nullptr;
        ++tally.closes;
    }

    // With the window closed the host restores and switches, then opens it again.
    void closedEditorSpell()
    {
        if (editorOpen())
            closeEditor();
        // One to four rounds: nextInt (4) gives 0 to 3 and the loop runs down to 0 inclusive.
        for (int i = random().nextInt (4); i >= 0; --i)
        {
            switch (random().nextInt (3))
            {
                case 0: saveHostState(); break;
                case 1: restoreHostState(); break;
                default: switchSlot(); break;
            }
            pumpMessages (5);
            // A block is processed after every step, so the audio code also meets a state that was
            // restored or switched just before.
            render();
        }
        e.open();
    }

    void render()
    {
        // Refilled every time because processBlock overwrites the buffer with its output. The
        // samples lie from -1 up to just below 1; a random 0.75 becomes 0.5.
        for (int channel = 0; channel < noise.getNumChannels(); ++channel)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample (channel, i, random().nextFloat() * 2.0f - 1.0f);
        juce::MidiBuffer midi;
        processor().processBlock (noise, midi);
    }

    void countWhatIsOpen()
    {
        const int slot = processor().getCurrentSlot();
        tally.slotSwitches += slot != lastSlot ? 1 : 0;
        lastSlot = slot;
        // A peak, not a sum, since presets are deleted during the run as well.
        tally.userPresetsSeen = juce::jmax (tally.userPresetsSeen, e.library().userFolder.getNumberOfChildFiles (juce::File::findFiles, "*.olv"));
        if (! editorOpen())
            return;
        tally.checksWithDialog += e.editor->getOpenDialogCount() > 0 ? 1 : 0;
        // The || binds more tightly than the ?:, so either call-out counts the check once, and
        // both together still only once.
        tally.checksWithCallout += e.presetCallout() != nullptr || e.stateMenu().getCallout() != nullptr ? 1 : 0;
        for (auto* target : MonkeyInput::showingTargets (*e.editor))
            if (dynamic_cast<juce::TextEditor*> (target) != nullptr)
            {
                ++tally.checksWithTextEntry;
                break;
            }
    }

    // Looks at each parameter in both forms, the normalised value from 0 to 1 and the raw one
    // within its own range. NaN and infinity fail both.
    void checkParameters()
    {
        for (auto* parameter : processor().getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            const auto id = ranged->getParameterID();
            const float normalised = ranged->getValue();
            EXPECT_TRUE (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f) << id << " at " << normalised;
            const float raw = processor().parameters.getRawParameterValue (id)->load();
            const auto& range = ranged->getNormalisableRange();
            EXPECT_TRUE (std::isfinite (raw) && raw >= range.start && raw <= range.end)
                << id << " at " << raw << " outside " << range.start << ".." << range.end;
        }
    }

    // The current slot's mask, recomputed from its baseline without storing anything.
    void checkMasks()
    {
        auto& p = processor();
        // Held across the whole comparison, so the baseline, the values and the stored mask belong
        // to the same moment.
        const juce::ScopedLock lock (p.stateLock);
        const int slot = p.getCurrentSlot();
        // Stays 0 for a slot without a baseline: with nothing to compare against, no parameter can
        // count as changed.
        juce::uint64 expected = 0;
        if (p.slotHasBaseline (slot))
        {
            std::vector<float> baseline;
            p.getSlotBaseline (slot, baseline);
            // The loop below uses one index for both lists, so their sizes must agree before it
            // reads the baseline.
            ASSERT_EQ (baseline.size(), trackedParameterIds.size());
            // Bit i stands for the i-th tracked parameter, so a difference in number 3 alone gives
            // 8. The 1 is widened to 64 bits before the shift because the list is longer than 32.
            // Current values are sanitised first, so a difference that sanitising removes does not
            // count.
            for (size_t i = 0; i < trackedParameterIds.size(); ++i)
            {
                const juce::String id (trackedParameterIds[i]);
                if (auto* parameter = p.parameters.getParameter (id))
                    if (! p.valuesMatchForDirty (id, p.sanitiseParameterValue (id, parameter->getValue()), baseline[i]))
                        expected |= juce::uint64 (1) << i;
            }
        }
        EXPECT_EQ (p.getSlotDirtyMask (slot), expected) << "slot " << slot;
    }

    void checkDialogs()
    {
        if (! editorOpen())
            return;
        auto& editor = *e.editor;
        // Counts the dialogs really on screen among the editor's direct children, independently of
        // the editor's own count. A dialog that closed without being counted down, or is counted
        // but hidden, makes the two differ.
        int showingHosts = 0;
        for (auto* child : editor.getChildren())
            if (dynamic_cast<Olvrin::ui::ModalTransitionHost*> (child) != nullptr && child->isShowing())
                ++showingHosts;
        EXPECT_EQ (editor.getOpenDialogCount(), showingHosts) << "dialogs counted open against dialogs on screen";
        if (editor.getOpenDialogCount() > 0)
        {
            auto* top = editor.getTopDialog();
            EXPECT_TRUE (top != nullptr && top->isShowing() && top->getParentComponent() == &editor);
        }
    }

    void checkPresetFolder()
    {
        auto& library = e.library();
        const auto files = listFiles (library.rootFolder);
        for (const auto& [path, file] : files)
        {
            // Only files of other types that were there before are skipped. Presets are read again
            // even if they are old, since the run could have damaged them.
            if (initialFiles.count (path) != 0 && ! file.hasFileExtension ("olv"))
                continue; // present before the run: not the editor's
            EXPECT_TRUE (file.hasFileExtension ("olv")) << "stray file " << path;
            // The parser returns null for a file that is not well-formed XML, for example one only
            // partly written, so that is tested before the element is validated.
            const auto xml = juce::XmlDocument::parse (file);
            EXPECT_TRUE (xml != nullptr && validatePresetElement (*xml, processor().parameters)) << "incomplete preset " << path;
        }
        for (const auto& [path, file] : initialFiles)
        {
            // Paths that begin with "User" may disappear, as deleting presets is part of the run.
            // Everything else from the initial listing must still be there.
            if (! path.startsWith ("User"))
            {
                EXPECT_EQ (files.count (path), 1u) << "deleted " << path;
            }
        }
    }

    void checkAudio()
    {
        render();
        for (int channel = 0; channel < noise.getNumChannels(); ++channel)
            for (int i = 0; i < blockSize; ++i)
                if (! std::isfinite (noise.getSample (channel, i)))
                {
                    // Reports the first bad sample and stops, as one NaN usually spreads and would
                    // otherwise bring up to 1024 failures for a single block.
                    ADD_FAILURE() << "output not finite at channel " << channel << " sample " << i;
                    return;
                }
    }

    // Used for prepareToPlay, the noise buffer and the render loops alike, so a block is never
    // larger than the processor was prepared for.
    static constexpr int blockSize = 512;
    // Declared before the automation and therefore destroyed after it, so the processor outlives
    // the thread that changes it.
    PresetFlowEditor e;
    MonkeyInput input;
    std::unique_ptr<AutomationThread> automation;
    juce::AudioBuffer<float> noise;
    std::vector<juce::MemoryBlock> hostStates;
    std::map<juce::String, juce::File> initialFiles;
    int lastSlot = 0;
};
} // namespace

TEST (EditorMonkey, SurvivesRandomInputAutomationAndRestores)
{
    // Taken from the clock unless given, so ordinary runs differ from each other.
    const auto seed = environmentNumber ("TARVOLO_MONKEY_SEED", juce::Time::currentTimeMillis() % 1000000007);
    const int totalEvents = (int) environmentNumber ("TARVOLO_MONKEY_EVENTS", 3000);
    const auto seconds = environmentNumber ("TARVOLO_MONKEY_SECONDS", 300);
    // Printed before anything happens and flushed by endl, so the seed is known even if the run
    // crashes.
    std::cout << "monkey: seed " << seed << ", " << totalEvents << " events" << std::endl;
    // Attached to every failure reported inside this scope, whichever check it comes from.
    SCOPED_TRACE ("replay with TARVOLO_MONKEY_SEED=" + std::to_string (seed)
                  + " TARVOLO_MONKEY_EVENTS=" + std::to_string (totalEvents));

    allowWindowsWithoutWindowManager();
    // Clicks on links end here and report success, so the monkey opens no real browser windows.
    BrowserLauncher::setLauncherForTesting ([] (const juce::URL&) { return true; });
    // Looked at only between bursts, so one that has begun is finished and checked even past the
    // limit.
    const auto endTime = juce::Time::getMillisecondCounterHiRes() + 1000.0 * (double) seconds;

    int bursts = 0;
    {
        // The enclosing block destroys the monkey, and with it the automation and the window,
        // before the real launcher is put back.
        Monkey monkey (seed);
        while (monkey.events() < totalEvents && juce::Time::getMillisecondCounterHiRes() < endTime)
        {
            // Bursts of 10 to 59 events, cut to what is left: after 2980 of 3000 events at most 20
            // more are asked for.
            monkey.burst (juce::jmin (totalEvents - monkey.events(), 10 + monkey.random().nextInt (50)));
            monkey.checkInvariants();
            // Also true after a failed EXPECT, which does not stop anything by itself. Ending here
            // ties the failure to the burst it first appeared in, before later ones add their own.
            if (::testing::Test::HasFailure())
            {
                ADD_FAILURE() << "after burst " << bursts << " (" << monkey.events() << " events)";
                break;
            }
            monkey.betweenBursts();
            ++bursts;
        }
        std::cout << "monkey: " << bursts << " bursts, " << monkey.describe() << std::endl;
    }
    BrowserLauncher::setLauncherForTesting (nullptr);
    // Lets messages left over from the closed window run inside this test and not in the next.
    pumpMessages (50);
}
