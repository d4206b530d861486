// The weave engine: its high-pass, voices and taps, the chorus unit, activation, fades and the
// idle state; directly and through the processor.

#include "EngineTestSupport.h"
#include <gtest/gtest.h>

#include "processor/ChorusEngine.h"
#include "processor/WeaveUnitChorus.h"
#include "processor/TarvoloAudioProcessor.h"
#include "processor/RationalTanh.h"
#include "processor/WeaveDelayLine.h"
#include "processor/WeaveEngine.h"
#include "processor/WeaveModulatedSplit.h"
#include "tools/OfflineRenderer.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int lineLength = 26400; // 0.55 s at 48 kHz

using enginetest::rampSteps;

float sineGain (SecondOrderFilter filter, double frequency)
{
    double peak = 0.0;
    const int n = (int) rate;
    for (int i = 0; i < n; ++i)
    {
        const float y = filter.process ((float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
        if (i > n / 2)
            peak = std::max (peak, (double) std::abs (y));
    }
    return (float) peak;
}

// A weave engine with the section's react ramps modelled by plain values.
struct WeaveRig
{
    explicit WeaveRig (int sectionIndex = 0, double rigRate = rate, int rigBlock = maximumBlock)
        : sampleRate (rigRate), subBlock (rigBlock), rigLineLength ((int) std::ceil (0.55 * rigRate))
    {
        weave.prepare (sectionIndex, sampleRate, { sampleRate, (juce::uint32) maximumBlock, 1 }, rigLineLength);
    }

    void block (float react, float spaceMs = 5.0f, bool stereo = true, int numSamples = 256, float inputLevel = 0.25f)
    {
        weave.setShapingTargets (react);
        weave.setUnitControls (react, 0.3f, stereo);
        WeaveEngine::BlockInputs inputs;
        inputs.reactAmount = react;
        inputs.fastReact = react;
        inputs.spaceMs = spaceMs;
        inputs.detune = 0.5f;
        inputs.sampleRate = (float) sampleRate;
        inputs.mainDelayLength = rigLineLength;
        weave.beginBlock (inputs);

        // In blocks of at most the prepared size, as the section hands them over.
        for (int start = 0; start < numSamples; start += subBlock)
        {
            const int n = std::min (subBlock, numSamples - start);
            std::vector<float> xL ((size_t) n), xR ((size_t) n), zL ((size_t) n), zR ((size_t) n);
            std::vector<float> reacts ((size_t) n, react);
            for (int i = 0; i < n; ++i)
            {
                xL[(size_t) i] = inputLevel * (random.nextFloat() * 2.0f - 1.0f);
                xR[(size_t) i] = inputLevel * (random.nextFloat() * 2.0f - 1.0f);
            }
            weave.process (xL.data(), xR.data(), reacts.data(), reacts.data(), zL.data(), zR.data(), n);
            for (size_t i = 0; i < (size_t) n; ++i)
            {
                output.push_back (zL[i] - xL[i]);
                output.push_back (zR[i] - xR[i]);
                lastDifference = std::max (std::abs (zL[i] - xL[i]), std::abs (zR[i] - xR[i]));
                largestDifference = std::max (largestDifference, lastDifference);
                finite = finite && std::isfinite (zL[i]) && std::isfinite (zR[i]);
            }
        }
    }

    static constexpr int maximumBlock = 8192;

    double sampleRate;
    int subBlock;
    int rigLineLength;
    WeaveEngine weave;
    std::vector<float> output; // what the weave added, left and right in turn
    juce::Random random { 17 };
    float lastDifference = 0.0f;
    float largestDifference = 0.0f;
    bool finite = true;
};

// The residual of an output against a reference, in dB of the reference's energy (returned in signal).
double residualAgainst (const std::vector<float>& output, const std::vector<float>& reference, double& signal)
{
    double difference = 0.0;
    signal = 0.0;
    for (size_t i = 0; i < reference.size(); ++i)
    {
        const double d = (double) output[i] - reference[i];
        difference += d * d;
        signal += (double) reference[i] * reference[i];
    }
    return 10.0 * std::log10 (std::max (difference, 1.0e-30) / signal);
}
} // namespace

//==============================================================================
TEST (WeaveHighPass, CookbookHighPassAt80Hz)
{
    SecondOrderFilter filter;
    filter.setHighPass (rate, 80.0f, 0.707f);
    // Zero at DC, unity at Nyquist.
    EXPECT_NEAR (filter.b0 + filter.b1 + filter.b2, 0.0f, 1.0e-6f);
    EXPECT_NEAR ((filter.b0 - filter.b1 + filter.b2) / (1.0f - filter.a1 + filter.a2), 1.0f, 1.0e-5f);
    EXPECT_NEAR (sineGain (filter, 2000.0), 1.0f, 0.01f);
    EXPECT_NEAR (sineGain (filter, 80.0), 0.707f, 0.02f);    // -3 dB at the corner
    EXPECT_NEAR (sineGain (filter, 20.0), 1.0f / 16.0f, 0.01f); // 12 dB per octave below it

    // f is clamped to [10, 0.45 fs] and Q to at least 0.1.
    SecondOrderFilter low, clampedLow, high, clampedHigh, flat, clampedFlat;
    low.setHighPass (rate, 2.0f, 0.707f);
    clampedLow.setHighPass (rate, 10.0f, 0.707f);
    high.setHighPass (rate, 40000.0f, 0.707f);
    clampedHigh.setHighPass (rate, 21600.0f, 0.707f);
    flat.setHighPass (rate, 100.0f, 0.0f);
    clampedFlat.setHighPass (rate, 100.0f, 0.1f);
    EXPECT_FLOAT_EQ (low.a1, clampedLow.a1);
    EXPECT_FLOAT_EQ (high.b0, clampedHigh.b0);
    EXPECT_FLOAT_EQ (flat.a2, clampedFlat.a2);
}

// The unit's inline shelves take the framework filter's coefficients and must give its output.
TEST (WeaveHighPass, InlineFilterMatchesTheFrameworkFilter)
{
    struct Setting
    {
        double sampleRate;
        float frequency, gainDb;
    };
    const Setting settings[] { { 22050.0, 9922.5f, -2.5f }, { 44100.0, 14000.0f, -8.0f }, { 48000.0, 14000.0f, 2.0f },
                               { 96000.0, 14000.0f, -0.5f }, { 192000.0, 14000.0f, -5.0f } };
    for (const auto& setting : settings)
    {
        const auto c = juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (setting.sampleRate, setting.frequency, 0.707f,
                                                                               juce::Decibels::decibelsToGain (setting.gainDb));
        juce::dsp::IIR::Filter<float> framework;
        *framework.coefficients = c;
        SecondOrderFilter inlineFilter;
        inlineFilter.setCoefficients (c);
        juce::Random random (3);
        for (int i = 0; i < 2000; ++i)
        {
            const float x = random.nextFloat() * 2.0f - 1.0f;
            ASSERT_EQ (inlineFilter.process (x), framework.processSample (x)) << setting.sampleRate << " Hz, sample " << i;
        }
    }
}

TEST (WeaveVoices, SpreadGainsPositionsAndDetune)
{
    const float gains[10] = { 1.45f, 1.0556f, 0.7407f, 0.4444f, 0.3f, 0.3f, 0.4444f, 0.7407f, 1.0556f, 1.45f };
    for (int k = 0; k < 10; ++k)
    {
        const float p = 2.0f * (float) k / 9.0f - 1.0f;
        const auto s = voiceSpread (k, 1.0f, 0.5f);
        EXPECT_NEAR (s.gain, gains[k], 1.0e-4f) << k;
        EXPECT_NEAR (s.position, p, 1.0e-6f);
        EXPECT_NEAR (s.detuneCents, 24.0f * p, 1.0e-4f);
        EXPECT_NEAR (s.spread, 0.5f * p, 1.0e-6f);
        EXPECT_EQ (voiceSpread (k, 0.0f, 1.0f).detuneCents, 0.0f);
        EXPECT_NEAR (voiceSpread (k, 0.5f, 1.0f).detuneCents, 0.5f * 0.5f * 2.0f * 24.0f * p, 1.0e-4f);
    }
}

TEST (WeaveVoices, RatesFollowTheirModes)
{
    WeaveEngine weave;
    weave.prepare (0, rate, { rate, 64, 1 }, lineLength);
    // The table of voice rates, against which the mode formulas are checked.
    const float rates[10][2] = { { 0.02f, 0.07f }, { 0.121f, 0.07f }, { 0.59f, 0.412f }, { 0.038f, 0.058f },
                                 { 0.214f, 0.07f }, { 0.83f, 0.55f }, { 0.056f, 0.046f }, { 0.307f, 0.07f },
                                 { 1.07f, 0.688f }, { 0.074f, 0.034f } };
    for (size_t k = 0; k < 10; ++k)
    {
        EXPECT_NEAR (weave.voices[k].rate1, rates[k][0], 1.0e-5f) << k;
        EXPECT_NEAR (weave.voices[k].rate2, rates[k][1], 1.0e-5f) << k;
        EXPECT_EQ (weave.voices[k].mode, (int) k % 3);
    }
    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_NEAR (weave.taps[i].rate1, 0.02f + 0.006f * (float) i, 1.0e-6f);
        EXPECT_NEAR (weave.taps[i].rate2, 0.038f + 0.008f * (float) i, 1.0e-6f);
    }
}

