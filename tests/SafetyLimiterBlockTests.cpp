// The safety limiter's block paths against the limiter written out sample by sample (instant
// attack, one-pole release, clip, enable blend): the same output to the bit over signals that
// limit, recover, sit exactly at the ceiling, hold NaN or are silent, in every mode and while
// the mode glides (within a few float steps where multiply-adds fuse).

#include <gtest/gtest.h>

#include "processor/SafetyLimiter.h"

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// The limiter sample by sample: ramps as juce::SmoothedValue steps them.
class PlainLimiter
{
public:
    PlainLimiter (double sampleRate, int mode) : rate (sampleRate)
    {
        steps = (int) std::floor (0.023 * sampleRate);
        enableCurrent = enableTarget = mode != 0 ? 1.0f : 0.0f;
        releaseCurrent = releaseTarget = releaseFor (mode);
        appliedMode = mode;
    }

    void process (std::vector<std::vector<float>>& data, int from, int to, int mode)
    {
        retarget (enableCurrent, enableTarget, enableStep, enableCountdown, mode != 0 ? 1.0f : 0.0f);
        if (mode != appliedMode)
        {
            retarget (releaseCurrent, releaseTarget, releaseStep, releaseCountdown, releaseFor (mode));
            appliedMode = mode;
        }
        if (enableCurrent <= 1.0e-6f && enableTarget <= 1.0e-6f)
        {
            enableCountdown = releaseCountdown = 0;
            enableCurrent = enableTarget;
            releaseCurrent = releaseTarget;
            gain = 1.0f;
            return;
        }
        for (int i = from; i < to; ++i)
        {
            const float e = next (enableCurrent, enableTarget, enableStep, enableCountdown);
            const float r = next (releaseCurrent, releaseTarget, releaseStep, releaseCountdown);
            float peak = 0.0f;
            for (auto& channel : data)
                peak = std::max (peak, std::abs (channel[(size_t) i]));
            const float wanted = (peak > SafetyLimiter::ceiling && peak > 1.0e-9f) ? SafetyLimiter::ceiling / peak : 1.0f;
            gain = gain > wanted ? wanted : (1.0f - r) * wanted + r * gain;
            for (auto& channel : data)
            {
                const float x = channel[(size_t) i];
                const float y = juce::jlimit (-SafetyLimiter::clip, SafetyLimiter::clip, x * gain);
                channel[(size_t) i] = x + (y - x) * e;
            }
        }
    }

private:
    float releaseFor (int mode) const { return (float) std::exp (-1.0 / (rate * (mode == 2 ? 0.01 : 0.5))); }

    void retarget (float& current, float& target, float& step, int& countdown, float value) const
    {
        if (value == target)
            return;
        target = value;
        countdown = steps;
        step = (target - current) / (float) countdown;
    }

    static float next (float& current, float target, float step, int& countdown)
    {
        if (countdown <= 0)
            return target;
        --countdown;
        current = countdown > 0 ? current + step : target;
        return current;
    }

    double rate;
    int steps = 0;
    float enableCurrent = 0, enableTarget = 0, enableStep = 0;
    float releaseCurrent = 0, releaseTarget = 0, releaseStep = 0;
    int enableCountdown = 0, releaseCountdown = 0;
    int appliedMode = 0;
    float gain = 1.0f;
};

struct LimiterCase
{
    const char* name;
    std::function<float (int channel, int index)> signal;
    int channels;
    int blockSize;
    std::vector<int> modes; // one per second of the run, gliding between them
};

float burst (int channel, int i)
{
    const float level = (i / 4000) % 3 == 1 ? 2.5f : 0.4f;
    return level * std::sin (0.013f * (float) i + (float) channel);
}

// Half a second of loud bursts every four seconds, quiet between them but for two single samples
// past the ceiling near the end, after even the slow release has come to rest.
float sparseBursts (int channel, int i)
{
    const int within = i % 192000;
    if (within < 24000)
        return 1.8f * std::sin (0.011f * (float) i + (float) channel);
    if (within == 185000 || within == 190000)
        return channel == 0 ? 1.05f : -0.3f;
    return 0.5f * std::sin (0.003f * (float) i);
}

