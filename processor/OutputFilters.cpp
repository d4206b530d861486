#include "OutputFilters.h"

void OutputFilters::prepare (double sampleRate)
{
    using Coefficients = juce::dsp::IIR::Coefficients<float>;
    const auto highPassCoefficients = Coefficients::makeHighPass (sampleRate, highPassHz, q);
    for (auto& f : highPass)
    {
        *f.coefficients = *highPassCoefficients;
        f.reset();
    }

    lowPassEnabled = 0.45 * sampleRate > (double) lowPassHz;
    if (lowPassEnabled)
    {
        const auto lowPassCoefficients = Coefficients::makeLowPass (sampleRate, lowPassHz, q);
        for (auto& f : lowPass)
            *f.coefficients = *lowPassCoefficients;
    }
    for (auto& f : lowPass)
        f.reset();
}

void OutputFilters::reset() noexcept
{
    for (auto& f : highPass)
        f.reset();
    for (auto& f : lowPass)
        f.reset();
}

void OutputFilters::process (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    for (int channel = 0; channel < std::min (numChannels, 2); ++channel)
    {
        auto* x = buffer.getWritePointer (channel);
        auto& hp = highPass[channel];
        auto& lp = lowPass[channel];
        if (lowPassEnabled)
            for (int i = 0; i < numSamples; ++i)
                x[i] = lp.processSample (hp.processSample (x[i]));
        else
            for (int i = 0; i < numSamples; ++i)
                x[i] = hp.processSample (x[i]);
    }
}
