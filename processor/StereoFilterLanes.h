#pragma once

#include "InlineBiquad.h"
#include "InlineStateVariableFilter.h"
#include "SimdLanes.h"

#include <algorithm>

// Filters over a stereo pair in four lanes. Two filters in series step together: lanes 0 and 2
// run the first filter on left and right, lanes 1 and 3 the second one sample behind. Each lane
// does its scalar filter's own arithmetic, so the output is the per-channel loops' output.
//
// Stages is a struct with the two filters' scalar steps and their lane form:
//   float first (int channel, float x), float second (int channel, float x)
//   void load(), void store()            (lane state from and back to the scalar states)
//   FloatLanes4 step (FloatLanes4 x)     (x: first left, second left, first right, second right)
template <typename Stages>
void processSeriesInLanes (Stages& stages, float* left, float* right, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;
    if (numSamples == 1)
    {
        left[0] = stages.second (0, stages.first (0, left[0]));
        right[0] = stages.second (1, stages.first (1, right[0]));
        return;
    }

    using Arch = FloatLanes4::arch_type;
    // A step's outputs as (second left, second right, first left, first right): the lower pair is
    // stored, the upper pair goes on with the next inputs.
    constexpr xsimd::batch_constant<xsimd::batch<uint32_t, Arch>, 1, 3, 0, 2> secondsFirst {};

    // Sample 0 through the first filter alone; from there each step takes the first filter's
    // last output into the second and the next input into the first.
    const float firstLeft = stages.first (0, left[0]);
    const float firstRight = stages.first (1, right[0]);
    stages.load();
    FloatLanes4 carried { 0.0f, 0.0f, firstLeft, firstRight };

    constexpr int chunk = 64;
    // Inputs as left/right pairs (one pair spare for the last lane load), outputs the same way
    // (the last step's upper lanes land in the spare pair).
    float inputs[2 * chunk + 2];
    float outputs[2 * chunk + 2];
    inputs[0] = inputs[1] = 0.0f;
    for (int start = 1; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        const float* l = left + start;
        const float* r = right + start;
        // Pair i + 1 holds sample i, so the load at pair i has it in the upper lanes.
        for (int i = 0; i < n; ++i)
        {
            inputs[2 * i + 2] = l[i];
            inputs[2 * i + 3] = r[i];
        }
        for (int i = 0; i < n; ++i)
        {
            const auto x = xsimd::zip_hi (FloatLanes4::load_unaligned (inputs + 2 * i), carried);
            carried = xsimd::swizzle (stages.step (x), secondsFirst);
            carried.store_unaligned (outputs + 2 * i);
        }
        {
            float* __restrict outLeft = left + start - 1;
            float* __restrict outRight = right + start - 1;
            for (int i = 0; i < n; ++i)
            {
                outLeft[i] = outputs[2 * i];
                outRight[i] = outputs[2 * i + 1];
            }
        }
    }
    stages.store();

    // The last sample's second stage.
    left[numSamples - 1] = stages.second (0, carried.get (2));
    right[numSamples - 1] = stages.second (1, carried.get (3));
}

// InlineBiquad::processSample in lanes: the outputs, the states moved on.
inline FloatLanes4 biquadLanes (FloatLanes4 b0, FloatLanes4 b1, FloatLanes4 b2, FloatLanes4 a1, FloatLanes4 a2,
                                FloatLanes4& s1, FloatLanes4& s2, FloatLanes4 x) noexcept
{
    const FloatLanes4 y = (b0 * x) + s1;
    s1 = (b1 * x) - (a1 * y) + s2;
    s2 = (b2 * x) - (a2 * y);
    return y;
}

// InlineStateVariableFilter::process in lanes: both outputs, the states moved on.
struct StateVariableLanes
{
    FloatLanes4 highPass, lowPass;
};

inline StateVariableLanes stateVariableLanes (FloatLanes4 g, FloatLanes4 gPlusR2, FloatLanes4 h, FloatLanes4& s1,
                                              FloatLanes4& s2, FloatLanes4 x) noexcept
{
    const FloatLanes4 yHP = h * (x - s1 * gPlusR2 - s2);
    const FloatLanes4 yBP = yHP * g + s1;
    s1 = yHP * g + yBP;
    const FloatLanes4 yLP = yBP * g + s2;
    s2 = yBP * g + yLP;
    return { yHP, yLP };
}

// A value for each lane of a series step: first left, second left, first right, second right.
inline FloatLanes4 seriesLanes (float first, float second) noexcept
{
    return { first, second, first, second };
}

