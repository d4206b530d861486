// The lean tarv chorus against the framework chorus it reproduces: the same settings, ramps and
// input must give the same samples but for what its polynomial sine moves, and idling must keep
// the oscillator where running would.

#include <gtest/gtest.h>

#include "processor/PhaseSteps.h"
#include "processor/TarvChorus.h"
#include "tools/OfflineRenderer.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace
{
struct ChorusCase
{
    const char* name;
    double sampleRate;
    int chunk;          // samples between setting changes
    bool resetAfterPrepare;
    float rate, depth, centreMs, feedback, mix;
    float rateStep, depthStep, centreStep; // per chunk
};

const ChorusCase chorusCases[] {
    { "settings-as-tarv-a", 48000.0, 32, true, 0.14f, 0.84f, 14.5f, 0.22f, 1.0f, 0.0f, 0.0f, 0.0f },
    { "moving-settings", 48000.0, 32, true, 0.2f, 0.9f, 20.0f, 0.3f, 1.0f, 0.01f, -0.002f, 0.05f },
    { "prepared-without-reset", 44100.0, 32, false, 0.22f, 0.94f, 23.0f, 0.31f, 1.0f, 0.0f, 0.0f, 0.0f },
    { "half-mix-96k", 96000.0, 100, true, 1.5f, 0.5f, 7.0f, -0.4f, 0.5f, 0.0f, 0.001f, -0.01f },
    { "shortest-centre", 22050.0, 17, true, 3.0f, 1.0f, 0.5f, 0.6f, 1.0f, 0.0f, 0.0f, 0.0f },
    // Chunks several times the shortest delay: the line is read in runs that feed each other.
    { "long-chunks-short-delay", 22050.0, 200, true, 2.0f, 1.0f, 1.5f, 0.7f, 0.7f, 0.0f, -0.01f, 0.02f },
    // Settings at rest with the whole delay changing many times a chunk (control points 2 and 8
    // samples apart), and with runs much shorter than a chunk.
    { "fast-sweep-at-rest", 48000.0, 512, true, 1.0f, 1.0f, 30.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f },
    { "slow-sweep-96k-at-rest", 96000.0, 512, true, 0.5f, 1.0f, 40.0f, 0.3f, 1.0f, 0.0f, 0.0f, 0.0f },
    { "short-runs-at-rest", 48000.0, 300, true, 0.3f, 0.2f, 3.0f, 0.4f, 1.0f, 0.0f, 0.0f, 0.0f },
    // Control points 4, 8 and 32 samples apart, with the depth ramp moving every chunk and chunks
    // that end inside a group of four samples.
    { "points-4-apart-moving-depth", 48000.0, 37, true, 0.6f, 0.9f, 30.0f, 0.4f, 1.0f, 0.0f, 0.003f, 0.0f },
    { "points-8-apart-at-rest", 48000.0, 512, true, 0.25f, 0.8f, 12.0f, -0.5f, 1.0f, 0.0f, 0.0f, 0.0f },
    { "points-32-apart-moving-depth", 48000.0, 250, true, 0.05f, 1.0f, 25.0f, 0.3f, 1.0f, 0.0f, -0.01f, 0.0f },
    // Delays under one sample read the sample written the same step.
    { "sub-sample-delay", 900.0, 32, true, 3.0f, 1.0f, 1.0f, 0.5f, 1.0f, 0.0f, 0.0f, 0.0f },
};

template <typename Chorus>
void applySettings (Chorus& chorus, const ChorusCase& c, int chunkIndex)
{
    chorus.setRate (c.rate + c.rateStep * (float) chunkIndex);
    chorus.setDepth (juce::jlimit (0.0f, 1.0f, c.depth + c.depthStep * (float) chunkIndex));
    chorus.setCentreDelay (juce::jlimit (1.0f, 99.0f, c.centreMs + c.centreStep * (float) chunkIndex));
    chorus.setFeedback (c.feedback);
    chorus.setMix (c.mix);
}

// How far the oscillator's sine (within 2.2e-7 of the true sine: 1.3e-7 at its control points, 3e-8
// between them, a last bit for the line; the library's within 4e-8) can
// move an output sample. The delay moves by the sine error times the modulation depth, plus one
// rounding step of the delay in milliseconds and in samples that the different value can flip;
// a read moves by that times the largest step between neighbouring line samples, which the
// feedback f raises to at most the input's largest step / (1 - |f|), and the feedback carries the
// output's error back into the line, once more / (1 - |f|). Last-bit arithmetic on top.
float sineErrorBound (const ChorusCase& c, const juce::AudioBuffer<float>& input)
{
    const int chunks = input.getNumSamples() / c.chunk + 1;
    float depth = 0.0f, longestMs = 0.0f;
    for (int index = 0; index < chunks; ++index)
    {
        const float d = juce::jlimit (0.0f, 1.0f, c.depth + c.depthStep * (float) index);
        depth = std::max (depth, d);
        longestMs = std::max (longestMs, juce::jlimit (1.0f, 99.0f, c.centreMs + c.centreStep * (float) index) + 10.0f * d);
    }
    const float samplesPerMs = (float) c.sampleRate / 1000.0f;
    const float ulpMs = std::nextafter (longestMs, 1000.0f) - longestMs;
    const float longestSamples = longestMs * samplesPerMs;
    const float ulpSamples = std::nextafter (longestSamples, 1.0e6f) - longestSamples;
    const float delayError = (20.0f * 0.5f * depth * 2.6e-7f + ulpMs) * samplesPerMs + ulpSamples;

    float inputStep = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 1; i < input.getNumSamples(); ++i)
            inputStep = std::max (inputStep, std::abs (input.getSample (ch, i) - input.getSample (ch, i - 1)));
    const float loop = 1.0f - std::abs (c.feedback);
    return delayError * inputStep / (loop * loop) + 1.0e-6f;
}