TEST (WeaveVoices, ReadsLieTheirDelayBehindAndMovesCrossfade)
{
    ChorusVoice voice;
    for (auto* line : { &voice.lineA, &voice.lineB })
    {
        line->setMaximumDelayInSamples (1000);
        line->prepare ({ rate, 64, 1 });
    }
    voice.start (10.0f, 20.0f);
    for (int n = 0; n < 100; ++n)
    {
        voice.lineA.pushSample (0, (float) n);
        voice.lineB.pushSample (0, (float) n);
        voice.lineA.popSample (0, 10.0f, true);
        voice.lineB.popSample (0, 10.0f, true);
    }
    // Read before the next push: a delay of d samples returns the sample pushed d pushes ago.
    float ra = 0.0f, rb = 0.0f;
    voice.read (0.5f, 0.0f, 999.0f, ra, rb);
    EXPECT_NEAR (ra, 99.0f - 10.5f + 1.0f, 1.0e-3f);
    EXPECT_NEAR (rb, 99.0f - 20.0f + 1.0f, 1.0e-3f);

    // A small move is ignored, a larger one starts a crossfade that ends on the new positions.
    voice.retarget (10.5f, 20.5f, 1.0f, 8);
    EXPECT_EQ (voice.crossfadeCounter, 0);
    voice.retarget (30.0f, 20.0f, 1.0f, 8);
    EXPECT_EQ (voice.crossfadeCounter, 8);
    voice.retarget (60.0f, 60.0f, 1.0f, 8); // no new target while one runs
    EXPECT_EQ (voice.targetDelayA, 30.0f);
    for (int n = 100; n < 108; ++n)
    {
        voice.lineA.pushSample (0, (float) n);
        voice.lineB.pushSample (0, (float) n);
        const int counter = voice.crossfadeCounter;
        voice.read (0.0f, 0.0f, 999.0f, ra, rb);
        // An equal-power blend of the two positions, eased from the old toward the new one.
        const float kappa = smoothstep (1.0f - (float) counter / 8.0f) * juce::MathConstants<float>::halfPi;
        const float oldRead = (float) n - 10.0f + 1.0f, newRead = (float) n - 30.0f + 1.0f;
        EXPECT_NEAR (ra, newRead * std::sin (kappa) + oldRead * std::cos (kappa), 1.0e-3f) << n;
        // B's position did not move, but it is blended all the same.
        EXPECT_NEAR (rb, ((float) n - 20.0f + 1.0f) * (std::sin (kappa) + std::cos (kappa)), 1.0e-3f) << n;
    }
    EXPECT_EQ (voice.crossfadeCounter, 0);
    EXPECT_EQ (voice.currentDelayA, 30.0f);
}

// The quiet chunk's split: delays drawn straight between the modulation's exact values against the
// line of the modulation scaled sample by sample, at the voices' and taps' delays and depths from
// 22.05 to 192 kHz, moving up or down and into either clamp; its bounds are the integer parts'.
TEST (WeaveVoices, ModulatedSplitFollowsTheScaledLine)
{
    constexpr int segment = 16, length = 2 * segment, last = length - 1;
    struct Case
    {
        double sampleRate;
        float offsetMs, depthMs, longestMs;
        float y[3];
    };
    const Case cases[] {
        { 22050.0, 12.0f, 1.5f, 60.0f, { -0.2f, 0.1f, 0.4f } },     // rising
        { 48000.0, 20.0f, 3.2f, 60.0f, { 0.9f, 0.3f, -0.8f } },     // falling
        { 48000.0, 8.0f, -2.4f, 60.0f, { -1.0f, 0.0f, -1.0f } },    // negative depth, a turn at the centre
        { 96000.0, 30.0f, 2.0f, 60.0f, { 0.5f, 0.5f, 0.5f } },      // held
        { 192000.0, 45.0f, 4.0f, 60.0f, { -0.7f, 0.2f, 0.95f } },   // long delays at the top rate
        { 192000.0, 0.01f, 0.02f, 60.0f, { -1.0f, 0.5f, 1.0f } },   // into the lower clamp
        { 44100.0, 59.0f, 4.0f, 60.0f, { -0.5f, 0.9f, -0.1f } },    // into the ring's end and out
        { 22050.0, 2.0f, 0.8f, 60.0f, { 0.99f, -0.99f, 0.99f } },   // a full swing each segment
    };
    for (const auto& c : cases)
    {
        const float samplesPerMs = 0.001f * (float) c.sampleRate;
        const float offset = c.offsetMs * samplesPerMs, scale = c.depthMs * samplesPerMs, longest = c.longestMs * samplesPerMs;
        alignas (16) int whole[length];
        alignas (16) float frac[length];
        const auto bounds = splitModulatedChunk<segment> (offset, longest, scale, c.y, whole, frac);

        // The modulation's line as the weave fills it, scaled and clamped sample by sample.
        const float step1 = (c.y[1] - c.y[0]) / (float) segment, step2 = (c.y[2] - c.y[1]) / (float) (last - segment);
        int lowest = whole[0], highest = whole[0];
        for (int i = 0; i < length; ++i)
        {
            const float y = i == 0      ? c.y[0]
                          : i < segment ? c.y[0] + step1 * (float) i
                          : i < last    ? c.y[1] + step2 * (float) (i - segment)
                                        : c.y[2];
            const float expected = std::min (std::max (offset + scale * y, 1.0f), longest);
            const float ulp = std::nextafter (expected, 2.0f * expected) - expected;
            EXPECT_NEAR ((float) whole[i] + frac[i], expected, 8.0f * ulp) << c.sampleRate << " " << c.offsetMs << " " << i;
            EXPECT_GE (frac[i], 1.0f) << i;
            EXPECT_LT (frac[i], 2.0f) << i;
            lowest = std::min (lowest, whole[i]);
            highest = std::max (highest, whole[i]);
        }
        EXPECT_EQ (bounds.lowest, lowest) << c.sampleRate << " " << c.offsetMs;
        EXPECT_EQ (bounds.highest, highest) << c.sampleRate << " " << c.offsetMs;
    }
}

