/*
 * Builds the plug-in's parameters from a table of ranges and defaults, and converts their values
 * to and from display text. createParameterLayout adds two section groups and one global group;
 * their float parameters take a range from parameterRange, pass through makeFloat, which swaps in
 * an exact interval snap, and carry a matching pair of text functions. The two filter frequencies
 * have ranges of their own, in which one end of the travel means off. Their mapping, snapping and
 * text functions share the constants below and round to whole Hz first, so these must change
 * together.
 */
#include "ParameterLayout.h"

#include <cmath>

namespace
{
// Share of the normalised travel that means off: below 0.02 for the high-pass, above 0.98 for the
// low-pass.
constexpr float offZone = 0.02f;
constexpr float hpfCentreHz = 200.0f;
constexpr float lpfCentreHz = 2000.0f;
constexpr float filterMinHz = 10.0f;
constexpr float filterMaxHz = 20000.0f;
// One above filterMaxHz, so that after rounding to whole Hz the off value stays distinct from
// 20000, the highest working cut-off.
constexpr float lpfOffHz = 20001.0f;

// A rounded "-0.0" (any number of zeros) loses its sign.
juce::String withoutNegativeZero (juce::String text)
{
    // "-0.00" has nothing left once zeros and the point are removed, so it becomes "0.00"; "-0.05"
    // leaves "5" and keeps its sign.
    if (text.startsWithChar ('-') && text.substring (1).removeCharacters ("0.").isEmpty())
        return text.substring (1);
    return text;
}

// The sign is checked after rounding: -0.004 with two decimals first becomes "-0.00", then "0.00".
juce::String fixed (float value, int decimals)
{
    return withoutNegativeZero (juce::String (value, decimals));
}

juce::String percentText (float value, float lo, float hi)
{
    return fixed (juce::jlimit (lo, hi, value) * 100.0f, 1) + "%";
}

// Limits are fractions, not percentages, and apply after the division: "150%" with limits 0 and 1
// gives 1.0, with limits 0 and 2 it gives 1.5.
float percentFromTextClamped (const juce::String& text, float lo, float hi)
{
    return juce::jlimit (lo, hi, parseNumberText (text) / 100.0f);
}

// Width of the linear half of a filter's travel: 190 Hz for the high-pass centre, 1990 Hz for the
// low-pass one. The floor keeps the division finite if a centre is ever moved down to filterMinHz.
float filterDivisor (float centre) noexcept
{
    return std::max (centre - filterMinHz, 0.0001f);
}


std::unique_ptr<juce::AudioParameterBool> makeOnOff (const juce::String& id, const juce::String& name,
                                                     bool defaultValue, int versionHint)
{
    return std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { id, versionHint }, name, defaultValue,
        juce::AudioParameterBoolAttributes()
            .withStringFromValueFunction ([] (bool v, int) { return ParameterText::onOff (v); })
            .withValueFromStringFunction ([] (const juce::String& t) { return ParameterText::onOffFromText (t); }));
}

using FloatToText = juce::String (*) (float);
using TextToFloat = float (*) (const juce::String&);

// The framework's interval snap, start + interval * n, with the product rounded to float before
// the sum: a compiler that contracts the two into a fused multiply-add would otherwise land off
// the grid (a tilt of 0 dB became -2.68e-7 dB). The volatile store is what forces the rounding;
// the result is the same as unfused float arithmetic gives.
float snapToInterval (float start, float end, float interval, float v) noexcept
{
    // Rounds to the nearest step, halves upwards: from start 0 with interval 0.5, 0.7 gives floor
    // (1.9) = 1 step, so 0.5, while 0.75 gives 2 steps, so 1.0.
    const float steps = std::floor ((v - start) / interval + 0.5f);
    volatile float offset = interval * steps;
    v = start + offset;
    // The last step may overshoot when the interval does not divide the range evenly, so the
    // result is limited to the ends; an empty range yields start.
    return (v <= start || end <= start) ? start : (v >= end ? end : v);
}

