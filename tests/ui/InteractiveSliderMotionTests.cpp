/*
 * Sends made-up mouse events to a slider and checks how far its value moves and how the value is
 * shown and hidden again. The drag tests read the parameter after a path of offsets from the press
 * point. The reveal tests pump messages, because the fades run on timers, and watch valueAlpha on
 * a knob without a name label, or labelPhase and the label's text on a knob with one.
 */
#include "KnobTestSupport.h"

#include <gtest/gtest.h>

using namespace tarvolo::test;

namespace
{
const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
const auto none = juce::ModifierKeys();

// A slider bound to the "mix" parameter and started in the middle, so that a drag has room both
// ways. The attachment is the last member and goes first, while the slider and the parameter still
// exist.
struct MixKnob
{
    explicit MixKnob (juce::Slider::SliderStyle style, bool withNameLabel = false) : bench (withNameLabel)
    {
        bench.slider.setSliderStyle (style);
        bench.slider.setSliderSnapsToMousePosition (false);
        attachment = std::make_unique<juce::SliderParameterAttachment> (parameter, bench.slider);
        // Set after the attachment is made, so that the slider follows the parameter to 0.5.
        parameter.setValueNotifyingHost (0.5f);
    }

    float value() const { return parameter.getValue(); }
    juce::Point<float> centre() const { return bench.slider.getLocalBounds().getCentre().toFloat(); }

    ParameterOnlyProcessor processor;
    KnobBench bench;
    // Refers into processor, which therefore has to be declared before it.
    juce::RangedAudioParameter& parameter = *processor.tree.getParameter ("mix");
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};
} // namespace

