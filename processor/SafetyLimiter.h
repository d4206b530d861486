#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The output's safety limiter: instant attack, one-pole release, a hard clip just above the
// ceiling, and a 23 ms enable ramp between the modes Off (0), Safe (1) and Aggro (2).
class SafetyLimiter
{
public:
    static constexpr float ceiling = 0.9988487f; // -0.01 dB
    static constexpr float clip = 0.9996546f;    // -0.003 dB

    // Ramp lengths and settled start values for the rate and mode.
    void prepare (double sampleRate, int mode);
    void reset() noexcept { gain = 1.0f; }

    // The first numChannels channels of buffer, in place, in the given mode at the given rate.
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int mode,
                  float sampleRate) noexcept;

    float getGain() const noexcept { return gain; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient.getCurrentValue(); }

private:
    static bool blockPeakIsBelowCeiling (const float* const* data, int channels, int numSamples) noexcept;
    // The block with the enable amount e and release coefficient r settled.
    void processSettled (float* const* data, int channels, int numSamples, float e, float r) noexcept;
    // Samples [from, to) at a fixed enable amount e and release coefficient r.
    void processSamples (float* const* data, int channels, int from, int to, float e, float r) noexcept;

    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    float gain = 1.0f;
    Ramp enable { 0.0f };
    Ramp releaseCoefficient { 0.0f };
    int appliedMode = -1;
    float appliedSampleRate = 0.0f;
};
