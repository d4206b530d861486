// The editor's keyboard shortcuts, buttons and parameter-driven refresh.

#include "EditorTestSupport.h"
#include "KnobTestSupport.h"

#include "editor/BrowserLauncher.h"
#include "state/PresetLibrary.h"
#include "ui/DialogPrompts.h"
#include "ui/WaveformMenu.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

using tarvolo::test::EditorFixture;
using tarvolo::test::pumpMessages;
using tarvolo::test::rawParameter;
using tarvolo::test::setRawParameter;

namespace
{
// Everything a shortcut could change, to tell "did its action" from "did nothing".
struct EditorSnapshot
{
    // Normalised values in the processor's parameter order, so two snapshots can be compared index
    // by index.
    std::vector<float> values;
    int slot = 0;
    bool optionsVisible = false;
    bool flashVisible = false;
    // Recorded but left out of operator==, so a difference in position alone does not make two
    // snapshots unequal.
    juce::Rectangle<int> flashBounds;
    juce::MemoryBlock otherSlot;

    // Floats are compared exactly: a parameter that was not touched must read back the very same
    // value.
    bool operator== (const EditorSnapshot& o) const
    {
        return values == o.values && slot == o.slot && optionsVisible == o.optionsVisible
               && flashVisible == o.flashVisible && otherSlot == o.otherSlot;
    }
};

// Captures the state at the moment of the call without pumping messages, so work still queued on
// the message loop is not included.
EditorSnapshot snapshot (TarvoloAudioProcessorEditor& editor, TarvoloAudioProcessor& processor)
{
    EditorSnapshot s;
    for (auto* parameter : processor.getParameters())
        s.values.push_back (parameter->getValue());
    s.slot = processor.getCurrentSlot();
    s.optionsVisible = EditorTestAccess::optionsPanel (editor).isVisible();
    s.flashVisible = EditorTestAccess::flashOverlay (editor).isVisible();
    s.flashBounds = EditorTestAccess::flashOverlay (editor).getBounds();
    // The parameter values already cover the current slot; 1 - slot picks the other one, 0 giving
    // 1 and 1 giving 0.
    processor.getSlotState (1 - s.slot, s.otherSlot);
    return s;
}

// The key code is upper case whatever the argument, while the text character keeps its case: 'i'
// gives code 'I' with text 'i'.
juce::KeyPress letter (char c, juce::ModifierKeys mods = {})
{
    return juce::KeyPress ((int) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) c), mods,
                           (juce::juce_wchar) c);
}

struct ShortcutCase
{
    const char* name;
    // Handed straight to the editor's keyPressed, so no system key event is involved.
    juce::KeyPress key;
    // Checks the action's effect; null for a key that is consumed without effect.
    std::function<void (TarvoloAudioProcessorEditor&, TarvoloAudioProcessor&, const EditorSnapshot&)> check;
};