// The same range (interval, skew, conversions) with the snap above; ranges with their own
// snapping (no interval) are kept as they are.
juce::NormalisableRange<float> withExactSnap (const juce::NormalisableRange<float>& range)
{
    // The two filter ranges leave here untouched: they are built with their own functions and an
    // interval of 0.
    if (range.interval <= 0.0f)
        return range;

    // The empty conversion functions make the framework fall back to its skew formula, which is
    // why skew and symmetricSkew must be copied below. The interval is copied too, because code
    // that asks the range for its step size reads that field and not the lambda.
    juce::NormalisableRange<float> snapped (range.start, range.end, {}, {},
                                            [interval = range.interval] (float start, float end, float v)
                                            { return snapToInterval (start, end, interval, v); });
    snapped.interval = range.interval;
    snapped.skew = range.skew;
    snapped.symmetricSkew = range.symmetricSkew;
    return snapped;
}

// The text functions are plain function pointers captured by value, so the parameter's lambdas
// depend on nothing that ends with this call. fromText returns a value in the parameter's own
// unit, which the parameter then normalises through the range.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const juce::String& id, const juce::String& name,
                                                      juce::NormalisableRange<float> range, float defaultValue,
                                                      const juce::String& label, FloatToText toText,
                                                      TextToFloat fromText, int versionHint = 1)
{
    return std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { id, versionHint }, name, withExactSnap (range), defaultValue,
        juce::AudioParameterFloatAttributes()
            .withLabel (label)
            .withStringFromValueFunction ([toText] (float v, int) { return toText (v); })
            .withValueFromStringFunction ([fromText] (const juce::String& t) { return fromText (t); }));
}
} // namespace

// Two exponential halves that meet at 0.3 Hz: 0 gives 0.01 Hz, 0.5 gives 0.01 * 30 = 0.3 Hz and 1
// gives 0.3 * 166.67 = 50 Hz. At 0.75 the result is 0.3 * sqrt (166.67), about 3.87 Hz.
float rateToHz (float normalisedRate) noexcept
{
    const float v = juce::jlimit (0.0f, 1.0f, normalisedRate);
    if (v <= 0.5f)
        return 0.01f * std::pow (30.0f, 2.0f * v);
    return 0.3f * std::pow (166.66666f, 2.0f * (v - 0.5f));
}

float hzToRate (float hz) noexcept
{
    const float f = juce::jlimit (0.01f, 50.0f, hz);
    if (f <= 0.3f)
        return 0.5f * std::log (f / 0.01f) / std::log (30.0f);
    return 0.5f + 0.5f * std::log (f / 0.3f) / std::log (166.66666f);
}

// Steps are evenly spaced, with 0 the first entry and 1 the last. Rounding to the nearest step
// lets a value from subdivisionIndexToValue return to its own index despite small float errors.
int subdivisionValueToIndex (float value) noexcept
{
    return juce::jlimit (0, numSubdivisions - 1,
                         juce::roundToInt (juce::jlimit (0.0f, 1.0f, value) * float (numSubdivisions - 1)));
}

float subdivisionIndexToValue (int index) noexcept
{
    return float (juce::jlimit (0, numSubdivisions - 1, index)) / float (numSubdivisions - 1);
}

// Rounding comes first, so 9.6 becomes 10 and stays on, while 9.4 becomes 9 and turns into 0, the
// off value. The negated comparison also sends NaN to off.
float snapHpfFrequency (float hz) noexcept
{
    const float v = std::round (hz);
    if (! (v >= filterMinHz))
        return 0.0f;
    return std::min (v, filterMaxHz);
}

// 20000.4 rounds to 20000 and stays a working cut-off; 20000.6 rounds to 20001 and becomes the off
// value. Anything under 10 Hz, and NaN through the negated comparison, ends at 10 Hz.
float snapLpfFrequency (float hz) noexcept
{
    const float v = std::round (hz);
    if (v > filterMaxHz)
        return lpfOffHz;
    if (! (v >= filterMinHz))
        return filterMinHz;
    return v;
}

