// Opening and closing the editor: what it registers with its processor, what it leaves behind,
// and the bypass veil at opening.

#include "EditorTestSupport.h"
#include "KnobTestSupport.h"

#include "ui/OlvUiTicker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using tarvolo::test::EditorFixture;
using tarvolo::test::mouseEventAt;
using tarvolo::test::pumpMessages;

namespace
{
// Registrations with the processor while an editor is open: the change broadcaster and the
// 38 tracked parameters plus bypassOn.
constexpr int openEditorRegistrations = 1 + 39;

// Calls the slider's mouse handler directly and sends no mouseUp, so the knob counts as held until
// something else clears it. Position and mouse-down position are the same, so this is a press and
// not a drag.
void pressWithoutRelease (InteractiveSlider& slider)
{
    const juce::Point<float> centre (20.0f, 20.0f);
    slider.mouseDown (mouseEventAt (slider, centre, juce::ModifierKeys::leftButtonModifier, centre));
}

// True if either section's space or swirl knob is held, so a false result covers all four flags.
bool anyKnobHeld (const TarvoloAudioProcessor& processor)
{
    for (int section = 0; section < 2; ++section)
        if (processor.isSpaceKnobHeld (section) || processor.isSwirlKnobHeld (section))
            return true;
    return false;
}

// Opens and closes the editor `cycles` times, each time holding one space or swirl knob down
// and closing the window over it.
void cycleEditor (EditorFixture& fixture, int cycles)
{
    for (int cycle = 0; cycle < cycles; ++cycle)
    {
        auto& editor = fixture.openEditor();
        // Checked at every opening, so a registration left over from an earlier cycle shows up as
        // a count above 40 in the very next one.
        ASSERT_EQ (EditorListenerRegistration::getLiveRegistrationCount(), openEditorRegistrations);
        ASSERT_TRUE (editor.getMessagePoller().isRunning());

        // Four cycles visit every knob: 0 holds space One, 1 space Two, 2 swirl One, 3 swirl Two,
        // and cycle 4 starts over.
        const int section = cycle % 2;
        pressWithoutRelease (cycle % 4 < 2 ? EditorTestAccess::spaceSlider (editor, section)
                                           : EditorTestAccess::swirlSlider (editor, section));
        // Proves that the press was registered. Without it, the callers' check that no knob is
        // held afterwards could pass without testing anything.
        ASSERT_TRUE (anyKnobHeld (*fixture.processor));

        // Cycles 0, 5, 10 and 15 hold a different knob each, so within 20 cycles every knob is
        // also closed over after messages have run. In the other cycles the window closes before
        // anything it posted can run.
        if (cycle % 5 == 0)
            pumpMessages (20); // let timers, the poller and animations start now and then
        fixture.closeEditor();
    }
}
} // namespace

TEST (EditorLifecycle, OpeningAndClosingLeavesNothingBehind)
{
    EditorFixture fixture;
    // Pollers are compared with the count from before, so any that run outside the editor do not
    // matter. The registrations, in contrast, must start at zero.
    const int pollersBefore = Olvrin::rt::MessageThreadPoller::getNumRunning();
    ASSERT_EQ (EditorListenerRegistration::getLiveRegistrationCount(), 0);

    cycleEditor (fixture, 50);

    EXPECT_EQ (EditorListenerRegistration::getLiveRegistrationCount(), 0);
    EXPECT_EQ (Olvrin::rt::MessageThreadPoller::getNumRunning(), pollersBefore);
    EXPECT_FALSE (anyKnobHeld (*fixture.processor));
    // The ticker is checked only after messages have run, so work still queued at the last close
    // is included.
    pumpMessages (50);
    EXPECT_EQ (OlvUiTicker::instance().getNumClients(), 0);
    EXPECT_FALSE (OlvUiTicker::instance().isTimerRunning());
}

TEST (EditorLifecycle, OpeningAndClosingWhileAnotherThreadMovesParameters)
{
    EditorFixture fixture;
    const int pollersBefore = Olvrin::rt::MessageThreadPoller::getNumRunning();
    auto& tree = fixture.processor->parameters;
    // A mix of switches and continuous values. timeOne swaps the parameter behind a rate slider
    // while rateOne, one of the two it swaps between, is moving too.
    const char* moved[] = { "bypassOn", "timeOne", "waveformTwo", "vintage", "safeLimiterMode", "mix", "rateOne" };

    std::atomic<bool> running { true };
    std::atomic<int> changes { 0 };
    std::thread host ([&] {
        // The fixed seed gives the same sequence of values in every run; only their timing against
        // the message thread differs.
        juce::Random random (7);
        while (running.load())
        {
            for (const auto* id : moved)
                if (auto* parameter = tree.getParameter (id))
                    parameter->setValueNotifyingHost (random.nextFloat());
            ++changes;
            // A host automates once per audio block; a loop without a pause would hold the
            // parameters' listener locks nearly all the time and starve the message thread.
            std::this_thread::sleep_for (std::chrono::microseconds (250));
        }
    });

    cycleEditor (fixture, 50);
    // A failed assertion in cycleEditor returns only from that helper, so the thread is still
    // stopped and joined here. The join has to come before the fixture goes out of scope, because
    // the thread uses the processor's parameters, and before the counts, so that no late change
    // can disturb them.
    running = false;
    host.join();
    pumpMessages (50);

    // Without a single change the test would have passed without any concurrency.
    EXPECT_GT (changes.load(), 0);
    EXPECT_EQ (EditorListenerRegistration::getLiveRegistrationCount(), 0);
    EXPECT_EQ (Olvrin::rt::MessageThreadPoller::getNumRunning(), pollersBefore);
    EXPECT_FALSE (anyKnobHeld (*fixture.processor));
    EXPECT_EQ (OlvUiTicker::instance().getNumClients(), 0);
}

