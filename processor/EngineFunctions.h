#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "JuceCompat.h"
#include "SimdLanes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <tuple>

// Small shared functions of the chorus engine (also used by the UI's easing).

using EngineRamp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

inline float clamp01 (float x) noexcept
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

// (3 - 2t) t^2 with t clamped to [0, 1].
inline float smoothstep (float t) noexcept
{
    t = clamp01 (t);
    return (3.0f - 2.0f * t) * t * t;
}

// juce::jlimit (low, high, x) for low <= high, NaN and signed zeros included, written as a max
// then a min so that block loops take one instruction for each.
inline float clampBetween (float x, float low, float high) noexcept
{
    return std::min (std::max (x, low), high);
}

// A rational tanh-like clipper on [-3, 3].
inline float softClip (float x) noexcept
{
    x = clampBetween (x, -3.0f, 3.0f);
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2 + 0.000001f);
}

// Four overlapping rising steps over the swirl range.
using BandWeights = std::array<float, 4>;

inline BandWeights macroBandWeights (float x) noexcept
{
    x = clamp01 (x);
    return { smoothstep (x / 0.55f),
             smoothstep ((x - 0.46f) / 0.24f),
             smoothstep ((x - 0.68f) / 0.2f),
             smoothstep ((x - 0.86f) / 0.14f) };
}

// fallback when x is not finite, else x clamped to [-8, 8].
inline float clampFinite (float x, float fallback = 0.0f) noexcept
{
    if (! std::isfinite (x))
        return fallback;
    return juce::jlimit (-8.0f, 8.0f, x);
}

// Fractional part, in [0, 1).
inline float wrapPhase (float x) noexcept
{
    float f;
    if (std::abs (x) < 8388608.0f)
    {
        // Truncation is exact here and much cheaper than floor without SSE4.1; the result is
        // the same as x - floor (x).
        f = x - (float) (int) x;
        if (f < 0.0f)
            f += 1.0f;
    }
    else
    {
        f = x - std::floor (x);
    }
    if (f >= 1.0f) // x a hair below an integer can round up to 1
        f = 0.0f;
    return f;
}

inline float centsToRatio (float cents) noexcept
{
    return std::pow (2.0f, cents / 1200.0f);
}

inline float msToSamples (float ms, float sampleRate) noexcept
{
    return ms * 0.001f * sampleRate;
}

// Ramp length floor(sampleRate * ms / 1000) steps; the current value jumps to the target.
template <typename Ramp>
inline void setRampLengthMs (Ramp& ramp, double sampleRate, double ms) noexcept
{
    ramp.reset ((int) std::floor (sampleRate * ms / 1000.0));
}

// Sets the ramp's current value and target with no steps left.
template <typename Ramp>
inline void setRampValue (Ramp& ramp, float value) noexcept
{
    ramp.setCurrentAndTargetValue (value);
}

// A target that is approximately the current target leaves the ramp alone.
template <typename Ramp>
inline void setRampTarget (Ramp& ramp, float target) noexcept
{
    olv::setTargetIfChanged (ramp, target);
}

// Longest run of samples the engine computes its modulation for at once.
inline constexpr int maxControlChunk = 32;

// The arithmetic of EngineRamp (linear steps that restart at each new target), with its state open
// so that block loops can run it inline and side by side.
struct OpenRamp
{
    float current = 0.0f, target = 0.0f, step = 0.0f;
    int countdown = 0, length = 0;

