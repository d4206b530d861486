#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// The texts the editor's knobs show and read, which differ in places from the host parameters'
// own texts: no units on the dB knobs, typed numbers read strictly, tempo divisions by slider
// position. v is the slider's value in parameter units.

// v with exactly `decimals` decimals; values that round to zero never show a minus sign.
juce::String formatNumber (double v, int decimals);

// Digits with at most one "." and a leading sign, nothing else (no spaces, exponent or unit).
std::optional<double> parseNumberStrict (const juce::String& text);

// The strict number left after removing "dB", "ms", "Hz" (any case) and "%", or the fallback.
double parseValueText (const juce::String& text, double fallback);

juce::String percentValueText (double v, double scale);
double percentTextToValue (const juce::String& text, double scale, double low, double high);

// A synced knob holds a tempo-slider position (0..1 in steps of 1/18), a free one the
// normalised rate.
juce::String rateValueText (double v, bool synced);
double rateTextToValue (const juce::String& text, bool synced);