class TarvChorusMatchesFramework : public ::testing::TestWithParam<ChorusCase>
{
};

TEST_P (TarvChorusMatchesFramework, SameSamples)
{
    const auto& c = GetParam();
    const auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, c.sampleRate, 0.3, 2, 3);
    const int n = input.getNumSamples();

    juce::dsp::Chorus<float> framework;
    framework.prepare ({ c.sampleRate, (juce::uint32) c.chunk, 2 });
    TarvChorus lean;
    lean.prepare (c.sampleRate);
    applySettings (framework, c, 0);
    applySettings (lean, c, 0);
    if (c.resetAfterPrepare)
    {
        framework.reset();
        lean.reset();
    }

    juce::AudioBuffer<float> expected (input), actual (input);
    for (int start = 0, index = 0; start < n; start += c.chunk, ++index)
    {
        const int length = std::min (c.chunk, n - start);
        applySettings (framework, c, index);
        applySettings (lean, c, index);
        juce::dsp::AudioBlock<float> block (expected);
        auto sub = block.getSubBlock ((size_t) start, (size_t) length);
        framework.process (juce::dsp::ProcessContextReplacing<float> (sub));
        lean.process (actual.getWritePointer (0, start), actual.getWritePointer (1, start), length);
    }

    float worst = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            worst = std::max (worst, std::abs (actual.getSample (ch, i) - expected.getSample (ch, i)));
    EXPECT_LE (worst, sineErrorBound (c, input)) << c.name;
    EXPECT_GT (expected.getRMSLevel (0, 0, n), 0.1f) << c.name;
}
INSTANTIATE_TEST_SUITE_P (Cases, TarvChorusMatchesFramework, ::testing::ValuesIn (chorusCases),
                          [] (const ::testing::TestParamInfo<ChorusCase>& caseInfo)
                          { return juce::String (caseInfo.param.name).replaceCharacter ('-', '_').toStdString(); });