TEST (InteractiveSliderDrag, FullRangeTakes500PixelsOr4000WithShiftTimesTheScale)
{
    struct Case
    {
        const char* what;
        juce::Slider::SliderStyle style;
        float scale;
        juce::ModifierKeys downMods;
        // Offsets count from the press point, not from the step before.
        std::vector<DragStep> path;
        float expected; // mix after the drag, from 0.5
    };
    const auto rotary = juce::Slider::RotaryHorizontalVerticalDrag;
    // Expected is 0.5 plus the offset over the extent, which is 500 px, or 4000 px with Shift,
    // times the scale; up and right raise the value. With Shift, 50 px up adds 50 / 4000 = 0.0125,
    // and at half scale 200 px adds 200 / 2000 = 0.1. A drag of 400 px would reach 1.3 and is held
    // at 1.
    const Case cases[] = {
        { "up 50 px", rotary, 1.0f, none, { { { 0, -50 }, none } }, 0.6f },
        { "up 50 px with Shift", rotary, 1.0f, shift, { { { 0, -50 }, shift } }, 0.5125f },
        { "right 100 px", rotary, 1.0f, none, { { { 100, 0 }, none } }, 0.7f },
        { "down 50 px at half scale", rotary, 0.5f, none, { { { 0, 50 }, none } }, 0.3f },
        { "up 200 px at half scale with Shift", rotary, 0.5f, shift, { { { 0, -200 }, shift } }, 0.6f },
        { "beyond the end stops at the end", rotary, 1.0f, none, { { { 0, -400 }, none } }, 1.0f },
        // The extent follows Shift during the drag: the whole offset is read at the new extent.
        { "Shift pressed during the drag", rotary, 1.0f, none, { { { 0, -50 }, none }, { { 0, -100 }, shift } }, 0.525f },
        { "Shift released during the drag", rotary, 1.0f, shift, { { { 0, -50 }, shift }, { { 0, -100 }, none } }, 0.7f },
        { "fader right 100 px at half scale", juce::Slider::LinearHorizontal, 0.5f, none, { { { 100, 0 }, none } }, 0.9f },
        { "vertical fader up 40 px with Shift", juce::Slider::LinearVertical, 1.0f, shift, { { { 0, -40 }, shift } }, 0.51f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new knob for each case, so that it starts from 0.5 with no drag state left over.
        MixKnob knob (c.style);
        knob.bench.slider.dragExtentScale = c.scale;
        const auto start = knob.centre();
        const auto left = juce::ModifierKeys::leftButtonModifier;
        knob.bench.slider.mouseDown (mouseEventAt (knob.bench.slider, start, c.downMods.withFlags (left), start));
        for (const auto& step : c.path)
            knob.bench.slider.mouseDrag (mouseEventAt (knob.bench.slider, start + step.offset, step.mods.withFlags (left),
                                                       start, 1, true));
        knob.bench.slider.mouseUp (mouseEventAt (knob.bench.slider, start + c.path.back().offset, none, start, 1, true));
        // The smallest expected move is 0.01, so this tolerance still fails a drag that did
        // nothing.
        EXPECT_NEAR (knob.value(), c.expected, 1.5e-3f);
    }
}

TEST (InteractiveSliderDrag, DisabledKnobDoesNotMove)
{
    MixKnob knob (juce::Slider::RotaryHorizontalVerticalDrag);
    knob.bench.slider.setEnabled (false);
    // On an enabled knob this drag would end at 0.7.
    dragComponent (knob.bench.slider, knob.centre(), none, { DragStep { { 0, -100 }, none } });
    EXPECT_FLOAT_EQ (knob.value(), 0.5f);
}

TEST (InteractiveSliderDrag, HooksRunAroundThePress)
{
    MixKnob knob (juce::Slider::RotaryHorizontalVerticalDrag);
    juce::StringArray calls;
    // The hooks note valueAlpha at the moment they run, because the order could not be told from
    // the state after the drag. The 50 is the height of the knob's centre in its own coordinates.
    knob.bench.slider.setOnMouseDown ([&] (const juce::MouseEvent& e) {
        calls.add ("down " + juce::String (juce::roundToInt (e.position.y)) + " alpha "
                   + juce::String (knob.bench.slider.valueAlpha, 0));
    });
    knob.bench.slider.setOnMouseUp ([&] { calls.add ("up alpha " + juce::String (knob.bench.slider.valueAlpha, 0)); });
    dragComponent (knob.bench.slider, knob.centre(), none, { DragStep { { 0, -10 }, none } });
    // The down hook runs before the press shows the value, the up hook after the release.
    EXPECT_EQ (calls.joinIntoString ("; "), "down 50 alpha 0; up alpha 1");
}

TEST (InteractiveSliderReveal, WithoutNameLabelTheValueStaysThenFades)
{
    MixKnob knob (juce::Slider::RotaryHorizontalVerticalDrag);
    auto& slider = knob.bench.slider;
    EXPECT_FLOAT_EQ (slider.valueAlpha, 0.0f);
    const auto left = juce::ModifierKeys::leftButtonModifier;
    slider.mouseDown (mouseEventAt (slider, knob.centre(), left, knob.centre()));
    EXPECT_FLOAT_EQ (slider.valueAlpha, 1.0f);
    pumpMessages (300);
    EXPECT_FLOAT_EQ (slider.valueAlpha, 1.0f) << "held while the mouse is down";
    slider.mouseUp (mouseEventAt (slider, knob.centre(), none, knob.centre()));
    const auto released = juce::Time::getMillisecondCounterHiRes();
    // Stops 200 ms short of the end of the hold, to leave room for timer and pump delays.
    pumpMessages (2300);
    EXPECT_FLOAT_EQ (slider.valueAlpha, 1.0f) << "held 2500 ms after release";

    // Then it fades through the values between (a late timer only delays the fade).
    double firstFading = 0.0, lastFading = 0.0;
    // The 6000 ms cap ends the loop if the value does not fade, and the check after it then fails.
    while (slider.valueAlpha > 0.0f && juce::Time::getMillisecondCounterHiRes() - released < 6000.0)
    {
        pumpMessages (10);
        // Samples at exactly 0 or 1 are left out, so the two times span the fade itself. If the
        // value vanished at once, firstFading would stay 0 and the lower bound below would fail.
        if (slider.valueAlpha > 0.0f && slider.valueAlpha < 1.0f)
        {
            const auto now = juce::Time::getMillisecondCounterHiRes() - released;
            firstFading = firstFading == 0.0 ? now : firstFading;
            lastFading = now;
        }
    }
    EXPECT_FLOAT_EQ (slider.valueAlpha, 0.0f);
    EXPECT_GE (firstFading, 2400.0); // the framework's timers may run a tick early
    EXPECT_GT (lastFading - firstFading, 300.0) << "the fade lasts about 500 ms";
}

TEST (InteractiveSliderReveal, NameLabelTurnsIntoTheValueAndBack)
{
    MixKnob knob (juce::Slider::RotaryHorizontalVerticalDrag, true);
    auto& slider = knob.bench.slider;
    auto& name = knob.bench.name;
    slider.showAsPercent = true;
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto at = knob.centre();

    slider.mouseDown (mouseEventAt (slider, at, left, at));
    // Phases as they appear in this test: 0 is the name at rest, 1 the moment after the press with
    // the name still in the label, 3 the value shown while the button is down, 4 the value held
    // after the release.
    EXPECT_EQ (slider.labelPhase, 1);
    EXPECT_EQ (name.getText(), "DEPTH");
    EXPECT_TRUE (pumpUntil ([&] { return slider.labelPhase == 3; })) << "value shown and held while pressed";
    EXPECT_EQ (name.getText(), "50%");
    EXPECT_FLOAT_EQ (name.getAlpha(), 1.0f);

    // 50 px up of 500 adds 0.1 to the 0.5 the knob started with.
    slider.mouseDrag (mouseEventAt (slider, at + juce::Point<float> (0, -50), left, at, 1, true));
    EXPECT_EQ (name.getText(), "60%") << "the label follows the value";
    slider.mouseUp (mouseEventAt (slider, at + juce::Point<float> (0, -50), none, at, 1, true));
    EXPECT_TRUE (pumpUntil ([&] { return slider.labelPhase == 4; }));

    // A press during the hold only starts the hold over.
    pumpMessages (1500);
    slider.mouseDown (mouseEventAt (slider, at, left, at));
    EXPECT_EQ (slider.labelPhase, 4);
    slider.mouseUp (mouseEventAt (slider, at, none, at));
    // With the pause before the second press this makes 3000 ms since the first release, by which
    // time a hold that had simply run on would be over.
    pumpMessages (1500);
    EXPECT_EQ (slider.labelPhase, 4) << "the hold started over at the second press";
    EXPECT_EQ (name.getText(), "60%");

    // The longer limit covers the rest of the hold and the fade back to the name.
    EXPECT_TRUE (pumpUntil ([&] { return slider.labelPhase == 0; }, 3000));
    EXPECT_EQ (name.getText(), "DEPTH");
    EXPECT_FLOAT_EQ (name.getAlpha(), 1.0f);
    EXPECT_FLOAT_EQ (slider.valueAlpha, 0.0f);
}

TEST (InteractiveSliderReveal, KeepsTheFirstNameItWasGiven)
{
    juce::Label other ({}, "WIDTH"); // outlives the knob that points at it
    KnobBench bench (false);
    bench.slider.setNameLabel (&bench.name);
    bench.slider.setNameLabel (&other);
    // This checks the stored name text, not which of the two labels would show the value.
    EXPECT_EQ (bench.slider.nameText, "DEPTH");
}
