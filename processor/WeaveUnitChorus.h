#pragma once

#include "EngineDelayLine.h"
#include "PhaseSine.h"
#include "PhaseSteps.h"
#include "SimdLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <vector>

// The chorus's delay line: what LinearDelayLine gives for the same pushes, pops and delays (not
// negative), with every slot stored twice over (at i and i + size), so that no read wraps and a
// block of reads computes its positions and blends in loops that vectorise.
class UnitChorusLine
{
public:
    // Allocates: only while preparing. The ring holds max + 1 samples, at least 4.
    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        size = std::max (4, maxDelayInSamples + 1);
        buffer.assign ((size_t) (2 * size + padding), 0.0f);
        reset();
    }

    int getMaximumDelayInSamples() const noexcept { return size - 1; }

    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        readPos = writePos = 0;
    }

    void pushSample (float sample) noexcept
    {
        buffer[(size_t) writePos] = buffer[(size_t) (writePos + size)] = sample;
        writePos = writePos == 0 ? size - 1 : writePos - 1;
    }

    float popSample (float delayInSamples) noexcept
    {
        const float delay = std::min (std::max (delayInSamples, 0.0f), (float) (size - 1));
        const int whole = (int) delay;
        const float result = blend (readPos + whole, delay - (float) whole);
        readPos = readPos == 0 ? size - 1 : readPos - 1;
        return result;
    }

    // n popSample calls with no pushes in between (n at most maxRun and below the ring's size):
    // four reads at a time, their positions in lanes and each read's two slots loaded at once.
    void popBlock (const float* delays, float* out, int n) noexcept
    {
        using Lanes = FloatLanes4;
        using IntLanes = xsimd::batch<int, Lanes::arch_type>;
        using Pairs = xsimd::batch<double, Lanes::arch_type>;
        constexpr int lanes = (int) Lanes::size;
        const float* data = buffer.data();
        const Lanes zero (0.0f), longest ((float) (size - 1));
        alignas (16) const int steps[lanes] { 0, 1, 2, 3 };
        IntLanes position = IntLanes (readPos) - IntLanes::load_aligned (steps);
        int k = 0;
        for (; k + lanes <= n; k += lanes)
        {
            const Lanes delay = xsimd::min (xsimd::max (Lanes::load_unaligned (delays + k), zero), longest);
            const IntLanes whole = xsimd::batch_cast<int> (delay);
            const Lanes fraction = delay - xsimd::batch_cast<float> (whole);
            const IntLanes wrapped = position + xsimd::select (position < IntLanes (0), IntLanes (size), IntLanes (0));
            alignas (16) int index[lanes];
            (wrapped + whole).store_aligned (index);
            // Slots index and index + 1 of each read (the ring's padding keeps the loads inside).
            auto pairs = [] (Lanes v) { return xsimd::bitwise_cast<Pairs> (v); };
            const Lanes low01 = xsimd::zip_lo (Lanes::load_unaligned (data + index[0]), Lanes::load_unaligned (data + index[1]));
            const Lanes low23 = xsimd::zip_lo (Lanes::load_unaligned (data + index[2]), Lanes::load_unaligned (data + index[3]));
            const Lanes first = xsimd::bitwise_cast<Lanes> (xsimd::zip_lo (pairs (low01), pairs (low23)));
            const Lanes second = xsimd::bitwise_cast<Lanes> (xsimd::zip_hi (pairs (low01), pairs (low23)));
            (first + fraction * (second - first)).store_unaligned (out + k);
            position -= IntLanes (lanes);
        }
        for (; k < n; ++k)
        {
            const float delay = std::min (std::max (delays[k], 0.0f), (float) (size - 1));
            const int whole = (int) delay;
            const int p = readPos - k;
            out[k] = blend (p + (p < 0 ? size : 0) + whole, delay - (float) whole);
        }
        readPos -= n;
        readPos += readPos < 0 ? size : 0;
    }

    // n popSample calls at one delay with no pushes in between (n at most maxRun and below the
    // ring's size): sample k reads the slots first - k and first - k + 1 of the doubled ring.
    void popFixedBlock (float delayInSamples, float* __restrict out, int n) noexcept
    {
        const float delay = std::min (std::max (delayInSamples, 0.0f), (float) (size - 1));
        const int whole = (int) delay;
        const float fraction = delay - (float) whole;
        int first = readPos + whole;
        first += first < n - 1 ? size : 0;
        const float* __restrict slots = buffer.data() + first;
        for (int k = 0; k < n; ++k)
            out[k] = slots[-k] + fraction * (slots[1 - k] - slots[-k]);
        readPos -= n;
        readPos += readPos < 0 ? size : 0;
    }

    // n pushSample calls: one contiguous backward run per wrap of the ring.
    void pushBlock (const float* samples, int n) noexcept
    {
        for (int k = 0; k < n;)
        {
            const int run = std::min (n - k, writePos + 1);
            float* __restrict target = buffer.data() + writePos;
            float* __restrict copy = target + size;
            for (int j = 0; j < run; ++j)
                target[-j] = copy[-j] = samples[k + j];
            k += run;
            writePos -= run;
            writePos += writePos < 0 ? size : 0;
        }
    }

    static constexpr int maxRun = 32;

