/*
 * Formats numbers, percentages and rates for knobs and parses typed text back into values. Parsing
 * rests on parseNumberStrict, which refuses anything but a plain number and leaves each caller to
 * pick its own fallback. A rate has two scales: synced, the value snaps to a slider step that is
 * looked up in the division tables; free, it runs through a curve in Hz.
 */
#include "KnobValueTexts.h"

#include "TarvBpmAttachment.h"
#include "processor/ParameterLayout.h"

#include <cmath>

juce::String formatNumber (double v, int decimals)
{
    decimals = juce::jmax (0, decimals);
    // Anything under half of the last decimal becomes zero first: with 2 decimals, -0.004 is below
    // 0.005 and shows "0.00". The comparison with zero's text below catches a minus sign that
    // remains after formatting.
    if (std::abs (v) < 0.5 * std::pow (10.0, -decimals))
        v = 0.0;
    const auto text = juce::String (v, decimals);
    const auto zero = juce::String (0.0, decimals);
    return text == "-" + zero ? zero : text;
}

std::optional<double> parseNumberStrict (const juce::String& text)
{
    const auto t = text.trim();
    if (t.isEmpty())
        return std::nullopt;

    int digits = 0, points = 0;
    for (int i = 0; i < t.length(); ++i)
    {
        const auto c = t[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.')
            ++points;
        else if ((c == '+' || c == '-') && i == 0)
            continue;
        else
            return std::nullopt;
    }
    // Refuses a lone sign or point and "1.2.3", but accepts ".5" and "5.".
    if (digits == 0 || points > 1)
        return std::nullopt;

    // A long enough row of digits passes the character test yet overflows to infinity, hence the
    // check after parsing.
    const double value = t.getDoubleValue();
    if (! std::isfinite (value))
        return std::nullopt;
    return value;
}

double parseValueText (const juce::String& text, double fallback)
{
    auto t = text.trim();
    for (const char* unit : { "dB", "ms", "Hz" })
        t = t.replace (unit, "", true);
    t = t.removeCharacters ("%").trim();
    return parseNumberStrict (t).value_or (fallback);
}

juce::String percentValueText (double v, double scale)
{
    // Rounds to tenths after scaling: 0.4567 at scale 100 gives 45.67, shown as "45.7%".
    return formatNumber (std::round (v * scale / 0.1) * 0.1, 1) + "%";
}

double percentTextToValue (const juce::String& text, double scale, double low, double high)
{
    // Unreadable text counts as 0 before the limits apply. "45.67%" at scale 100 gives 0.4567,
    // rounded to 0.457.
    const auto x = std::round (parseValueText (text, 0.0) / scale / 0.001) * 0.001;
    return x < low ? low : juce::jmin (x, high);
}

namespace
{
int tempoSliderStep (double v) noexcept
{
    // 0.5 gives step 9. The outer limit keeps the step usable as an index below numSubdivisions.
    return juce::jlimit (0, numSubdivisions - 1, (int) std::lround (juce::jlimit (0.0, 1.0, v) * 18.0));
}

double freeRateHz (double v)
{
    if (v < 0.0)
        return 0.01;
    const auto b = juce::jmin (v, 1.0);
    // Two exponential halves meet at 0.3 Hz: 0.01 to 0.3 up to the middle, then 0.3 to 50. A
    // quarter gives about 0.055 Hz, three quarters about 3.87 Hz.
    if (b <= 0.5)
        return 0.01 * std::pow (30.0, 2.0 * b);
    return std::exp (std::log (0.3) + (std::log (50.0) - std::log (0.3)) * (2.0 * b - 1.0));
}
} // namespace

juce::String rateValueText (double v, bool synced)
{
    if (synced)
        return subdivisionNames[(size_t) rateSliderOrder[(size_t) tempoSliderStep (v)]];
    return formatNumber (freeRateHz (v), 2) + " Hz";
}

double rateTextToValue (const juce::String& text, bool synced)
{
    auto t = text.trim();
    if (t.equalsIgnoreCase ("2 Bar"))
        t = "2 Bars";

    if (synced)
    {
        for (int i = 0; i < numSubdivisions; ++i)
            if (t.equalsIgnoreCase (subdivisionNames[(size_t) i]))
                return rateSliderPositionOfDivision (i) / 18.0;
        // A plain number is taken as a slider position, not a rate: 0.52 snaps to step 9 and
        // returns 0.5.
        if (const auto n = parseNumberStrict (t))
            return tempoSliderStep (*n) / 18.0;
        return 0.0;
    }

    if (t.endsWithIgnoreCase ("Hz"))
        t = t.dropLastCharacters (2).trim();
    const auto hz = parseNumberStrict (t).value_or (0.01);
    return (double) hzToRate ((float) hz);
}