// Reads the leading number and ignores a unit after it, so "12.5 Hz" gives 12.5. Text that does
// not start with a number gives 0, which callers must accept as input.
float parseNumberText (const juce::String& text)
{
    auto t = text.trim();
    if (t.endsWithChar ('%'))
        t = t.dropLastCharacters (1).trim();
    return t.getFloatValue();
}

namespace ParameterText
{
juce::String percent (float value) { return percentText (value, 0.0f, 1.0f); }
juce::String widthPercent (float value) { return percentText (value, 0.0f, 2.0f); }
juce::String bipolarPercent (float value) { return percentText (value, -1.0f, 1.0f); }
juce::String onOff (bool value) { return value ? "On" : "Off"; }
juce::String tempoSync (bool value) { return value ? "BPM" : "Hz"; }
// The rate parameter stores a normalised position, not Hz, hence the conversion before formatting;
// the space and dB values are already in the unit shown.
juce::String rate (float value) { return fixed (rateToHz (value), 2) + " Hz"; }
juce::String space (float value) { return fixed (value, 1) + " ms"; }
// The index is clamped to numSubdivisions - 1, so the lookup stays in bounds only while
// subdivisionNames has at least numSubdivisions entries.
juce::String subdivision (float value) { return subdivisionNames[(size_t) subdivisionValueToIndex (value)]; }
juce::String levelDb (float value) { return fixed (value, 2) + " dB"; }
juce::String shelfDb (float value) { return fixed (value, 1) + " dB"; }

juce::String highPass (float value)
{
    // Same rounding and threshold as snapHpfFrequency, so the text says "Off" exactly where the
    // snapped value is 0.
    const float v = std::round (value);
    if (! (v >= filterMinHz))
        return "Off";
    return juce::String (juce::roundToInt (std::min (v, filterMaxHz))) + " Hz";
}

juce::String lowPass (float value)
{
    const float v = std::round (value);
    if (v > filterMaxHz)
        return "Off";
    return juce::String (juce::roundToInt (juce::jlimit (filterMinHz, filterMaxHz, v))) + " Hz";
}

float percentFromText (const juce::String& text) { return percentFromTextClamped (text, 0.0f, 1.0f); }
float widthPercentFromText (const juce::String& text) { return percentFromTextClamped (text, 0.0f, 2.0f); }
float bipolarPercentFromText (const juce::String& text) { return percentFromTextClamped (text, -1.0f, 1.0f); }
// Only "on", in either case, switches on; other text, "1" and "true" included, reads as off.
bool onOffFromText (const juce::String& text) { return text.trim().equalsIgnoreCase ("on"); }

bool tempoSyncFromText (const juce::String& text)
{
    const auto t = text.trim();
    return t.equalsIgnoreCase ("bpm") || t.equalsIgnoreCase ("on");
}

// Typed text is in Hz but the result is the normalised position: "0.3 Hz" gives 0.5, and anything
// above 50 Hz gives 1.
float rateFromText (const juce::String& text) { return hzToRate (parseNumberText (text)); }
float spaceFromText (const juce::String& text) { return juce::jlimit (0.0f, 500.0f, parseNumberText (text)); }

float subdivisionFromText (const juce::String& text)
{
    auto t = text.trim();
    if (t.equalsIgnoreCase ("2 Bar"))
        t = "2 Bars";

    // Names are tried before numbers, because a name may itself begin with a digit, as "2 Bars"
    // does, and would otherwise be taken as an index.
    int index = -1;
    for (size_t i = 0; i < subdivisionNames.size(); ++i)
    {
        if (t.equalsIgnoreCase (subdivisionNames[i]))
        {
            index = (int) i;
            break;
        }
    }

    // A bare number counts as an index from 0, so "3" picks the fourth entry. Text without a
    // leading number falls to index 0, and subdivisionIndexToValue clamps indices past either end.
    if (index < 0)
        index = juce::roundToInt (parseNumberText (t));

    return subdivisionIndexToValue (index);
}

// No clamp here: the limits come from the parameter's range when it normalises the number.
float dbFromText (const juce::String& text) { return parseNumberText (text); }

float highPassFromText (const juce::String& text)
{
    if (text.trim().equalsIgnoreCase ("off"))
        return 0.0f;
    const float v = std::round (parseNumberText (text));
    if (! (v >= filterMinHz))
        return 0.0f;
    return std::min (v, filterMaxHz);
}

float lowPassFromText (const juce::String& text)
{
    // The word needs its own check, since parseNumberText would read it as 0 and the result would
    // be 10 Hz, the lowest cut-off, instead of off.
    if (text.trim().equalsIgnoreCase ("off"))
        return lpfOffHz;
    const float v = std::round (parseNumberText (text));
    if (v > filterMaxHz)
        return lpfOffHz;
    if (! (v >= filterMinHz))
        return filterMinHz;
    return v;
}
} // namespace ParameterText

