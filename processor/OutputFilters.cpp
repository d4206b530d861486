#include "OutputFilters.h"

#include <juce_dsp/juce_dsp.h>

void OutputFilters::prepare (double sampleRate)
{
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    highPassCoefficients = InlineBiquad::Coefficients::fromArray (Coefficients::makeHighPass (sampleRate, highPassHz, q));

    lowPassEnabled = 0.45 * sampleRate > (double) lowPassHz;
    if (lowPassEnabled)
        lowPassCoefficients = InlineBiquad::Coefficients::fromArray (Coefficients::makeLowPass (sampleRate, lowPassHz, q));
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
    for (int channel = 0; channel < std::min (numChannels, 2); ++channel)
    {
        auto* x = buffer.getWritePointer (channel);
        auto hp = highPass[channel];
        auto lp = lowPass[channel];
        if (lowPassEnabled)
            for (int i = 0; i < numSamples; ++i)
                x[i] = InlineBiquad::processSample (lpc, lp, InlineBiquad::processSample (hpc, hp, x[i]));
        else
            for (int i = 0; i < numSamples; ++i)
                x[i] = InlineBiquad::processSample (hpc, hp, x[i]);
        highPass[channel] = hp;
        lowPass[channel] = lp;
    }
}