// Each check assumes a fresh editor on slot A with bypass off, so the cases do not depend on their
// order. The checks run right after the key press without pumping, so they look only at effects
// that are there when keyPressed returns.
std::vector<ShortcutCase> shortcutCases()
{
    using E = TarvoloAudioProcessorEditor;
    using P = TarvoloAudioProcessor;
    return {
        { "I opens the options panel", letter ('i'),
          [] (E& e, P&, const EditorSnapshot&) {
              EXPECT_TRUE (EditorTestAccess::optionsPanel (e).isVisible());
              EXPECT_TRUE (EditorTestAccess::optionsButton (e).getToggleState());
              EXPECT_EQ (EditorTestAccess::optionsButton (e).getButtonText(), "-");
          } },
        { "A switches to slot B", letter ('a'),
          [] (E& e, P& p, const EditorSnapshot&) {
              // The key toggles away from the current slot, and the start is slot A, so B must now
              // be selected.
              EXPECT_FALSE (p.isStateA());
              EXPECT_TRUE (EditorTestAccess::stateBButton (e).isSelected());
              EXPECT_FALSE (EditorTestAccess::stateAButton (e).isSelected());
          } },
        { "B toggles bypass", letter ('b'),
          [] (E&, P& p, const EditorSnapshot&) { EXPECT_EQ (rawParameter (p, "bypassOn"), 1.0f); } },
        { "C copies the current slot to the other", letter ('c'),
          [] (E& e, P& p, const EditorSnapshot&) {
              juce::MemoryBlock a, b;
              p.getSlotState (0, a);
              p.getSlotState (1, b);
              // Equality means something only because makeSlotsDiffer has set the slots apart
              // beforehand.
              EXPECT_EQ (a, b);
              EXPECT_TRUE (EditorTestAccess::flashOverlay (e).isVisible());
              // The flash marks the target of the copy, so from slot A it must cover button B.
              EXPECT_EQ (EditorTestAccess::flashOverlay (e).getBounds(), EditorTestAccess::stateBButton (e).getBounds());
          } },
        { "N randomises", letter ('n'),
          [] (E& e, P& p, const EditorSnapshot& before) { EXPECT_NE (snapshot (e, p).values, before.values); } },
        { "Shift N randomises too", letter ('N', juce::ModifierKeys::shiftModifier),
          [] (E& e, P& p, const EditorSnapshot& before) { EXPECT_NE (snapshot (e, p).values, before.values); } },
        { "Shift right steps to the next preset", juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0),
          [] (E& e, P&, const EditorSnapshot&) {
              EXPECT_TRUE (EditorTestAccess::flashOverlay (e).isVisible());
              // A literal x position from the editor's layout; moving the preset buttons means
              // updating it here and in the next case.
              EXPECT_EQ (EditorTestAccess::flashOverlay (e).getX(), 578) << "flash over \">\"";
          } },
        { "Shift left steps to the previous preset", juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0),
          [] (E& e, P&, const EditorSnapshot&) {
              EXPECT_TRUE (EditorTestAccess::flashOverlay (e).isVisible());
              EXPECT_EQ (EditorTestAccess::flashOverlay (e).getX(), 172) << "flash over \"<\"";
          } },
        { "P is the preset browser's key", letter ('p'), nullptr },
        { "M is consumed without effect", letter ('m'), nullptr },
    };
}

// Makes slot A differ from slot B so a copy is visible.
void makeSlotsDiffer (TarvoloAudioProcessor& processor)
{
    // Writes to the current slot only, so the other one keeps its old mix. Without this, the two
    // slots could be equal from the start and a copy would leave no trace in a snapshot.
    setRawParameter (processor, "mix", 0.31f);
    juce::MemoryBlock a, b;
    processor.getSlotState (0, a);
    processor.getSlotState (1, b);
    ASSERT_NE (a, b);
}

// The editor on the desktop with a text field of its own, for keyboard focus.
struct FocusedEditor
{
    // A component can take keyboard focus only while it is showing in a real window, hence the
    // desktop steps; the final pump lets the window events arrive before a test goes on.
    FocusedEditor()
    {
        tarvolo::test::allowWindowsWithoutWindowManager();
        auto& editor = fixture.openEditor();
        editor.addAndMakeVisible (field);
        field.setBounds (10, 600, 100, 24);
        editor.addToDesktop (0);
        editor.setTopLeftPosition (20, 20);
        editor.toFront (true);
        pumpMessages (50);
    }

    // Runs before the members are destroyed, so the field is detached and the window closed while
    // the editor still exists. The null check covers a fixture whose editor is already gone.
    ~FocusedEditor()
    {
        if (fixture.editor != nullptr)
        {
            fixture.editor->removeChildComponent (&field);
            fixture.editor->removeFromDesktop();
        }
    }

    // Declared before the field, so it outlives it: members are destroyed in reverse order. The
    // editor only refers to the field and does not own it.
    EditorFixture fixture;
    juce::TextEditor field;
};
} // namespace