    void reset (int numSteps) noexcept
    {
        length = numSteps;
        setCurrentAndTargetValue (target);
    }
    void setCurrentAndTargetValue (float value) noexcept
    {
        current = target = value;
        countdown = 0;
    }
    void setTargetValue (float value) noexcept
    {
        if (value == target)
            return;
        if (length <= 0)
        {
            setCurrentAndTargetValue (value);
            return;
        }
        target = value;
        countdown = length;
        step = (target - current) / (float) countdown;
    }
    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;
        --countdown;
        current = countdown > 0 ? current + step : target;
        return current;
    }
    float skip (int numSamples) noexcept
    {
        if (numSamples >= countdown)
        {
            setCurrentAndTargetValue (target);
            return target;
        }
        current += step * (float) numSamples;
        countdown -= numSamples;
        return current;
    }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    bool isSmoothing() const noexcept { return countdown > 0; }

    // setRampTarget (x), then getNextValue().
    float follow (float x) noexcept
    {
        // Within the smallest normal or a float step of the target: one comparison.
        if (! withinTolerance (target, x))
            setTargetValue (x);
        return getNextValue();
    }

    // follow (inputs[k]) for k = 0..n-1 into outputs (which may be inputs). An input that moves
    // past the tolerance at every sample restarts the ramp at every sample, so the ramp steps by
    // (input - current) / length each time; four such samples run as a bare recurrence.
    void followRun (const float* inputs, float* outputs, int n) noexcept
    {
        if (n > 0)
            followRun (inputs, outputs, n, ! withinTolerance (target, inputs[0]));
    }

    // followRun, told whether the run restarts the ramp (at its first sample, or at every sample:
    // length >= 2 && restartsEverySample), so cannot stay on the target.
    void followRun (const float* inputs, float* outputs, int n, bool restarts) noexcept
    {
        if (n <= 0)
            return;
        const RunScan scan (*this, inputs, n);
        if (! restarts && scan.stays)
            stepRun (outputs, n);
        else
            followScanned (scan, inputs, outputs, n);
    }

    // a.followRun (inputsA, outputsA, n) and b.followRun (inputsB, outputsB, n), both ramps'
    // samples side by side in one loop, so that their recurrences overlap.
    static void followRuns (OpenRamp& a, const float* inputsA, float* outputsA, OpenRamp& b, const float* inputsB,
                            float* outputsB, int n) noexcept
    {
        if (n <= 0)
            return;
        const RunScan scanA (a, inputsA, n), scanB (b, inputsB, n);
        if (scanA.stays || scanB.stays)
        {
            for (auto [ramp, inputs, outputs, scan] : { std::tuple (&a, inputsA, outputsA, &scanA),
                                                        std::tuple (&b, inputsB, outputsB, &scanB) })
            {
                if (scan->stays)
                    ramp->stepRun (outputs, n);
                else
                    ramp->followScanned (*scan, inputs, outputs, n);
            }
            return;
        }
        RunState stateA (a), stateB (b);
        if (scanA.restartsEach && scanB.restartsEach)
        {
            // Both restart at each sample up to the last four: one branch-free loop for both.
            const float ra = stateA.reciprocal, rb = stateB.reciprocal;
            const float lastA = inputsA[scanA.blocked - 1], lastB = inputsB[scanB.blocked - 1]; // before outputs overwrite them
            float va = stateA.c, vb = stateB.c, riseA = stateA.s, riseB = stateB.s;
            for (int k = 0; k < scanA.blocked; ++k)
            {
                riseA = (inputsA[k] - va) * ra;
                riseB = (inputsB[k] - vb) * rb;
                va = va + riseA;
                vb = vb + riseB;
                outputsA[k] = va;
                outputsB[k] = vb;
            }
            stateA.restarted (va, riseA, lastA);
            stateB.restarted (vb, riseB, lastB);
            for (int k = scanA.blocked; k < n; ++k)
            {
                outputsA[k] = stateA.follow (inputsA[k]);
                outputsB[k] = stateB.follow (inputsB[k]);
            }
        }
        else
        {
            RunState* states[] { &stateA, &stateB };
            followBlocks (states, { inputsA, inputsB }, { outputsA, outputsB }, n, scanA.restartsEach || scanB.restartsEach);
        }
        stateA.store (a);
        stateB.store (b);
    }

    // getNextValue() for k = 0..n-1 into outputs: the steps while the countdown lasts, then the
    // target.
    void stepRun (float* outputs, int n) noexcept
    {
        int k = 0;
        if (countdown > 0)
        {
            const int steps = std::min (n, countdown - 1);
            float c = current;
            const float s = step;
            for (; k < steps; ++k)
            {
                c = c + s;
                outputs[k] = c;
            }
            current = c;
            countdown -= steps;
            if (k < n)
            {
                setCurrentAndTargetValue (target);
                outputs[k++] = target;
            }
        }
        const float t = target;
        for (; k < n; ++k)
            outputs[k] = t;
    }

    // follow (inputs[k]) for k = 0..n-1, one at a time, the state in locals (outputs could alias
    // the members).
    void followEach (const float* inputs, float* outputs, int n) noexcept
    {
        RunState state (*this);
        for (int k = 0; k < n; ++k)
            outputs[k] = state.follow (inputs[k]);
        state.store (*this);
    }

    // Whether follow would set a new target at each of n inputs.
    bool restartsEverySample (const float* inputs, int n) const noexcept
    {
        int still = withinTolerance (target, inputs[0]) ? 1 : 0;
        for (int k = 1; k < n; ++k)
            still |= withinTolerance (inputs[k - 1], inputs[k]) ? 1 : 0;
        return still == 0;
    }

    // Whether follow would keep the present target at each of n inputs.
    bool staysOnTarget (const float* inputs, int n) const noexcept
    {
        int moved = 0;
        for (int k = 0; k < n; ++k)
            moved |= withinTolerance (target, inputs[k]) ? 0 : 1;
        return moved == 0;
    }

    // follow's test: within the smallest normal or a float step of each other.
    static bool withinTolerance (float a, float b) noexcept
    {
        const float tolerance = std::max (std::numeric_limits<float>::min(),
                                          std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b)));
        return std::abs (a - b) <= tolerance;
    }

