#include "ui/KnobTextRules.h"
#include "ui/KnobValueTexts.h"
#include "ui/TarvBpmAttachment.h"
#include "processor/ParameterLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
KnobTextSettings plain (double start, double end, int decimals = 2)
{
    KnobTextSettings s;
    s.rangeStart = start;
    s.rangeEnd = end;
    s.decimals = decimals;
    return s;
}

KnobTextSettings filter (const char* param, double start, double end)
{
    auto s = plain (start, end, 0);
    s.filterParam = param;
    s.integerDisplay = true;
    return s;
}

KnobTextSettings percent (double start, double end)
{
    auto s = plain (start, end);
    s.showAsPercent = true;
    return s;
}

KnobTextSettings integers (double start, double end)
{
    auto s = plain (start, end, 0);
    s.integerDisplay = true;
    return s;
}
} // namespace

TEST (KnobTextRules, TypedTextLandsOnTheRuleOfItsKnob)
{
    struct Case
    {
        const char* what;
        KnobTextSettings settings;
        const char* text;
        double current;
        double expected;
    };
    const Case cases[] = {
        { "hpf OFF", filter ("hpf", 0, 20000), "OFF", 500, 0 },
        { "hpf off, any case, input knob", filter ("inputHpf", 0, 20000), " oFf ", 500, 0 },
        { "hpf below 10 is off", filter ("hpf", 0, 20000), "5", 500, 0 },
        { "hpf rounds", filter ("hpf", 0, 20000), "15.4", 500, 15 },
        { "hpf clamps at the top", filter ("hpf", 0, 20000), "25000", 500, 20000 },
        { "lpf OFF", filter ("lpf", 10, 20001), "off", 500, 20001 },
        { "lpf above 20000 is off", filter ("inputLpf", 10, 20001), "30000", 500, 20001 },
        { "lpf clamps at the bottom", filter ("lpf", 10, 20001), "5", 500, 10 },
        { "lpf with a unit is not a number", filter ("lpf", 10, 20001), "800 Hz", 500, 500 },
        { "off on a plain knob is rubbish", plain (0, 1), "off", 0.25, 0.25 },
        { "percent with sign", percent (0, 1), "50%", 0.1, 0.5 },
        { "percent without sign", percent (0, 1), "50", 0.1, 0.5 },
        { "percent rounds to whole percent", percent (0, 1), "37.6%", 0.1, 0.38 },
        { "percent clamps", percent (0, 1), "250%", 0.1, 1.0 },
        { "percent of a wide range is the value", percent (0, 2), "150", 0.1, 2.0 },
        { "percent on bipolar range", percent (-1, 1), "-25 %", 0.0, -0.25 },
        { "decimals round", plain (-24, 24), "-3.456", 1, -3.46 },
        { "one decimal", plain (-12, 12, 1), "2.25", 1, 2.3 },
        { "integer display rounds", integers (0, 100), "41.6", 1, 42 },
        { "range clamps", plain (-24, 24), "99", 0, 24 },
        { "exponent is a number", plain (-24, 24), "1e1", 0, 10 },
        { "trailing unit is rubbish", plain (-24, 24), "-3.5 dB", 2, 2 },
        { "rubbish", plain (0, 1), "loud", 0.3, 0.3 },
        { "two points", plain (0, 1), "0.1.2", 0.3, 0.3 },
        { "sign alone", plain (0, 1), "-", 0.3, 0.3 },
        { "empty", plain (0, 1), "", 0.3, 0.3 },
        { "blank", percent (0, 1), "   ", 0.3, 0.3 },
        { "percent sign alone", percent (0, 1), "%", 0.3, 0.3 },
        { "not finite", plain (0, 1), "1e999", 0.3, 0.3 },
        { "nan", plain (0, 1), "nan", 0.3, 0.3 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (knobValueFromText (c.text, c.current, c.settings), c.expected, 1e-9) << c.what;
}

TEST (KnobTextRules, CustomReaderIsClampedAndNonFiniteKeepsTheValue)
{
    const auto s = plain (-24, 24);
    const KnobValueFromText reader = [] (const juce::String& t) { return t == "inf" ? INFINITY : t.getDoubleValue() * 10.0; };
    EXPECT_DOUBLE_EQ (knobValueFromText ("1.5", 0, s, reader), 15.0);
    EXPECT_DOUBLE_EQ (knobValueFromText ("9", 0, s, reader), 24.0);
    EXPECT_DOUBLE_EQ (knobValueFromText ("inf", 3, s, reader), 3.0);
    EXPECT_DOUBLE_EQ (knobValueFromText ("  ", 3, s, reader), 3.0); // blank never reaches the reader

    // On a filter knob "off" wins over the custom reader.
    auto f = filter ("lpf", 10, 20001);
    EXPECT_DOUBLE_EQ (knobValueFromText ("OFF", 500, f, reader), 20001.0);
}

TEST (KnobTextRules, ValueTexts)
{
    struct Case
    {
        const char* what;
        KnobTextSettings settings;
        double value;
        const char* expected;
    };
    const Case cases[] = {
        { "hpf below 10 shows OFF", filter ("hpf", 0, 20000), 9.4, "OFF" },
        { "hpf at 10", filter ("hpf", 0, 20000), 9.6, "10" },
        { "lpf above 20000 shows OFF", filter ("lpf", 10, 20001), 20001, "OFF" },
        { "lpf at the top", filter ("lpf", 10, 20001), 20000, "20000" },
        { "percent", percent (0, 1), 0.375, "38%" },
        { "percent clamps", percent (0, 1), 1.2, "100%" },
        { "percent of a wide range", percent (0, 500), 12.4, "12%" },
        { "two decimals", plain (-24, 24), -3.5, "-3.50" },
        { "negative zero at two decimals", plain (-24, 24), -0.001, "0.00" },
        { "integers", integers (0, 100), 41.6, "42" },
        { "negative zero as integer", integers (-10, 10), -0.2, "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (knobTextFromValue (c.value, c.settings), juce::String (c.expected)) << c.what;

    // A custom writer is used after the filter rules.
    const KnobTextFromValue writer = [] (double v) { return juce::String (v, 1) + " x"; };
    EXPECT_EQ (knobTextFromValue (2.0, plain (0, 5), writer), "2.0 x");
    EXPECT_EQ (knobTextFromValue (5.0, filter ("hpf", 0, 20000), writer), "OFF");
}

TEST (KnobValueTexts, NumbersAndPercents)
{
    EXPECT_EQ (formatNumber (-0.04, 1), "0.0");
    EXPECT_EQ (formatNumber (-0.06, 1), "-0.1");
    EXPECT_EQ (formatNumber (-0.004, 2), "0.00");
    EXPECT_EQ (formatNumber (12.346, 2), "12.35");
    EXPECT_EQ (percentValueText (-0.0004, 100), "0.0%");
    EXPECT_EQ (percentValueText (0.375, 100), "37.5%");
    EXPECT_EQ (percentValueText (1.5, 100), "150.0%");

    struct Case
    {
        const char* text;
        double expected; // NaN: no number
    };
    const Case strict[] = {
        { "12", 12 }, { " -3.5 ", -3.5 }, { "+.5", 0.5 }, { "7.", 7 },
        { "", NAN }, { "-", NAN }, { "1 2", NAN }, { "1e3", NAN }, { "3-", NAN }, { "1.2.3", NAN }, { "12ms", NAN },
    };
    for (const auto& c : strict)
    {
        const auto n = parseNumberStrict (c.text);
        if (std::isnan (c.expected))
            EXPECT_FALSE (n.has_value()) << c.text;
        else
            EXPECT_DOUBLE_EQ (n.value_or (NAN), c.expected) << c.text;
    }

    struct TextCase
    {
        const char* text;
        double expected;
    };
    const TextCase valueTexts[] = {
        { "-3.5 dB", -3.5 }, { "-3.5DB", -3.5 }, { "12ms", 12 }, { "12 MS", 12 }, { "440 hz", 440 }, { "50%", 50 },
        { "rubbish", 0 }, { "", 0 }, { "3 dB extra", 0 },
    };
    for (const auto& c : valueTexts)
        EXPECT_DOUBLE_EQ (parseValueText (c.text, 0.0), c.expected) << c.text;

    const TextCase widthCases[] = { { "150", 1.5 }, { "150%", 1.5 }, { "250", 2.0 }, { "-20", 0.0 }, { "12.34", 0.123 } };
    for (const auto& c : widthCases)
        EXPECT_NEAR (percentTextToValue (c.text, 100, 0, 2), c.expected, 1e-12) << c.text;
    EXPECT_NEAR (percentTextToValue ("-50", 100, -1, 1), -0.5, 1e-12);
}

TEST (KnobValueTexts, RateTexts)
{
    struct Case
    {
        const char* text;
        int position; // slider position of 18 on a synced knob
    };
    const Case synced[] = {
        { "2 bar", 18 }, { "2 BARS", 18 }, { "1/32t", 1 }, { "1/4T", 10 }, { "1/4", 12 }, { "1/4D", 14 },
        { "0.5", 9 }, { "7", 18 }, { "rubbish", 0 }, { "", 0 },
    };
    for (const auto& c : synced)
        EXPECT_NEAR (rateTextToValue (c.text, true), c.position / 18.0, 1e-12) << c.text;

    EXPECT_EQ (rateValueText (9 / 18.0, true), "1/8");
    EXPECT_EQ (rateValueText (0.0, true), "1/64");
    EXPECT_EQ (rateValueText (1 / 18.0, true), "1/32T");
    EXPECT_EQ (rateValueText (2 / 18.0, true), "1/64D");
    EXPECT_EQ (rateValueText (1.0, true), "2 Bars");

    EXPECT_EQ (rateValueText (0.5, false), "0.30 Hz");
    EXPECT_EQ (rateValueText (0.0, false), "0.01 Hz");
    EXPECT_EQ (rateValueText (1.0, false), "50.00 Hz");
    EXPECT_NEAR (rateTextToValue ("3.5hz", false), hzToRate (3.5f), 1e-6);
    EXPECT_NEAR (rateTextToValue ("3.5 Hz", false), hzToRate (3.5f), 1e-6);
    EXPECT_NEAR (rateTextToValue ("slow", false), 0.0, 1e-6);
    EXPECT_NEAR (rateTextToValue ("80", false), 1.0, 1e-6);
}