// The voice shapes' tanh: close to the library's over the range their argument covers, looser
// out to the clamp, bounded and odd beyond it.
TEST (WeaveVoices, RationalTanhStaysWithinItsBounds)
{
    struct Case
    {
        float lowest, highest, bound;
    };
    const Case cases[] { { 0.0f, 0.1f, 2.0e-8f }, { 0.1f, 1.5f, 2.0e-7f }, { 1.5f, 3.0f, 1.5e-6f } };
    for (const auto& c : cases)
        for (int i = 0; i <= 10000; ++i)
        {
            const float x = c.lowest + (c.highest - c.lowest) * (float) i / 10000.0f;
            for (const float v : { x, -x })
                ASSERT_NEAR (rationalTanh (v), std::tanh ((double) v), c.bound) << v;
        }

    for (const float x : { 3.5f, 10.0f, 1.0e6f, std::numeric_limits<float>::max() })
    {
        EXPECT_NEAR (rationalTanh (x), std::tanh (3.0), 1.0e-6) << x;
        EXPECT_EQ (rationalTanh (-x), -rationalTanh (x)) << x;
        EXPECT_LT (rationalTanh (x), 1.0f) << x;
    }
}

// Runs pushed at once land where sample-by-sample pushes land: across the ring's end, into its
// mirrored first slots, and runs as long as the ring allows.
TEST (WeaveVoices, RunPushesMatchSampleBySamplePushes)
{
    struct Case
    {
        int maxDelay;
        int runLength;
    };
    const Case cases[] { { 40, 32 }, { 40, 7 }, { 37, 32 }, { 100, 1 }, { 100, 13 }, { 1000, 32 }, { 63, 31 } };

    for (const auto& c : cases)
    {
        WeaveDelayLine runs, single;
        for (auto* line : { &runs, &single })
        {
            line->setMaximumDelayInSamples (c.maxDelay);
            line->prepare ({ rate, 64, 1 });
        }
        std::vector<float> run ((size_t) c.runLength);
        float next = 1.0f;
        // Enough runs to wrap the ring several times, at every offset the run length reaches.
        for (int r = 0; r < 3 * c.maxDelay + 5; ++r)
        {
            for (auto& sample : run)
                sample = next++;
            runs.pushRun (run.data(), c.runLength);
            runs.skipReads (c.runLength);
            for (const float sample : run)
            {
                single.pushSample (0, sample);
                single.popSample (0, 1.0f, true);
            }
            ASSERT_TRUE (runs.inStep()) << c.maxDelay << " " << c.runLength;
            // Every read the ring allows returns the same sample from both lines.
            for (int delay = 0; delay <= c.maxDelay - 2; ++delay)
            {
                int whole = 0;
                float fraction = 0.0f;
                runs.split ((float) delay + 0.25f, whole, fraction);
                const float a = runs.read (runs.oldestTap (runs.getReadIndex(), whole), fraction);
                const float b = single.read (single.oldestTap (single.getReadIndex(), whole), fraction);
                ASSERT_EQ (a, b) << c.maxDelay << " " << c.runLength << " run " << r << " delay " << delay;
            }
        }
    }
}

