#include "OutputFilters.h"

#include "StereoFilterLanes.h"

#include <juce_dsp/juce_dsp.h>

namespace
{
// The makers' high-pass and low-pass numerators are b0 (1, -2, 1) and b0 (1, 2, 1). Then b1 x
// and b2 x are exactly -2 (b0 x) (or 2 (b0 x)) and b0 x, so one product serves all three and the
// results are the framework filter's to the bit.
bool numeratorIs (const InlineBiquad::Coefficients& c, float middle) noexcept
{
    return c.b1 == middle * c.b0 && c.b2 == c.b0;
}

// One step of a high-pass with that numerator: (b1 x - a1 y) + s2 with b1 x = -(2 b0 x).
inline float highPassStep (float b0, float a1, float a2, float& s1, float& s2, float x) noexcept
{
    const float t = b0 * x;
    const float y = t + s1;
    s1 = s2 - ((t + t) + a1 * y);
    s2 = t - a2 * y;
    return y;
}

// One step of a low-pass with that numerator: (b1 x - a1 y) + s2 with b1 x = 2 b0 x.
inline float lowPassStep (float b0, float a1, float a2, float& s1, float& s2, float x) noexcept
{
    const float t = b0 * x;
    const float y = t + s1;
    s1 = ((t + t) - a1 * y) + s2;
    s2 = t - a2 * y;
    return y;
}
} // namespace

void OutputFilters::prepare (double sampleRate)
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    highPassCoefficients = InlineBiquad::Coefficients::fromArray (Coefficients::makeHighPass (sampleRate, highPassHz, q));

    lowPassEnabled = 0.45 * sampleRate > (double) lowPassHz;
    if (lowPassEnabled)
        lowPassCoefficients = InlineBiquad::Coefficients::fromArray (Coefficients::makeLowPass (sampleRate, lowPassHz, q));
    sharedProducts = numeratorIs (highPassCoefficients, -2.0f)
                  && (! lowPassEnabled || numeratorIs (lowPassCoefficients, 2.0f));
    reset();
}

void OutputFilters::reset() noexcept
{
    for (auto& state : highPass)
        state.reset();
    for (auto& state : lowPass)
        state.reset();
}

void OutputFilters::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // Sample by sample with no snapping of the state, as the framework filter's processSample.
    const auto hpc = highPassCoefficients;
    const auto lpc = lowPassCoefficients;
    // Both channels through both filters in one four-lane step (or the high-pass alone, in lanes).
    if (numChannels >= 2)
    {
        float* left = buffer.getWritePointer (0);
        float* right = buffer.getWritePointer (1);
        if (lowPassEnabled)
            processBiquadSeries (hpc, lpc, highPass, lowPass, left, right, numSamples);
        else
            processBiquadPair (hpc, highPass, left, right, left, right, numSamples);
        return;
    }
    for (int channel = 0; channel < std::min (numChannels, 2); ++channel)
    {
        auto* x = buffer.getWritePointer (channel);
        auto hp = highPass[channel];
        auto lp = lowPass[channel];
        if (sharedProducts)
        {
            float h1 = hp.s1, h2 = hp.s2, l1 = lp.s1, l2 = lp.s2;
            if (lowPassEnabled)
                for (int i = 0; i < numSamples; ++i)
                {
                    const float high = highPassStep (hpc.b0, hpc.a1, hpc.a2, h1, h2, x[i]);
                    x[i] = lowPassStep (lpc.b0, lpc.a1, lpc.a2, l1, l2, high);
                }
            else
                for (int i = 0; i < numSamples; ++i)
                    x[i] = highPassStep (hpc.b0, hpc.a1, hpc.a2, h1, h2, x[i]);
            hp = { h1, h2 };
            lp = { l1, l2 };
        }
        else if (lowPassEnabled)
            for (int i = 0; i < numSamples; ++i)
                x[i] = InlineBiquad::processSample (lpc, lp, InlineBiquad::processSample (hpc, hp, x[i]));
        else
            for (int i = 0; i < numSamples; ++i)
                x[i] = InlineBiquad::processSample (hpc, hp, x[i]);
        highPass[channel] = hp;
        lowPass[channel] = lp;
    }
}
