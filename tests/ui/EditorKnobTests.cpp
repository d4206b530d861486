// The editor's knob texts and the switching of a section's rate slider between free rate and
// tempo division.

#include "EditorTestSupport.h"

#include "ui/TarvBpmAttachment.h"

#include <gtest/gtest.h>

#include <functional>

using tarvolo::test::EditorFixture;
using tarvolo::test::pumpMessages;
using tarvolo::test::rawParameter;
using tarvolo::test::setRawParameter;

namespace
{
using KnobGetter = std::function<InteractiveSlider& (TarvoloAudioProcessorEditor&)>;

// A parameter set to a raw value and the exact text its knob must then show. The two can be on
// different scales: raw 0.5 on the rate knob reads "0.30 Hz".
struct TextCase
{
    const char* parameterId;
    KnobGetter knob;
    // In the parameter's own units, not as shown: 1.5 for the width reads "150.0%".
    float raw;
    const char* shown;
};

// Every text shown after the attachments exist is the editor's own, not the parameter's.
const TextCase textCases[] = {
    { "mix", EditorTestAccess::mixSlider, 0.25f, "25.0%" },
    { "width", EditorTestAccess::widthSlider, 1.5f, "150.0%" },
    { "panOne", EditorTestAccess::panOneSlider, -0.5f, "-50.0%" },
    { "depthOne", EditorTestAccess::depthOneSlider, 0.125f, "12.5%" },
    { "level", EditorTestAccess::levelSlider, -3.0f, "-3.00" },
    { "spaceOne", [] (TarvoloAudioProcessorEditor& e) -> InteractiveSlider& { return EditorTestAccess::spaceSlider (e, 0); },
      12.0f, "12.0 ms" },
    { "rateOne", [] (TarvoloAudioProcessorEditor& e) -> InteractiveSlider& { return EditorTestAccess::rateSlider (e, 0); },
      0.5f, "0.30 Hz" },
};

// A typed text and the slider value it must turn into, which is the reverse direction of TextCase.
struct EntryCase
{
    KnobGetter knob;
    const char* typed;
    double expected;
};
} // namespace

TEST (EditorKnobTexts, KnobsShowTheEditorsOwnTexts)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    for (const auto& c : textCases)
    {
        SCOPED_TRACE (c.parameterId);
        // The value takes the path a host change takes, from the parameter to the slider. The
        // messages pumped next give the slider time to follow before it is read.
        setRawParameter (*fixture.processor, c.parameterId, c.raw);
        pumpMessages (40);
        auto& knob = c.knob (editor);
        // Formats the value the slider now holds, so both a value that failed to arrive and a
        // wrong text format fail here.
        EXPECT_EQ (knob.getTextFromValue (knob.getValue()), c.shown);
    }
}

TEST (EditorKnobTexts, TypedEntryFollowsTheEditorsRules)
{
    const auto space = [] (TarvoloAudioProcessorEditor& e) -> InteractiveSlider& { return EditorTestAccess::spaceSlider (e, 0); };
    const auto rate = [] (TarvoloAudioProcessorEditor& e) -> InteractiveSlider& { return EditorTestAccess::rateSlider (e, 0); };
    // Percent knobs divide the typed number by 100, with or without the sign. Units after the
    // number are ignored, and out-of-range entries stop at the nearest end: "-20" on the mix gives
    // 0.0, "80" on the rate gives 1.0. "0.3 Hz" gives 0.5, the inverse of the rate line in
    // textCases.
    const EntryCase cases[] = {
        { EditorTestAccess::widthSlider, "150", 1.5 },
        { EditorTestAccess::widthSlider, "150%", 1.5 },
        { EditorTestAccess::mixSlider, "-20", 0.0 },
        { EditorTestAccess::levelSlider, "-4.5 dB", -4.5 },
        { space, "12ms", 12.0 },
        { rate, "80", 1.0 },
        { rate, "0.3 Hz", 0.5 },
    };
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // This only converts text and leaves the slider where it is, so one editor serves all
        // cases in any order.
        EXPECT_NEAR (c.knob (editor).getValueFromText (c.typed), c.expected, 1.0e-3);
    }
}