private:
    // One pass over a run's inputs in lanes. An input within the tolerance of the target at the
    // first sample keeps the ramp there, so the run can only stay: whether every input does. Else
    // it can only move: whether each of the run's whole fours restarts a ramp of at least two
    // steps (each input against the one before, the first against the target, all farther apart
    // than the tolerance; a NaN or equal infinities count as not restarting).
    struct RunScan
    {
        int blocked = 0;
        bool stays = false, restartsEach = false;

        RunScan (const OpenRamp& r, const float* inputs, int n) noexcept
        {
            using Lanes = FloatLanes4;
            using Indices = xsimd::batch<uint32_t, Lanes::arch_type>;
            const Lanes smallest (std::numeric_limits<float>::min()), epsilon (std::numeric_limits<float>::epsilon());
            auto tolerance = [&] (Lanes x, Lanes y) { return xsimd::max (smallest, epsilon * xsimd::max (xsimd::abs (x), xsimd::abs (y))); };
            blocked = n & ~3;
            const Lanes target (r.target);
            if (withinTolerance (r.target, inputs[0]))
            {
                Lanes::batch_bool_type within (true);
                for (int k = 0; k < blocked; k += 4)
                {
                    const Lanes x = Lanes::load_unaligned (inputs + k);
                    within = within & (xsimd::abs (x - target) <= tolerance (x, target));
                }
                int movedTail = 0;
                for (int k = blocked; k < n; ++k)
                    movedTail |= withinTolerance (r.target, inputs[k]) ? 0 : 1;
                stays = movedTail == 0 && xsimd::all (within);
                return;
            }
            if (blocked == 0 || r.length < 2)
                return;
            Lanes::batch_bool_type restarts (true);
            for (int k = 0; k < blocked; k += 4)
            {
                const Lanes x = Lanes::load_unaligned (inputs + k);
                const Lanes before = k == 0 ? xsimd::select (xsimd::batch_bool_constant<Lanes, true, false, false, false> {}, target,
                                                             xsimd::swizzle (x, xsimd::batch_constant<Indices, 0, 0, 1, 2> {}))
                                            : Lanes::load_unaligned (inputs + k - 1);
                restarts = restarts & (xsimd::abs (x - before) > tolerance (x, before));
            }
            restartsEach = xsimd::all (restarts);
        }
    };

    // followRun for a run that does not stay on the target, its scan made.
    void followScanned (const RunScan& scan, const float* inputs, float* outputs, int n) noexcept
    {
        RunState state (*this);
        if (scan.restartsEach)
        {
            state.restartEach (inputs, outputs, scan.blocked);
            state.followTail (inputs, outputs, scan.blocked, n);
        }
        else
        {
            RunState* states[] { &state };
            followBlocks (states, { inputs }, { outputs }, n, false);
        }
        state.store (*this);
    }

    // A run's ramp in locals. Where four follows each restart the ramp, each steps it by its
    // input's distance times the reciprocal of the length (not divided by the length: the
    // division's latency held up the whole recurrence); all other follows as follow does.
    struct RunState
    {
        float c, t, s, reciprocal;
        int left, steps;

        explicit RunState (const OpenRamp& r) noexcept
            : c (r.current), t (r.target), s (r.step), reciprocal (1.0f / (float) std::max (r.length, 1)),
              left (r.countdown), steps (r.length)
        {
        }

        void store (OpenRamp& r) const noexcept
        {
            r.current = c;
            r.target = t;
            r.step = s;
            r.countdown = left;
        }

        // follow (x).
        float follow (float x) noexcept
        {
            if (! withinTolerance (t, x) && x != t)
            {
                t = x;
                if (steps <= 0)
                {
                    c = x;
                    left = 0;
                }
                else
                {
                    left = steps;
                    s = (t - c) / (float) left;
                }
            }
            if (left <= 0)
                return t;
            --left;
            c = left > 0 ? c + s : t;
            return c;
        }

        // Whether follow would restart a ramp of at least two steps at each of the four inputs:
        // each input against the one before, the first against the target, none within the
        // tolerance (or equal).
        bool restartsAtEach (const float* inputs) const noexcept
        {
            using Indices = xsimd::batch<uint32_t, FloatLanes4::arch_type>;
            const FloatLanes4 x = FloatLanes4::load_unaligned (inputs);
            const FloatLanes4 before = xsimd::select (xsimd::batch_bool_constant<FloatLanes4, true, false, false, false> {},
                                                      FloatLanes4 (t),
                                                      xsimd::swizzle (x, xsimd::batch_constant<Indices, 0, 0, 1, 2> {}));
            const FloatLanes4 tolerance = xsimd::max (FloatLanes4 (std::numeric_limits<float>::min()),
                                                      FloatLanes4 (std::numeric_limits<float>::epsilon())
                                                          * xsimd::max (xsimd::abs (x), xsimd::abs (before)));
            const auto keeps = (xsimd::abs (x - before) <= tolerance) | (x == before);
            return steps >= 2 && ! xsimd::any (keeps);
        }

        // The state after follows that each restarted the ramp, the last to input last.
        void restarted (float value, float rise, float last) noexcept
        {
            c = value;
            s = rise;
            t = last;
            left = steps - 1;
        }

        // follow (inputs[k]) for k = 0..count-1 (count > 0), each of which restarts the ramp (outputs
        // may be inputs).
        void restartEach (const float* inputs, float* outputs, int count) noexcept
        {
            const float last = inputs[count - 1]; // outputs may be inputs
            float value = c, rise = s;
            for (int k = 0; k < count; ++k)
            {
                rise = (inputs[k] - value) * reciprocal;
                value = value + rise;
                outputs[k] = value;
            }
            restarted (value, rise, last);
        }

        // follow (inputs[k]) for k = from..n-1.
        void followTail (const float* inputs, float* outputs, int from, int n) noexcept
        {
            for (int k = from; k < n; ++k)
                outputs[k] = follow (inputs[k]);
        }

        // follow (inputs[j]) for j = 0..3 (outputs may be inputs).
        void followFour (const float* inputs, float* outputs) noexcept
        {
            if (! restartsAtEach (inputs))
            {
                for (int j = 0; j < 4; ++j)
                    outputs[j] = follow (inputs[j]);
                return;
            }
            const float last = inputs[3];
            float value = c, rise = s;
            for (int j = 0; j < 4; ++j)
            {
                rise = (inputs[j] - value) * reciprocal;
                value = value + rise;
                outputs[j] = value;
            }
            c = value;
            s = rise;
            t = last;
            left = steps - 1;
        }
    };

    // Up to two ramps of at least one step each in lanes 0 and 1 (lanes 2 and 3 repeat them),
    // followed sample by sample with selects instead of branches. The same floats as follow.
    struct RampLanes
    {
        FloatLanes4 c, t, s, left, steps;

        template <size_t numRamps>
        explicit RampLanes (RunState* (&states)[numRamps]) noexcept
        {
            static_assert (numRamps == 1 || numRamps == 2, "one or two ramps");
            const RunState& a = *states[0];
            const RunState& b = *states[numRamps - 1];
            auto pair = [] (float x, float y)
            {
                alignas (16) const float values[] { x, y, x, y };
                return FloatLanes4::load_aligned (values);
            };
            c = pair (a.c, b.c);
            t = pair (a.t, b.t);
            s = pair (a.s, b.s);
            left = pair ((float) a.left, (float) b.left);
            steps = pair ((float) a.steps, (float) b.steps);
        }

        // follow for samples k..k+3 of each ramp's inputs into its outputs (which may be the inputs).
        template <size_t numRamps>
        void followFour (const std::array<const float*, numRamps>& inputs, const std::array<float*, numRamps>& outputs,
                         int k) noexcept
        {
            using Indices = xsimd::batch<uint32_t, FloatLanes4::arch_type>;
            using Pairs = xsimd::batch<double, FloatLanes4::arch_type>;
            auto pairs = [] (FloatLanes4 v) { return xsimd::bitwise_cast<Pairs> (v); };
            const FloatLanes4 a = FloatLanes4::load_unaligned (inputs[0] + k);
            const FloatLanes4 b = FloatLanes4::load_unaligned (inputs[numRamps - 1] + k);
            const FloatLanes4 low = xsimd::zip_lo (a, b), high = xsimd::zip_hi (a, b);
            const FloatLanes4 y0 = follow (low);
            const FloatLanes4 y1 = follow (xsimd::swizzle (low, xsimd::batch_constant<Indices, 2, 3, 2, 3> {}));
            const FloatLanes4 y2 = follow (high);
            const FloatLanes4 y3 = follow (xsimd::swizzle (high, xsimd::batch_constant<Indices, 2, 3, 2, 3> {}));
            const Pairs first = pairs (xsimd::zip_lo (y0, y1)), second = pairs (xsimd::zip_lo (y2, y3));
            xsimd::bitwise_cast<FloatLanes4> (xsimd::zip_lo (first, second)).store_unaligned (outputs[0] + k);
            if constexpr (numRamps == 2)
                xsimd::bitwise_cast<FloatLanes4> (xsimd::zip_hi (first, second)).store_unaligned (outputs[1] + k);
        }

        // follow (x) in each lane.
        FloatLanes4 follow (FloatLanes4 x) noexcept
        {
            const FloatLanes4 tolerance = xsimd::max (FloatLanes4 (std::numeric_limits<float>::min()),
                                                      FloatLanes4 (std::numeric_limits<float>::epsilon())
                                                          * xsimd::max (xsimd::abs (t), xsimd::abs (x)));
            const auto within = xsimd::abs (t - x) <= tolerance;
            const auto restarts = (! within) & (x != t);
            const FloatLanes4 zero (0.0f), one (1.0f);
            t = xsimd::select (restarts, x, t);
            s = xsimd::select (restarts, (x - c) / steps, s);
            left = xsimd::select (restarts, steps, left);
            const auto moving = left > zero;
            left = xsimd::select (moving, left - one, left);
            c = xsimd::select (moving, xsimd::select (left > zero, c + s, t), c);
            return xsimd::select (moving, c, t);
        }

        // The ramps' states back from the lanes.
        template <size_t numRamps>
        void store (RunState* (&states)[numRamps]) const noexcept
        {
            alignas (16) float values[4][4];
            c.store_aligned (values[0]);
            t.store_aligned (values[1]);
            s.store_aligned (values[2]);
            left.store_aligned (values[3]);
            for (size_t r = 0; r < numRamps; ++r)
            {
                states[r]->c = values[0][r];
                states[r]->t = values[1][r];
                states[r]->s = values[2][r];
                states[r]->left = (int) values[3][r];
            }
        }
    };

    // follow for each ramp's inputs, four samples at a time and the last ones one by one; the
    // ramps side by side, so that their recurrences overlap.
    template <size_t numRamps>
    static void followBlocks (RunState* (&states)[numRamps], const std::array<const float*, numRamps>& inputs,
                              const std::array<float*, numRamps>& outputs, int n, bool restartsEach) noexcept
    {
        bool ramping = true;
        for (auto* state : states)
            ramping = ramping && state->steps > 0;
        int k = 0;
        if (ramping && ! restartsEach)
        {
            // No ramp restarts at each sample of the run: all fours in lanes, the state packed once.
            RampLanes lanes (states);
            for (; k + 4 <= n; k += 4)
                lanes.followFour (inputs, outputs, k);
            lanes.store (states);
        }
        for (; k + 4 <= n; k += 4)
        {
            bool restartEach = true;
            for (size_t r = 0; r < numRamps; ++r)
                restartEach = restartEach && states[r]->restartsAtEach (inputs[r] + k);
            if (restartEach || ! ramping)
            {
                for (size_t r = 0; r < numRamps; ++r)
                    states[r]->followFour (inputs[r] + k, outputs[r] + k);
                continue;
            }
            // Restarts and creeps within the tolerance mixed: too irregular to branch on.
            RampLanes lanes (states);
            lanes.followFour (inputs, outputs, k);
            lanes.store (states);
        }
        for (; k < n; ++k)
            for (size_t r = 0; r < numRamps; ++r)
                outputs[r][k] = states[r]->follow (inputs[r][k]);
    }
};

// Prepares a state-variable filter for the given ProcessSpec with resonance 0.707 and cleared state.
void setupStateVariableFilter (juce::dsp::StateVariableTPTFilter<float>& filter, const juce::dsp::ProcessSpec& spec,
                               juce::dsp::StateVariableTPTFilterType type, float cutoffHz);