// Normalised travel for the high-pass: off below 0.02, then linear from 10 to 200 Hz, then
// exponential to 20 kHz. The start and end arguments of the lambdas are ignored in favour of the
// file's constants.
juce::NormalisableRange<float> offBelowFrequencyRange()
{
    return juce::NormalisableRange<float> (
        0.0f, filterMaxHz,
        [] (float, float, float u)
        {
            u = juce::jlimit (0.0f, 1.0f, u);
            if (u < offZone)
                return 0.0f;
            // Rescales the travel above the off zone to 0..1: u = 0.265 gives t = 0.25 and 10 +
            // 0.5 * 190 = 105 Hz; u = 0.51 gives t = 0.5, the 200 Hz centre.
            const float t = (u - offZone) / (1.0f - offZone);
            if (t <= 0.5f)
                return filterMinHz + 2.0f * t * (hpfCentreHz - filterMinHz);
            return hpfCentreHz * std::pow (filterMaxHz / hpfCentreHz, (t - 0.5f) * 2.0f);
        },
        [] (float, float, float hz)
        {
            float f = std::round (hz);
            if (! (f >= filterMinHz))
                return 0.0f;
            f = std::min (f, filterMaxHz);
            float u;
            if (f <= hpfCentreHz)
                u = offZone + (f - filterMinHz) / filterDivisor (hpfCentreHz) * (1.0f - offZone) * 0.5f;
            else
                u = offZone + (0.5f + 0.5f * std::log (f / hpfCentreHz) / std::log (filterMaxHz / hpfCentreHz)) * (1.0f - offZone);
            // The lower limit is offZone, not 0: 10 Hz maps to 0.02, and rounding error must not
            // push a working frequency into the off zone.
            return juce::jlimit (offZone, 1.0f, u);
        },
        [] (float, float, float hz) { return snapHpfFrequency (hz); });
}

// Mirror image of the high-pass range: the off zone lies above 0.98, and the linear part runs from
// 10 to 2000 Hz, reached at u = 0.49. From there the curve is exponential, so u = 0.735 gives 2000
// * sqrt (10), about 6325 Hz.
juce::NormalisableRange<float> offAboveFrequencyRange()
{
    return juce::NormalisableRange<float> (
        filterMinHz, lpfOffHz,
        [] (float, float, float u)
        {
            u = juce::jlimit (0.0f, 1.0f, u);
            if (u > 1.0f - offZone)
                return lpfOffHz;
            const float t = u / (1.0f - offZone);
            if (t <= 0.5f)
                return filterMinHz + 2.0f * t * (lpfCentreHz - filterMinHz);
            return lpfCentreHz * std::pow (filterMaxHz / lpfCentreHz, (t - 0.5f) * 2.0f);
        },
        [] (float, float, float hz)
        {
            float f = std::round (hz);
            // Off maps to the very end of the travel, well inside its zone, while 20000 Hz maps to
            // 0.98, the last position that still filters.
            if (f > filterMaxHz)
                return 1.0f;
            f = juce::jlimit (filterMinHz, filterMaxHz, f);
            float u;
            if (f <= lpfCentreHz)
                u = (f - filterMinHz) / filterDivisor (lpfCentreHz) * (1.0f - offZone) * 0.5f;
            else
                u = (0.5f + 0.5f * std::log (f / lpfCentreHz) / std::log (filterMaxHz / lpfCentreHz)) * (1.0f - offZone);
            return juce::jlimit (0.0f, 1.0f - offZone, u);
        },
        [] (float, float, float hz) { return snapLpfFrequency (hz); });
}

