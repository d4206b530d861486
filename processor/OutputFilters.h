#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "InlineBiquad.h"

// The fixed filters at the end of the output: a 25 Hz high-pass always, a 19.5 kHz low-pass
// at sample rates where it stays clear of Nyquist.
class OutputFilters
{
public:
    static constexpr float highPassHz = 25.0f;
    static constexpr float lowPassHz = 19500.0f;
    static constexpr float q = 0.7071f;

    // Coefficients for the rate, state cleared. Allocates nothing.
    void prepare (double sampleRate);
    void reset() noexcept;

    // Channel 0 and, when numChannels is 2, channel 1 of buffer, in place.
    void process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    bool isLowPassEnabled() const noexcept { return lowPassEnabled; }

private:
    InlineBiquad::Coefficients highPassCoefficients, lowPassCoefficients;
    InlineBiquad::State highPass[2], lowPass[2];
    bool lowPassEnabled = true;
    // Both numerators have the makers' (1, -+2, 1) shape (always, from the makers), so the loop
    // shares one product per filter.
    bool sharedProducts = false;
};
