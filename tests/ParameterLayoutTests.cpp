// The 39 host parameters: layout, names, ranges, and the conversions between values and texts.

#include <gtest/gtest.h>

#include "processor/TarvoloAudioProcessor.h"

#include <cmath>

namespace
{
// One processor serves the whole suite. These tests only look parameters up and convert values
// through them, and none sets a value, so their order does not matter. A test that changed a
// parameter here would leak into the ones after it.
class ParameterTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { processor = std::make_unique<TarvoloAudioProcessor>(); }
    // Ends the processor with the suite. Left to the static pointer alone, it would live on until
    // static destruction after main.
    static void TearDownTestSuite() { processor.reset(); }

    // Returns a reference, so an unknown id cannot be handed back to the caller as null.
    static juce::RangedAudioParameter& param (const juce::String& id)
    {
        auto* p = processor->parameters.getParameter (id);
        if (p == nullptr)
        {
            // ADD_FAILURE records the id but lets the function carry on, so the abort is what
            // keeps the null pointer from being dereferenced. It ends the whole test program, not
            // just one test.
            ADD_FAILURE() << "no parameter " << id;
            std::abort();
        }
        return *p;
    }

    static juce::String textFor (const juce::String& id, float value)
    {
        // getText takes a normalised value, so the number in parameter units is converted first:
        // an hpf of 200 Hz goes in as 0.51 and comes out as "200 Hz".
        auto& p = param (id);
        return p.getText (p.convertTo0to1 (value), 1024);
    }

    static float valueFor (const juce::String& id, const juce::String& text)
    {
        // The reverse trip: the text gives a normalised value, which is turned back into units.
        // Clamping shows up in the result, so "250" for mix reads as 1.0.
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }

    static inline std::unique_ptr<TarvoloAudioProcessor> processor;
};

TEST_F (ParameterTest, LayoutOrderNamesAndVersionHints)
{
    const auto& all = processor->getParameters();
    ASSERT_EQ (all.size(), 39);

    juce::StringArray expectedIds;
    // The section is the outer loop, so all of One's 14 ids come before Two's. With the 11 global
    // ids that makes 2 * 14 + 11 = 39.
    for (const char* section : { "One", "Two" })
        for (auto* stem : sectionParameterStems)
            expectedIds.add (juce::String (stem) + section);
    for (auto* id : { "bypassOn", "level", "mix", "depth", "tilt", "sat", "width", "hpf", "lpf", "vintage",
                      "safeLimiterMode" })
        expectedIds.add (id);

    for (int i = 0; i < all.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getParameterID(), expectedIds[i]) << "position " << i;
        // Just these two carry hint 0. JUCE orders Audio Unit parameters by this hint, so changing
        // one can move parameters for a host.
        const bool hintZero = p->getParameterID() == "bypassOn" || p->getParameterID() == "safeLimiterMode";
        EXPECT_EQ (p->getVersionHint(), hintZero ? 0 : 1) << p->getParameterID();
    }

    const std::pair<const char*, const char*> names[] = {
        { "powerOne", "One Power" },       { "timeTwo", "Two BPM" },         { "rateBpmTwo", "Two BPM Subdivision" },
        { "reactOne", "One Weave" },       { "levelTwo", "Two Level" },       { "bypassOn", "Bypass" },
        { "sat", "Saturation" },           { "hpf", "HPF" },                  { "lpf", "LPF" },
        { "safeLimiterMode", "Limiter Mode" },
    };
    for (const auto& [id, name] : names)
        EXPECT_EQ (param (id).getName (100), juce::String (name)) << id;

    // Every tracked id is a parameter, and only bypassOn is left out.
    EXPECT_EQ (trackedParameterIds.size(), 38u);
    for (auto* id : trackedParameterIds)
        EXPECT_NE (processor->parameters.getParameter (id), nullptr) << id;
    // STRNE compares the characters. Comparing the pointers would pass even for equal text held at
    // another address.
    for (auto* id : trackedParameterIds)
        EXPECT_STRNE (id, "bypassOn");
}

TEST_F (ParameterTest, GroupsAreSectionOneSectionTwoThenGlobal)
{
    // False asks for the direct children only, so a nested group would not be counted here.
    const auto groups = processor->getParameterTree().getSubgroups (false);
    ASSERT_EQ (groups.size(), 3);
    const std::pair<const char*, const char*> expected[] = { { "one", "One" }, { "two", "Two" }, { "global", "Global" } };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (groups[i]->getID(), juce::String (expected[i].first));
        EXPECT_EQ (groups[i]->getName(), juce::String (expected[i].second));
        EXPECT_EQ (groups[i]->getSeparator(), juce::String ("/"));
    }
    EXPECT_EQ (groups[0]->getParameters (false).size(), 14);
    EXPECT_EQ (groups[2]->getParameters (false).size(), 11);
}