// The filters are recognised by their dirty group, not their id, and the start, end, interval and
// skew in their table entries are then ignored. An entry added to either group gets that filter's
// range too.
juce::NormalisableRange<float> parameterRange (const ParameterInfo& info)
{
    if (info.dirtyGroup == DirtyGroup::highPass)
        return offBelowFrequencyRange();
    if (info.dirtyGroup == DirtyGroup::lowPass)
        return offAboveFrequencyRange();
    return { info.start, info.end, info.interval, info.skew };
}

namespace
{
// The id must be in the table: the result is dereferenced, and the assertion reports a miss only
// in debug builds.
const ParameterInfo& infoOf (const juce::String& id)
{
    const auto* info = findParameterInfo (id.toRawUTF8());
    jassert (info != nullptr);
    return *info;
}

std::unique_ptr<juce::AudioParameterFloat> makeFromTable (const juce::String& id, const juce::String& name,
                                                          float defaultValue, const juce::String& label,
                                                          FloatToText toText, TextToFloat fromText)
{
    return makeFloat (id, name, parameterRange (infoOf (id)), defaultValue, label, toText, fromText);
}

// Takes the default from the table as well; the overload above serves callers that supply their
// own, while the range still comes from the table.
std::unique_ptr<juce::AudioParameterFloat> makeFromTable (const juce::String& id, const juce::String& name,
                                                          const juce::String& label, FloatToText toText,
                                                          TextToFloat fromText)
{
    return makeFromTable (id, name, infoOf (id).defaultValue, label, toText, fromText);
}

// The table holds its defaults as floats, so the waveform index is cast to int and the switch is
// on above 0.5. sectionName completes the ids and must match their spelling and case, as in "rate"
// + "One".
SectionDefaults sectionDefaultsFromTable (const juce::String& sectionName)
{
    SectionDefaults defaults;
    defaults.rate = infoOf ("rate" + sectionName).defaultValue;
    defaults.swirl = infoOf ("swirl" + sectionName).defaultValue;
    defaults.space = infoOf ("space" + sectionName).defaultValue;
    defaults.waveformIndex = (int) infoOf ("waveform" + sectionName).defaultValue;
    defaults.tarv = infoOf ("tarv" + sectionName).defaultValue > 0.5f;
    return defaults;
}
} // namespace