TEST (EditorLifecycle, ReleasingAHeldKnobClearsOnlyItsFlag)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    const auto& p = *fixture.processor;

    struct Case
    {
        bool space;
        int section;
    };
    // All four cases share one editor, so a flag that stayed set after one release would also show
    // up in the next case.
    for (const auto& c : { Case { true, 0 }, Case { true, 1 }, Case { false, 0 }, Case { false, 1 } })
    {
        auto& slider = c.space ? EditorTestAccess::spaceSlider (editor, c.section)
                               : EditorTestAccess::swirlSlider (editor, c.section);
        const juce::Point<float> at (30.0f, 20.0f);
        slider.mouseDown (mouseEventAt (slider, at, juce::ModifierKeys::leftButtonModifier, at));

        for (size_t s = 0; s < 2; ++s)
        {
            // All four flags are checked each time. For the case { false, 1 } only swirl 1 may be
            // set, so a press that marks the wrong section or the wrong knob fails.
            const bool expected = (int) s == c.section;
            EXPECT_EQ (p.isSpaceKnobHeld ((int) s), c.space && expected) << "space " << s;
            EXPECT_EQ (p.isSwirlKnobHeld ((int) s), ! c.space && expected) << "swirl " << s;
        }

        // Released at the same point and without modifiers, so the release alone has to clear the
        // flag.
        slider.mouseUp (mouseEventAt (slider, at, {}, at));
        EXPECT_FALSE (anyKnobHeld (p));
    }
}

TEST (EditorLifecycle, OpensAtItsFixedSizeWithPanelsClosed)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    EXPECT_EQ (editor.getWidth(), 848);
    EXPECT_EQ (editor.getHeight(), 640);
    EXPECT_FALSE (EditorTestAccess::optionsPanel (editor).isVisible());
    EXPECT_FALSE (EditorTestAccess::helpPanel (editor).isVisible());
    // Slot A is the selected one in a new processor, and the display's text is compared together
    // with its surrounding spaces.
    EXPECT_TRUE (EditorTestAccess::stateAButton (editor).isSelected());
    EXPECT_FALSE (EditorTestAccess::stateBButton (editor).isSelected());
    EXPECT_EQ (EditorTestAccess::presetDisplay (editor).getButtonText(), " Default ");
}

TEST (EditorLifecycle, BypassVeilAtOpeningFollowsTheParameterAtOnce)
{
    for (const bool bypassed : { true, false })
    {
        EditorFixture fixture;
        tarvolo::test::setRawParameter (*fixture.processor, "bypassOn", bypassed ? 1.0f : 0.0f);
        auto& editor = fixture.openEditor();
        auto& veil = EditorTestAccess::bypassVeil (editor);

        // No messages are pumped between opening and these checks, so the veil has to be right as
        // soon as the editor is constructed.
        EXPECT_EQ (editor.isBypassVeilShown(), bypassed);
        EXPECT_EQ (veil.isVisible(), bypassed);
        EXPECT_NEAR (veil.getAlpha(), bypassed ? 0.8f : 0.0f, 0.01f);
        EXPECT_FALSE (veil.isFading()) << "the veil is shown without a fade at opening";
        EXPECT_EQ (veil.getBounds(), juce::Rectangle<int> (0, 64, 848, 576));
    }
}

TEST (EditorLifecycle, MonoLayoutDisablesTheWidthSliderUnderItsVeil)
{
    EditorFixture fixture;
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (fixture.processor->setBusesLayout (mono));
    fixture.processor->prepareToPlay (48000.0, 256);

    auto& editor = fixture.openEditor();
    // Gives the mono veil time to finish fading in before its alpha is read.
    pumpMessages (400);
    auto& width = EditorTestAccess::widthSlider (editor);
    auto& veil = EditorTestAccess::widthMonoVeil (editor);
    EXPECT_FALSE (width.isEnabled());
    EXPECT_TRUE (editor.isMonoVeilShown());
    EXPECT_TRUE (veil.isVisible());
    // JUCE keeps a component's alpha in 8 bits, so 0.38 is read back as 97/255, about 0.3804. The
    // tolerance absorbs that.
    EXPECT_NEAR (veil.getAlpha(), 0.38f, 0.01f);
    // The veil has to cover the slider exactly, as it marks this one control and not its
    // neighbours.
    EXPECT_EQ (veil.getBounds(), width.getBounds());
    EXPECT_NEAR (EditorTestAccess::widthNameLabel (editor).getAlpha(), 0.7f, 0.01f);
}
