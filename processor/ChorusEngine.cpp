#include "TarvoloAudioProcessor.h"

#include <cmath>

// Preparation, reset and the per-chunk run of both chorus sections and the global chain.

void TarvoloAudioProcessor::prepareChorusEngine (double sampleRate, int maximumBlockSize)
{
    hostBpm = 120.0;

    const double rate = std::max (sampleRate, 1.0);
    const float r = (float) rate;
    for (int shape = 0; shape < numLfoShapes; ++shape)
        lfoOnePoleCoefficients[(size_t) shape] = std::exp (-1.0f / (lfoSmoothingMs (shape) * 0.001f * r));

    const int b = std::max (maximumBlockSize, 1);

    // Single precision on purpose: 0.55 s at 44.1 kHz is exactly 24255 samples.
    const float mainProduct = 0.55f * r;
    const float vintageProduct = 0.05f * r;
    mainDelayLength = std::max (1, (int) std::ceil (mainProduct));
    vintageDelayLength = std::max (1, (int) std::ceil (vintageProduct));

    // Vintage lines, wow phase (the first draw), global filters and ramps.
    chain.prepare (rate, b, chainSources, &random);

    for (int s = 0; s < 2; ++s)
    {
        auto& section = sections[(size_t) s];
        section.prepare (s, rate, b, mainDelayLength, random);
        updateSectionRate (s, true);
        section.lfoRateRamp.setCurrentAndTargetValue (std::max (section.lfoRateRamp.getTargetValue(), 0.01f));
    }

    levelSmoother.reset (rate, 0.020);
    levelSmoother.setCurrentAndTargetValue (levelValue->load());
    prepareOutputFilters (rate);
}

void TarvoloAudioProcessor::resetChorusEngine()
{
    // Enhancer, refresh counters, filters, vintage lines and a new wow phase (the first draw).
    chain.reset (&random);
    hostBpm = 120.0;
    for (auto& held : spaceKnobHeld)
        held.store (false, std::memory_order_relaxed);
    for (auto& held : swirlKnobHeld)
        held.store (false, std::memory_order_relaxed);

    for (int s = 0; s < 2; ++s)
        sections[(size_t) s].reset (s, engineSampleRate, random);
}

SectionBlockContext TarvoloAudioProcessor::makeSectionContext (int sectionIndex, int numChannels) noexcept
{
    SectionBlockContext context;
    context.sectionIndex = sectionIndex;
    context.sampleRate = engineSampleRate;
    context.mainDelayLength = mainDelayLength;
    context.numChannels = numChannels;
    context.monoLayout = isMonoLayout;
    context.hostBpm = hostBpm;
    context.transportHoldActive = transportStartHoldSamples > 0;
    context.vintageAmount = chain.vintageRamp.getCurrentValue();
    if (isMonoLayout)
        context.widthAmount = 0.0f;
    else if (widthValue == nullptr || widthValue == &missingParameterValue)
        context.widthAmount = clamp01 (chain.widthRamp.getCurrentValue());
    else
        context.widthAmount = clamp01 (widthValue->load (std::memory_order_relaxed));
    context.spaceKnobHeld = &spaceKnobHeld[(size_t) sectionIndex];
    context.swirlKnobHeld = &swirlKnobHeld[(size_t) sectionIndex];
    context.lfo.sampleRate = engineSampleRate;
    context.lfo.onePoleCoefficients = lfoOnePoleCoefficients.data();
    context.lfo.random = &random;
    return context;
}

void TarvoloAudioProcessor::processChorusBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    if (numSamples < 1 || numChannels < 1)
        return;

    chain.setRampTargets (chainSources);

    for (int s = 0; s < 2; ++s)
    {
        updateSectionRate (s, false);
        sections[(size_t) s].setUpBlock (makeSectionContext (s, numChannels));
    }

    const int wetChannels = numChannels < 2 ? 1 : 2;
    if (wetBuffer.getNumChannels() < wetChannels || wetBuffer.getNumSamples() < numSamples
        || buffer.getNumChannels() < wetChannels || buffer.getNumSamples() < numSamples)
        return;

    if (! wetBuffer.hasBeenCleared())
        for (int ch = 0; ch < wetChannels; ++ch)
            juce::FloatVectorOperations::clear (wetBuffer.getWritePointer (ch), numSamples);
    wetBuffer.setNotClear();

    const float* inLeft = buffer.getReadPointer (0);
    const float* inRight = wetChannels > 1 ? buffer.getReadPointer (1) : inLeft;
    float* wetLeft = wetBuffer.getWritePointer (0);
    float* wetRight = wetChannels > 1 ? wetBuffer.getWritePointer (1) : nullptr;

    for (int s = 0; s < 2; ++s)
        sections[(size_t) s].processBlock (makeSectionContext (s, numChannels), inLeft, inRight, wetLeft, wetRight,
                                           numSamples);

    transportStartHoldSamples = std::max (0, transportStartHoldSamples - numSamples);

    GlobalChain::SectionValues sectionValues;
    sectionValues.tarvMax = std::max (sections[0].tarvRamp.getCurrentValue(), sections[1].tarvRamp.getCurrentValue());
    sectionValues.depthSum = sections[0].depthRamp.getCurrentValue() + sections[1].depthRamp.getCurrentValue();
    chain.process (wetBuffer, buffer, numChannels, numSamples, isMonoLayout, sectionValues);
}
