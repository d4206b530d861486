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

    // The framework line holds max + 1 samples (at least 4) and reads up to max samples back.
    const auto maxPossibleDelay = std::ceil ((maximumDelayModulation * 1.0f * oscVolumeMultiplier + maxCentreDelayMs)
                                             * sampleRate / 1000.0);
    const int frameworkLength = std::max (4, (int) maxPossibleDelay + 1);
    maxDelay = (float) (frameworkLength - 1);
    // A read reaches one sample past the longest delay; the slack keeps a whole chunk too.
    const int ringLength = juce::nextPowerOfTwo (frameworkLength + chunkLength + 1);
    ringMask = ringLength - 1;
    for (auto& line : lines)
        line.assign ((size_t) ringLength, 0.0f);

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
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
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
    // Unchanged, update() would leave every ramp as it is.
    if (newRateHz == rate)
        return;
    rate = newRateHz;
    update();
}

void TarvChorus::setDepth (float newDepth) noexcept
{
    if (newDepth == depth)
        return;
    depth = newDepth;
    update();
}

void TarvChorus::setCentreDelay (float newDelayMs) noexcept
{
    centreDelay = juce::jlimit (1.0f, maxCentreDelayMs, newDelayMs);
}

void TarvChorus::setFeedback (float newFeedback) noexcept
{
    if (newFeedback == feedback)
        return;
    feedback = newFeedback;
    update();
}

void TarvChorus::setMix (float newMix) noexcept
{
    if (newMix == mix)
        return;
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
    // The phases first (each step depends on the last), then the sines.
    const float baseIncrement = twoPi / oscSampleRate;
    float increments[chunkLength];
    fillRampOrConstant (frequency, increments, numSamples);
    float p = phase;
    for (int i = 0; i < numSamples; ++i)
        values[i] = advancePhase (p, baseIncrement * increments[i]);
    phase = p;
    for (int i = 0; i < numSamples; ++i)
        values[i] = 0.0f + std::sin (values[i] - pi);
}

void TarvChorus::process (float* left, float* right, int numSamples) noexcept
{
    for (int start = 0; start < numSamples; start += chunkLength)
        processChunk (left + start, right + start, std::min (chunkLength, numSamples - start));
}

void TarvChorus::processChunk (float* left, float* right, int numSamples) noexcept
{
    float delays[chunkLength];
    runOscillator (delays, numSamples);

    float volumes[chunkLength];
    if (fillRamp (oscVolume, volumes, numSamples))
    {
        for (int i = 0; i < numSamples; ++i)
            delays[i] *= volumes[i];
    }
    else
    {
        const float volume = oscVolume.getTargetValue();
        for (int i = 0; i < numSamples; ++i)
            delays[i] *= volume;
    }

    // Delay in samples, clamped to the line as the framework line clamps it, split into its
    // whole and fractional parts (truncation is floor: the delay is not negative). std::max and
    // juce::jlimit are written as selects, a loop for each width, so that the loops vectorise.
    int delayInt[chunkLength];
    float delayFrac[chunkLength];
    const float centre = centreDelay;
    const double lineRate = sampleRate;
    const float longest = maxDelay;
    for (int i = 0; i < numSamples; ++i)
    {
        const float x = maximumDelayModulation * delays[i] + centre;
        delays[i] = 1.0f < x ? x : 1.0f;
    }
    for (int i = 0; i < numSamples; ++i)
        delays[i] = (float) (delays[i] * lineRate / 1000.0);
    for (int i = 0; i < numSamples; ++i)
    {
        float delay = delays[i];
        delay = delay < 0.0f ? 0.0f : delay;
        delay = longest < delay ? longest : delay;
        delayInt[i] = (int) delay;
        delayFrac[i] = delay - (float) delayInt[i];
    }
    int shortest = delayInt[0];
    for (int i = 1; i < numSamples; ++i)
        shortest = std::min (shortest, delayInt[i]);

    float dry[2][chunkLength];
    float* channels[2] { left, right };
    for (int ch = 0; ch < 2; ++ch)
        std::copy (channels[ch], channels[ch] + numSamples, dry[ch]);
    runLines (dry, channels, delayInt, delayFrac, shortest, numSamples);
    writeIndex = (writeIndex + numSamples) & ringMask;

    // The mix: wet first, then the dry part added, each ramp stepped once per sample.
    float wetGains[chunkLength], dryGains[chunkLength];
    const bool wetMoving = fillRamp (wetVolume, wetGains, numSamples);
    const bool dryMoving = fillRamp (dryVolume, dryGains, numSamples);
    if (! wetMoving && ! dryMoving)
    {
        const float wet = wetVolume.getTargetValue();
        const float dryGain = dryVolume.getTargetValue();
        if (wet == 1.0f && dryGain == 0.0f)
            return; // all wet: the line output as it is
        for (int ch = 0; ch < 2; ++ch)
        {
            float* samples = channels[ch];
            const float* drySamples = dry[ch];
            for (int i = 0; i < numSamples; ++i)
                samples[i] = samples[i] * wet + drySamples[i] * dryGain;
        }
        return;
    }
    if (! wetMoving)
        std::fill (wetGains, wetGains + numSamples, (float) wetVolume.getTargetValue());
    if (! dryMoving)
        std::fill (dryGains, dryGains + numSamples, (float) dryVolume.getTargetValue());
    for (int ch = 0; ch < 2; ++ch)
    {
        float* samples = channels[ch];
        const float* drySamples = dry[ch];
        for (int i = 0; i < numSamples; ++i)
            samples[i] = samples[i] * wetGains[i] + drySamples[i] * dryGains[i];
    }
}