// A value in parameter units, not normalised. The defaults test reads it as the expected default,
// the snapping test as the input to be snapped.
struct DefaultCase
{
    const char* id;
    float value;
};

TEST_F (ParameterTest, DefaultsInParameterUnits)
{
    const DefaultCase cases[] = {
        { "powerOne", 1 },          { "tarvOne", 1 },         { "tarvTwo", 0 },        { "waveformOne", 0 },
        { "waveformTwo", 1 },       { "rateOne", 0.1f },      { "rateTwo", 0.460940f }, { "rateBpmOne", 12.0f / 18.0f },
        { "spaceOne", 5 },          { "spaceTwo", 16 },       { "swirlOne", 0.1f },    { "swirlTwo", 0.23f },
        { "depthOne", 1 },          { "detuneTwo", 0.5f },    { "mix", 1 },            { "width", 1 },
        { "hpf", 0 },               { "lpf", 20001 },         { "safeLimiterMode", 1 }, { "bypassOn", 0 },
    };
    for (const auto& c : cases)
    {
        // getDefaultValue is normalised, so it goes back through the range first. The tolerance
        // absorbs the rounding of that trip.
        auto& p = param (c.id);
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), c.value, 2.0e-4f) << c.id;
    }
}

// Grid values must come out of the snap exactly, whatever the compiler does with the arithmetic:
// with a multiply-add fused, the framework's own snap put a tilt of 0 dB at -2.68e-7 dB.
TEST_F (ParameterTest, SnappingLandsExactlyOnTheGrid)
{
    const DefaultCase cases[] = {
        { "tilt", 0.0f },     { "depth", 0.0f },      { "level", 0.0f },   { "levelOne", 0.0f },
        { "levelTwo", 0.0f }, { "panOne", 0.0f },     { "width", 1.0f },   { "mix", 1.0f },
        { "tilt", 0.004f },   { "level", -0.004f },   { "panTwo", 0.0004f }, { "depth", 12.0f },
        { "tilt", -12.0f },   { "spaceOne", 500.0f }, { "sat", 0.0f },     { "rateBpmTwo", 1.0f },
    };
    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        const auto& range = p.getNormalisableRange();
        // Counts whole intervals from 0, not from the start of the range, so a case belongs here
        // only if its grid passes through 0. The interval must not be 0 either: the division would
        // give infinity or NaN, the product NaN, and NaN equals nothing.
        const float expected = std::round (c.value / range.interval) * range.interval;
        // Compared without a tolerance on purpose, since an error as small as 1e-7 is what this
        // test looks for. The next check sends the grid value through the normalised form and
        // wants the same float back.
        EXPECT_EQ (range.snapToLegalValue (c.value), expected) << c.id << " at " << c.value;
        EXPECT_EQ (p.convertFrom0to1 (p.convertTo0to1 (expected)), expected) << c.id << " at " << c.value;
    }

    // Each float parameter's default is one of its grid values and reads back as exactly that.
    for (auto* id : { "tilt", "depth", "level", "levelOne", "levelTwo", "panOne", "panTwo", "width", "mix", "sat" })
    {
        auto& p = param (id);
        const float value = p.convertFrom0to1 (p.getDefaultValue());
        // These defaults are whole numbers, so rounding must leave them as they are. A default
        // that read back as -2.68e-7 would round to 0 and fail.
        EXPECT_EQ (value, std::round (value)) << id;
    }
}

// Used in both directions: ValueToText expects the text for the value, TextToValue feeds in the
// text and expects the value.
struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

