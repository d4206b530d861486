/*
 * Checks how an editor's overlay, the shield, turns a key and mouse chord into the parameter index
 * of the control beneath it, and that none of this is active outside AAX. The fixture replaces the
 * key-state source with a function that reads one file-level value, so a test sets currentKeys
 * first and then asks the shield for a hit or sends it a press. The wrapper type has to be in
 * place before the processor is built, and the processor has to outlive the editor that refers to
 * it. Click positions in the tables depend on the 50-pixel slots that the probe editor lays out.
 */
#include "editor/AaxAutomationEditor.h"
#include "processor/TarvoloAudioProcessor.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
using olvAaxAutomation::KeyState;

// Read afresh at every query, so a test can change the held keys between two calls. TearDown
// clears it because it outlives the single test.
KeyState currentKeys;
KeyState fakeKeys() { return currentKeys; }

KeyState chord (bool alt = false)
{
    KeyState keys;
    keys.ctrl = keys.windowsKey = keys.leftButton = true;
    keys.alt = alt;
    return keys;
}

std::unique_ptr<TarvoloAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    // The AudioProcessor constructor picks up this setting, so it must come before make_unique. It
    // is put back afterwards, or later processors would inherit the wrapper type of this test.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<TarvoloAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// A window with the kinds of child the shield must tell apart.
class ProbeEditor : public olvAaxAutomation::Editor
{
public:
    explicit ProbeEditor (TarvoloAudioProcessor& p) : olvAaxAutomation::Editor (p)
    {
        // The casts give the braced list one element type; the children are of different classes
        // and the list could not be deduced without them.
        for (auto* c : { static_cast<juce::Component*> (&mixKnob), static_cast<juce::Component*> (&widthKnob),
                         static_cast<juce::Component*> (&textField), static_cast<juce::Component*> (&label),
                         static_cast<juce::Component*> (&group) })
            addAndMakeVisible (c);
        group.addAndMakeVisible (groupedKnob);

        // The text field and both unusable knobs get valid tags too, so when the shield refuses
        // them the reason cannot be a missing tag.
        olvAaxAutomation::tagForAutomation (mixKnob, p.parameters, "mix");
        olvAaxAutomation::tagForAutomation (widthKnob, p.parameters, "width");
        olvAaxAutomation::tagForAutomation (textField, p.parameters, "level");
        olvAaxAutomation::tagForAutomation (groupedKnob, p.parameters, "depth");
        widthKnob.setEnabled (false);
        // A JUCE component counts as disabled when its parent is, so groupedKnob becomes unusable
        // although its own flag stays enabled.
        group.setEnabled (false);
        label.setInterceptsMouseClicks (false, false);
        setSize (400, 100);
        setVisible (true); // as in a host window, so the search can see into it
    }

    void resized() override
    {
        // Each child fills one 50-pixel slot from the left, so x = 25, 75, 125, 175 and 225 hit
        // the slot centres and x = 325 hits bare window. The grouped knob's bounds are relative to
        // the group: window point (225, 25) is (25, 25) inside it.
        mixKnob.setBounds (0, 0, 50, 50);
        widthKnob.setBounds (50, 0, 50, 50);
        textField.setBounds (100, 0, 50, 50);
        label.setBounds (150, 0, 50, 50);
        group.setBounds (200, 0, 50, 50);
        groupedKnob.setBounds (0, 0, 50, 50);
    }

    juce::Slider mixKnob, widthKnob, groupedKnob;
    juce::TextEditor textField;
    juce::Label label { {}, "Mix" };
    juce::Component group;
};

// The target serves as both event and original component, and the press position equals the
// current one, so the event reads as a first click without a drag.
juce::MouseEvent leftDownAt (juce::Component& target, juce::Point<int> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position.toFloat(), mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &target, &target, now, position.toFloat(), now, 1, false };
}

class AutomationHookTest : public ::testing::Test
{
protected:
    void SetUp() override { olvAaxAutomation::setKeyStateSourceForTesting (&fakeKeys); }
    void TearDown() override
    {
        olvAaxAutomation::setKeyStateSourceForTesting (nullptr);
        currentKeys = {};
    }
};
} // namespace

TEST_F (AutomationHookTest, ModifierChordTable)
{
    struct Case
    {
        const char* what;
        KeyState keys;
        int expected;
    };
    // The state is taken by value, so each row changes its own copy of the chord.
    auto with = [] (KeyState k, auto change) { change (k); return k; };
    const Case cases[] = {
        { "Ctrl + Windows key", chord(), 1 },
        { "Ctrl + Windows key + Alt", chord (true), 2 },
        { "Shift added", with (chord(), [] (KeyState& k) { k.shift = true; }), 0 },
        { "no Windows key", with (chord(), [] (KeyState& k) { k.windowsKey = false; }), 0 },
        { "no Ctrl", with (chord(), [] (KeyState& k) { k.ctrl = false; }), 0 },
        { "right button held", with (chord(), [] (KeyState& k) { k.rightButton = true; }), 0 },
        { "middle button held", with (chord(), [] (KeyState& k) { k.middleButton = true; }), 0 },
        { "nothing", KeyState {}, 0 },
    };
    // The match is exact: the bare chord gives 1, Alt makes it 2, and one extra or missing key or
    // button drops the result to 0.
    for (const auto& c : cases)
        EXPECT_EQ (olvAaxAutomation::modifierTest (c.keys), c.expected) << c.what;
}