void TarvChorus::runLines (const float (&input)[2][chunkLength], float* const (&output)[2], const int* delayInt,
                           const float* delayFrac, int shortestDelay, int numSamples) noexcept
{
    float* const ringL = lines[0].data();
    float* const ringR = lines[1].data();
    float* const outL = output[0];
    float* const outR = output[1];
    const int mask = ringMask;
    const int start = writeIndex;
    float feedbackGains[2][chunkLength];
    fillRampOrConstant (feedbackVolume[0], feedbackGains[0], numSamples);
    fillRampOrConstant (feedbackVolume[1], feedbackGains[1], numSamples);
    float lastL = lastOutput[0], lastR = lastOutput[1];

    if (shortestDelay < 1)
    {
        // A delay under one sample reads the sample just written: one sample at a time.
        for (int i = 0; i < numSamples; ++i)
        {
            const int position = (start + i) & mask;
            ringL[position] = input[0][i] - lastL;
            ringR[position] = input[1][i] - lastR;
            const int index1 = (position - delayInt[i]) & mask;
            const int index2 = (index1 - 1) & mask;
            outL[i] = ringL[index1] + delayFrac[i] * (ringL[index2] - ringL[index1]);
            outR[i] = ringR[index1] + delayFrac[i] * (ringR[index2] - ringR[index1]);
            lastL = outL[i] * feedbackGains[0][i];
            lastR = outR[i] * feedbackGains[1][i];
        }
        lastOutput = { lastL, lastR };
        return;
    }

    // In runs no longer than the shortest delay, every read is of a sample written before the run.
    float written[2][chunkLength];
    for (int from = 0; from < numSamples; from += shortestDelay)
    {
        const int to = std::min (numSamples, from + shortestDelay);
        for (int i = from; i < to; ++i)
        {
            // Both lines are written in step, so one pair of read positions serves both.
            const int index1 = (start + i - delayInt[i]) & mask;
            const int index2 = (index1 - 1) & mask;
            const float frac = delayFrac[i];
            const float l1 = ringL[index1], r1 = ringR[index1];
            outL[i] = l1 + frac * (ringL[index2] - l1);
            outR[i] = r1 + frac * (ringR[index2] - r1);
        }

        // The run's writes, straight into the rings unless the run wraps round their ends.
        const int position = (start + from) & mask;
        const int count = to - from;
        const bool wraps = position + count > mask + 1;
        float* const destL = wraps ? written[0] : ringL + position;
        float* const destR = wraps ? written[1] : ringR + position;
        destL[0] = input[0][from] - lastL;
        destR[0] = input[1][from] - lastR;
        for (int i = from + 1; i < to; ++i)
        {
            destL[i - from] = input[0][i] - outL[i - 1] * feedbackGains[0][i - 1];
            destR[i - from] = input[1][i] - outR[i - 1] * feedbackGains[1][i - 1];
        }
        lastL = outL[to - 1] * feedbackGains[0][to - 1];
        lastR = outR[to - 1] * feedbackGains[1][to - 1];

        if (wraps)
        {
            const int firstPart = mask + 1 - position;
            for (int ch = 0; ch < 2; ++ch)
            {
                float* const ring = lines[(size_t) ch].data();
                std::copy (written[ch], written[ch] + firstPart, ring + position);
                std::copy (written[ch] + firstPart, written[ch] + count, ring);
            }
        }
    }
    lastOutput = { lastL, lastR };
}

void TarvChorus::writeLine (int channel, const float* samples, int numSamples) noexcept
{
    float* const ring = lines[(size_t) channel].data();
    for (int done = 0; done < numSamples;)
    {
        const int position = (writeIndex + done) & ringMask;
        const int count = std::min (numSamples - done, ringMask + 1 - position);
        std::copy (samples + done, samples + done + count, ring + position);
        done += count;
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
        writeLine (ch, channels[ch], numSamples);
        feedbackVolume[(size_t) ch].skip (numSamples);
        lastOutput[(size_t) ch] = 0.0f;
    }
    writeIndex = (writeIndex + numSamples) & ringMask;
}
