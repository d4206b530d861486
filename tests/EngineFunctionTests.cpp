// The engine's small shared functions against their defining formulas.

#include <gtest/gtest.h>

#include "processor/EngineFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

namespace
{
struct Case
{
    float x;
    float expected;
};

// One run of follows over runLength inputs of two cases from a sample on: the first case's alone,
// and both cases' as a pair.
struct FollowRuns
{
    float inputs[maxControlChunk], outputs[maxControlChunk], partnerInputs[maxControlChunk];
    float outputsA[maxControlChunk], outputsB[maxControlChunk];

    FollowRuns (OpenRamp& run, OpenRamp& pairA, OpenRamp& pairB, const std::function<float (int)>& input,
                const std::function<float (int)>& partnerInput, int sample, int runLength)
    {
        for (int k = 0; k < runLength; ++k)
        {
            inputs[k] = input (sample + k);
            partnerInputs[k] = partnerInput (sample + k);
        }
        run.followRun (inputs, outputs, runLength);
        OpenRamp::followRuns (pairA, inputs, outputsA, pairB, partnerInputs, outputsB, runLength);
    }
};
} // namespace

TEST (EngineFunctions, SmoothstepIsTheClampedCubic)
{
    const Case cases[] = { { -1.0f, 0.0f }, { 0.0f, 0.0f }, { 0.25f, 0.15625f }, { 0.5f, 0.5f },
                           { 0.75f, 0.84375f }, { 1.0f, 1.0f }, { 3.0f, 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (smoothstep (c.x), c.expected, 1.0e-6f) << "t = " << c.x;
}

TEST (EngineFunctions, SoftClipIsOddRationalAndSaturatesAtThree)
{
    // x (27 + x^2) / (27 + 9 x^2): 1 -> 28/36, 3 -> 108/108; beyond 3 the input is clamped.
    const Case cases[] = { { 0.0f, 0.0f }, { 1.0f, 28.0f / 36.0f }, { 0.5f, 0.5f * 27.25f / 29.25f },
                           { 3.0f, 1.0f }, { 10.0f, 1.0f }, { -1.0f, -28.0f / 36.0f }, { -50.0f, -1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (softClip (c.x), c.expected, 1.0e-5f) << "x = " << c.x;

    // Monotonic on the clamp range, so the feedback paths never fold back.
    for (float x = -3.0f; x < 3.0f; x += 0.01f)
        EXPECT_LE (softClip (x), softClip (x + 0.01f) + 1.0e-7f) << x;
}

TEST (EngineFunctions, MacroBandWeightsAreFourOverlappingSteps)
{
    struct Row
    {
        float x;
        BandWeights w;
    };
    const float s = smoothstep (0.5f); // each band is half way at its centre
    const Row rows[] = {
        { -0.5f, { 0.0f, 0.0f, 0.0f, 0.0f } },
        { 0.0f, { 0.0f, 0.0f, 0.0f, 0.0f } },
        { 0.275f, { s, 0.0f, 0.0f, 0.0f } },
        { 0.46f, { smoothstep (0.46f / 0.55f), 0.0f, 0.0f, 0.0f } },
        { 0.58f, { 1.0f, s, 0.0f, 0.0f } },
        { 0.78f, { 1.0f, 1.0f, s, 0.0f } },
        { 0.93f, { 1.0f, 1.0f, 1.0f, s } },
        { 1.0f, { 1.0f, 1.0f, 1.0f, 1.0f } },
        { 7.0f, { 1.0f, 1.0f, 1.0f, 1.0f } },
    };
    for (const auto& r : rows)
    {
        const auto w = macroBandWeights (r.x);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR (w[i], r.w[i], 1.0e-5f) << "x = " << r.x << " band " << i;
    }
}

TEST (EngineFunctions, ClampFiniteReplacesNonFiniteAndClampsToEight)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ (clampFinite (nan, 0.25f), 0.25f);
    EXPECT_EQ (clampFinite (inf, -1.0f), -1.0f);
    EXPECT_EQ (clampFinite (-inf, 3.0f), 3.0f);
    EXPECT_EQ (clampFinite (9.0f, 0.0f), 8.0f);
    EXPECT_EQ (clampFinite (-9.0f, 0.0f), -8.0f);
    EXPECT_EQ (clampFinite (0.5f, 0.0f), 0.5f);
}

TEST (EngineFunctions, WrapPhaseKeepsTheFractionInsideZeroToOne)
{
    const Case cases[] = { { 0.0f, 0.0f }, { 1.0f, 0.0f }, { 1.25f, 0.25f }, { -0.25f, 0.75f },
                           { 3.5f, 0.5f }, { -2.75f, 0.25f } };
    for (const auto& c : cases)
        EXPECT_NEAR (wrapPhase (c.x), c.expected, 1.0e-6f) << c.x;

    // The same value as x - floor (x) (with 1 read as 0) across the whole float range.
    juce::Random random (12);
    for (int i = 0; i < 200000; ++i)
    {
        const float x = (random.nextFloat() - 0.5f) * std::pow (2.0f, (float) random.nextInt (60) - 20.0f);
        float reference = x - std::floor (x);
        if (reference >= 1.0f)
            reference = 0.0f;
        ASSERT_EQ (wrapPhase (x), reference) << x;
    }

    for (float x : { -1.0e-9f, -1.0e-7f, 0.9999999f, -0.9999999f })
    {
        const float w = wrapPhase (x);
        EXPECT_GE (w, 0.0f) << x;
        EXPECT_LT (w, 1.0f) << x;
    }
}

TEST (EngineFunctions, CentsToRatio)
{
    EXPECT_NEAR (centsToRatio (0.0f), 1.0f, 1.0e-7f);
    EXPECT_NEAR (centsToRatio (1200.0f), 2.0f, 1.0e-6f);
    EXPECT_NEAR (centsToRatio (-1200.0f), 0.5f, 1.0e-6f);
    EXPECT_NEAR (centsToRatio (24.0f), std::pow (2.0f, 0.02f), 1.0e-6f);
}

TEST (EngineFunctions, RampLengthIsTheFloorOfRateTimesMilliseconds)
{
    struct Row
    {
        double rate, ms;
        int steps;
    };
    const Row rows[] = { { 44100.0, 25.0, 1102 }, { 48000.0, 35.0, 1680 }, { 44100.0, 80.0, 3528 },
                         { 96000.0, 0.5, 48 }, { 22050.0, 55.0, 1212 } };
    for (const auto& r : rows)
    {
        EngineRamp ramp;
        setRampLengthMs (ramp, r.rate, r.ms);
        ramp.setTargetValue (1.0f);
        int steps = 0;
        while (ramp.isSmoothing())
        {
            ramp.getNextValue();
            ++steps;
        }
        EXPECT_EQ (steps, r.steps) << r.rate << " Hz, " << r.ms << " ms";
    }
}

TEST (EngineFunctions, RampTargetIgnoresANearEqualValue)
{
    EngineRamp ramp;
    ramp.reset (100);
    ramp.setCurrentAndTargetValue (0.3f);
    setRampTarget (ramp, 0.3f * (1.0f + 0.5f * std::numeric_limits<float>::epsilon()));
    EXPECT_FALSE (ramp.isSmoothing());
    setRampTarget (ramp, 0.31f);
    EXPECT_TRUE (ramp.isSmoothing());
}

TEST (EngineFunctions, StateVariableFilterSetUpPassesAndBlocksDc)
{
    struct Row
    {
        double rate;
        juce::dsp::StateVariableTPTFilterType type;
        float cutoff;
        float dcGain;
    };
    const Row rows[] = {
        { 48000.0, juce::dsp::StateVariableTPTFilterType::lowpass, 20000.0f, 1.0f },
        { 48000.0, juce::dsp::StateVariableTPTFilterType::highpass, 10.0f, 0.0f },
        // A 20 kHz cut-off at 32 kHz lies above Nyquist: the filter must still be stable.
        { 32000.0, juce::dsp::StateVariableTPTFilterType::lowpass, 20000.0f, 1.0f },
    };
    for (const auto& r : rows)
    {
        juce::dsp::StateVariableTPTFilter<float> filter;
        setupStateVariableFilter (filter, { r.rate, 64, 1 }, r.type, r.cutoff);
        EXPECT_NEAR (filter.getResonance(), 0.707f, 1.0e-6f);
        EXPECT_EQ (filter.getType(), r.type);
        float y = 0.0f;
        for (int i = 0; i < (int) r.rate * 2; ++i)
            y = filter.processSample (0, 1.0f);
        EXPECT_TRUE (std::isfinite (y));
        EXPECT_NEAR (y, r.dcGain, 1.0e-3f) << r.rate << " Hz, cut-off " << r.cutoff;
    }
}

// A run of follows against the same follows one by one: every value, and the ramp left behind
// (so the next run starts the same), for inputs that move at every sample, stand still, move by
// less than the tolerance, jump, for ramps that end inside a run or with it, and for ramps of one
// step and none. Each case also runs paired
// with the next one (both ramps' runs at once), against that one's single follows too. Where
// inputs restart the ramp at every sample, the run steps by the reciprocal of the length, so its
// values and the ramp's value and step may differ by rounding (within roundingBound of the case's
// scale); all else is bit for bit.
TEST (EngineFunctions, OpenRampRunFollowsAsSingleFollowsDo)
{
    struct RunCase
    {
        const char* name;
        int length;                         // ramp steps
        std::function<float (int)> input;   // input at sample i
        float roundingScale = 0.0f;         // largest value where the run may round apart, else 0
    };
    constexpr float roundingBound = 1.0e-6f;
    const float tiny = std::numeric_limits<float>::epsilon();
    const RunCase cases[] {
        { "moving", 1200, [] (int i) { return 300.0f + 40.0f * std::sin (0.01f * (float) i); }, 340.0f },
        { "slow sine", 720, [] (int i) { return 0.1f * std::sin (0.0003f * (float) i); }, 25.0f },
        { "still", 1200, [] (int) { return 512.25f; } },
        { "last-bit moves", 1200, [tiny] (int i) { return 200.0f * (1.0f + tiny * (float) (i % 3)); } },
        { "within tolerance", 1200, [tiny] (int i) { return 1.0f + 0.4f * tiny * (float) (i % 2); } },
        { "steps", 300, [] (int i) { return (float) ((i / 21) % 4) * 10.0f; } },
        { "steps, short ramp", 5, [] (int i) { return (float) ((i / 21) % 4) * 10.0f; } },
        { "still, ramp ends inside a run", 20, [] (int) { return -7.5f; } },
        { "still, ramp ends with a run", 24, [] (int) { return 64.0f; } },
        { "moving, one step", 1, [] (int i) { return 3.0f * (float) i; } },
        { "moving, no steps", 0, [] (int i) { return -2.0f * (float) i; } },
    };
    const int numCases = (int) std::size (cases);
    for (int index = 0; index < numCases; ++index)
    {
        const auto& c = cases[index];
        const auto& partner = cases[(index + 1) % numCases];
        OpenRamp single, run, pairA, pairB, partnerSingle;
        for (auto* r : { &single, &run, &pairA })
        {
            r->reset (c.length);
            r->setCurrentAndTargetValue (c.input (0) - 25.0f);
        }
        for (auto* r : { &pairB, &partnerSingle })
        {
            r->reset (partner.length);
            r->setCurrentAndTargetValue (partner.input (0) + 10.0f);
        }
        auto same = [] (float x, float y, float scale) { return scale > 0.0f ? std::abs (x - y) <= roundingBound * scale : x == y; };
        auto differ = [same] (const OpenRamp& x, const OpenRamp& y, float scale)
        {
            return same (x.current, y.current, scale) && x.target == y.target
                           && same (x.step * (float) x.length, y.step * (float) y.length, scale) && x.countdown == y.countdown
                       ? 0
                       : 1;
        };
        int mismatches = 0, pairMismatches = 0, sample = 0;
        for (int runLength : { 16, 1, 7, 16, 32, 3, 16, 16, 5, 16 })
        {
            const FollowRuns runs (run, pairA, pairB, c.input, partner.input, sample, runLength);
            const auto& [inputs, outputs, partnerInputs, outputsA, outputsB] = runs;
            for (int k = 0; k < runLength; ++k)
            {
                const float expected = single.follow (inputs[k]);
                mismatches += same (outputs[k], expected, c.roundingScale) ? 0 : 1;
                pairMismatches += same (outputsA[k], expected, c.roundingScale) ? 0 : 1;
                pairMismatches += same (outputsB[k], partnerSingle.follow (partnerInputs[k]), partner.roundingScale) ? 0 : 1;
            }
            mismatches += differ (run, single, c.roundingScale);
            pairMismatches += differ (pairA, single, c.roundingScale) + differ (pairB, partnerSingle, partner.roundingScale);
            sample += runLength;
        }
        EXPECT_EQ (mismatches, 0) << c.name;
        EXPECT_EQ (pairMismatches, 0) << c.name << " with " << partner.name;
    }
}

// Runs of follows against single follows where inputs restart the ramp at every sample, so that
// four samples step by the reciprocal of the length and may differ from the single follows by
// rounding: outputs, the ramp's value and its step times its length stay within relativeBound of
// the input's scale, and its target and countdown are exact. Inputs that stand still, restart at every sample,
// mix both in every pattern, jump, or sit at the smallest lengths; runs of every length up to 16
// and of a whole control chunk; each case alone and paired with the next.
TEST (EngineFunctions, OpenRampRestartingRunsStayWithinRoundingOfSingleFollows)
{
    constexpr float relativeBound = 1.0e-6f;
    struct LaneCase
    {
        const char* name;
        float scale;                        // largest input
        std::function<float (int)> input;   // input at sample i
    };
    auto hash = [] (int i) { return (float) ((i * 7919 + 13) % 101) / 101.0f; };
    const LaneCase cases[] {
        { "constant", 300.0f, [] (int) { return 300.0f; } },
        { "slow delay", 340.0f, [] (int i) { return 300.0f + 40.0f * std::sin (0.0007f * (float) i); } },
        { "fast delay", 1300.0f, [] (int i) { return 700.0f + 600.0f * std::sin (0.05f * (float) i); } },
        { "around zero", 0.5f, [] (int i) { return 0.5f * std::sin (0.002f * (float) i); } },
        { "noise", 1.0f, [hash] (int i) { return hash (i); } },
        { "moving, every 7th held", 340.0f,
          [] (int i) { return 300.0f + 40.0f * std::sin (0.003f * (float) (i - (i % 7 == 6 ? 1 : 0))); } },
        { "moving, then held", 500.0f, [] (int i) { return 400.0f + 2.0f * (float) std::min (i % 74, 37); } },
        { "jumps", 30.0f, [] (int i) { return (float) ((i / 9) % 4) * 10.0f; } },
        { "moving, stopping", 1000.0f, [] (int i) { return i < 700 ? 200.0f + (float) i : 900.0f; } },
    };
    const int lengths[] { 1, 2, 3, 5, 720, 1200, 7680 };
    const int numCases = (int) std::size (cases);
    int roundedCases = 0;
    for (int length : lengths)
        for (int index = 0; index < numCases; ++index)
        {
            const auto& c = cases[index];
            const auto& partner = cases[(index + 1) % numCases];
            OpenRamp single, run, pairA, pairB, partnerSingle;
            for (auto* r : { &single, &run, &pairA })
            {
                r->reset (length);
                r->setCurrentAndTargetValue (0.5f * c.input (0));
            }
            for (auto* r : { &pairB, &partnerSingle })
            {
                r->reset (length + 1);
                r->setCurrentAndTargetValue (0.5f * partner.input (0));
            }
            float worst = 0.0f;   // largest distance relative to the scale
            int exactMismatches = 0;
            auto compare = [&worst, &exactMismatches, length] (const OpenRamp& x, const OpenRamp& y, float scale)
            {
                worst = std::max ({ worst, std::abs (x.current - y.current) / scale,
                                    std::abs (x.step - y.step) * (float) (length + 1) / scale });
                exactMismatches += x.target == y.target && x.countdown == y.countdown ? 0 : 1;
            };
            int sample = 0;
            for (int round = 0; sample < 2500; ++round)
            {
                const int runLength = round % 17 == 16 ? maxControlChunk : 1 + round % 16;
                const FollowRuns runs (run, pairA, pairB, c.input, partner.input, sample, runLength);
                const auto& [inputs, outputs, partnerInputs, outputsA, outputsB] = runs;
                for (int k = 0; k < runLength; ++k)
                {
                    const float expected = single.follow (inputs[k]);
                    const float partnerExpected = partnerSingle.follow (partnerInputs[k]);
                    worst = std::max ({ worst, std::abs (outputs[k] - expected) / c.scale,
                                        std::abs (outputsA[k] - expected) / c.scale,
                                        std::abs (outputsB[k] - partnerExpected) / partner.scale });
                }
                compare (run, single, c.scale);
                compare (pairA, single, c.scale);
                compare (pairB, partnerSingle, partner.scale);
                sample += runLength;
            }
            roundedCases += worst > 0.0f ? 1 : 0;
            EXPECT_LE (worst, relativeBound) << c.name << " with " << partner.name << ", " << length << " steps";
            EXPECT_EQ (exactMismatches, 0) << c.name << " with " << partner.name << ", " << length << " steps";
        }
    // The runs did step by the reciprocal (rounding differences appeared somewhere).
    EXPECT_GT (roundedCases, 0);
}

// Runs against single follows, each run also made in place (outputs written over the inputs),
// alone and paired with the next case: inputs that move, creep by none, one or two float steps
// (so that restarts and samples within the tolerance mix irregularly), hold at every fifth sample,
// stand on the target, and sit at edge values (denormals, signed zeros, large values of either
// sign), which must stay finite. Where fours restart at each sample the run steps by the
// reciprocal of the length (within roundingBound of the case's scale, like the test above); the
// other cases are bit for bit.
TEST (EngineFunctions, OpenRampRunsInPlaceAndMixedFollowAsSingleFollowsDo)
{
    struct MixedCase
    {
        const char* name;
        int length;
        std::function<float (int)> input;
        float roundingScale = 0.0f;         // largest value where the run may round apart, else 0
    };
    constexpr float roundingBound = 1.0e-6f;
    auto creeping = [] (float start, unsigned salt)
    {
        return [start, salt] (int i)
        {
            float x = start;
            for (int j = 0; j < i; ++j)
                for (unsigned k = 0; k < ((unsigned) j * 2654435761u + salt) % 3u; ++k)
                    x = std::nextafter (x, 1.0e6f);
            return x;
        };
    };
    const float denormal = std::numeric_limits<float>::denorm_min();
    const MixedCase cases[] {
        { "moving", 1200, [] (int i) { return 300.0f + 40.0f * std::sin (0.01f * (float) i); }, 340.0f },
        { "creeping", 1200, creeping (300.0f, 7u), 301.0f },
        { "creeping, short ramp", 3, creeping (1800.0f, 3u), 1801.0f },
        { "every fifth held", 720, [] (int i) { return 0.2f * std::sin (0.05f * (float) (i - (i % 5 == 4 ? 1 : 0))); }, 0.2f },
        { "on the target", 1200, [] (int) { return 42.0f; } },
        { "a step every fourth sample, ramps end between", 2, [] (int i) { return 3.3f * std::sin (1.7f * (float) (i / 4)); } },
        { "a step every third sample, ramps end between", 2, [] (int i) { return 0.7f + std::cos (0.9f * (float) (i / 3)); } },
        { "denormals", 1200, [denormal] (int i) { return (float) (i % 3) * denormal; } },
        { "signed zeros", 2, [] (int i) { return i % 2 == 0 ? 0.0f : -0.0f; } },
        { "large, both signs", 1200, [] (int i) { return (i / 3) % 2 == 0 ? 1.0e30f : -1.0e30f; }, 1.0e30f },
        { "large, ramp ends", 24, [] (int i) { return i < 5 ? 1.5e38f : -1.5e38f; } },
    };
    const int runLengths[] { 16, 3, 16, 9, 32, 4, 16, 1, 16, 13 };
    const int numCases = (int) std::size (cases);
    for (int index = 0; index < numCases; ++index)
    {
        const auto& c = cases[index];
        const auto& partner = cases[(index + 1) % numCases];
        for (bool inPlace : { false, true })
        {
            OpenRamp single, run, pairA, pairB, partnerSingle;
            for (auto* r : { &single, &run, &pairA })
                r->reset (c.length);
            for (auto* r : { &pairB, &partnerSingle })
                r->reset (partner.length);
            auto same = [] (float x, float y, float scale)
            {
                return scale > 0.0f ? std::abs (x - y) <= roundingBound * scale : std::memcmp (&x, &y, sizeof x) == 0;
            };
            auto sameState = [same] (const OpenRamp& x, const OpenRamp& y, float scale)
            {
                return same (x.current, y.current, scale) && x.target == y.target && x.countdown == y.countdown
                       && same (x.step * (float) x.length, y.step * (float) y.length, scale);
            };
            int mismatches = 0, infinite = 0, sample = 0;
            for (int runLength : runLengths)
            {
                float inputs[maxControlChunk], partnerInputs[maxControlChunk];
                float outputs[maxControlChunk], outputsA[maxControlChunk], outputsB[maxControlChunk];
                for (int k = 0; k < runLength; ++k)
                {
                    inputs[k] = c.input (sample + k);
                    partnerInputs[k] = partner.input (sample + k);
                }
                if (inPlace)
                {
                    std::copy (inputs, inputs + runLength, outputs);
                    std::copy (inputs, inputs + runLength, outputsA);
                    std::copy (partnerInputs, partnerInputs + runLength, outputsB);
                    run.followRun (outputs, outputs, runLength);
                    OpenRamp::followRuns (pairA, outputsA, outputsA, pairB, outputsB, outputsB, runLength);
                }
                else
                {
                    run.followRun (inputs, outputs, runLength);
                    OpenRamp::followRuns (pairA, inputs, outputsA, pairB, partnerInputs, outputsB, runLength);
                }
                for (int k = 0; k < runLength; ++k)
                {
                    const float expected = single.follow (inputs[k]);
                    const float partnerExpected = partnerSingle.follow (partnerInputs[k]);
                    mismatches += (same (outputs[k], expected, c.roundingScale) ? 0 : 1)
                                  + (same (outputsA[k], expected, c.roundingScale) ? 0 : 1)
                                  + (same (outputsB[k], partnerExpected, partner.roundingScale) ? 0 : 1);
                    infinite += std::isfinite (outputs[k]) && std::isfinite (outputsA[k]) && std::isfinite (outputsB[k]) ? 0 : 1;
                }
                mismatches += (sameState (run, single, c.roundingScale) ? 0 : 1) + (sameState (pairA, single, c.roundingScale) ? 0 : 1)
                              + (sameState (pairB, partnerSingle, partner.roundingScale) ? 0 : 1);
                sample += runLength;
            }
            EXPECT_EQ (mismatches, 0) << c.name << " with " << partner.name << (inPlace ? ", in place" : "");
            EXPECT_EQ (infinite, 0) << c.name << " with " << partner.name << (inPlace ? ", in place" : "");
        }
    }
}

// The max-then-min clamp gives jlimit's value bit for bit: inside, at and beyond both limits,
// signed zeros, infinities and NaN.
TEST (EngineFunctions, ClampBetweenIsJlimitBitForBit)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float values[] { -5.0f, -3.0f, -2.9999998f, -0.0f, 0.0f, 1.0e-40f, 0.7f, 3.0f, 3.0000002f, 7.0f, inf, -inf,
                           std::numeric_limits<float>::quiet_NaN() };
    const std::pair<float, float> limits[] { { -3.0f, 3.0f }, { 0.0f, 0.985f }, { -0.0f, 0.0f }, { 0.0f, 0.0f } };
    for (const auto& [low, high] : limits)
        for (float x : values)
        {
            const float expected = juce::jlimit (low, high, x);
            const float actual = clampBetween (x, low, high);
            EXPECT_TRUE (std::memcmp (&expected, &actual, sizeof (float)) == 0 || (std::isnan (expected) && std::isnan (actual)))
                << x << " in [" << low << ", " << high << "]: " << actual << " against " << expected;
        }
}