// After idling, a chorus sounds like one that ran all along once its lines have refilled: the
// oscillator, ramps and read positions moved on; only the feedback history differs, and it decays.
TEST (TarvChorus, IdleKeepsTheOscillatorAndLinesInStep)
{
    constexpr double rate = 48000.0;
    const auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, rate, 0.8, 2, 9);
    const int n = input.getNumSamples();
    const int idleSamples = 9600;

    TarvChorus running, idling;
    for (auto* chorus : { &running, &idling })
    {
        chorus->prepare (rate);
        chorus->setRate (0.9f);
        chorus->setDepth (0.9f);
        chorus->setCentreDelay (20.0f);
        chorus->setFeedback (0.3f);
        chorus->setMix (1.0f);
        chorus->reset();
        chorus->setRate (0.3f); // a frequency ramp in progress while idling
    }

    juce::AudioBuffer<float> a (input), b (input);
    running.process (a.getWritePointer (0), a.getWritePointer (1), n);
    idling.idle (b.getReadPointer (0), b.getReadPointer (1), idleSamples);
    idling.process (b.getWritePointer (0, idleSamples), b.getWritePointer (1, idleSamples), n - idleSamples);

    // Compare the last 0.3 s: by then the feedback difference has died away.
    const int from = n - 14400;
    double difference = 0.0, signal = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < n; ++i)
        {
            const double d = (double) a.getSample (ch, i) - b.getSample (ch, i);
            difference += d * d;
            signal += (double) a.getSample (ch, i) * a.getSample (ch, i);
        }
    EXPECT_LT (10.0 * std::log10 (difference / signal), -100.0);

    // Without the idle steps the oscillator lags and the sound differs.
    TarvChorus restarted;
    restarted.prepare (rate);
    restarted.setRate (0.9f);
    restarted.setDepth (0.9f);
    restarted.setCentreDelay (20.0f);
    restarted.setFeedback (0.3f);
    restarted.setMix (1.0f);
    restarted.reset();
    restarted.setRate (0.3f);
    juce::AudioBuffer<float> c (input);
    restarted.process (c.getWritePointer (0, idleSamples), c.getWritePointer (1, idleSamples), n - idleSamples);
    double lagged = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < n; ++i)
        {
            const double d = (double) a.getSample (ch, i) - c.getSample (ch, i);
            lagged += d * d;
        }
    EXPECT_GT (10.0 * std::log10 (lagged / signal), -40.0);
}

// Phases stepped in stretches give the same floats as step by step: from the start, across binade
// edges and the wrap, on rounding ties, with steps too small to move the phase.
TEST (TarvChorusPhase, StretchesGiveTheStepByStepFloats)
{
    struct PhaseCase
    {
        const char* name;
        float start, increment;
        int steps;
    };
    const float twoPi = juce::MathConstants<float>::twoPi;
    const PhaseCase cases[] {
        { "from-zero-slow", 0.0f, twoPi / 48000.0f * 0.14f, 400000 },
        { "from-zero-fast", 0.0f, twoPi / 22050.0f * 3.0f, 100000 },
        { "below-binade-edge", std::nextafter (2.0f, 0.0f) - 1.0e-5f, 1.0e-6f, 50000 },
        { "near-wrap", twoPi - 1.0e-4f, 3.0e-7f, 5000 },
        { "tie-even-multiple", 4.0f, 2.0f * 4.76837158e-7f + 2.38418579e-7f, 20000 }, // 2.5 ulp of 4
        { "tie-odd-multiple", 4.0f + 4.76837158e-7f, 4.76837158e-7f + 2.38418579e-7f, 20000 }, // 1.5 ulp, odd start
        { "below-half-ulp", 5.0f, 1.0e-7f, 1000 },
        { "large-step", 0.3f, 2.9f, 1000 },
        { "tiny-phase", 1.0e-30f, 1.0e-8f, 20000 },
    };
    for (const auto& c : cases)
    {
        std::vector<float> expected ((size_t) c.steps), actual ((size_t) c.steps);
        float p = c.start;
        for (auto& value : expected)
        {
            value = p;
            p = stepPhaseOnce (p, c.increment);
        }
        // In blocks of uneven length, as the chunks call it.
        float q = c.start;
        for (int done = 0, block = 1; done < c.steps; done += block, block = block * 7 % 61 + 1)
            q = stepPhases (q, c.increment, actual.data() + done, std::min (block, c.steps - done));
        EXPECT_EQ (q, p) << c.name;
        int firstDifference = -1;
        for (int i = 0; i < c.steps && firstDifference < 0; ++i)
            if (actual[(size_t) i] != expected[(size_t) i])
                firstDifference = i;
        EXPECT_EQ (firstDifference, -1) << c.name;
        // Every stride-th phase only.
        for (int stride : { 16, 7 })
        {
            std::vector<float> strided ((size_t) (c.steps / stride + 1), -1.0f);
            EXPECT_EQ (stepPhases (c.start, c.increment, strided.data(), c.steps, stride), p) << c.name;
            int firstStridedDifference = -1;
            for (int j = 0; j * stride < c.steps && firstStridedDifference < 0; ++j)
                if (strided[(size_t) j] != expected[(size_t) (j * stride)])
                    firstStridedDifference = j;
            EXPECT_EQ (firstStridedDifference, -1) << c.name << " stride " << stride;
        }
        // Without values, the same end.
        EXPECT_EQ (stepPhases (c.start, c.increment, nullptr, c.steps), p) << c.name;
    }
}
} // namespace