TEST_F (ParameterTest, ValueToText)
{
    // Small negative values must lose their sign once rounded: -0.0004 prints as "0.0%", not
    // "-0.0%". "Off" belongs to one end of each filter only, 0 for hpf and 20001 for lpf, while
    // 20000 is still a frequency. A subdivision is its index over 18, so 12/18 prints as "1/4".
    const TextCase cases[] = {
        { "mix", 0.5f, "50.0%" },
        { "mix", 1.0f, "100.0%" },
        { "width", 2.0f, "200.0%" },
        { "panOne", -0.0004f, "0.0%" },
        { "panOne", -0.5f, "-50.0%" },
        { "levelOne", -0.001f, "0.00 dB" },
        { "level", -6.5f, "-6.50 dB" },
        { "depth", -0.04f, "0.0 dB" },
        { "tilt", 3.26f, "3.3 dB" },
        { "hpf", 0.0f, "Off" },
        { "hpf", 200.0f, "200 Hz" },
        { "hpf", 20000.0f, "20000 Hz" },
        { "lpf", 20001.0f, "Off" },
        { "lpf", 10.0f, "10 Hz" },
        { "lpf", 2000.0f, "2000 Hz" },
        { "rateOne", 0.1f, "0.02 Hz" },
        { "rateTwo", 0.5f, "0.30 Hz" },
        { "rateTwo", 1.0f, "50.00 Hz" },
        { "spaceOne", 16.0f, "16.0 ms" },
        { "rateBpmOne", 12.0f / 18.0f, "1/4" },
        { "rateBpmOne", 1.0f, "2 Bars" },
        { "rateBpmOne", 0.0f, "1/64" },
        { "timeOne", 1.0f, "BPM" },
        { "timeOne", 0.0f, "Hz" },
        { "powerTwo", 1.0f, "On" },
        { "vintage", 0.0f, "Off" },
        { "bypassOn", 1.0f, "On" },
        { "waveformTwo", 4.0f, "Random" },
        { "safeLimiterMode", 2.0f, "Aggro" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (textFor (c.id, c.value), juce::String (c.text)) << c.id << " at " << c.value;
}

TEST_F (ParameterTest, TextToValue)
{
    // Empty or unreadable text counts as 0 and is then limited to the range: mix gives 0, hpf is
    // off, lpf stops at 10. A bare number for a subdivision is its index, so "12" means 12/18, and
    // "40" stops at the last one. For the switches "on" and "off" work in either case, but "yes"
    // and "true" do not switch them on.
    const TextCase cases[] = {
        { "mix", 0.5f, "50%" },
        { "mix", 0.5f, "50" },
        { "mix", 0.5f, "  50 % " },
        { "mix", 0.0f, "" },
        { "mix", 1.0f, "250" },
        { "width", 2.0f, "300%" },
        { "panOne", -1.0f, "-120" },
        { "hpf", 0.0f, "OFF" },
        { "hpf", 0.0f, "9" },
        { "hpf", 0.0f, "" },
        { "hpf", 20000.0f, "25000" },
        { "hpf", 120.0f, "120 Hz" },
        { "lpf", 20001.0f, "20001" },
        { "lpf", 20001.0f, "off" },
        { "lpf", 10.0f, "5" },
        { "lpf", 10.0f, "" },
        { "rateBpmOne", 1.0f, "2 bar" },
        { "rateBpmOne", 11.0f / 18.0f, "1/4t" },
        { "rateBpmOne", 12.0f / 18.0f, "12" },
        { "rateBpmOne", 1.0f, "40" },
        { "rateBpmOne", 0.0f, "nonsense" },
        { "rateOne", 0.460940f, "0.23 Hz" },
        { "rateOne", 1.0f, "100" },
        { "spaceTwo", 500.0f, "900" },
        { "level", -6.0f, "-6 dB" },
        { "timeOne", 1.0f, "BPM" },
        { "timeOne", 1.0f, "bpm" },
        { "timeOne", 1.0f, "On" },
        { "timeOne", 0.0f, "Hz" },
        { "timeOne", 0.0f, "off" },
        { "timeOne", 0.0f, "yes" },
        { "vintage", 1.0f, " on " },
        { "vintage", 0.0f, "true" },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (valueFor (c.id, c.text), c.value, 2.0e-4f) << c.id << " from '" << c.text << "'";
}

TEST (ParameterConversions, RateMapEndsAndInverse)
{
    // The map runs from 0.01 Hz through 0.3 Hz at the middle to 50 Hz, and input outside 0 to 1 is
    // clamped, so -3 also gives 0.01.
    EXPECT_NEAR (rateToHz (0.0f), 0.01f, 1.0e-6f);
    EXPECT_NEAR (rateToHz (0.5f), 0.3f, 1.0e-5f);
    EXPECT_NEAR (rateToHz (1.0f), 50.0f, 1.0e-3f);
    EXPECT_NEAR (rateToHz (-3.0f), 0.01f, 1.0e-6f);
    EXPECT_NEAR (hzToRate (0.23f), 0.460940f, 1.0e-5f);
    // The inverse clamps too: 1000 Hz lies above the top and gives 1, 0 Hz lies below 0.01 and
    // gives 0.
    EXPECT_NEAR (hzToRate (1000.0f), 1.0f, 1.0e-6f);
    EXPECT_NEAR (hzToRate (0.0f), 0.0f, 1.0e-6f);
    // The step of 1/16 is exact in binary, so the loop adds up without error and does reach 1.0,
    // after 17 points.
    for (float v = 0.0f; v <= 1.0f; v += 0.0625f)
        EXPECT_NEAR (hzToRate (rateToHz (v)), v, 1.0e-5f) << v;
}

TEST (ParameterConversions, SubdivisionIndices)
{
    // The index is the value times 18, rounded: 0.6666667 gives 12. Values outside 0 to 1 stop at
    // index 0 or 18.
    EXPECT_EQ (subdivisionValueToIndex (0.6666667f), 12);
    EXPECT_EQ (subdivisionValueToIndex (-1.0f), 0);
    EXPECT_EQ (subdivisionValueToIndex (2.0f), 18);
    // Exactly halfway between two indices goes to the even one.
    EXPECT_EQ (subdivisionValueToIndex (0.5f / 18.0f), 0);
    EXPECT_EQ (subdivisionValueToIndex (1.5f / 18.0f), 2);
    for (int i = 0; i < numSubdivisions; ++i)
        EXPECT_EQ (subdivisionValueToIndex (subdivisionIndexToValue (i)), i);
    EXPECT_FLOAT_EQ (subdivisionIndexToValue (40), 1.0f);
}

// One point of a filter range. Which field is the input depends on the table: normalised in the
// first, hz in the second.
struct RangeCase
{
    const char* id;
    float normalised;
    float hz;
};

TEST_F (ParameterTest, FilterRangesAndTheirOffEnds)
{
    // The lowest 2% of hpf's travel is off (0 Hz), the highest 2% of lpf's is off (20001). Between
    // them the middle of the travel, 0.51 and 0.49, lies at 200 Hz and 2000 Hz.
    const RangeCase toHz[] = {
        { "hpf", 0.0f, 0.0f },      { "hpf", 0.019f, 0.0f },   { "hpf", 0.02f, 10.0f },
        { "hpf", 0.51f, 200.0f },   { "hpf", 1.0f, 20000.0f }, { "lpf", 0.0f, 10.0f },
        { "lpf", 0.49f, 2000.0f },  { "lpf", 0.98f, 20000.0f }, { "lpf", 0.981f, 20001.0f },
        { "lpf", 1.0f, 20001.0f },
    };
    // The tolerance grows with the frequency, 0.201 Hz at 2000 Hz. The fixed 0.001 is all that
    // remains at 0 Hz.
    for (const auto& c : toHz)
        EXPECT_NEAR (param (c.id).convertFrom0to1 (c.normalised), c.hz, c.hz * 1.0e-4f + 1.0e-3f)
            << c.id << " at " << c.normalised;

    // Frequencies past an end come back as that end: 5 Hz gives 0 for hpf, 30000 Hz gives 1. For
    // lpf 20000 Hz sits at 0.98 and only 20001 reaches 1.
    const RangeCase toNormalised[] = {
        { "hpf", 0.0f, 5.0f },        { "hpf", 0.02f, 10.0f },  { "hpf", 0.51f, 200.0f },
        { "hpf", 1.0f, 30000.0f },    { "lpf", 0.0f, 3.0f },    { "lpf", 0.49f, 2000.0f },
        { "lpf", 0.98f, 20000.0f },   { "lpf", 1.0f, 20001.0f },
    };
    for (const auto& c : toNormalised)
        EXPECT_NEAR (param (c.id).convertTo0to1 (c.hz), c.normalised, 1.0e-5f) << c.id << " at " << c.hz;

    EXPECT_EQ (snapHpfFrequency (9.4f), 0.0f);
    EXPECT_EQ (snapHpfFrequency (120.4f), 120.0f);
    EXPECT_EQ (snapHpfFrequency (30000.0f), 20000.0f);
    EXPECT_EQ (snapLpfFrequency (20000.6f), 20001.0f);
    EXPECT_EQ (snapLpfFrequency (2.0f), 10.0f);
    // NaN fails every ordinary comparison, so it needs an outcome of its own; it lands on the low
    // end.
    EXPECT_EQ (snapLpfFrequency (std::nanf ("")), 10.0f);
}

TEST (ParameterConversions, ParseNumberText)
{
    // The number at the front counts and whatever follows it is ignored, so "7x" gives 7. Text
    // without a number gives 0.
    const std::pair<const char*, float> cases[] = {
        { "12.5", 12.5f }, { " 50% ", 50.0f }, { "50 %", 50.0f }, { "-3 dB", -3.0f }, { "abc", 0.0f },
        { "", 0.0f },      { "7x", 7.0f },
    };
    for (const auto& [text, value] : cases)
        EXPECT_FLOAT_EQ (parseNumberText (text), value) << "'" << text << "'";
}
} // namespace