private:
    float blend (int index, float fraction) const noexcept
    {
        const float value1 = buffer[(size_t) index];
        const float value2 = buffer[(size_t) index + 1];
        return value1 + fraction * (value2 - value1);
    }

    // Past the doubled ring, so that four slots load at once from any read's first slot.
    static constexpr int padding = 2;

    int size = 4;
    std::vector<float> buffer = std::vector<float> (8 + padding, 0.0f);
    int readPos = 0, writePos = 0;
};

// One channel of juce::dsp::Chorus<float>, inline: the same oscillator, smoothing, delay line,
// feedback and dry/wet mix, computed in the same order, without its per-sample std::function call
// and its dry buffer copies. With librarySine it gives the framework chorus's output sample for
// sample; by default its oscillator's sines come from a polynomial within 6e-7 of the library's.
class WeaveUnitChorus
{
public:
    static constexpr int maxBlock = UnitChorusLine::maxRun;

    // Allocates the delay line: only while preparing.
    void prepare (double newSampleRate)
    {
        sampleRate = newSampleRate;
        oscillatorRate = (float) newSampleRate;
        const auto longest = std::ceil ((maximumDelayModulation * maxDepth * oscVolumeMultiplier + maxCentreDelayMs)
                                        * sampleRate / 1000.0);
        delay.setMaximumDelayInSamples ((int) longest);
        delay.reset();
        updateMix();
        resetMix();
        phase = 0.0f;
        frequency.reset ((double) oscillatorRate, 0.05);
        update();
        reset();
    }

    void reset() noexcept
    {
        lastOutput = 0.0f;
        delay.reset();
        phase = 0.0f;
        if (oscillatorRate > 0.0f)
            frequency.reset ((double) oscillatorRate, 0.05);
        resetMix();
        oscVolume.reset (sampleRate, 0.05);
        feedbackVolume.reset (sampleRate, 0.05);
    }

    void setRate (float newRateHz) noexcept
    {
        rate = newRateHz;
        update();
    }

    void setDepth (float newDepth) noexcept
    {
        depth = newDepth;
        update();
    }

    void setCentreDelay (float newDelayMs) noexcept { centreDelay = juce::jlimit (1.0f, maxCentreDelayMs, newDelayMs); }

    void setFeedback (float newFeedback) noexcept
    {
        feedback = newFeedback;
        update();
    }

    void setMix (float newMix) noexcept
    {
        mix = newMix;
        update();
    }

    // sin (phase - pi) for a phase in [0, 2 pi], as sineOfPhase gives it: within 6e-7 of the
    // library's sine (the polynomial's 2.1e-7 and the phase's scaling to turns).
    static float oscillatorSine (float phase) noexcept
    {
        constexpr float turnsPerRadian = 1.0f / juce::MathConstants<float>::twoPi;
        return -sineOfPhase (std::min (phase * turnsPerRadian, 1.0f));
    }

    // The oscillator's sines from std::sin, exactly as the framework chorus takes them; otherwise
    // from oscillatorSine, in a loop that vectorises.
    bool librarySine = false;