// Run reads give what sample-by-sample reads give, whether the integer part holds over the run,
// steps once up or down, or spans more (gathered), and where the taps cross the ring's end.
TEST (WeaveVoices, RunReadsMatchSampleBySampleReads)
{
    struct Case
    {
        const char* name;
        int maxDelay;
        float start, slope; // delay of the run's first sample, change per sample
        int runLength;
    };
    const Case cases[] { { "steady", 200, 40.3f, 0.0f, 32 },        { "rising one step", 200, 40.2f, 0.03f, 32 },
                         { "falling one step", 200, 41.2f, -0.03f, 32 }, { "two steps", 200, 40.5f, 0.06f, 32 },
                         { "many steps", 200, 40.0f, 0.7f, 32 },      { "short run", 200, 60.9f, 0.05f, 5 },
                         { "across the end", 80, 40.0f, 0.045f, 32 }, { "longest", 80, 74.1f, 0.03f, 32 } };

    for (const auto& c : cases)
    {
        WeaveDelayLine runs, single;
        for (auto* line : { &runs, &single })
        {
            line->setMaximumDelayInSamples (c.maxDelay);
            line->prepare ({ rate, 64, 1 });
        }
        juce::Random random (7);
        std::vector<float> pushes ((size_t) c.runLength), reads ((size_t) c.runLength), delays ((size_t) c.runLength),
            fractions ((size_t) c.runLength);
        std::vector<int> wholes ((size_t) c.runLength);
        // Enough runs to wrap the ring several times, so runs start at many read positions.
        for (int r = 0; r < 4 * c.maxDelay / c.runLength + 9; ++r)
        {
            int lowest = std::numeric_limits<int>::max(), highest = std::numeric_limits<int>::min();
            for (int i = 0; i < c.runLength; ++i)
            {
                pushes[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
                // A sawtooth of slopes, so the integer parts step at different places in each run.
                delays[(size_t) i] = c.start + c.slope * (float) ((i + 3 * r) % c.runLength);
                runs.split (delays[(size_t) i], wholes[(size_t) i], fractions[(size_t) i]);
                lowest = std::min (lowest, wholes[(size_t) i]);
                highest = std::max (highest, wholes[(size_t) i]);
            }
            runs.readRun (wholes.data(), fractions.data(), reads.data(), 0, c.runLength, lowest, highest);
            runs.pushRun (pushes.data(), c.runLength);
            runs.skipReads (c.runLength);
            for (int i = 0; i < c.runLength; ++i)
            {
                const float expected = single.popSample (0, delays[(size_t) i], true);
                single.pushSample (0, pushes[(size_t) i]);
                ASSERT_EQ (reads[(size_t) i], expected) << c.name << " run " << r << " sample " << i;
            }
        }
    }
}

// Filters stepped side by side in lanes against the same filters alone: high-passes and shelves
// at several rates with state under way, two lanes and all four, the states handed back.
TEST (WeaveHighPass, FilterLanesMatchTheFiltersAlone)
{
    auto shelf = [] (double sampleRate, float gainDb)
    {
        SecondOrderFilter f;
        f.setCoefficients (juce::dsp::IIR::ArrayCoefficients<float>::makeHighShelf (
            sampleRate, (float) std::min (0.45 * sampleRate, 14000.0), 0.707f, juce::Decibels::decibelsToGain (gainDb)));
        return f;
    };
    auto highPass = [] (double sampleRate, float frequency)
    {
        SecondOrderFilter f;
        f.setHighPass (sampleRate, frequency, 0.707f);
        return f;
    };
    const SecondOrderFilter table[] { highPass (48000.0, 80.0f), highPass (22050.0, 80.0f), shelf (192000.0, -5.0f),
                                      shelf (44100.0, 2.0f) };
#if defined(__FMA__) || defined(__FP_FAST_FMA) || defined(__FP_FAST_FMAF)
    const float bound = 1.0e-4f; // fused multiply-adds round each form at its own steps
#else
    const float bound = 0.0f;
#endif
    for (const int count : { 2, 4 })
    {
        SecondOrderFilter alone[4], laned[4];
        SecondOrderFilter* pointers[4];
        juce::Random random (5 + count);
        for (int k = 0; k < 4; ++k)
        {
            alone[k] = laned[k] = table[k];
            for (int i = 0; i < 50; ++i) // state under way before the lanes take over
                alone[k].process (random.nextFloat() - 0.5f);
            laned[k].s1 = alone[k].s1;
            laned[k].s2 = alone[k].s2;
            pointers[k] = &laned[k];
        }
        SecondOrderFilterLanes lanes (pointers, count);
        for (int i = 0; i < 500; ++i)
        {
            alignas (16) float x[4], y[4];
            for (auto& value : x)
                value = random.nextFloat() * 2.0f - 1.0f;
            lanes.process (FloatLanes4::load_aligned (x)).store_aligned (y);
            for (int k = 0; k < count; ++k)
                ASSERT_NEAR (y[k], alone[k].process (x[k]), bound) << count << " lanes, lane " << k << ", sample " << i;
        }
        lanes.storeState (pointers, count);
        for (int k = 0; k < count; ++k)
        {
            EXPECT_NEAR (laned[k].s1, alone[k].s1, bound) << count << " lanes, lane " << k;
            EXPECT_NEAR (laned[k].s2, alone[k].s2, bound) << count << " lanes, lane " << k;
        }
    }
}

//==============================================================================
// The unit's inline chorus against the framework chorus: settings moved between pieces of
// different lengths, smoothing under way, a reset in the middle and a new rate.
TEST (WeaveChorusUnit, InlineChorusMatchesTheFrameworkChorus)
{
    struct Settings
    {
        float rate, depth, centreMs, feedback;
    };
    const Settings table[] { { 0.4f, 0.9f, 14.0f, 0.1f }, { 2.5f, 1.0f, 9.0f, 0.35f }, { 0.01f, 0.3f, 1.0f, -0.6f },
                             { 5.0f, 0.0f, 60.0f, 0.95f }, { 1.2f, 0.7f, 7.5f, 0.0f } };
    for (const double sampleRate : { 22050.0, 48000.0, 192000.0 })
    {
        juce::dsp::Chorus<float> framework;
        WeaveUnitChorus inlineChorus;
        inlineChorus.librarySine = true;
        framework.prepare ({ sampleRate, (juce::uint32) WeaveUnitChorus::maxBlock, 1 });
        inlineChorus.prepare (sampleRate);
        juce::Random random (11);
        int sample = 0;
        for (int round = 0; round < 60; ++round)
        {
            const auto& s = table[(size_t) round % std::size (table)];
            auto apply = [&s, round] (auto& chorus)
            {
                chorus.setRate (s.rate);
                chorus.setDepth (s.depth);
                chorus.setCentreDelay (s.centreMs);
                chorus.setFeedback (s.feedback);
                chorus.setMix (round == 0 ? 0.5f : 1.0f);
            };
            if (round % 3 == 0)
            {
                apply (framework);
                apply (inlineChorus);
            }
            if (round == 30)
            {
                framework.reset();
                inlineChorus.reset();
            }
            for (int piece = 0; piece < 40; ++piece)
            {
                const int n = 1 + (piece * 7 + round) % WeaveUnitChorus::maxBlock;
                float a[WeaveUnitChorus::maxBlock], b[WeaveUnitChorus::maxBlock];
                for (int i = 0; i < n; ++i)
                    a[i] = b[i] = random.nextFloat() - 0.5f;
                float* channels[] { a };
                juce::dsp::AudioBlock<float> block (channels, 1, 0, (size_t) n);
                framework.process (juce::dsp::ProcessContextReplacing<float> (block));
                inlineChorus.process (b, n);
                for (int i = 0; i < n; ++i, ++sample)
                {
#if defined(__FMA__)
                    // Fused multiply-adds round the block path and the framework's differently (measured
                    // within 1e-6).
                    ASSERT_NEAR (b[i], a[i], 1.0e-6f) << sampleRate << " Hz, round " << round << ", sample " << sample;
#else
                    ASSERT_EQ (b[i], a[i]) << sampleRate << " Hz, round " << round << ", sample " << sample;
#endif
                }
            }
        }
    }
}

// The chorus's doubled ring against the engine's linear line: sample by sample and in blocks read
// before their pushes, small and large rings, delays from zero past the longest (clamped), the
// ring wrapping many times.
TEST (WeaveChorusUnit, ChorusLineMatchesTheLinearLine)
{
    struct Case
    {
        int maxDelay;
        float lowest, highest; // delays drawn in this range
        bool blocks;
    };
    const Case table[] { { 40, 0.0f, 45.0f, false }, { 40, 33.0f, 40.0f, true }, { 5280, 33.0f, 5300.0f, true },
                         { 5280, 0.0f, 5280.0f, false }, { 111, 100.0f, 111.0f, true } };
    for (const auto& c : table)
    {
        LinearDelayLine line;
        UnitChorusLine ours;
        line.setMaximumDelayInSamples (c.maxDelay);
        ours.setMaximumDelayInSamples (c.maxDelay);
        ASSERT_EQ (ours.getMaximumDelayInSamples(), line.getMaximumDelayInSamples());
        juce::Random random (c.maxDelay);
        for (int piece = 0; piece < 600; ++piece)
        {
            const int n = 1 + piece % UnitChorusLine::maxRun;
            float input[UnitChorusLine::maxRun], delays[UnitChorusLine::maxRun], expected[UnitChorusLine::maxRun],
                got[UnitChorusLine::maxRun];
            for (int k = 0; k < n; ++k)
            {
                input[k] = random.nextFloat() - 0.5f;
                delays[k] = c.lowest + (c.highest - c.lowest) * random.nextFloat();
                if (c.blocks)
                    delays[k] = std::max (delays[k], (float) n + 1.0f);
                line.pushSample (0, input[k]);
                expected[k] = line.popSample (0, delays[k]);
            }
            if (c.blocks)
            {
                ours.popBlock (delays, got, n);
                ours.pushBlock (input, n);
            }
            else
            {
                for (int k = 0; k < n; ++k)
                {
                    ours.pushSample (input[k]);
                    got[k] = ours.popSample (delays[k]);
                }
            }
            for (int k = 0; k < n; ++k)
                ASSERT_EQ (got[k], expected[k]) << c.maxDelay << ", piece " << piece << ", sample " << k;
        }
    }
}

// The oscillator's polynomial sine against the library's over the whole phase range, and the
// chorus it drives against the one on the library's sine: apart by far less than a sample of
// delay, at the lowest and highest rates and with the depth and rate moving.
TEST (WeaveChorusUnit, PolynomialOscillatorStaysNearTheLibrarySine)
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    float worst = 0.0f;
    for (int i = 0; i <= 1 << 20; ++i)
    {
        const float phase = std::min (twoPi * (float) i / (float) (1 << 20), std::nextafter (twoPi, 0.0f));
        worst = std::max (worst, std::abs (WeaveUnitChorus::oscillatorSine (phase)
                                           - std::sin (phase - juce::MathConstants<float>::pi)));
    }
    EXPECT_LT (worst, 6.0e-7f);
    EXPECT_GT (worst, 0.0f); // a polynomial, not the library sine

    for (const double sampleRate : { 22050.0, 192000.0 })
    {
        WeaveUnitChorus polynomial, library;
        library.librarySine = true;
        double difference = 0.0, signal = 0.0;
        for (auto* chorus : { &polynomial, &library })
        {
            chorus->prepare (sampleRate);
            chorus->setMix (1.0f);
            chorus->setFeedback (0.3f);
        }
        for (int piece = 0; piece < 4000; ++piece)
        {
            if (piece % 500 == 0)
                for (auto* chorus : { &polynomial, &library })
                {
                    chorus->setRate (0.05f + 0.6f * (float) (piece / 500));
                    chorus->setDepth (piece % 1000 == 0 ? 1.0f : 0.4f);
                }
            float a[WeaveUnitChorus::maxBlock], b[WeaveUnitChorus::maxBlock];
            for (int i = 0; i < WeaveUnitChorus::maxBlock; ++i)
                a[i] = b[i] = (float) std::sin (0.05 * (piece * WeaveUnitChorus::maxBlock + i)) * 0.5f;
            polynomial.process (a, WeaveUnitChorus::maxBlock);
            library.process (b, WeaveUnitChorus::maxBlock);
            for (int i = 0; i < WeaveUnitChorus::maxBlock; ++i)
            {
                difference += ((double) a[i] - b[i]) * ((double) a[i] - b[i]);
                signal += (double) b[i] * b[i];
            }
        }
        EXPECT_GT (signal, 1.0) << sampleRate;
        EXPECT_LT (10.0 * std::log10 (std::max (difference, 1.0e-30) / signal), -100.0) << sampleRate;
    }
}