namespace
{
enum class Blocker
{
    none,
    shortcutsOff,
    textFieldFocused
};

// Presses every shortcut in a fresh window; with a blocker none may be handled or change anything.
void pressEveryShortcut (Blocker blocker)
{
    // A new window for each case keeps one key's effect, such as bypass or a slot change, out of
    // the next. A failed ASSERT leaves the function and so skips the remaining cases.
    for (const auto& c : shortcutCases())
    {
        SCOPED_TRACE (c.name);
        FocusedEditor window;
        auto& editor = *window.fixture.editor;
        auto& processor = *window.fixture.processor;
        // Done before the snapshot and for blocked runs too, so that a copy that slipped past a
        // blocker would show up as a changed other slot.
        makeSlotsDiffer (processor);
        if (blocker == Blocker::shortcutsOff)
            EditorTestAccess::shortcutsButton (editor).triggerClick();
        // Under load the X server can take a while to give the window focus: ask until it has.
        if (blocker == Blocker::textFieldFocused)
            tarvolo::test::pumpUntil ([&window] {
                // Asks only while focus is missing, so focus that has already arrived is not
                // disturbed. The outcome of the wait is not used here; the focus assertion below
                // catches a timeout.
                if (! window.field.hasKeyboardFocus (true))
                    window.field.grabKeyboardFocus();
                return window.field.hasKeyboardFocus (true);
            }, 5000);
        // Also delivers the click on the shortcuts button, since triggerClick only posts a
        // message.
        pumpMessages (400); // the flag that suppresses tracking runs out, flashes settle
        // These two assertions prove that the intended blocker, and no other, is active. Otherwise
        // a key could be ignored for the wrong reason and the case would still pass.
        ASSERT_EQ (processor.uiShortcutsEnabled, blocker != Blocker::shortcutsOff);
        ASSERT_EQ (window.field.hasKeyboardFocus (true), blocker == Blocker::textFieldFocused);
        // Taken after the pump, so that a flash still fading from the set-up does not count as an
        // effect of the key.
        const auto before = snapshot (editor, processor);

        const bool handled = editor.keyPressed (c.key);
        // Covers two situations: a blocked key must return false, while an unblocked key with a
        // null check must return true. In both, the snapshot must stay the same. For example, M
        // returns true with no blocker and false with shortcuts off.
        if (blocker != Blocker::none || ! c.check)
        {
            EXPECT_EQ (handled, blocker == Blocker::none);
            EXPECT_TRUE (snapshot (editor, processor) == before);
        }
        else
        {
            EXPECT_TRUE (handled);
            c.check (editor, processor, before);
        }
    }
}
} // namespace

TEST (EditorShortcuts, EachShortcutDoesItsAction)
{
    pressEveryShortcut (Blocker::none);
}

TEST (EditorShortcuts, NothingHappensWhileShortcutsAreOff)
{
    pressEveryShortcut (Blocker::shortcutsOff);
}

TEST (EditorShortcuts, NothingHappensWhileATextFieldHasFocus)
{
    pressEveryShortcut (Blocker::textFieldFocused);
}

// The plain key does randomise, as the shortcut table shows, so each refusal here comes from the
// modifier or the dialog.
TEST (EditorShortcuts, RandomiseKeyIsNotHandledWithCtrlAltOrAnOpenDialog)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    pumpMessages (50);
    const auto before = snapshot (editor, *fixture.processor);
    EXPECT_FALSE (editor.keyPressed (letter ('n', juce::ModifierKeys::ctrlModifier)));
    EXPECT_FALSE (editor.keyPressed (letter ('n', juce::ModifierKeys::altModifier)));

    OlvDialog::showConfirmDialog (&editor, "Title", "Message", "OK", "CANCEL", [] (int) {});
    // Without an open dialog the next expectation would test nothing, so the test stops here if it
    // did not open.
    ASSERT_TRUE (editor.isEmbeddedDialogOpen());
    EXPECT_FALSE (editor.keyPressed (letter ('n')));
    // Only the parameter values are compared, because they are what randomising would change.
    EXPECT_EQ (snapshot (editor, *fixture.processor).values, before.values);
}

