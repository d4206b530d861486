#include "SafetyLimiter.h"

#include "SimdLanes.h"

#include <algorithm>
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

    if (! enable.isSmoothing() && ! releaseCoefficient.isSmoothing())
    {
        const float e = enable.getCurrentValue();
        const float r = releaseCoefficient.getCurrentValue();
        enable.skip (numSamples);
        releaseCoefficient.skip (numSamples);

        // At unity gain with every sample at or below the ceiling nothing moves: the release step
        // (1 - r) * 1 + r * 1 is exactly 1 for r in [0.5, 1], and x * 1 passes the clip unchanged.
        if (gain == 1.0f && r >= 0.5f && r <= 1.0f && blockPeakIsBelowCeiling (data, ch, numSamples))
            return;

        processSettled (data, ch, numSamples, e, r);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
        processSamples (data, ch, i, i + 1, enable.getNextValue(), releaseCoefficient.getNextValue());
}

void SafetyLimiter::processSettled (float* const* data, int channels, int numSamples, float e, float r) noexcept
{
    // The same arithmetic as processSamples: the wanted gain per sample in a pass that
    // vectorises, then the gain's one-pole recursion with the gain, clip and blend of each group
    // of four in lanes beside it.
    constexpr int chunk = 64;
    float wanted[chunk];
    const float attackOrRelease = 1.0f - r;
    float g = gain;

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);

        // The peak as std::max (peak, |x|) from 0 builds it, which leaves a NaN sample out; then
        // min (ceiling / peak, 1), which is 1 at or below the ceiling (and for a silent 0).
        const float* left = data[0] + start;
        for (int i = 0; i < n; ++i)
        {
            const float a = std::abs (left[i]);
            wanted[i] = 0.0f < a ? a : 0.0f;
        }
        for (int channel = 1; channel < channels; ++channel)
        {
            const float* x = data[channel] + start;
            for (int i = 0; i < n; ++i)
            {
                const float a = std::abs (x[i]);
                wanted[i] = wanted[i] < a ? a : wanted[i];
            }
        }
        int limited = 0;
        for (int i = 0; i < n; ++i)
        {
            const float ratio = ceiling / wanted[i];
            limited += ratio < 1.0f ? 1 : 0;
            wanted[i] = ratio < 1.0f ? ratio : 1.0f;
        }

        auto step = [attackOrRelease, r] (float from, float w) {
            return from > w ? w : attackOrRelease * w + r * from;
        };
        // The release comes to rest in float short of 1 (or at it), where a step that wants 1
        // gives back the gain it started from: a chunk that wants 1 throughout holds it, without
        // the recursion's latency.
        const bool atRest = limited == 0 && step (g, wanted[0]) == g;

        // The gain, clip and blend, four samples at a time: the clip as a min then a max
        // (jlimit's value, NaN kept: each takes its second operand when the comparison fails).
        const FloatLanes4 high (clip), low (-clip), amount (e);
        auto applyGroup = [&] (int i, FloatLanes4 groupGains) {
            for (int channel = 0; channel < channels; ++channel)
            {
                float* x = data[channel] + start + i;
                const auto in = FloatLanes4::load_unaligned (x);
                const auto y = xsimd::max (low, xsimd::min (high, in * groupGains));
                (in + (y - in) * amount).store_unaligned (x);
            }
        };
        int i = 0;
        if (atRest)
        {
            for (; i + 4 <= n; i += 4)
                applyGroup (i, FloatLanes4 (g));
        }
        else
        {
            // Each group applied as soon as its gains are known, in the time the recursion's
            // steps wait for each other.
            for (; i + 4 <= n; i += 4)
            {
                const float g0 = step (g, wanted[i]);
                const float g1 = step (g0, wanted[i + 1]);
                const float g2 = step (g1, wanted[i + 2]);
                g = step (g2, wanted[i + 3]);
                applyGroup (i, FloatLanes4 { g0, g1, g2, g });
            }
        }
        for (; i < n; ++i)
        {
            if (! atRest)
                g = step (g, wanted[i]);
            for (int channel = 0; channel < channels; ++channel)
            {
                float* x = data[channel] + start;
                const float v = x[i] * g;
                const float y = v < -clip ? -clip : (clip < v ? clip : v);
                x[i] = x[i] + (y - x[i]) * e;
            }
        }
    }
    gain = g;
}

bool SafetyLimiter::blockPeakIsBelowCeiling (const float* const* data, int channels, int numSamples) noexcept
{
    for (int channel = 0; channel < channels; ++channel)
    {
        // The per-sample path leaves a NaN sample out of the peak; the range either does the same
        // or becomes NaN and fails the test, which sends the block to that path.
        const auto range = juce::FloatVectorOperations::findMinAndMax (data[channel], numSamples);
        if (! (range.getEnd() <= ceiling && -range.getStart() <= ceiling))
            return false;
    }
    return true;
}

void SafetyLimiter::processSamples (float* const* data, int channels, int from, int to, float e, float r) noexcept
{
    float g = gain;
    for (int i = from; i < to; ++i)
    {
        float peak = 0.0f;
        for (int channel = 0; channel < channels; ++channel)
            peak = std::max (peak, std::abs (data[channel][i]));

        const float wanted = (peak > ceiling && peak > 1.0e-9f) ? ceiling / peak : 1.0f;

        if (g > wanted)
            g = wanted;
        else
            g = (1.0f - r) * wanted + r * g;

        for (int channel = 0; channel < channels; ++channel)
        {
            const float x = data[channel][i];
            const float y = juce::jlimit (-clip, clip, x * g);
            data[channel][i] = x + (y - x) * e;
        }
    }
    gain = g;
}