TEST_F (AutomationHookTest, InertOutsideAax)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_VST3);
    ProbeEditor editor (*processor);
    currentKeys = chord();

    EXPECT_EQ (editor.getGestureShield(), nullptr);
    // The probe's constructor did call tagForAutomation on this knob, so outside AAX the tagging
    // itself leaves no property behind.
    EXPECT_FALSE (editor.mixKnob.getProperties().contains (olvAaxAutomationParameter));
    for (auto* c : editor.getChildren())
        EXPECT_EQ (editor.getControlParameterIndex (*c), -1);
}

TEST_F (AutomationHookTest, ShieldReportsOnlyTaggedEnabledControls)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    ProbeEditor editor (*processor);
    auto* shield = editor.getGestureShield();
    ASSERT_NE (shield, nullptr);
    EXPECT_EQ (shield->getBounds(), editor.getLocalBounds());

    const int mixIndex = processor->parameters.getParameter ("mix")->getParameterIndex();
    const auto leftButton = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    struct Case
    {
        const char* what;
        juce::Point<int> where;
        KeyState keys;
        bool caught;
        int index;
    };
    KeyState shifted = chord();
    shifted.shift = true;
    const Case cases[] = {
        { "chord on the mix knob", { 25, 25 }, chord(), true, mixIndex },
        { "chord with Alt on the mix knob", { 25, 25 }, chord (true), true, mixIndex },
        { "Shift added goes to the knob", { 25, 25 }, shifted, false, -1 },
        { "plain click goes to the knob", { 25, 25 }, KeyState { false, false, false, false, true, false, false }, false, -1 },
        { "disabled knob", { 75, 25 }, chord(), false, -1 },
        { "text field", { 125, 25 }, chord(), false, -1 },
        { "label that ignores the mouse", { 175, 25 }, chord(), false, -1 },
        { "knob inside a disabled group", { 225, 25 }, chord(), false, -1 },
        { "empty window", { 325, 25 }, chord(), false, -1 },
    };
    for (const auto& c : cases)
    {
        // The keys must be set before hitTest, which reads them through the replaced source. The
        // press then goes straight to the shield even where hitTest refused it, so a miss has to
        // reset the index: the third row expects -1 right after two rows that stored mixIndex.
        currentKeys = c.keys;
        EXPECT_EQ (shield->hitTest (c.where.x, c.where.y), c.caught) << c.what;
        shield->mouseDown (leftDownAt (*shield, c.where, leftButton));
        EXPECT_EQ (editor.getControlParameterIndex (*shield), c.caught ? c.index : -1) << c.what;
        // The index is reported for the shield alone; the tagged knob under it still answers -1,
        // even while the shield holds a catch.
        EXPECT_EQ (editor.getControlParameterIndex (editor.mixKnob), -1) << c.what;
    }

    currentKeys = chord();
    // The key state still holds the valid chord here, so it is the event's own modifiers that
    // cancel the catch.
    const auto bothButtons = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier);
    shield->mouseDown (leftDownAt (*shield, { 25, 25 }, bothButtons));
    EXPECT_EQ (editor.getControlParameterIndex (*shield), -1) << "a second button cancels the catch";
}

TEST_F (AutomationHookTest, ShieldStaysOnTopAndFollowsTheWindow)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    ProbeEditor editor (*processor);
    auto* shield = editor.getGestureShield();
    ASSERT_NE (shield, nullptr);

    juce::Component lateOverlay;
    editor.addAndMakeVisible (lateOverlay);
    // The last child is the front one in JUCE, so a component added after the shield must not end
    // up above it.
    EXPECT_EQ (editor.getChildren().getLast(), shield);

    editor.setSize (500, 120);
    EXPECT_EQ (shield->getBounds(), juce::Rectangle<int> (0, 0, 500, 120));
    editor.removeChildComponent (&lateOverlay);
}

TEST_F (AutomationHookTest, BadTagsAreFoundButReportMinusOne)
{
    auto processor = makeProcessor (juce::AudioProcessor::wrapperType_AAX);
    ProbeEditor editor (*processor);
    auto* shield = editor.getGestureShield();
    ASSERT_NE (shield, nullptr);

    // One index below zero, one just past the end (n parameters have indices 0 to n - 1) and one
    // far outside. The control still counts as found, but its index comes back as -1 and not as
    // the bad number.
    for (int badIndex : { -5, processor->getParameters().size(), 100000 })
    {
        editor.mixKnob.getProperties().set (olvAaxAutomationParameter, badIndex);
        const auto hit = shield->findParameterAt ({ 25, 25 });
        EXPECT_TRUE (hit.found) << badIndex;
        EXPECT_EQ (hit.index, -1) << badIndex;
    }
}
