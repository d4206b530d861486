#include "TarvChorus.h"

#include <cmath>

namespace
{
constexpr double rampSeconds = 0.05;
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

float advancePhase (float& phase, float increment) noexcept
{
    const float last = phase;
    float next = last + increment;
    while (next >= twoPi)
        next -= twoPi;
    phase = next;
    return last;
}
} // namespace

TarvChorus::TarvChorus()
{
    // The framework mixer starts at full wet before the chorus sets its mix.
    dryVolume.setCurrentAndTargetValue (0.0f);
    wetVolume.setCurrentAndTargetValue (1.0f);
}

void TarvChorus::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    oscSampleRate = (float) newSampleRate;

    const auto maxPossibleDelay = std::ceil ((maximumDelayModulation * 1.0f * oscVolumeMultiplier + maxCentreDelayMs)
                                             * sampleRate / 1000.0);
    for (auto& line : lines)
        line.setMaximumDelayInSamples ((int) maxPossibleDelay);

    // The mixer settles at its own mix first, then takes the chorus's.
    dryVolume.reset (sampleRate, rampSeconds);
    wetVolume.reset (sampleRate, rampSeconds);
    frequency.reset (oscSampleRate, rampSeconds);
    update();
    reset();
}

void TarvChorus::reset() noexcept
{
    lastOutput.fill (0.0f);
    for (auto& line : lines)
        line.reset();
    phase = 0.0f;
    frequency.reset (oscSampleRate, rampSeconds);
    dryVolume.reset (sampleRate, rampSeconds);
    wetVolume.reset (sampleRate, rampSeconds);
    oscVolume.reset (sampleRate, rampSeconds);
    for (auto& volume : feedbackVolume)
        volume.reset (sampleRate, rampSeconds);
}

void TarvChorus::setRate (float newRateHz) noexcept
{
    rate = newRateHz;
    update();
}

void TarvChorus::setDepth (float newDepth) noexcept
{
    depth = newDepth;
    update();
}

void TarvChorus::setCentreDelay (float newDelayMs) noexcept
{
    centreDelay = juce::jlimit (1.0f, maxCentreDelayMs, newDelayMs);
}

void TarvChorus::setFeedback (float newFeedback) noexcept
{
    feedback = newFeedback;
    update();
}

void TarvChorus::setMix (float newMix) noexcept
{
    mix = newMix;
    update();
}

void TarvChorus::update() noexcept
{
    frequency.setTargetValue (rate);
    oscVolume.setTargetValue (depth * oscVolumeMultiplier);
    dryVolume.setTargetValue (1.0f - mix);
    wetVolume.setTargetValue (mix);
    for (auto& volume : feedbackVolume)
        volume.setTargetValue (feedback);
}

void TarvChorus::runOscillator (float* values, int numSamples) noexcept
{
    const float baseIncrement = twoPi / oscSampleRate;
    if (frequency.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            values[i] = 0.0f + std::sin (advancePhase (phase, baseIncrement * frequency.getNextValue()) - pi);
    }
    else
    {
        const float increment = baseIncrement * frequency.getNextValue();
        for (int i = 0; i < numSamples; ++i)
            values[i] = 0.0f + std::sin (advancePhase (phase, increment) - pi);
    }
}

void TarvChorus::process (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += chunkLength)
        processChunk (left + start, right + start, std::min (chunkLength, numSamples - start));
}

void TarvChorus::processChunk (float* left, float* right, int numSamples) noexcept
{
    float delaySamples[chunkLength];
    runOscillator (delaySamples, numSamples);

    if (oscVolume.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            delaySamples[i] *= oscVolume.getNextValue();
    }
    else
    {
        const float volume = oscVolume.getTargetValue();
        for (int i = 0; i < numSamples; ++i)
            delaySamples[i] *= volume;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float lfo = std::max (1.0f, maximumDelayModulation * delaySamples[i] + centreDelay);
        delaySamples[i] = (float) (lfo * sampleRate / 1000.0);
    }

    float dry[2][chunkLength];
    float* channels[2] { left, right };
    for (int ch = 0; ch < 2; ++ch)
    {
        float* samples = channels[ch];
        auto& line = lines[(size_t) ch];
        auto& feedbackRamp = feedbackVolume[(size_t) ch];
        float last = lastOutput[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const float input = samples[i];
            dry[ch][i] = input;
            line.pushSample (0, input - last);
            const float output = line.popSample (0, delaySamples[i]);
            samples[i] = output;
            last = output * feedbackRamp.getNextValue();
        }
        lastOutput[(size_t) ch] = last;
    }

    // The mix: wet first, then the dry part added, each ramp stepped once per sample.
    const bool wetMoving = wetVolume.isSmoothing();
    const bool dryMoving = dryVolume.isSmoothing();
    const float wetSettled = wetVolume.getTargetValue();
    const float drySettled = dryVolume.getTargetValue();
    float wetGains[chunkLength], dryGains[chunkLength];
    for (int i = 0; i < numSamples; ++i)
    {
        wetGains[i] = wetMoving ? wetVolume.getNextValue() : wetSettled;
        dryGains[i] = dryMoving ? dryVolume.getNextValue() : drySettled;
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        float* samples = channels[ch];
        for (int i = 0; i < numSamples; ++i)
            samples[i] = samples[i] * wetGains[i] + dry[ch][i] * dryGains[i];
    }
}

void TarvChorus::idle (const float* left, const float* right, int numSamples) noexcept
{
    const float baseIncrement = twoPi / oscSampleRate;
    if (frequency.isSmoothing())
    {
        for (int i = 0; i < numSamples; ++i)
            advancePhase (phase, baseIncrement * frequency.getNextValue());
    }
    else
    {
        const float increment = baseIncrement * frequency.getNextValue();
        for (int i = 0; i < numSamples; ++i)
            advancePhase (phase, increment);
    }
    oscVolume.skip (numSamples);
    dryVolume.skip (numSamples);
    wetVolume.skip (numSamples);

    const float* channels[2] { left, right };
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& line = lines[(size_t) ch];
        for (int i = 0; i < numSamples; ++i)
        {
            line.pushSample (0, channels[ch][i]);
            line.skipRead();
        }
        feedbackVolume[(size_t) ch].skip (numSamples);
        lastOutput[(size_t) ch] = 0.0f;
    }
}
