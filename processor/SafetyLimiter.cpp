#include "SafetyLimiter.h"

#include <cmath>

namespace
{
constexpr double rampSeconds = 0.023;

float releaseSeconds (int mode) noexcept
{
    return mode == 2 ? 0.01f : 0.5f;
}

float releaseCoefficientFor (int mode, double sampleRate) noexcept
{
    return (float) std::exp (-1.0 / (sampleRate * (double) releaseSeconds (mode)));
}
} // namespace

void SafetyLimiter::prepare (double sampleRate, int mode)
{
    const double rate = std::max (sampleRate, 1.0);
    enable.reset (rate, rampSeconds);
    releaseCoefficient.reset (rate, rampSeconds);

    appliedMode = mode;
    appliedSampleRate = (float) sampleRate;
    releaseCoefficient.setCurrentAndTargetValue (releaseCoefficientFor (appliedMode, rate));
    enable.setCurrentAndTargetValue (appliedMode != 0 ? 1.0f : 0.0f);
    gain = 1.0f;
}

void SafetyLimiter::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, int mode,
                             float sampleRate) noexcept
{
    enable.setTargetValue (mode != 0 ? 1.0f : 0.0f);

    if (mode != appliedMode || std::abs (sampleRate - appliedSampleRate) > 0.5f)
    {
        releaseCoefficient.setTargetValue (releaseCoefficientFor (mode, sampleRate));
        appliedMode = mode;
        appliedSampleRate = sampleRate;
    }

    if (enable.getCurrentValue() <= 1.0e-6f && enable.getTargetValue() <= 1.0e-6f)
    {
        enable.skip (numSamples);
        releaseCoefficient.skip (numSamples);
        gain = 1.0f;
        return;
    }

    const int ch = std::min (numChannels, buffer.getNumChannels());
    auto* const* data = buffer.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const float e = enable.getNextValue();
        const float r = releaseCoefficient.getNextValue();

        float peak = 0.0f;
        for (int channel = 0; channel < ch; ++channel)
            peak = std::max (peak, std::abs (data[channel][i]));

        const float wanted = (peak > ceiling && peak > 1.0e-9f) ? ceiling / peak : 1.0f;

        if (gain > wanted)
            gain = wanted;
        else
            gain = (1.0f - r) * wanted + r * gain;

        for (int channel = 0; channel < ch; ++channel)
        {
            const float x = data[channel][i];
            const float y = juce::jlimit (-clip, clip, x * gain);
            data[channel][i] = x + (y - x) * e;
        }
    }
}