TEST (WeaveChorusUnit, UnpreparedIsSilentAndControlsSetTargets)
{
    WeaveChorusUnit unit;
    float l = 1.0f, r = 1.0f;
    unit.process (0.5f, 0.5f, l, r);
    EXPECT_EQ (l, 0.0f);
    EXPECT_EQ (r, 0.0f);
    EXPECT_EQ (unit.rateRamp.getTargetValue(), 0.25f);
    EXPECT_EQ (unit.centreRamp.getTargetValue(), 12.0f);

    unit.prepare (rate);
    const double ms[] = { 20, 20, 25, 25, 20, 35, 35, 20 };
    const EngineRamp* ramps[] = { &unit.rateRamp,   &unit.depthRamp, &unit.centreRamp, &unit.feedbackRamp,
                                  &unit.enableRamp, &unit.toneRamp,  &unit.driveRamp,  &unit.delayMixRamp };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (rampSteps (*ramps[i]), (int) std::floor (rate * ms[i] / 1000.0)) << i;

    // Full weave, 2 Hz LFO, stereo: m = 1, l = 1.
    unit.setControls (1.0f, 2.0f, true);
    EXPECT_NEAR (unit.rateRamp.getTargetValue(), 2.0f * 0.42f + 0.12f + 0.22f + 0.1f, 1.0e-6f);
    EXPECT_NEAR (unit.depthRamp.getTargetValue(), 1.0f, 1.0e-6f);
    EXPECT_NEAR (unit.centreRamp.getTargetValue(), 10.0f, 1.0e-6f);
    EXPECT_NEAR (unit.feedbackRamp.getTargetValue(), 0.35f, 1.0e-6f);
    EXPECT_NEAR (unit.toneRamp.getTargetValue(), 0.45f, 1.0e-6f);
    EXPECT_NEAR (unit.driveRamp.getTargetValue(), 0.3f, 1.0e-6f);
    EXPECT_NEAR (unit.delayMixRamp.getTargetValue(), 0.2f, 1.0e-6f);
    EXPECT_EQ (unit.enableRamp.getTargetValue(), 1.0f);

    // Mono: no stereo enable and no delay mix, so both outputs carry the same mono signal.
    unit.setControls (0.5f, 0.3f, false);
    EXPECT_EQ (unit.enableRamp.getTargetValue(), 0.0f);
    EXPECT_EQ (unit.delayMixRamp.getTargetValue(), 0.0f);
    juce::Random random (4);
    for (int i = 0; i < 4800; ++i)
        unit.process (random.nextFloat() - 0.5f, random.nextFloat() - 0.5f, l, r);
    EXPECT_NEAR (l, r, 1.0e-6f);
}

TEST (WeaveChorusUnit, NonFiniteInputGivesFiniteBoundedOutput)
{
    WeaveChorusUnit unit;
    unit.prepare (rate);
    unit.setControls (1.0f, 5.0f, true);
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f };
    for (int i = 0; i < 9600; ++i)
    {
        float l = 0.0f, r = 0.0f;
        unit.process (bad[i % 3], bad[(i + 1) % 3], l, r);
        ASSERT_TRUE (std::isfinite (l) && std::isfinite (r)) << i;
        ASSERT_LE (std::abs (l), 8.0f);
        ASSERT_LE (std::abs (r), 8.0f);
    }
}

//==============================================================================
TEST (WeaveActivation, IdleAtZeroPassesTheSignalUntouched)
{
    WeaveRig rig;
    rig.block (0.0f);
    EXPECT_FALSE (rig.weave.isRunning());
    EXPECT_EQ (rig.largestDifference, 0.0f);
    rig.block (0.0005f); // at the threshold it still rests
    EXPECT_FALSE (rig.weave.isRunning());
    EXPECT_EQ (rig.largestDifference, 0.0f);
}

TEST (WeaveActivation, ALittleWeaveBringsInTheFirstVoiceOnly)
{
    WeaveRig rig;
    rig.block (0.03f);
    EXPECT_TRUE (rig.weave.isRunning());
    EXPECT_TRUE (rig.weave.voicesActive);
    EXPECT_NEAR (rig.weave.voices[0].gainRamp.getTargetValue(), smoothstep (0.1f), 1.0e-6f);
    for (size_t k = 1; k < 10; ++k)
        EXPECT_EQ (rig.weave.voices[k].gainRamp.getTargetValue(), 0.0f) << k;
    for (const auto& tap : rig.weave.taps)
        EXPECT_EQ (tap.gainRamp.getTargetValue(), 0.0f);
    EXPECT_EQ (rig.weave.voiceFadeRamp.getTargetValue(), 1.0f);
    // The 60 ms fade-in is under way.
    EXPECT_TRUE (rig.weave.voiceFadeRamp.isSmoothing());
}

TEST (WeaveActivation, FullWeaveSetsEveryVoiceTapAndShape)
{
    WeaveRig rig;
    rig.block (1.0f);
    for (const auto& v : rig.weave.voices)
        EXPECT_EQ (v.gainRamp.getTargetValue(), 1.0f);
    for (const auto& t : rig.weave.taps)
        EXPECT_EQ (t.gainRamp.getTargetValue(), 1.0f);
    EXPECT_NEAR (rig.weave.diffusionRamp.getTargetValue(), 0.74f, 1.0e-6f);
    EXPECT_NEAR (rig.weave.driveRamp.getTargetValue(), 1.98f, 1.0e-6f);
    EXPECT_NEAR (rig.weave.feedbackRamp.getTargetValue(), 0.115f, 1.0e-6f);
    EXPECT_NEAR (rig.weave.saturationBlendRamp.getTargetValue(), 0.38f, 1.0e-6f);

    float energy = 0.0f;
    for (int k = 0; k < 10; ++k)
        energy += voiceSpread (k, 0.0f, 1.0f).gain * voiceSpread (k, 0.0f, 1.0f).gain;
    EXPECT_NEAR (rig.weave.voiceNormalisationRamp.getTargetValue(), 1.0f / std::sqrt (energy), 1.0e-6f);

    // The weave adds a real signal, and loud input with full feedback stays finite and bounded.
    for (int b = 0; b < 400; ++b)
        rig.block (1.0f, 5.0f, true, 256, 4.0f);
    EXPECT_TRUE (rig.finite);
    EXPECT_GT (rig.largestDifference, 0.05f);
    EXPECT_LT (rig.largestDifference, 100.0f);
}