// Returning false leaves the key unconsumed, so JUCE can pass it on; hosts commonly use these keys
// for transport control.
TEST (EditorShortcuts, SpaceAndReturnPassToTheHost)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_FALSE (editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

//==============================================================================
TEST (EditorButtons, StatefulButtonsCycleTheirParameterAndTexts)
{
    struct Step
    {
        float raw;
        const char* text;
    };
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& p = *fixture.processor;

    // Sets a known start, and the pump lets the button text follow before the cycle begins.
    setRawParameter (p, "safeLimiterMode", 0.0f);
    pumpMessages (40);
    auto& safe = EditorTestAccess::limiterModeButton (editor);
    EXPECT_EQ (safe.getButtonText(), "OFF");
    for (const auto& step : { Step { 1.0f, "SAFE" }, Step { 2.0f, "AGGRO" }, Step { 0.0f, "OFF" } })
    {
        // Called directly rather than through triggerClick, so parameter and text must both be
        // updated by the time it returns.
        editor.buttonClicked (&safe);
        EXPECT_EQ (rawParameter (p, "safeLimiterMode"), step.raw);
        EXPECT_EQ (safe.getButtonText(), step.text);
    }

    auto& vintage = EditorTestAccess::vintageButton (editor);
    // The start value is read rather than assumed, and the expected result is its opposite. A
    // click handled twice would land back on the start value and fail.
    const float vintageBefore = rawParameter (p, "vintage");
    vintage.triggerClick();
    pumpMessages (40);
    EXPECT_EQ (rawParameter (p, "vintage"), vintageBefore > 0.5f ? 0.0f : 1.0f) << "one click toggles once";
    EXPECT_EQ (vintage.getToggleState(), rawParameter (p, "vintage") > 0.5f);

    for (int section = 0; section < 2; ++section)
    {
        const juce::String id = section == 0 ? "waveformOne" : "waveformTwo";
        auto& wave = EditorTestAccess::waveformButton (editor, section);
        // Starting at 3 takes the three clicks across the wrap: 3 to 4, then 0, then 1.
        setRawParameter (p, id, 3.0f);
        for (const float expected : { 4.0f, 0.0f, 1.0f })
        {
            editor.buttonClicked (&wave);
            EXPECT_EQ (rawParameter (p, id), expected);
        }
        pumpMessages (40);
        // The index on the button follows through the message loop, unlike the parameter, so it is
        // checked once after the pump and must match the last step.
        EXPECT_EQ ((int) wave.getProperties()["waveformIndex"], 1);
    }

    auto* library = p.getPresetLibrary();
    ASSERT_NE (library, nullptr);
    auto& lock = EditorTestAccess::lockButton (editor);
    // Both values are worked out before the first click, so an unlocked start gives true, then
    // false, and the library ends in its initial state.
    for (const bool locked : { ! library->controlsLocked, library->controlsLocked })
    {
        editor.buttonClicked (&lock);
        EXPECT_EQ (library->controlsLocked, locked);
        EXPECT_EQ (lock.getButtonText(), locked ? "LOCK ON" : "LOCK OFF");
    }
}

TEST (EditorButtons, HelpButtonsOpenTheirAddressesThroughTheLauncher)
{
    std::vector<juce::String> opened;
    // The launcher is global to the process and holds a reference to the local vector, so it has
    // to be reset before the vector goes out of scope.
    BrowserLauncher::setLauncherForTesting ([&opened] (const juce::URL& url) {
        opened.push_back (url.toString (false));
        return true;
    });
    {
        // The inner scope closes the editor while the replacement launcher is still installed.
        EditorFixture fixture;
        auto& editor = fixture.openEditor();
        editor.buttonClicked (&EditorTestAccess::manualButton (editor));
        editor.buttonClicked (&EditorTestAccess::websiteButton (editor));
    }
    BrowserLauncher::setLauncherForTesting (nullptr);
    // Comparing whole vectors checks the order and also that each button opened exactly one
    // address.
    EXPECT_EQ (opened, (std::vector<juce::String> { BrowserLauncher::manualAddress, BrowserLauncher::websiteAddress }));
}

TEST (EditorButtons, WaveformMenuPickSetsTheParameter)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& p = *fixture.processor;
    // A start value other than the later pick lets the test check both the menu's initial
    // selection and the change.
    setRawParameter (p, "waveformTwo", 4.0f);

    editor.showWaveformMenu (EditorTestAccess::waveformButton (editor, 1), "waveformTwo");
    OlvDialog::WaveformMenu* menu = nullptr;
    // The menu is not returned to the caller, so it is looked up in the component tree: the
    // call-out box is a child of the editor and the menu a child of the box.
    for (auto* child : editor.getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*> (child))
            for (auto* content : box->getChildren())
                if (auto* found = dynamic_cast<OlvDialog::WaveformMenu*> (content))
                    menu = found;
    ASSERT_NE (menu, nullptr);
    EXPECT_EQ (menu->selectedIndex, 4);

    // Row numbers equal parameter values, so row 2 must give 2.0. The click is posted, and the
    // pump delivers it and lets the button's index follow.
    menu->rows[2]->triggerClick();
    pumpMessages (60);
    EXPECT_EQ (rawParameter (p, "waveformTwo"), 2.0f);
    EXPECT_EQ ((int) EditorTestAccess::waveformButton (editor, 1).getProperties()["waveformIndex"], 2);
}

TEST (EditorButtons, OptionsAndHelpPanelsToggle)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& options = EditorTestAccess::optionsPanel (editor);
    auto& help = EditorTestAccess::helpPanel (editor);

    // The first pass opens both panels and the second closes them with the same buttons, so the
    // order of the two values matters.
    for (const bool open : { true, false })
    {
        EditorTestAccess::optionsButton (editor).triggerClick();
        EditorTestAccess::helpAreaButton (editor).triggerClick();
        // Long enough for the posted clicks to arrive and for a closing panel to become invisible.
        pumpMessages (300);
        EXPECT_EQ (options.isVisible(), open);
        EXPECT_EQ (help.isVisible(), open);
        EXPECT_EQ (EditorTestAccess::optionsButton (editor).getButtonText(), open ? "-" : "+");
    }
}