const std::vector<LimiterCase>& limiterCases()
{
    static const std::vector<LimiterCase> cases {
        { "bursts-safe", burst, 2, 512, { 1 } },
        { "bursts-aggro-mono", burst, 1, 256, { 2 } },
        { "bursts-modes-gliding", burst, 2, 100, { 1, 2, 0, 1 } },
        { "quiet-safe", [] (int, int i) { return 0.3f * std::sin (0.02f * (float) i); }, 2, 512, { 1 } },
        { "at-the-ceiling",
          [] (int c, int i) { return (i / 700) % 2 == 0 ? SafetyLimiter::ceiling : -SafetyLimiter::ceiling * (c == 0 ? 1.0f : 1.0001f); },
          2, 333, { 1, 2 } },
        { "silence", [] (int, int) { return 0.0f; }, 2, 64, { 1 } },
        // Bursts far apart: the release comes to rest short of unity and holds until the next.
        { "release-at-rest-safe", sparseBursts, 2, 512, { 1, 1, 1, 1, 1, 1, 1, 1 } },
        { "release-at-rest-aggro", sparseBursts, 2, 37, { 2, 2, 1, 2 } },
        { "release-at-rest-mono", sparseBursts, 1, 64, { 1, 1, 1, 1, 2, 2, 2, 2 } },
        { "nan-and-infinity",
          [] (int c, int i) {
              if (i % 997 == 5)
                  return c == 0 ? std::numeric_limits<float>::quiet_NaN() : 0.5f;
              if (i == 20000)
                  return std::numeric_limits<float>::infinity();
              return 1.3f * std::sin (0.01f * (float) i);
          },
          2, 512, { 1, 2 } },
    };
    return cases;
}

#if defined(__FMA__) || defined(__FP_FAST_FMA) || defined(__FP_FAST_FMAF)
// Fused multiply-adds may round the release's steps at other places than the plain limiter does
// (measured: a few float steps of signals up to 2.5).
constexpr float tolerance = 1.0e-5f;
#else
constexpr float tolerance = 0.0f;
#endif

bool sameSample (float a, float b)
{
    return (std::isnan (a) && std::isnan (b)) || std::abs (a - b) <= tolerance;
}

TEST (SafetyLimiterBlocks, BlockPathsGiveTheSampleBySampleOutput)
{
    constexpr double sampleRate = 48000.0;
    for (const auto& c : limiterCases())
    {
        SCOPED_TRACE (c.name);
        const int numSamples = (int) sampleRate * (int) c.modes.size();
        std::vector<std::vector<float>> expected ((size_t) c.channels, std::vector<float> ((size_t) numSamples));
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                expected[(size_t) ch][(size_t) i] = c.signal (ch, i);
        auto actual = expected;

        SafetyLimiter limiter;
        limiter.prepare (sampleRate, c.modes.front());
        PlainLimiter plain (sampleRate, c.modes.front());
        juce::AudioBuffer<float> block (c.channels, c.blockSize);

        for (int start = 0; start < numSamples; start += c.blockSize)
        {
            const int n = std::min (c.blockSize, numSamples - start);
            const int mode = c.modes[(size_t) (start / (int) sampleRate)];
            plain.process (expected, start, start + n, mode);
            for (int ch = 0; ch < c.channels; ++ch)
                block.copyFrom (ch, 0, actual[(size_t) ch].data() + start, n);
            limiter.process (block, c.channels, n, mode, (float) sampleRate);
            for (int ch = 0; ch < c.channels; ++ch)
                std::copy (block.getReadPointer (ch), block.getReadPointer (ch) + n, actual[(size_t) ch].data() + start);
        }

        int mismatches = 0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < numSamples; ++i)
                mismatches += sameSample (actual[(size_t) ch][(size_t) i], expected[(size_t) ch][(size_t) i]) ? 0 : 1;
        EXPECT_EQ (mismatches, 0);
    }
}
} // namespace
