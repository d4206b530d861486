/*
 * Converts between a knob's value and its text in both directions, steered by a KnobTextSettings
 * and with no state of its own. Each direction tests the filter "OFF" case first, then an optional
 * custom function, then percent, and ends with plain decimals. "OFF" is an ordinary value outside
 * 10 to 20000, namely 0 on a high-pass knob and 20001 on a low-pass one. The limits in the two
 * directions therefore have to stay in step, or a typed "off" would not read back as "OFF".
 */
#include "KnobTextRules.h"

#include "state/PresetFiles.h"

#include <cmath>

bool isHighPassFilterKnob (const juce::String& filterParam)
{
    return filterParam == "hpf" || filterParam == "inputHpf";
}

bool isLowPassFilterKnob (const juce::String& filterParam)
{
    return filterParam == "lpf" || filterParam == "inputLpf";
}

double knobPercentScale (const KnobTextSettings& settings) noexcept
{
    return (settings.rangeEnd <= 1.000000001 && settings.rangeStart >= -1.000000001) ? 100.0 : 1.0;
}

juce::String withoutNegativeZero (const juce::String& text)
{
    if (text == "-0.00")
        return "0.00";
    if (text == "-0")
        return "0";
    return text;
}

juce::String knobTextFromValue (double value, const KnobTextSettings& settings, const KnobTextFromValue& custom)
{
    // The filter limits are tested on the rounded value: 9.6 counts as 10 and shows as a number,
    // while 9.4 reads "OFF".
    const auto rounded = std::round (value);
    if (isHighPassFilterKnob (settings.filterParam) && rounded < 10.0)
        return "OFF";
    if (isLowPassFilterKnob (settings.filterParam) && rounded > 20000.0)
        return "OFF";

    if (custom)
        return custom (value);

    if (settings.showAsPercent)
    {
        const auto scale = knobPercentScale (settings);
        const auto clamped = juce::jlimit (settings.rangeStart, settings.rangeEnd, value);
        return juce::String ((juce::int64) std::llround (scale * clamped)) + "%";
    }

    if (settings.integerDisplay)
        return withoutNegativeZero (juce::String ((juce::int64) std::llround (value)));
    return withoutNegativeZero (juce::String (value, juce::jmax (0, settings.decimals)));
}

double knobValueFromText (const juce::String& text, double currentValue, const KnobTextSettings& settings,
                          const KnobValueFromText& custom)
{
    const auto clampToRange = [&settings] (double v) { return juce::jlimit (settings.rangeStart, settings.rangeEnd, v); };

    const auto typed = text.trim();
    if (typed.isEmpty())
        return currentValue;

    // typed keeps the full text for the "off" test; t loses the percent sign, so a custom function
    // never sees it on a percent knob.
    auto t = typed;
    if (settings.showAsPercent && t.endsWithChar ('%'))
        t = t.dropLastCharacters (1).trim();

    const bool highPass = isHighPassFilterKnob (settings.filterParam);
    const bool lowPass = isLowPassFilterKnob (settings.filterParam);
    if (typed.equalsIgnoreCase ("off"))
    {
        if (highPass)
            return 0.0;
        if (lowPass)
            return 20001.0;
    }

    if (custom)
    {
        // NaN would slip through jlimit because its comparisons are false, so a non-finite result
        // keeps the current value instead.
        const auto v = custom (t);
        return std::isfinite (v) ? clampToRange (v) : currentValue;
    }

    // The whole text must be a number.
    double n = 0.0;
    if (! isNumericText (t, n))
        return currentValue;

    // The limit is tested before rounding: 9.7 gives 0 (off), 10.4 gives 10 and 30000 gives 20000.
    if (highPass)
        return n < 10.0 ? 0.0 : juce::jlimit (10.0, 20000.0, std::round (n));
    if (lowPass)
        return n > 20000.0 ? 20001.0 : juce::jlimit (10.0, 20000.0, std::round (n));
    // Percent entry keeps whole percents: "45.6%" on a 0..1 range rounds to 46 and is stored as
    // 0.46.
    if (settings.showAsPercent)
        return clampToRange (std::round (n) / knobPercentScale (settings));

    // With 2 decimals the factor is 100, so 1.236 becomes 124 / 100 = 1.24.
    const int places = settings.integerDisplay ? 0 : juce::jmax (0, settings.decimals);
    const auto factor = std::pow (10.0, places);
    return clampToRange (std::round (n * factor) / factor);
}