// Rate, swirl, space, waveform and tarv start from the defaults passed in; the other parameters
// start from the table. Each id is a stem plus sectionName, and saved states and hosts find
// parameters by id, so renaming a stem or section breaks that link.
void addSectionParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                           const juce::String& groupId,
                           const juce::String& sectionName,
                           const SectionDefaults& defaults)
{
    using namespace ParameterText;
    const auto& s = sectionName;
    auto isOn = [&s] (const char* stem) { return infoOf (stem + s).defaultValue > 0.5f; };

    auto group = std::make_unique<juce::AudioProcessorParameterGroup> (groupId, sectionName, "/");

    group->addChild (makeOnOff ("power" + s, s + " Power", isOn ("power"), 1));
    group->addChild (makeOnOff ("phase" + s, s + " Phase", isOn ("phase"), 1));
    group->addChild (std::make_unique<juce::AudioParameterBool> (
        juce::ParameterID { "time" + s, 1 }, s + " BPM", isOn ("time"),
        juce::AudioParameterBoolAttributes()
            .withStringFromValueFunction ([] (bool v, int) { return tempoSync (v); })
            .withValueFromStringFunction ([] (const juce::String& t) { return tempoSyncFromText (t); })));
    group->addChild (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { "waveform" + s, 1 }, s + " Waveform", waveformChoiceNames, defaults.waveformIndex));
    group->addChild (makeOnOff ("tarv" + s, s + " Tarv", defaults.tarv, 1));
    group->addChild (makeFromTable ("rate" + s, s + " Rate", defaults.rate, "Hz", rate, rateFromText));
    // The empty braces are the unit label, since subdivision names carry no unit.
    group->addChild (makeFromTable ("rateBpm" + s, s + " BPM Subdivision", {}, subdivision, subdivisionFromText));
    group->addChild (makeFromTable ("depth" + s, s + " Depth", "%", percent, percentFromText));
    group->addChild (makeFromTable ("detune" + s, s + " Detune", "%", percent, percentFromText));
    group->addChild (makeFromTable ("react" + s, s + " Weave", "%", percent, percentFromText));
    group->addChild (makeFromTable ("space" + s, s + " Space", defaults.space, "ms", space, spaceFromText));
    group->addChild (makeFromTable ("swirl" + s, s + " Swirl", defaults.swirl, "%", percent, percentFromText));
    group->addChild (makeFromTable ("pan" + s, s + " Pan", "%", bipolarPercent, bipolarPercentFromText));
    group->addChild (makeFromTable ("level" + s, s + " Level", "dB", levelDb, dbFromText));

    layout.add (std::move (group));
}

// Uses version hint 0, like the bypass, where the section parameters use 1. JUCE's Audio Unit
// wrapper takes the hint into account when ordering parameters, so changing it can reorder them
// there.
std::unique_ptr<juce::AudioParameterChoice> makeLimiterModeParameter (const juce::StringArray& choices,
                                                                      int defaultIndex)
{
    return std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParamId::safeLimiterMode, 0 },
                                                         "Limiter Mode", choices, defaultIndex);
}

// Both ParameterText and ParamId are opened here, so a name declared in both would be ambiguous.
// The order of the calls below is the order of the parameters in the layout.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace ParameterText;
    using namespace ParamId;
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    addSectionParameters (layout, "one", "One", sectionDefaultsFromTable ("One"));
    addSectionParameters (layout, "two", "Two", sectionDefaultsFromTable ("Two"));

    // Ownership of the group moves into the layout at the end, so children must be added before
    // that.
    auto global = std::make_unique<juce::AudioProcessorParameterGroup> ("global", "Global", "/");
    global->addChild (makeOnOff (bypassOn, "Bypass", infoOf (bypassOn).defaultValue > 0.5f, 0));
    global->addChild (makeFromTable (level, "Level", "dB", levelDb, dbFromText));
    global->addChild (makeFromTable (mix, "Mix", "%", percent, percentFromText));
    global->addChild (makeFromTable (depth, "Depth", "dB", shelfDb, dbFromText));
    global->addChild (makeFromTable (tilt, "Tilt", "dB", shelfDb, dbFromText));
    global->addChild (makeFromTable (sat, "Saturation", "%", percent, percentFromText));
    global->addChild (makeFromTable (width, "Width", "%", widthPercent, widthPercentFromText));
    global->addChild (makeFromTable (hpf, "HPF", "Hz", highPass, highPassFromText));
    global->addChild (makeFromTable (lpf, "LPF", "Hz", lowPass, lowPassFromText));
    global->addChild (makeOnOff (vintage, "Vintage", infoOf (vintage).defaultValue > 0.5f, 1));
    global->addChild (makeLimiterModeParameter (limiterModeChoiceNames, (int) infoOf (safeLimiterMode).defaultValue));
    layout.add (std::move (global));

    return layout;
}