TEST (EditorTimeSwitch, SwapsTheRateSliderWithoutMovingEitherParameter)
{
    for (int section = 0; section < 2; ++section)
    {
        SCOPED_TRACE (section);
        const juce::String suffix = section == 0 ? "One" : "Two";
        // Each section gets a fresh processor and editor, so nothing switched in the first can
        // influence the second.
        EditorFixture fixture;
        auto& p = *fixture.processor;
        setRawParameter (p, "time" + suffix, 0.0f);
        setRawParameter (p, "rate" + suffix, 0.7f);
        setRawParameter (p, "rateBpm" + suffix, subdivisionIndexToValue (9)); // "1/8"
        // Both values are read back after being set, so the later comparisons use what the
        // parameter really stores.
        const float rateBefore = rawParameter (p, "rate" + suffix);
        const float divisionBefore = rawParameter (p, "rateBpm" + suffix);

        auto& editor = fixture.openEditor();
        auto& slider = EditorTestAccess::rateSlider (editor, section);
        auto& timeButton = EditorTestAccess::timeButton (editor, section);
        // With the time parameter at 0 the slider starts on the free rate. The clicks below count
        // on this starting point.
        ASSERT_EQ (editor.getAttachedRateParameterId (section), "rate" + suffix);
        EXPECT_EQ (timeButton.getButtonText(), "Hz");

        struct Step
        {
            const char* attachedStem;
            const char* buttonText;
        };
        // To tempo, back to free rate and to tempo again, so a return to each side is covered as
        // well as the first switch. The last step leaves the slider on the division, which the
        // check after the loop depends on.
        for (const auto& step : { Step { "rateBpm", "BPM" }, Step { "rate", "Hz" }, Step { "rateBpm", "BPM" } })
        {
            timeButton.triggerClick();
            pumpMessages (60);
            EXPECT_EQ (editor.getAttachedRateParameterId (section), step.attachedStem + suffix);
            EXPECT_EQ (timeButton.getButtonText(), step.buttonText);
            // Compared exactly: rebinding the slider must not write back even a slightly rounded
            // value to either parameter.
            EXPECT_EQ (rawParameter (p, "rate" + suffix), rateBefore);
            EXPECT_EQ (rawParameter (p, "rateBpm" + suffix), divisionBefore);

            if (juce::String (step.attachedStem) == "rateBpm")
            {
                // On tempo the slider holds a position divided by 18, so the division index is
                // first turned into its position and then scaled.
                EXPECT_NEAR (slider.getValue(), rateSliderPositionOfDivision (9) / 18.0, 1.0e-6);
                EXPECT_EQ (slider.getTextFromValue (slider.getValue()), "1/8");
            }
            else
            {
                // On free rate the slider carries the parameter's value unscaled, here the 0.7 set
                // above.
                EXPECT_NEAR (slider.getValue(), rateBefore, 1.0e-6);
                EXPECT_TRUE (slider.getTextFromValue (slider.getValue()).endsWith (" Hz"));
            }
        }

        // Moving the bound slider moves only the parameter it is bound to now.
        slider.setValue (0.0, juce::sendNotificationSync);
        // The synchronous notification has already reached the attachment when setValue returns,
        // so no messages need pumping. The slider is on the division now, so the free rate has to
        // stay put.
        EXPECT_EQ (rawParameter (p, "rate" + suffix), rateBefore);
        EXPECT_NE (rawParameter (p, "rateBpm" + suffix), divisionBefore);
    }
}

TEST (EditorTimeSwitch, HostTimeChangeRebindsWithinTwoTicksAndUpdatesAShownValue)
{
    EditorFixture fixture;
    auto& p = *fixture.processor;
    setRawParameter (p, "timeTwo", 0.0f);
    auto& editor = fixture.openEditor();
    auto& slider = EditorTestAccess::rateSlider (editor, 1);
    auto& label = EditorTestAccess::rateNameLabel (editor, 1);

    // Puts the value in the name label's place before the host's change. The assertion makes sure
    // it is showing, as otherwise the label checks below would say nothing about a shown value.
    slider.showValueNow();
    ASSERT_GT (slider.valueAlpha, 0.0f);
    setRawParameter (p, "timeTwo", 1.0f);
    // Two ticks of 16 ms, the longest the editor may take to notice the host's change.
    pumpMessages (2 * 16);
    EXPECT_EQ (editor.getAttachedRateParameterId (1), "rateBpmTwo");
    EXPECT_EQ (EditorTestAccess::timeButton (editor, 1).getButtonText(), "BPM");
    // The label has to be rewritten along with the binding. A text left over from the free rate
    // would still end in "Hz".
    EXPECT_EQ (label.getText(), slider.getTextFromValue (slider.getValue()));
    EXPECT_FALSE (label.getText().endsWith ("Hz"));
}