TEST (WeaveActivation, DroppingToZeroFadesOutThenGoesIdleAfterItsHold)
{
    WeaveRig rig;
    for (int b = 0; b < 60; ++b)
        rig.block (0.5f);
    ASSERT_TRUE (rig.weave.isRunning());
    const int hold = (int) std::lround (0.15 * rate);     // 7200 samples
    const int fade = (int) std::floor (rate * 0.06);       // 2880 samples

    rig.block (0.0f, 5.0f, true, fade);
    EXPECT_TRUE (rig.weave.isRunning());
    EXPECT_EQ (rig.weave.voiceFadeRamp.getCurrentValue(), 0.0f); // faded out in 60 ms
    EXPECT_EQ (rig.lastDifference, 0.0f);
    for (const auto& v : rig.weave.voices)
        EXPECT_EQ (v.gainRamp.getTargetValue(), 0.0f);

    rig.block (0.0f, 5.0f, true, hold - fade - 1);
    EXPECT_TRUE (rig.weave.isRunning()); // one sample of the hold is left
    EXPECT_EQ (rig.weave.holdCounter, 1);
    rig.block (0.0f, 5.0f, true, 1);
    rig.block (0.0f);
    EXPECT_FALSE (rig.weave.isRunning());
    EXPECT_FALSE (rig.weave.voicesActive);

    // A new rise starts afresh: gains from 0 and a new fade-in.
    rig.block (0.5f, 5.0f, true, 1);
    EXPECT_TRUE (rig.weave.voicesActive);
    EXPECT_TRUE (rig.weave.voiceFadeRamp.isSmoothing());
    EXPECT_LT (rig.weave.voices[0].gainRamp.getCurrentValue(), 0.01f);
}

TEST (WeaveActivation, ARiseDuringTheHoldResumesWithoutRestarting)
{
    WeaveRig rig;
    for (int b = 0; b < 40; ++b)
        rig.block (0.5f);
    rig.block (0.0f, 5.0f, true, 1000);
    const float gainBefore = rig.weave.voices[3].gainRamp.getCurrentValue();
    ASSERT_GT (gainBefore, 0.0f);
    rig.block (0.5f, 5.0f, true, 1);
    EXPECT_TRUE (rig.weave.voicesActive);
    // Not re-initialised: the voice's gain continues from where it was.
    EXPECT_GT (rig.weave.voices[3].gainRamp.getCurrentValue(), 0.5f * gainBefore);
}

TEST (WeaveActivation, SpaceMovesBaseDelaysOnlyThroughCrossfades)
{
    WeaveRig rig;
    for (int b = 0; b < 40; ++b)
        rig.block (0.8f, 0.0f);
    auto& voice = rig.weave.voices[5];
    const float before = voice.currentDelayA;
    EXPECT_EQ (voice.crossfadeCounter, 0);
    rig.block (0.8f, 150.0f, true, 1);
    const int length = (int) std::lround (0.045 * rate);
    EXPECT_EQ (voice.currentDelayA, before); // no jump
    EXPECT_EQ (voice.crossfadeLength, length);
    EXPECT_EQ (voice.crossfadeCounter, length - 1);
    EXPECT_EQ (rig.weave.taps[5].crossfadeLength, (int) std::lround (0.06 * rate));

    rig.block (0.8f, 150.0f, true, length);
    // Voice 5 moves by 0.08 * 5 ms in A once the crossfade is through.
    EXPECT_EQ (voice.crossfadeCounter, 0);
    EXPECT_NEAR (voice.currentDelayA - before, 0.4f * 48.0f, 1.0f);
}

// At low rates the voices read only a few samples back, so a block reads in shorter runs (or
// sample by sample) before it pushes; blocks of one sample run everything in the plain order.
// The two must agree up to the modulation's interpolation grid, through crossfades too.
TEST (WeaveActivation, ShortReadsAtLowRatesMatchSampleBySample)
{
    for (const double lowRate : { 4000.0, 8000.0, 22050.0 })
    {
        WeaveRig whole (0, lowRate, 512), single (0, lowRate, 1);
        double difference = 0.0, signal = 0.0;
        for (int b = 0; b < 60; ++b)
        {
            const float react = b < 20 ? 0.25f : 1.0f; // the rise moves every base delay through crossfades
            const float space = b < 40 ? 0.0f : 150.0f;
            whole.block (react, space);
            single.block (react, space);
        }
        ASSERT_EQ (whole.output.size(), single.output.size());
        for (size_t i = 0; i < whole.output.size(); ++i)
        {
            const double d = (double) whole.output[i] - single.output[i];
            difference += d * d;
            signal += (double) single.output[i] * single.output[i];
        }
        EXPECT_GT (signal, 1.0) << lowRate;
        EXPECT_LT (10.0 * std::log10 (std::max (difference, 1.0e-30) / signal), -80.0) << lowRate;
    }
}

TEST (WeaveActivation, ChunkedFormsMatchThePerSampleForms)
{
    // The chunk lines of what follows the slow LFOs and the phases' jumps against every sample on
    // its own: weave amounts, spaces, sections and rates, over a second. Any change of rounding
    // leaves a floor set by the 80 Hz high-pass's own rounding, which rises with the rate; a wrong
    // weight, blend or phase gives -40 dB or more.
    struct Case
    {
        int section;
        double rate;
        float react, space, boundDb;
    };
    const Case cases[] { { 0, 48000.0, 0.3f, 5.0f, -78.0f },  { 1, 48000.0, 1.0f, 60.0f, -78.0f },
                         { 0, 44100.0, 0.7f, 150.0f, -78.0f }, { 1, 96000.0, 0.55f, 20.0f, -70.0f },
                         { 0, 22050.0, 0.9f, 0.0f, -85.0f },   { 1, 192000.0, 0.8f, 90.0f, -60.0f } };
    for (const auto& c : cases)
    {
        WeaveRig chunked (c.section, c.rate, 512), perSample (c.section, c.rate, 512);
        perSample.weave.perSampleForms = true;
        const int blocks = (int) (c.rate / 512.0); // a second
        for (int b = 0; b < blocks; ++b)
        {
            chunked.block (c.react, c.space, true, 512);
            perSample.block (c.react, c.space, true, 512);
        }
        // The phases' jumps are exact.
        for (size_t k = 0; k < WeaveEngine::numVoices; ++k)
        {
            EXPECT_EQ (chunked.weave.voices[k].phase1, perSample.weave.voices[k].phase1) << c.rate << " voice " << k;
            EXPECT_EQ (chunked.weave.voices[k].phase2, perSample.weave.voices[k].phase2) << c.rate << " voice " << k;
        }
        for (size_t k = 0; k < WeaveEngine::numTaps; ++k)
        {
            EXPECT_EQ (chunked.weave.taps[k].phase1, perSample.weave.taps[k].phase1) << c.rate << " tap " << k;
            EXPECT_EQ (chunked.weave.taps[k].phase2, perSample.weave.taps[k].phase2) << c.rate << " tap " << k;
        }
        EXPECT_EQ (chunked.weave.slowPhaseA, perSample.weave.slowPhaseA) << c.rate;
        EXPECT_EQ (chunked.weave.slowPhaseB, perSample.weave.slowPhaseB) << c.rate;

        ASSERT_EQ (chunked.output.size(), perSample.output.size());
        double difference = 0.0, signal = 0.0;
        for (size_t i = 0; i < chunked.output.size(); ++i)
        {
            const double d = (double) chunked.output[i] - perSample.output[i];
            difference += d * d;
            signal += (double) perSample.output[i] * perSample.output[i];
        }
        const double residualDb = 10.0 * std::log10 (std::max (difference, 1.0e-30) / signal);
        EXPECT_GT (signal, 1.0) << c.rate << " " << c.react;
        EXPECT_LT (residualDb, c.boundDb) << c.rate << " " << c.react;
        ::testing::Test::RecordProperty ("residual_db_" + std::to_string (&c - cases), std::to_string (residualDb));
    }
}