    // In place, at most maxBlock samples.
    void process (float* samples, int numSamples) noexcept
    {
        numSamples = std::min (numSamples, maxBlock);
        float delays[maxBlock], dry[maxBlock];

        // Oscillator: the phases step one at a time, their sines follow over the block.
        constexpr float pi = juce::MathConstants<float>::pi;
        const float baseIncrement = juce::MathConstants<float>::twoPi / oscillatorRate;
        float phases[maxBlock];
        if (frequency.isSmoothing())
        {
            for (int i = 0; i < numSamples; ++i)
                phases[i] = advance (baseIncrement * frequency.getNextValue());
        }
        else
        {
            // The same floats as advance() step by step, in stretches of equal rounded steps.
            phase = stepPhases (phase, baseIncrement * frequency.getNextValue(), phases, numSamples);
        }
        if (librarySine)
        {
            for (int i = 0; i < numSamples; ++i)
                delays[i] = std::sin (phases[i] - pi);
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
                delays[i] = oscillatorSine (phases[i]);
        }
        multiplyBy (delays, numSamples, oscVolume);

        // Milliseconds to samples without a division: in double, both forms lie within a unit in
        // the last place of a double of the exact value, so their floats differ only where it lies
        // that near a float's rounding boundary.
        const double samplesPerMs = sampleRate / 1000.0;
        for (int i = 0; i < numSamples; ++i)
        {
            const float lfo = juce::jmax (1.0f, maximumDelayModulation * delays[i] + centreDelay);
            delays[i] = (float) ((double) lfo * samplesPerMs);
        }

        const float shortest = smallest (delays, numSamples);
        if (shortest >= (float) numSamples + 1.0f && delay.getMaximumDelayInSamples() > numSamples)
        {
            // Every read lies before the block's pushes: the reads first, then the pushes with
            // their feedback, as pushing before each read gives.
            float delayed[maxBlock], feedbackGains[maxBlock], pushes[maxBlock];
            delay.popBlock (delays, delayed, numSamples);
            fillFrom (feedbackVolume, feedbackGains, numSamples);
            pushes[0] = samples[0] - lastOutput;
            for (int i = 1; i < numSamples; ++i)
                pushes[i] = samples[i] - delayed[i - 1] * feedbackGains[i - 1];
            lastOutput = delayed[numSamples - 1] * feedbackGains[numSamples - 1];
            delay.pushBlock (pushes, numSamples);
            if (! allWet())
                std::copy (samples, samples + numSamples, dry);
            std::copy (delayed, delayed + numSamples, samples);
        }
        else
        {
            for (int i = 0; i < numSamples; ++i)
            {
                dry[i] = samples[i];
                const float output = samples[i] - lastOutput;
                delay.pushSample (output);
                const float delayed = delay.popSample (delays[i]);
                samples[i] = delayed;
                lastOutput = delayed * feedbackVolume.getNextValue();
            }
        }

        // Dry/wet mix, linear rule; all wet and resting leaves the wet samples as they are (the
        // inputs are finite, so the dry side adds only zeros).
        if (allWet())
            return;
        multiplyBy (samples, numSamples, wetVolume);
        multiplyBy (dry, numSamples, dryVolume);
        for (int i = 0; i < numSamples; ++i)
            samples[i] += dry[i];
    }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    bool allWet() const noexcept
    {
        return ! wetVolume.isSmoothing() && ! dryVolume.isSmoothing() && wetVolume.getTargetValue() == 1.0f
               && dryVolume.getTargetValue() == 0.0f;
    }

    // As juce::dsp::AudioBlock multiplies by a smoothed value.
    static void multiplyBy (float* samples, int numSamples, Ramp& ramp) noexcept
    {
        if (! ramp.isSmoothing())
        {
            const float value = ramp.getTargetValue();
            for (int i = 0; i < numSamples; ++i)
                samples[i] *= value;
            return;
        }
        for (int i = 0; i < numSamples; ++i)
            samples[i] *= ramp.getNextValue();
    }

    // The least of n (at least one) finite values, four lanes at a time.
    static float smallest (const float* values, int n) noexcept
    {
        using Lanes = FloatLanes4;
        constexpr int lanes = (int) Lanes::size;
        float least = values[0];
        int i = 0;
        if (n >= lanes)
        {
            Lanes leastLanes = Lanes::load_unaligned (values);
            for (i = lanes; i + lanes <= n; i += lanes)
                leastLanes = xsimd::min (leastLanes, Lanes::load_unaligned (values + i));
            alignas (16) float four[lanes];
            leastLanes.store_aligned (four);
            least = std::min (std::min (four[0], four[1]), std::min (four[2], four[3]));
        }
        for (; i < n; ++i)
            least = std::min (least, values[i]);
        return least;
    }

    // The ramp's next numSamples values.
    static void fillFrom (Ramp& ramp, float* values, int numSamples) noexcept
    {
        if (! ramp.isSmoothing())
        {
            std::fill (values, values + numSamples, ramp.getTargetValue());
            return;
        }
        for (int i = 0; i < numSamples; ++i)
            values[i] = ramp.getNextValue();
    }

    // As juce::dsp::Phase: the phase before the step.
    float advance (float increment) noexcept
    {
        const float last = phase;
        float next = last + increment;
        while (next >= juce::MathConstants<float>::twoPi)
            next -= juce::MathConstants<float>::twoPi;
        phase = next;
        return last;
    }

    void update() noexcept
    {
        frequency.setTargetValue (rate);
        oscVolume.setTargetValue (depth * oscVolumeMultiplier);
        mixProportion = juce::jlimit (0.0f, 1.0f, mix);
        updateMix();
        feedbackVolume.setTargetValue (feedback);
    }

    void updateMix() noexcept
    {
        dryVolume.setTargetValue (1.0f - mixProportion);
        wetVolume.setTargetValue (mixProportion);
    }

    void resetMix() noexcept
    {
        dryVolume.reset (sampleRate, 0.05);
        wetVolume.reset (sampleRate, 0.05);
    }

    static constexpr float maxDepth = 1.0f, maxCentreDelayMs = 100.0f, oscVolumeMultiplier = 0.5f,
                           maximumDelayModulation = 20.0f;

    UnitChorusLine delay;
    Ramp frequency { 440.0f }, oscVolume, feedbackVolume, dryVolume, wetVolume;
    float phase = 0.0f;
    float lastOutput = 0.0f;
    double sampleRate = 44100.0;
    float oscillatorRate = 48000.0f;
    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f, centreDelay = 7.0f;
    float mixProportion = 1.0f;
};
