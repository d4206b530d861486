/*
 * Checks that a slider and the rateBpmOne parameter stay in step although they order the 19
 * divisions differently. A slider position goes through rateSliderOrder to a division index, and
 * rateSliderPositionOfDivision goes back. The first test checks that table alone; the others
 * attach the fixture's slider to its parameter, move one side and read the other. Both sides store
 * index / 18, so the fixture's helpers turn values back into indices before comparing.
 */
#include "KnobTestSupport.h"

#include "processor/ParameterLayout.h"
#include "ui/KnobValueTexts.h"
#include "ui/TarvBpmAttachment.h"

#include <gtest/gtest.h>

namespace
{
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++changes; }
    // The conditional yields the chosen counter itself, so the increment lands in begins or ends.
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    int changes = 0, begins = 0, ends = 0;
};

class TarvBpmAttachmentTest : public ::testing::Test
{
protected:
    float divisionValue() const { return parameter.convertFrom0to1 (parameter.getValue()); }
    int divisionIndex() const { return subdivisionValueToIndex (divisionValue()); }
    // Neighbouring positions lie 1/18 apart, so 12/18 reads as 12; rounding absorbs floating-point
    // error.
    int sliderPosition() const { return juce::roundToInt (slider.getValue() * 18.0); }

    ParameterOnlyProcessor processor;
    // Members initialise in declaration order, so the processor must stay above the reference
    // taken from its tree.
    juce::RangedAudioParameter& parameter = *processor.tree.getParameter ("rateBpmOne");
    InteractiveSlider slider;
};
} // namespace

TEST (RateSliderOrder, IsAPermutationSwappingTripletsAndDotted)
{
    std::array<bool, 19> seen {};
    for (auto k : rateSliderOrder)
    {
        // ASSERT rather than EXPECT, because an out-of-range entry would index outside seen on the
        // next line.
        ASSERT_TRUE (k >= 0 && k < 19);
        seen[(size_t) k] = true;
    }
    for (bool s : seen)
        EXPECT_TRUE (s);
    // Positions 1-2, 4-5, 7-8, 10-11 and 13-14 are swapped, the rest shows its own division.
    for (int i = 0; i < 19; ++i)
    {
        const bool swappedLow = i == 1 || i == 4 || i == 7 || i == 10 || i == 13;
        const bool swappedHigh = i == 2 || i == 5 || i == 8 || i == 11 || i == 14;
        // Position 4 must hold division 5 and position 5 division 4, while position 12 holds
        // itself.
        EXPECT_EQ (rateSliderOrder[(size_t) i], swappedLow ? i + 1 : (swappedHigh ? i - 1 : i)) << i;
        EXPECT_EQ (rateSliderPositionOfDivision (rateSliderOrder[(size_t) i]), i);
    }
    // Indices just outside 0 to 18 fall back to the position of the default division.
    EXPECT_EQ (rateSliderPositionOfDivision (-1), 12);
    EXPECT_EQ (rateSliderPositionOfDivision (19), 12);
}

TEST_F (TarvBpmAttachmentTest, SliderPositionsWriteTheirDivisions)
{
    auto attachment = makeBpmAttachment (parameter, slider);
    EXPECT_EQ (sliderPosition(), 12) << "the default division 1/4 sits at position 12";
    EXPECT_NEAR (slider.getInterval(), 1.0 / 18.0, 1e-12);

    for (int i = 0; i < 19; ++i)
    {
        // Synchronous notification makes the parameter change before setValue returns, so the next
        // line can read it.
        slider.setValue (i / 18.0, juce::sendNotificationSync);
        EXPECT_EQ (divisionIndex(), rateSliderOrder[(size_t) i]) << "position " << i;
        EXPECT_EQ (juce::String (subdivisionNames[(size_t) divisionIndex()]), rateValueText (slider.getValue(), true));
    }
    // Position 1 is swapped with 2, so the parameter must read 2/18 and not the slider's 1/18.
    slider.setValue (1.0 / 18.0, juce::sendNotificationSync);
    EXPECT_NEAR (divisionValue(), 2.0f / 18.0f, 1e-4f);
}

TEST_F (TarvBpmAttachmentTest, DivisionsMoveTheSliderToTheirPositions)
{
    auto attachment = makeBpmAttachment (parameter, slider);
    for (int k = 0; k < 19; ++k)
    {
        // The slider is read straight after this call with no messages pumped, so it has to follow
        // within the call.
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (k / 18.0f));
        EXPECT_EQ (sliderPosition(), rateSliderPositionOfDivision (k)) << "division " << k;
    }
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (12.0f / 18.0f));
    // 12.0f / 18.0f is about 2e-8 away from the double 12.0 / 18.0, so a tolerance of 1e-9 fails
    // if the float is passed to the slider without snapping.
    EXPECT_NEAR (slider.getValue(), 12.0 / 18.0, 1e-9);
}

TEST_F (TarvBpmAttachmentTest, StartsFromTheParameterAndAltClickReturnsToTheDefault)
{
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (4.0f / 18.0f)); // 1/32D
    // Attaching after the change makes the slider pick up the current value by itself: division 4
    // shows at position 5.
    auto attachment = makeBpmAttachment (parameter, slider);
    EXPECT_EQ (sliderPosition(), 5);
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_NEAR (slider.getDoubleClickReturnValue(), 12.0 / 18.0, 1e-12);

    slider.setBounds (0, 0, 100, 100);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    const juce::Point<float> centre (50, 50);
    slider.mouseDown (tarvolo::test::mouseEventAt (slider, centre,
                                                   juce::ModifierKeys (juce::ModifierKeys::altModifier
                                                                       | juce::ModifierKeys::leftButtonModifier),
                                                   centre));
    slider.mouseUp (tarvolo::test::mouseEventAt (slider, centre, juce::ModifierKeys::altModifier, centre));
    EXPECT_EQ (divisionIndex(), 12);
}

TEST_F (TarvBpmAttachmentTest, ADragIsOneGestureAndSteps)
{
    auto attachment = makeBpmAttachment (parameter, slider);
    slider.setBounds (0, 0, 100, 100);
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    GestureCounter counter;
    parameter.addListener (&counter);

    // 500 px for the full range: 56 px up is two positions (2 x 27.8 px).
    using tarvolo::test::DragStep;
    // From position 12, 20 px is 0.72 of a step and lands on 13, then 56 px is 2.02 steps and
    // lands on 14: two value changes inside one gesture.
    tarvolo::test::dragComponent (slider, { 50, 80 }, {}, { DragStep { { 0, -20 }, {} }, DragStep { { 0, -56 }, {} } });
    // The counter is a local and the parameter belongs to the fixture, so it must be unregistered
    // before the test returns.
    parameter.removeListener (&counter);

    EXPECT_EQ (counter.begins, 1);
    EXPECT_EQ (counter.ends, 1);
    EXPECT_EQ (counter.changes, 2);
    EXPECT_EQ (sliderPosition(), 14);
    EXPECT_EQ (divisionIndex(), rateSliderOrder[14]);
}

TEST_F (TarvBpmAttachmentTest, DestroyedAttachmentLeavesBothSidesAlone)
{
    auto attachment = makeBpmAttachment (parameter, slider);
    // With the link still in place, the slider's 0.0 would write division 0 and the parameter's
    // 1.0 would move the slider to position 18.
    attachment.reset();
    slider.setValue (0.0, juce::sendNotificationSync);
    EXPECT_EQ (divisionIndex(), 12);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (1.0f));
    EXPECT_EQ (sliderPosition(), 0);
}