TEST (WeaveActivation, RaggedBlocksMatchWholeBlocks)
{
    // Blocks of sizes that are no multiple of four leave runs whose last samples go one by one
    // after the four-lane steps; they must come out as the whole blocks' do (which differ only by
    // where their chunks start). A lost, doubled or shifted sample in a tail gives -40 dB or more.
    struct Case
    {
        int section;
        double rate;
        float react, space;
    };
    const Case cases[] { { 0, 48000.0, 0.6f, 5.0f }, { 1, 44100.0, 1.0f, 60.0f }, { 0, 96000.0, 0.35f, 120.0f } };
    const int raggedSizes[] { 7, 13, 31, 5, 50, 3, 33, 18 };
    for (const auto& c : cases)
    {
        WeaveRig ragged (c.section, c.rate, 512), whole (c.section, c.rate, 512);
        const int samples = 512 * (int) (c.rate / 2048.0); // a quarter second
        for (int done = 0, k = 0; done < samples; ++k)
        {
            const int size = std::min (raggedSizes[k % 8], samples - done);
            ragged.block (c.react, c.space, true, size);
            done += size;
        }
        for (int done = 0; done < samples; done += 512)
            whole.block (c.react, c.space, true, 512);
        ASSERT_EQ (ragged.output.size(), whole.output.size());
        double signal = 0.0;
        const double residualDb = residualAgainst (ragged.output, whole.output, signal);
        EXPECT_GT (signal, 1.0) << c.rate;
        EXPECT_LT (residualDb, -70.0) << c.rate << " " << c.react;
        ::testing::Test::RecordProperty ("ragged_residual_db_" + std::to_string (&c - cases), std::to_string (residualDb));
    }
}

TEST (WeaveActivation, SilentVoicesAndTapsKeepTheirLinesForWhenTheyComeIn)
{
    // While a voice's or tap's gain rests at zero its reads are skipped; its lines must still be
    // written, so that a rise of the weave brings it in as the per-sample forms (which skip
    // nothing) do. Stale or empty lines give a residual far above the bound.
    struct Case
    {
        int section;
        double rate;
        float low, high, boundDb;
    };
    const Case cases[] { { 0, 48000.0, 0.3f, 1.0f, -78.0f },
                         { 1, 44100.0, 0.05f, 0.8f, -78.0f },
                         { 0, 96000.0, 0.25f, 0.6f, -70.0f } };
    for (const auto& c : cases)
    {
        WeaveRig chunked (c.section, c.rate, 512), perSample (c.section, c.rate, 512);
        perSample.weave.perSampleForms = true;
        const int blocks = (int) (c.rate / 512.0); // a second: half low, half high
        for (int b = 0; b < blocks; ++b)
        {
            const float react = b < blocks / 2 ? c.low : c.high;
            chunked.block (react, 10.0f, true, 512);
            perSample.block (react, 10.0f, true, 512);
        }
        ASSERT_EQ (chunked.output.size(), perSample.output.size());
        // The second half, where the voices and taps that rested have come in.
        double difference = 0.0, signal = 0.0;
        for (size_t i = chunked.output.size() / 2; i < chunked.output.size(); ++i)
        {
            const double d = (double) chunked.output[i] - perSample.output[i];
            difference += d * d;
            signal += (double) perSample.output[i] * perSample.output[i];
        }
        EXPECT_GT (signal, 1.0) << c.rate;
        EXPECT_LT (10.0 * std::log10 (std::max (difference, 1.0e-30) / signal), c.boundDb) << c.rate << " " << c.low;
    }
}

TEST (WeaveActivation, MonoTurnsTheUnitsStereoOff)
{
    WeaveRig rig;
    rig.block (0.6f, 5.0f, false);
    EXPECT_EQ (rig.weave.unit.enableRamp.getTargetValue(), 0.0f);
    EXPECT_EQ (rig.weave.unit.delayMixRamp.getTargetValue(), 0.0f);
    EXPECT_FALSE (rig.weave.unit.stereo);
}

TEST (WeaveActivation, RampLengths)
{
    WeaveEngine weave;
    weave.prepare (1, rate, { rate, 64, 1 }, lineLength);
    auto steps = [] (double ms) { return (int) std::floor (rate * ms / 1000.0); };
    for (const auto& v : weave.voices)
        EXPECT_EQ (rampSteps (v.gainRamp), steps (30));
    for (const auto& t : weave.taps)
        EXPECT_EQ (rampSteps (t.gainRamp), steps (45));
    EXPECT_EQ (rampSteps (weave.voiceFadeRamp), steps (60));
    EXPECT_EQ (rampSteps (weave.voiceNormalisationRamp), steps (80));
    EXPECT_EQ (weave.voiceNormalisationRamp.getCurrentValue(), 1.0f);
    EXPECT_EQ (weave.driveRamp.getCurrentValue(), 1.0f);
    // Base delays start at the low end of each voice's range.
    EXPECT_NEAR (weave.voices[0].currentDelayA, 1.9f * 48.0f, 1.0e-3f); // section Two's voice 0
    EXPECT_NEAR (weave.taps[5].currentDelayB, 34.0f * 48.0f, 1.0e-2f);
}

//==============================================================================
TEST (WeaveProcessor, ReactBringsTheVoicesInAndBackToZeroGoesIdle)
{
    TarvoloAudioProcessor processor;
    processor.prepareToPlay (rate, 512);
    auto* react = processor.parameters.getParameter ("reactOne");
    ASSERT_NE (react, nullptr);

    const auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, rate, 1.0, 2, 8);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int position = 0;
    auto run = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            if (position + 512 > input.getNumSamples())
                position = 0;
            for (int ch = 0; ch < 2; ++ch)
                buffer.copyFrom (ch, 0, input, ch, position, 512);
            position += 512;
            processor.processBlock (buffer, midi);
        }
    };

    run (10);
    EXPECT_FALSE (processor.getChorusEngine().sections[0].weave.isRunning());
    react->setValueNotifyingHost (0.0006f); // above 0.0005 once the ramp gets there
    run (40);
    EXPECT_TRUE (processor.getChorusEngine().sections[0].weave.isRunning());
    EXPECT_TRUE (processor.getChorusEngine().sections[0].weave.voicesActive);
    EXPECT_FALSE (processor.getChorusEngine().sections[1].weave.isRunning());

    react->setValueNotifyingHost (1.0f);
    run (40);
    EXPECT_TRUE (std::isfinite (buffer.getSample (0, 511)));

    react->setValueNotifyingHost (0.0f);
    // The slow react ramp (140 ms) falls first, then the 150 ms hold runs out.
    run (6);
    EXPECT_TRUE (processor.getChorusEngine().sections[0].weave.isRunning());
    run (30);
    EXPECT_FALSE (processor.getChorusEngine().sections[0].weave.isRunning());
    EXPECT_FALSE (processor.getChorusEngine().sections[0].weave.voicesActive);
}