//==============================================================================
TEST (EditorRefresh, HostBypassFadesTheVeilInAndOut)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& veil = EditorTestAccess::bypassVeil (editor);
    ASSERT_FALSE (veil.isVisible());

    // Sets the parameter off the message thread, as host automation may. Joining at once means the
    // change is complete before the pump, so the editor has to notice it from its own message
    // loop.
    std::thread host ([&] { setRawParameter (*fixture.processor, "bypassOn", 1.0f); });
    host.join();
    // Visibility is checked early in the fade and the final opacity only after the longer pump, so
    // the veil must appear before it has reached 0.8.
    pumpMessages (40);
    EXPECT_TRUE (editor.isBypassVeilShown());
    EXPECT_TRUE (veil.isVisible());
    pumpMessages (350);
    EXPECT_NEAR (veil.getAlpha(), 0.8f, 0.01f);

    setRawParameter (*fixture.processor, "bypassOn", 0.0f);
    // The veil must be hidden altogether at the end of the fade, not just fully transparent.
    pumpMessages (400);
    EXPECT_FALSE (editor.isBypassVeilShown());
    EXPECT_FALSE (veil.isVisible());
}

TEST (EditorRefresh, HostAutomationMovesItsKnobWithinTwoTicks)
{
    struct Case
    {
        const char* id;
        // Looks the knob up through its accessor when called, so the table can be built before an
        // editor exists.
        std::function<InteractiveSlider& (TarvoloAudioProcessorEditor&)> knob;
        float raw;
    };
    const Case cases[] = {
        { "mix", EditorTestAccess::mixSlider, 0.27f },
        { "level", EditorTestAccess::levelSlider, -6.5f },
        { "depthOne", EditorTestAccess::depthOneSlider, 0.66f },
        { "panOne", EditorTestAccess::panOneSlider, -0.4f },
        { "width", EditorTestAccess::widthSlider, 1.6f },
    };
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        std::thread host ([&] { setRawParameter (*fixture.processor, c.id, c.raw); });
        host.join();
        // Two refresh ticks of 16 ms, the longest a knob may lag behind its parameter here.
        pumpMessages (2 * 16);
        EXPECT_NEAR (c.knob (editor).getValue(), rawParameter (*fixture.processor, c.id), 1.0e-4);
        // The first check is tight because knob and parameter must agree; this one allows for
        // rounding to a parameter's step, so -6.5 accepts about -6.511 to -6.489.
        EXPECT_NEAR (c.knob (editor).getValue(), c.raw, 0.011);
    }
}

TEST (EditorRefresh, ChangeBroadcastRefreshesLockAndPresetDisplay)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& p = *fixture.processor;
    auto* library = p.getPresetLibrary();
    ASSERT_NE (library, nullptr);
    // Lets the refreshes from opening the editor finish, so they cannot be mistaken for the effect
    // of the broadcast.
    pumpMessages (300);

    // A plain broadcast refreshes LOCK only; the preset display waits for the state counter.
    library->controlsLocked = ! library->controlsLocked;
    // Listeners run before this returns, so the button text can be checked without pumping.
    p.sendSynchronousChangeMessage();
    EXPECT_EQ (EditorTestAccess::lockButton (editor).getButtonText(), library->controlsLocked ? "LOCK ON" : "LOCK OFF");

    // An installed preset: the display shows a path that is neither listed nor a file as "Default".
    const auto key = library->listPresets()[1];
    // Keeps only the part after the last slash, so "Factory/Default" would give "Default".
    const auto name = key.fromLastOccurrenceOf ("/", false, false);
    // The fallback text would look the same as a preset of that name, so such a preset could not
    // show that the display was refreshed.
    ASSERT_NE (name, "Default");
    p.setSlotPreset (0, key);
    pumpMessages (3 * 16);
    EXPECT_EQ (EditorTestAccess::presetDisplay (editor).getButtonText(), " " + name + " ");

    // Changing a parameter after the preset was set must add the star: a preset called "Foo" goes
    // from " Foo " to " Foo * ".
    setRawParameter (p, "mix", 0.42f);
    pumpMessages (400);
    EXPECT_EQ (EditorTestAccess::presetDisplay (editor).getButtonText(), " " + name + " * ");
}
