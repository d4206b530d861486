#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterTable.h"

#include <array>
#include <memory>

// The plug-in's 39 host parameters and the conversions between their values and texts.

inline constexpr int numSubdivisions = 19;

// Section parameter stems in layout order; the identifier is stem + "One" or "Two".
inline constexpr std::array<const char*, numSectionParameters> sectionParameterStems {
    "power", "phase", "time", "waveform", "tarv", "rate", "rateBpm",
    "depth", "detune", "react", "space", "swirl", "pan", "level"
};

inline constexpr std::array<const char*, numSubdivisions> subdivisionNames {
    "1/64", "1/64D", "1/32T", "1/32", "1/32D", "1/16T", "1/16", "1/16D", "1/8T", "1/8",
    "1/8D", "1/4T", "1/4", "1/4D", "1/2T", "1/2", "1/2D", "1 Bar", "2 Bars"
};

inline const juce::StringArray waveformChoiceNames { "Sine", "Triangle", "Saw", "Square", "Random" };
inline const juce::StringArray limiterModeChoiceNames { "Off", "Safe", "Aggro" };

// Normalised section rate (0..1) to Hz and back: 0 -> 0.01 Hz, 0.5 -> 0.3 Hz, 1 -> 50 Hz.
float rateToHz (float normalisedRate) noexcept;
float hzToRate (float hz) noexcept;

int subdivisionValueToIndex (float value) noexcept;
float subdivisionIndexToValue (int index) noexcept;

// Legal filter values: hpf 0 (off) or 10..20000 Hz; lpf 10..20000 Hz or 20001 (off).
float snapHpfFrequency (float hz) noexcept;
float snapLpfFrequency (float hz) noexcept;

// Reads the leading number of a typed entry; a trailing "%" is allowed, no number reads as 0.
float parseNumberText (const juce::String& text);

// Value-text pairs shared by the host parameters and the editor's typed entry.
namespace ParameterText
{
juce::String percent (float value);
juce::String widthPercent (float value);
juce::String bipolarPercent (float value);
juce::String onOff (bool value);
juce::String tempoSync (bool value);
juce::String rate (float value);
juce::String space (float value);
juce::String subdivision (float value);
juce::String levelDb (float value);
juce::String shelfDb (float value);
juce::String highPass (float value);
juce::String lowPass (float value);

float percentFromText (const juce::String& text);
float widthPercentFromText (const juce::String& text);
float bipolarPercentFromText (const juce::String& text);
bool onOffFromText (const juce::String& text);
bool tempoSyncFromText (const juce::String& text);
float rateFromText (const juce::String& text);
float spaceFromText (const juce::String& text);
float subdivisionFromText (const juce::String& text);
float dbFromText (const juce::String& text);
float highPassFromText (const juce::String& text);
float lowPassFromText (const juce::String& text);
} // namespace ParameterText

// The custom ranges of the two filter parameters (an off zone of 0.02 of the travel).
juce::NormalisableRange<float> offBelowFrequencyRange();
juce::NormalisableRange<float> offAboveFrequencyRange();

// The range of a table entry; hpf and lpf get their custom ranges.
juce::NormalisableRange<float> parameterRange (const ParameterInfo& info);

struct SectionDefaults
{
    float rate = 0.1f;
    float swirl = 0.1f;
    float space = 5.0f;
    int waveformIndex = 0;
    bool tarv = true;
};

void addSectionParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout,
                           const juce::String& groupId,
                           const juce::String& sectionName,
                           const SectionDefaults& defaults);

std::unique_ptr<juce::AudioParameterChoice> makeLimiterModeParameter (const juce::StringArray& choices,
                                                                      int defaultIndex);

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