// The weave line's cubic in Newton's form against the engine line's Lagrange weights: over the
// whole range of centred fractions, taps of every sign and size, within four units in the last
// place of the largest tap (measured: two are not enough); the lane form the same as the float form.
TEST (WeaveVoices, LagrangeReadStaysWithinRoundingOfTheEngineLines)
{
    struct Taps
    {
        float v1, v2, v3, v4;
    };
    const Taps table[] { { 1.0f, 1.0f, 1.0f, 1.0f },      { 0.9f, -0.7f, 0.3f, -1.0f }, { 1.0e-3f, 2.0e-3f, -5.0e-4f, 1.0e-4f },
                         { 7.5f, 7.4f, 7.6f, 7.5f },      { -1.0f, 0.0f, 0.0f, 1.0f },  { 0.0f, 0.0f, 0.0f, 0.0f },
                         { 0.25f, -0.5f, 0.125f, 0.75f } };
    using Lanes = FloatLanes4;
    for (const auto& t : table)
    {
        const float scale = std::max ({ std::abs (t.v1), std::abs (t.v2), std::abs (t.v3), std::abs (t.v4) });
#if defined(__FMA__)
        const float bound = 8.0f * std::numeric_limits<float>::epsilon() * scale; // fused roundings differ
#else
        const float bound = 4.0f * std::numeric_limits<float>::epsilon() * scale;
#endif
        for (int i = 0; i <= 4096; ++i)
        {
            const float fraction = 2.0f * (float) i / 4096.0f; // [0, 1) at the shortest delay, [1, 2) centred
            const float expected = lagrange3rdInterpolate (t.v1, t.v2, t.v3, t.v4, fraction);
            const float got = WeaveDelayLine::interpolate (t.v1, t.v2, t.v3, t.v4, fraction);
            ASSERT_NEAR (got, expected, bound) << t.v1 << " " << t.v2 << " " << t.v3 << " " << t.v4 << ", fraction " << fraction;
            alignas (16) float lanes[Lanes::size];
            WeaveDelayLine::interpolate (Lanes (t.v1), Lanes (t.v2), Lanes (t.v3), Lanes (t.v4), Lanes (fraction))
                .store_aligned (lanes);
#if defined(__FMA__)
            ASSERT_NEAR (lanes[2], got, bound) << fraction;
#else
            ASSERT_EQ (lanes[2], got) << fraction;
#endif
        }
    }
}

// The chorus line's reads at one delay for a whole block against the linear line's sample by
// sample: short and long rings, delays with and without a fraction, up to the longest, the reads
// crossing the ring's end at every offset.
TEST (WeaveChorusUnit, FixedDelayBlocksMatchTheLinearLine)
{
    struct Case
    {
        int maxDelay;
        float delay;
        int blockLength;
    };
    const Case table[] { { 435, 432.0f, 32 }, { 435, 433.7f, 32 }, { 40, 33.25f, 32 }, { 40, 40.0f, 7 },
                         { 1730, 1728.0f, 13 }, { 12, 9.5f, 8 },     { 12, 2.5f, 1 } };
    for (const auto& c : table)
    {
        LinearDelayLine line;
        UnitChorusLine ours;
        line.setMaximumDelayInSamples (c.maxDelay);
        ours.setMaximumDelayInSamples (c.maxDelay);
        juce::Random random (c.maxDelay + c.blockLength);
        std::vector<float> input ((size_t) c.blockLength), expected ((size_t) c.blockLength), got ((size_t) c.blockLength);
        for (int block = 0; block < 4 * c.maxDelay / c.blockLength + 9; ++block)
        {
            for (int k = 0; k < c.blockLength; ++k)
            {
                input[(size_t) k] = random.nextFloat() - 0.5f;
                expected[(size_t) k] = line.popSample (0, c.delay);
                line.pushSample (0, input[(size_t) k]);
            }
            ours.popFixedBlock (c.delay, got.data(), c.blockLength);
            ours.pushBlock (input.data(), c.blockLength);
            for (int k = 0; k < c.blockLength; ++k)
                ASSERT_EQ (got[(size_t) k], expected[(size_t) k]) << c.maxDelay << " " << c.delay << ", block " << block
                                                                   << ", sample " << k;
        }
    }
}

// The block start keeps its gain targets for the last react value: an engine taken through a run
// of values sets the targets a fresh engine sets for each value alone.
TEST (WeaveActivation, BlockStartTargetsFollowEveryNewReactValue)
{
    struct Case
    {
        const char* name;
        std::vector<float> reacts;
    };
    const Case cases[] {
        { "rise_and_hold", { 0.03f, 0.03f, 0.2f, 0.2f, 0.65f, 1.0f } },
        { "back_to_an_earlier_value", { 0.5f, 0.9f, 0.5f, 0.5f, 0.12f, 0.9f } },
        { "to_zero_and_back", { 0.7f, 0.0f, 0.0f, 0.7f, 0.31f } },
        { "tiny_steps", { 0.3f, 0.30001f, 0.3f, 0.29999f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        WeaveEngine running;
        running.prepare (0, rate, { rate, 64, 1 }, lineLength);
        for (size_t step = 0; step < c.reacts.size(); ++step)
        {
            SCOPED_TRACE (step);
            WeaveEngine::BlockInputs inputs;
            inputs.reactAmount = c.reacts[step];
            inputs.fastReact = 1.0f - c.reacts[step];
            inputs.spaceMs = 20.0f;
            inputs.sampleRate = (float) rate;
            inputs.mainDelayLength = lineLength;
            running.beginBlock (inputs);

            WeaveEngine fresh;
            fresh.prepare (0, rate, { rate, 64, 1 }, lineLength);
            fresh.beginBlock (inputs);
            if (c.reacts[step] <= 0.0f)
            {
                for (const auto& v : running.voices)
                    EXPECT_EQ (v.gainRamp.getTargetValue(), 0.0f);
                continue;
            }
            // Equal, or within the ramps' own tolerance for leaving a target as it is.
            for (int k = 0; k < WeaveEngine::numVoices; ++k)
                EXPECT_FLOAT_EQ (running.voices[(size_t) k].gainRamp.getTargetValue(),
                           fresh.voices[(size_t) k].gainRamp.getTargetValue()) << "voice " << k;
            for (int i = 0; i < WeaveEngine::numTaps; ++i)
                EXPECT_FLOAT_EQ (running.taps[(size_t) i].gainRamp.getTargetValue(),
                           fresh.taps[(size_t) i].gainRamp.getTargetValue()) << "tap " << i;
            EXPECT_FLOAT_EQ (running.voiceNormalisationRamp.getTargetValue(), fresh.voiceNormalisationRamp.getTargetValue());
        }
    }
}