// The lanes' states from the two filters' per-channel states (anything with s1 and s2), and back.
template <typename State>
void loadSeriesStates (const State* first, const State* second, FloatLanes4& s1, FloatLanes4& s2) noexcept
{
    s1 = FloatLanes4 { first[0].s1, second[0].s1, first[1].s1, second[1].s1 };
    s2 = FloatLanes4 { first[0].s2, second[0].s2, first[1].s2, second[1].s2 };
}

template <typename State>
void storeSeriesStates (State* first, State* second, FloatLanes4 s1, FloatLanes4 s2) noexcept
{
    alignas (16) float v1[4], v2[4];
    s1.store_aligned (v1);
    s2.store_aligned (v2);
    first[0] = { v1[0], v2[0] };
    second[0] = { v1[1], v2[1] };
    first[1] = { v1[2], v2[2] };
    second[1] = { v1[3], v2[3] };
}

// Two biquads in series (InlineBiquad's arithmetic), each with one coefficient set for both
// channels and a state per channel.
struct BiquadSeriesStages
{
    const InlineBiquad::Coefficients& firstCoefficients;
    const InlineBiquad::Coefficients& secondCoefficients;
    InlineBiquad::State* firstStates;
    InlineBiquad::State* secondStates;

    FloatLanes4 b0, b1, b2, a1, a2, s1, s2;

    BiquadSeriesStages (const InlineBiquad::Coefficients& first, const InlineBiquad::Coefficients& second,
                        InlineBiquad::State* firstStatesIn, InlineBiquad::State* secondStatesIn) noexcept
        : firstCoefficients (first), secondCoefficients (second), firstStates (firstStatesIn),
          secondStates (secondStatesIn),
          b0 (seriesLanes (first.b0, second.b0)),
          b1 (seriesLanes (first.b1, second.b1)),
          b2 (seriesLanes (first.b2, second.b2)),
          a1 (seriesLanes (first.a1, second.a1)),
          a2 (seriesLanes (first.a2, second.a2))
    {
    }

    float first (int c, float x) noexcept { return InlineBiquad::processSample (firstCoefficients, firstStates[c], x); }
    float second (int c, float x) noexcept { return InlineBiquad::processSample (secondCoefficients, secondStates[c], x); }

    void load() noexcept { loadSeriesStates (firstStates, secondStates, s1, s2); }
    void store() noexcept { storeSeriesStates (firstStates, secondStates, s1, s2); }

    FloatLanes4 step (FloatLanes4 x) noexcept { return biquadLanes (b0, b1, b2, a1, a2, s1, s2, x); }
};

// The biquads first then second over left and right in place.
inline void processBiquadSeries (const InlineBiquad::Coefficients& first, const InlineBiquad::Coefficients& second,
                                 InlineBiquad::State* firstStates, InlineBiquad::State* secondStates, float* left,
                                 float* right, int numSamples) noexcept
{
    BiquadSeriesStages stages (first, second, firstStates, secondStates);
    processSeriesInLanes (stages, left, right, numSamples);
}

// A state-variable high-pass then low-pass (InlineStateVariableFilter's arithmetic), each blended
// into its input by its own amount: x + (filtered - x) * amount.
struct StateVariableSeriesStages
{
    using Filter = InlineStateVariableFilter;

    const Filter::Coefficients& highPassCoefficients;
    const Filter::Coefficients& lowPassCoefficients;
    Filter::State* highPassStates;
    Filter::State* lowPassStates;
    float highPassAmount, lowPassAmount;

    FloatLanes4 g, gPlusR2, h, amount, s1, s2;
    FloatLanes4::batch_bool_type highPassLanes { true, false, true, false };

    StateVariableSeriesStages (const Filter::Coefficients& highPass, const Filter::Coefficients& lowPass,
                               Filter::State* highPassStatesIn, Filter::State* lowPassStatesIn, float highPassAmountIn,
                               float lowPassAmountIn) noexcept
        : highPassCoefficients (highPass), lowPassCoefficients (lowPass), highPassStates (highPassStatesIn),
          lowPassStates (lowPassStatesIn), highPassAmount (highPassAmountIn), lowPassAmount (lowPassAmountIn),
          g (seriesLanes (highPass.g, lowPass.g)),
          gPlusR2 (seriesLanes (highPass.g + highPass.r2, lowPass.g + lowPass.r2)),
          h (seriesLanes (highPass.h, lowPass.h)),
          amount (seriesLanes (highPassAmountIn, lowPassAmountIn))
    {
    }

