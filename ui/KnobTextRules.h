#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// How a knob writes its value as text and reads a typed text back, before any editor-specific
// conversion: filter knobs know "OFF", percent knobs a trailing "%", the rest round to decimals.
struct KnobTextSettings
{
    juce::String filterParam; // "hpf"/"inputHpf" for a high-pass knob, "lpf"/"inputLpf" for a low-pass knob
    bool showAsPercent = false;
    bool integerDisplay = false;
    int decimals = 2;
    double rangeStart = 0.0;
    double rangeEnd = 1.0;
};

using KnobTextFromValue = std::function<juce::String (double)>;
using KnobValueFromText = std::function<double (const juce::String&)>;

bool isHighPassFilterKnob (const juce::String& filterParam);
bool isLowPassFilterKnob (const juce::String& filterParam);

// 100 for a range inside -1..1, else 1.
double knobPercentScale (const KnobTextSettings& settings) noexcept;

// "-0.00" reads "0.00" and "-0" reads "0"; any other text is returned as it is.
juce::String withoutNegativeZero (const juce::String& text);

juce::String knobTextFromValue (double value, const KnobTextSettings& settings,
                                const KnobTextFromValue& custom = {});

// The typed text's value, or currentValue when the text holds nothing usable.
double knobValueFromText (const juce::String& text, double currentValue, const KnobTextSettings& settings,
                          const KnobValueFromText& custom = {});