    float first (int c, float x) noexcept
    {
        return x + (Filter::highPass (highPassCoefficients, highPassStates[c], x) - x) * highPassAmount;
    }
    float second (int c, float x) noexcept
    {
        return x + (Filter::lowPass (lowPassCoefficients, lowPassStates[c], x) - x) * lowPassAmount;
    }

    void load() noexcept { loadSeriesStates (highPassStates, lowPassStates, s1, s2); }
    void store() noexcept { storeSeriesStates (highPassStates, lowPassStates, s1, s2); }

    FloatLanes4 step (FloatLanes4 x) noexcept
    {
        const auto y = stateVariableLanes (g, gPlusR2, h, s1, s2, x);
        return x + (xsimd::select (highPassLanes, y.highPass, y.lowPass) - x) * amount;
    }
};

// One filter over a stereo pair, both channels in one step (lanes 0 and 1; the others run on the
// next pair and are dropped): left and right in, outLeft and outRight out (in place is fine).
// step (FloatLanes4 x) moves the lanes' state on and returns their outputs.
template <typename Step>
void processPairInLanes (Step& step, const float* left, const float* right, float* outLeft, float* outRight,
                         int numSamples) noexcept
{
    constexpr int chunk = 64;
    // Left/right pairs, one spare for the upper lanes of the last load and store.
    float inputs[2 * chunk + 2];
    float outputs[2 * chunk + 2];
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        for (int i = 0; i < n; ++i)
        {
            inputs[2 * i] = left[start + i];
            inputs[2 * i + 1] = right[start + i];
        }
        inputs[2 * n] = inputs[2 * n + 1] = 0.0f;
        for (int i = 0; i < n; ++i)
            step.step (FloatLanes4::load_unaligned (inputs + 2 * i)).store_unaligned (outputs + 2 * i);
        for (int i = 0; i < n; ++i)
        {
            outLeft[start + i] = outputs[2 * i];
            outRight[start + i] = outputs[2 * i + 1];
        }
    }
}

// One biquad (InlineBiquad's arithmetic) over a stereo pair in lanes.
inline void processBiquadPair (const InlineBiquad::Coefficients& c, InlineBiquad::State* states, const float* left,
                               const float* right, float* outLeft, float* outRight, int numSamples) noexcept
{
    struct Step
    {
        FloatLanes4 b0, b1, b2, a1, a2, s1, s2;

        FloatLanes4 step (FloatLanes4 x) noexcept { return biquadLanes (b0, b1, b2, a1, a2, s1, s2, x); }
    };
    Step lanes { { c.b0, c.b0, 0.0f, 0.0f }, { c.b1, c.b1, 0.0f, 0.0f }, { c.b2, c.b2, 0.0f, 0.0f },
                 { c.a1, c.a1, 0.0f, 0.0f }, { c.a2, c.a2, 0.0f, 0.0f },
                 { states[0].s1, states[1].s1, 0.0f, 0.0f }, { states[0].s2, states[1].s2, 0.0f, 0.0f } };
    processPairInLanes (lanes, left, right, outLeft, outRight, numSamples);
    states[0] = { lanes.s1.get (0), lanes.s2.get (0) };
    states[1] = { lanes.s1.get (1), lanes.s2.get (1) };
}

// One state-variable high-pass or low-pass (InlineStateVariableFilter's arithmetic) over a stereo
// pair in lanes, in place, blended into its input by amount: x + (filtered - x) * amount.
template <bool highPass>
void processStateVariablePair (const InlineStateVariableFilter::Coefficients& c, InlineStateVariableFilter::State* states,
                               float amount, float* left, float* right, int numSamples) noexcept
{
    struct Step
    {
        FloatLanes4 g, gPlusR2, h, amount, s1, s2;

        FloatLanes4 step (FloatLanes4 x) noexcept
        {
            const auto y = stateVariableLanes (g, gPlusR2, h, s1, s2, x);
            return x + ((highPass ? y.highPass : y.lowPass) - x) * amount;
        }
    };
    Step lanes { FloatLanes4 (c.g), FloatLanes4 (c.g + c.r2), FloatLanes4 (c.h), FloatLanes4 (amount),
                 { states[0].s1, states[1].s1, 0.0f, 0.0f }, { states[0].s2, states[1].s2, 0.0f, 0.0f } };
    processPairInLanes (lanes, left, right, left, right, numSamples);
    states[0] = { lanes.s1.get (0), lanes.s2.get (0) };
    states[1] = { lanes.s1.get (1), lanes.s2.get (1) };
}
