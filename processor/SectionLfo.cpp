#include "SectionLfo.h"

#include "ParameterLayout.h"
#include "SimdLanes.h"

#include <limits>

namespace
{
// Note lengths of the tempo divisions in beats (four beats to the bar).
constexpr std::array<double, numSubdivisions> subdivisionBeats {
    1.0 / 16.0, 3.0 / 32.0, 1.0 / 12.0, // 1/64, 1/64D, 1/32T
    1.0 / 8.0,  3.0 / 16.0, 1.0 / 6.0,  // 1/32, 1/32D, 1/16T
    1.0 / 4.0,  3.0 / 8.0,  1.0 / 3.0,  // 1/16, 1/16D, 1/8T
    1.0 / 2.0,  3.0 / 4.0,  2.0 / 3.0,  // 1/8, 1/8D, 1/4T
    1.0,        3.0 / 2.0,  4.0 / 3.0,  // 1/4, 1/4D, 1/2T
    2.0,        3.0,                    // 1/2, 1/2D
    4.0,        8.0                     // 1 Bar, 2 Bars
};

constexpr float minimumLfoRateHz = 0.01f;
constexpr float maximumLfoRateHz = 50.0f;
} // namespace

float lfoSmoothingMs (int shape) noexcept
{
    static constexpr float times[numLfoShapes] { 3.0f, 4.5f, 7.0f, 10.0f, 16.0f };
    return times[clampShapeIndex (shape)];
}

float subdivisionToHz (double bpm, int subdivisionIndex) noexcept
{
    const double tempo = bpm > 0.0 ? bpm : 120.0;
    const double beat = 60.0 / tempo;
    const double period = beat * subdivisionBeats[(size_t) juce::jlimit (0, numSubdivisions - 1, subdivisionIndex)];
    if (period <= 0.001)
        return maximumLfoRateHz;
    return (float) (1.0 / period);
}

float sectionRateControl (const SectionControls& controls) noexcept
{
    const bool synced = controls.time > 0.5f;
    return clamp01 (synced ? controls.rateBpm : controls.rate);
}

float sectionBaseRateHz (const SectionControls& controls, double bpm) noexcept
{
    const float control = sectionRateControl (controls);
    if (controls.time > 0.5f)
        return subdivisionToHz (bpm, subdivisionValueToIndex (control));
    return rateToHz (control);
}

float sectionLfoRateHz (const SectionControls& controls, double bpm, bool isSectionTwo) noexcept
{
    float rate = sectionBaseRateHz (controls, bpm);
    const float detune = clamp01 (controls.detune);
    if (detune > 0.0f)
    {
        const float cents = detuneCents (detune);
        rate *= centsToRatio (isSectionTwo ? cents : -cents);
    }
    return juce::jlimit (minimumLfoRateHz, maximumLfoRateHz, rate);
}

void setLfoPhaseConstants (LfoPhaseState& state, int phaseIndex) noexcept
{
    const auto& constants = lfoPhaseConstants[(size_t) clampPhaseIndex (phaseIndex)];
    state.rateMultiplier = constants.rateMultiplier;
    state.gain = constants.gain;
    state.delayOffsetMs = constants.delayOffsetMs;
    state.pan = constants.pan;
}

void startLfoPhase (LfoPhaseState& state, int shape, bool isSectionTwo, int phaseIndex, juce::Random& random) noexcept
{
    state.phase = wrapPhase ((std::min (random.nextFloat(), 0.9999999f) - 0.5f) * 0.018f);
    state.sine.restart();
    state.offset = lfoPhaseOffset (shape, isSectionTwo, phaseIndex);
    state.polarity = lfoPhasePolarity (shape, phaseIndex);
    state.heldValue = drawHeldValue (random);
    const float value = lfoShape (shape, state.phase + state.offset) * state.polarity;
    state.outputRamp.setCurrentAndTargetValue (value);
    state.smoothedOutput = value;
}

void LfoLineResponse::make (const int (&newLengths)[numLfoPhases], float newCoefficient) noexcept
{
    coefficient = newCoefficient;
    std::copy (newLengths, newLengths + numLfoPhases, lengths);

    // The rows follow the two recurrences in double precision: the ramp's position departs from
    // the line by decay^k of its start distance, less `trail` (1 - decay^k) line steps; the
    // one-pole takes each term through its own recurrence.
    const double c = newCoefficient;
    for (int i = 0; i < numLfoPhases; ++i)
    {
        const double perStep = 1.0 / (double) lengths[i];
        const double decayPerStep = 1.0 - perStep;
        const double trail = (double) lengths[i] - 1.0;
        double rampDecay = 1.0, rampGoneK = 0.0, outputGoneK = 0.0, fromRamp = 0.0, lag = 0.0;
        rampGone[0][i] = rampLag[0][i] = outputGone[0][i] = outputFromRamp[0][i] = outputLag[0][i] = 0.0f;
        for (int k = 1; k <= maxSamples; ++k)
        {
            rampDecay *= decayPerStep;
            rampGoneK = perStep + decayPerStep * rampGoneK; // 1 - decay^k
            outputGoneK = (1.0 - c) + c * outputGoneK;      // 1 - c^k
            const double rampLagK = (double) k - trail * rampGoneK;
            fromRamp = c * fromRamp + (1.0 - c) * rampDecay;
            lag = c * lag + (1.0 - c) * rampLagK;
            rampGone[k][i] = (float) rampGoneK;
            rampLag[k][i] = (float) rampLagK;
            outputGone[k][i] = (float) outputGoneK;
            outputFromRamp[k][i] = (float) fromRamp;
            outputLag[k][i] = (float) lag;
        }
    }
}

namespace
{
using LaneRows = float[maxLfoChunk][numLfoPhases];
using Lanes = float[numLfoPhases];
using Lane4 = FloatLanes4;

inline Lane4 load4 (const float* p) noexcept { return Lane4::load_unaligned (p); }
inline void store4 (float* p, const Lane4& v) noexcept { v.store_unaligned (p); }

// lfoShape's Sine: every index but those of the other four shapes.
bool lfoShapeIsSine (int shape) noexcept
{
    return shape != LfoShapeIndex::triangle && shape != LfoShapeIndex::saw && shape != LfoShapeIndex::square
        && shape != LfoShapeIndex::random;
}

struct PhasePolarities
{
    float values[numLfoShapes][numLfoPhases];
};

PhasePolarities makePhasePolarities() noexcept
{
    PhasePolarities t {};
    for (int shape = 0; shape < numLfoShapes; ++shape)
        for (int phase = 0; phase < numLfoPhases; ++phase)
            t.values[shape][phase] = lfoPhasePolarity (shape, phase);
    return t;
}

// lfoPhasePolarity by shape and phase.
const PhasePolarities phasePolarityTable = makePhasePolarities();
const auto& phasePolarities = phasePolarityTable.values;

// x in [0, 2) wrapped into [0, 1), as wrapPhase does: the truncation is exact.
// (Phases lie in [0, 1), their steps and offsets below one cycle.)
inline float wrapOnce (float x) noexcept
{
    return x - (float) (int) x;
}

// The same as a select: the subtraction of one is exact in [1, 2), and it leaves a phase step
// that a recurrence waits on shorter than the truncation's two conversions.
inline Lane4 wrapOnce (const Lane4& x) noexcept
{
    return xsimd::select (x >= Lane4 (1.0f), x - 1.0f, x);
}

// x + offset wrapped into [0, 1) for x and offset in [0, 1).
inline float wrapSum (float x, float offset) noexcept
{
    return wrapOnce (x + offset);
}

// Off a recurrence, one subtracted under a mask: the same floats in fewer operations.
inline Lane4 wrapSum (const Lane4& x, const Lane4& offset) noexcept
{
    const Lane4 sum = x + offset;
    return sum - xsimd::select (sum >= Lane4 (1.0f), Lane4 (1.0f), Lane4 (0.0f));
}

// The phases after n steps, each step wrapped as the per-sample form wraps it. The steps are not
// negative, so where the plain sums stay below one no step wrapped, and they are the phases; only
// a chunk with a wrap takes the wrapping steps, whose recurrence waits longer on each.
inline Lane4 phasesAtEnd (const Lane4& start, const float (*__restrict increments)[numLfoPhases], int n) noexcept
{
    Lane4 sum = start;
    for (int j = 0; j < n; ++j)
        sum += load4 (increments[j]);
    if (xsimd::all (sum < Lane4 (1.0f)))
        return sum;
    Lane4 phase = start;
    for (int j = 0; j < n; ++j)
        phase = wrapOnce (phase + load4 (increments[j]));
    return phase;
}

// The offsets and polarities of a shape's four phases.
struct ShapeLanes
{
    Lane4 offset, polarity;
};

const float* phaseOffsets (int shape, bool isSectionTwo) noexcept
{
    const int row = clampShapeIndex (shape);
    return isSectionTwo ? detail::sectionTwoOffsets.values[row] : lfoPhaseOffsetTable[row];
}

ShapeLanes shapeLanes (int shape, bool isSectionTwo) noexcept
{
    return { load4 (phaseOffsets (shape, isSectionTwo)), load4 (phasePolarities[clampShapeIndex (shape)]) };
}

// Triangle and Saw as one line in w and |w - 1/2|: 1 - 4 |w - 1/2| and 2 w - 1, each to the bit
// (the products are exact, the zero terms add nothing).
struct LinearShape
{
    float constant, slope, fold;
};

LinearShape linearShape (int shape) noexcept
{
    return shape == LfoShapeIndex::triangle ? LinearShape { 1.0f, 0.0f, -4.0f } : LinearShape { -1.0f, 2.0f, 0.0f };
}

template <typename Value>
inline Value linearShapeValue (const LinearShape& k, const Value& w) noexcept
{
    using std::abs;
    return (k.constant + k.slope * w) + k.fold * abs (w - 0.5f);
}

// The phases at each sample of the chunk. The steps are below one cycle, so a wrap is a sum at or
// past 1; a chunk's steps add up to far less than a cycle, so a phase wrapped in it when it ends
// below its start.
void stepPhases (const Lanes& start, const float (*__restrict increments)[numLfoPhases], int n,
                 LaneRows& phases) noexcept
{
    Lane4 phase = load4 (start);
    for (int j = 0; j < n; ++j)
    {
        phase = wrapOnce (phase + load4 (increments[j]));
        store4 (phases[j], phase);
    }
}

// The held values at each sample: a new draw where a phase wrapped, in the order of the
// per-sample run (sample, then phase).
void drawHeldValues (std::array<LfoPhaseState, numLfoPhases>& states, const Lanes& startPhases, const LaneRows& phases,
                     int n, bool wrapped, juce::Random& random, LaneRows& held) noexcept
{
    float value[numLfoPhases];
    for (int i = 0; i < numLfoPhases; ++i)
        value[i] = states[(size_t) i].heldValue;
    if (wrapped)
    {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < numLfoPhases; ++i)
            {
                const float before = j > 0 ? phases[j - 1][i] : startPhases[i];
                if (phases[j][i] < before)
                    value[i] = drawHeldValue (random);
                held[j][i] = value[i];
            }
        for (int i = 0; i < numLfoPhases; ++i)
            states[(size_t) i].heldValue = value[i];
    }
    else
    {
        const Lane4 v = load4 (value);
        for (int j = 0; j < n; ++j)
            store4 (held[j], v);
    }
}

// The Sine values of a chunk: exact at its start and end, on a straight line in between.
struct SineLine
{
    Lanes start, slope, end;
};

SineLine sineLine (int shape, bool isSectionTwo,
                   const Lanes& startPhases, const Lanes& endPhases, int n) noexcept
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    const float* offset = phaseOffsets (shape, isSectionTwo);
    const float* polarity = phasePolarities[clampShapeIndex (shape)];
    float ends[2 * numLfoPhases];
    for (int i = 0; i < numLfoPhases; ++i)
    {
        ends[i] = twoPi * wrapSum (startPhases[i], offset[i]);
        ends[numLfoPhases + i] = twoPi * wrapSum (endPhases[i], offset[i]);
    }
    for (auto& e : ends)
        e = sineRoundedFromDouble (e);
    SineLine line;
    const float perSample = 1.0f / (float) n;
    for (int i = 0; i < numLfoPhases; ++i)
    {
        line.start[i] = ends[i] * polarity[i];
        line.end[i] = ends[numLfoPhases + i] * polarity[i];
        line.slope[i] = (line.end[i] - line.start[i]) * perSample;
    }
    return line;
}

// The values of one shape for each sample of the chunk and each phase.
void fillShapeValues (int shape, bool isSectionTwo,
                      const Lanes& startPhases, const LaneRows& phases, const LaneRows& held, int n,
                      LaneRows& values) noexcept
{
    const auto lanes = shapeLanes (shape, isSectionTwo);

    switch (shape)
    {
        case LfoShapeIndex::random:
            for (int j = 0; j < n; ++j)
                store4 (values[j], load4 (held[j]));
            break;
        case LfoShapeIndex::triangle:
        case LfoShapeIndex::saw:
        {
            const auto k = linearShape (shape);
            for (int j = 0; j < n; ++j)
                store4 (values[j], linearShapeValue (k, wrapSum (load4 (phases[j]), lanes.offset)) * lanes.polarity);
            break;
        }
        case LfoShapeIndex::square:
            for (int j = 0; j < n; ++j)
                store4 (values[j], xsimd::select (wrapSum (load4 (phases[j]), lanes.offset) < Lane4 (0.5f),
                                                  lanes.polarity, -lanes.polarity));
            break;
        default:
        {
            const auto line = sineLine (shape, isSectionTwo, startPhases, phases[n - 1], n);
            const Lane4 start = load4 (line.start), slope = load4 (line.slope);
            float t = 1.0f; // j + 1, counted exactly
            for (int j = 0; j < n - 1; ++j, t += 1.0f)
                store4 (values[j], start + slope * t);
            store4 (values[n - 1], load4 (line.end));
            break;
        }
    }
}

// Both smoothing stages of the four phases: the output ramps (OpenRamp's state, the counts as
// floats) and the one-poles.
struct SmoothingLanes
{
    Lane4 current, target, step, countdown, length, output;

    explicit SmoothingLanes (const std::array<LfoPhaseState, numLfoPhases>& states) noexcept
    {
        Lanes c, t, s, k, l, o;
        for (int i = 0; i < numLfoPhases; ++i)
        {
            const auto& ramp = states[(size_t) i].outputRamp;
            c[i] = ramp.current;
            t[i] = ramp.target;
            s[i] = ramp.step;
            k[i] = (float) ramp.countdown;
            l[i] = (float) ramp.length;
            o[i] = states[(size_t) i].smoothedOutput;
        }
        current = load4 (c);
        target = load4 (t);
        step = load4 (s);
        countdown = load4 (k);
        length = load4 (l);
        output = load4 (o);
    }

    void store (std::array<LfoPhaseState, numLfoPhases>& states) const noexcept
    {
        Lanes c, t, s, k, o;
        store4 (c, current);
        store4 (t, target);
        store4 (s, step);
        store4 (k, countdown);
        store4 (o, output);
        for (int i = 0; i < numLfoPhases; ++i)
        {
            auto& ramp = states[(size_t) i].outputRamp;
            ramp.current = c[i];
            ramp.target = t[i];
            ramp.step = s[i];
            ramp.countdown = (int) k[i];
            states[(size_t) i].smoothedOutput = o[i];
        }
    }
};

// How the values of a chunk are expected to meet the output ramps.
enum class ValueRun
{
    moving, // a new target at every sample
    held    // the one target throughout
};

// The smoothing where each phase's ramp follows one rule over the whole chunk, so that the
// per-sample target test and its selects drop out: with moving values a new target at every sample
// (the ramp restarts toward it), else the one target throughout (the ramp steps on, without
// reaching it in the chunk, or rests on it). False, with nothing changed, where a phase does
// otherwise.
bool smoothUniformly (SmoothingLanes& lanes, const LaneRows& values, int n, ValueRun run, float c,
                      float (*__restrict outputs)[numLfoPhases]) noexcept
{
    Lane4 current = lanes.current, output = lanes.output;
    if (run == ValueRun::moving)
    {
        // A distance past twice a float step of the value and the smallest normal passes
        // setRampTarget's test against the larger of the two as well.
        constexpr float smallest = std::numeric_limits<float>::min();
        constexpr float twoSteps = 2.0f * std::numeric_limits<float>::epsilon();
        auto near = [] (const Lane4& a, const Lane4& b) noexcept
        { return xsimd::abs (a - b) <= twoSteps * xsimd::abs (b) + smallest; };
        Lane4 previous = load4 (values[0]);
        auto misfit = near (lanes.target, previous) || lanes.length < Lane4 (2.0f);
        for (int j = 1; j < n; ++j)
        {
            const Lane4 v = load4 (values[j]);
            misfit = misfit || near (previous, v);
            previous = v;
        }
        if (xsimd::any (misfit))
            return false;

        Lane4 rise (0.0f);
        for (int j = 0; j < n; ++j)
        {
            rise = (load4 (values[j]) - current) / lanes.length;
            current += rise;
            output = current + (output - current) * c;
            store4 (outputs[j], output);
        }
        lanes.target = previous;
        lanes.step = rise;
        lanes.countdown = lanes.length - 1.0f;
    }
    else
    {
        auto moved = load4 (values[0]) != lanes.target;
        for (int j = 1; j < n; ++j)
            moved = moved || load4 (values[j]) != lanes.target;
        const auto stepping = lanes.countdown > Lane4 ((float) n);
        const auto resting = lanes.countdown == Lane4 (0.0f) && lanes.current == lanes.target;
        if (xsimd::any (moved || ! (stepping || resting)))
            return false;

        const Lane4 drift = xsimd::select (stepping, lanes.step, Lane4 (0.0f));
        for (int j = 0; j < n; ++j)
        {
            current += drift;
            output = current + (output - current) * c;
            store4 (outputs[j], output);
        }
        lanes.countdown = xsimd::max (lanes.countdown - (float) n, Lane4 (0.0f));
    }
    lanes.current = current;
    lanes.output = output;
    return true;
}

// setRampTarget's test as one comparison: within the smallest normal or a float step.
template <typename Value>
inline auto sameTarget (const Value& target, const Value& value) noexcept
{
    using std::abs;
    using std::max;
    using xsimd::max;
    constexpr float smallest = std::numeric_limits<float>::min();
    constexpr float epsilon = std::numeric_limits<float>::epsilon();
    return abs (target - value) <= max (Value (smallest), epsilon * max (abs (target), abs (value)));
}

// Both smoothing stages sample by sample, the ramp restarted at each new target as setRampTarget
// does; every ramp has a length.
void smoothPerSample (SmoothingLanes& lanes, const LaneRows& values, int n, float c,
                      float (*__restrict outputs)[numLfoPhases]) noexcept
{
    Lane4 current = lanes.current, target = lanes.target, step = lanes.step, countdown = lanes.countdown,
          output = lanes.output;
    const Lane4 length = lanes.length;
    for (int j = 0; j < n; ++j)
    {
        const Lane4 v = load4 (values[j]);
        const auto same = sameTarget (target, v);
        const Lane4 fresh = (v - current) / length;
        target = xsimd::select (same, target, v);
        step = xsimd::select (same, step, fresh);
        countdown = xsimd::max (xsimd::select (same, countdown, length) - 1.0f, Lane4 (0.0f));
        current = xsimd::select (countdown > Lane4 (0.0f), current + step, target);
        output = current + (output - current) * c;
        store4 (outputs[j], output);
    }
    lanes.current = current;
    lanes.target = target;
    lanes.step = step;
    lanes.countdown = countdown;
    lanes.output = output;
}

// The same through the ramps themselves, for ramps without a length.
void smoothThroughRamps (std::array<LfoPhaseState, numLfoPhases>& states, const LaneRows& values, int n, float c,
                         float (*__restrict outputs)[numLfoPhases]) noexcept
{
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < numLfoPhases; ++i)
        {
            auto& state = states[(size_t) i];
            setRampTarget (state.outputRamp, values[j][i]);
            const float u = state.outputRamp.getNextValue();
            state.smoothedOutput = u + (state.smoothedOutput - u) * c;
            outputs[j][i] = state.smoothedOutput;
        }
}

// A value of the four phases, gathered across their states.
template <typename Field>
inline Lane4 gatherLanes (const std::array<LfoPhaseState, numLfoPhases>& states, Field field) noexcept
{
    Lanes v;
    for (int i = 0; i < numLfoPhases; ++i)
        v[i] = field (states[(size_t) i]);
    return load4 (v);
}

// Each phase's lane of v into its state.
template <typename Field>
inline void scatterLanes (std::array<LfoPhaseState, numLfoPhases>& states, const Lane4& v, Field field) noexcept
{
    Lanes values;
    store4 (values, v);
    for (int i = 0; i < numLfoPhases; ++i)
        field (states[(size_t) i], values[i]);
}

// The end of a lane pass: each phase's position, last step, ramp position and output.
void storePassEnd (std::array<LfoPhaseState, numLfoPhases>& states, const Lane4& phase, const float* lastIncrements,
                   const Lane4& current, const Lane4& output) noexcept
{
    scatterLanes (states, phase, [] (LfoPhaseState& s, float v) { s.phase = v; });
    scatterLanes (states, current, [] (LfoPhaseState& s, float v) { s.outputRamp.current = v; });
    scatterLanes (states, output, [] (LfoPhaseState& s, float v) { s.smoothedOutput = v; });
    for (int i = 0; i < numLfoPhases; ++i)
    {
        states[(size_t) i].increment = lastIncrements[i];
        states[(size_t) i].sine.restart();
    }
}

// A chunk of Triangle, Saw, Square or Random without a crossfade in one pass: the phase steps, the
// values and both smoothing stages as the passes of the general form compute them, where every
// ramp follows one rule over the chunk (Triangle and Saw restart it at every sample, Square and
// Random hold one target; Random only without a wrap, so without a draw). False, with the states
// untouched, where a phase does otherwise.
bool advanceInOnePass (std::array<LfoPhaseState, numLfoPhases>& states, int shape, bool isSectionTwo,
                       const LfoChunk& chunk, int n, float c, float (*__restrict outputs)[numLfoPhases]) noexcept
{
    const auto* increments = chunk.increments;
    const Lane4 start = gatherLanes (states, [] (const LfoPhaseState& s) { return s.phase; });
    const Lane4 length = gatherLanes (states, [] (const LfoPhaseState& s) { return (float) s.outputRamp.length; });
    const Lane4 target = gatherLanes (states, [] (const LfoPhaseState& s) { return s.outputRamp.target; });
    Lane4 current = gatherLanes (states, [] (const LfoPhaseState& s) { return s.outputRamp.current; });
    Lane4 output = gatherLanes (states, [] (const LfoPhaseState& s) { return s.smoothedOutput; });
    const auto lanes = shapeLanes (shape, isSectionTwo);
    Lane4 phase = start;

    if (shape == LfoShapeIndex::triangle || shape == LfoShapeIndex::saw)
    {
        // smoothUniformly's test for values that move past the target test at every sample, for
        // values within +-1: a move of more than two float steps of one passes it at any value.
        constexpr float nearMove = 2.0f * std::numeric_limits<float>::epsilon() + std::numeric_limits<float>::min();
        const auto k = linearShape (shape);
        auto misfit = length < Lane4 (2.0f);
        // The step by the length's reciprocal: a division would set the recurrence's pace.
        const Lane4 perStep = Lane4 (1.0f) / length;
        Lane4 previous = target, rise (0.0f);
        for (int j = 0; j < n; ++j)
        {
            phase = wrapOnce (phase + load4 (increments[j]));
            const Lane4 v = linearShapeValue (k, wrapSum (phase, lanes.offset)) * lanes.polarity;
            misfit = misfit || xsimd::abs (previous - v) <= Lane4 (nearMove);
            previous = v;
            rise = (v - current) * perStep;
            current += rise;
            output = current + (output - current) * c;
            store4 (outputs[j], output);
        }
        if (xsimd::any (misfit))
            return false;
        scatterLanes (states, previous, [] (LfoPhaseState& s, float v) { s.outputRamp.target = v; });
        scatterLanes (states, rise, [] (LfoPhaseState& s, float v) { s.outputRamp.step = v; });
        for (auto& state : states)
            state.outputRamp.countdown = state.outputRamp.length - 1;
    }
    else
    {
        const Lane4 countdown = gatherLanes (states, [] (const LfoPhaseState& s) { return (float) s.outputRamp.countdown; });
        const Lane4 step = gatherLanes (states, [] (const LfoPhaseState& s) { return s.outputRamp.step; });
        const auto stepping = countdown > Lane4 ((float) n);
        const auto resting = countdown == Lane4 (0.0f) && current == target;
        auto misfit = ! (stepping || resting) || length <= Lane4 (0.0f);
        const Lane4 drift = xsimd::select (stepping, step, Lane4 (0.0f));
        if (shape == LfoShapeIndex::square)
        {
            for (int j = 0; j < n; ++j)
            {
                phase = wrapOnce (phase + load4 (increments[j]));
                const Lane4 v = xsimd::select (wrapSum (phase, lanes.offset) < Lane4 (0.5f), lanes.polarity,
                                               -lanes.polarity);
                misfit = misfit || v != target;
                current += drift;
                output = current + (output - current) * c;
                store4 (outputs[j], output);
            }
        }
        else
        {
            const Lane4 held = gatherLanes (states, [] (const LfoPhaseState& s) { return s.heldValue; });
            misfit = misfit || held != target;
            phase = phasesAtEnd (start, increments, n);
            if (xsimd::all (drift == Lane4 (0.0f) && current + (output - current) * c == output))
            {
                // Settled (within a few float steps of the ramp, where the rounding keeps it): every
                // one-pole step gives the same value again.
                for (int j = 0; j < n; ++j)
                    store4 (outputs[j], output);
            }
            else
            {
                for (int j = 0; j < n; ++j)
                {
                    current += drift;
                    output = current + (output - current) * c;
                    store4 (outputs[j], output);
                }
            }
            misfit = misfit || phase < start;
        }
        if (xsimd::any (misfit))
            return false;
        scatterLanes (states, xsimd::max (countdown - (float) n, Lane4 (0.0f)),
                      [] (LfoPhaseState& s, float v) { s.outputRamp.countdown = (int) v; });
    }
    storePassEnd (states, phase, increments[n - 1], current, output);
    return true;
}

// Whether every ramp steps by far more than a float step of its position along the chunk's line.
// Where it creeps by a few float steps, the per-sample rounding decides where it goes (a step
// below half a float step leaves it standing), so the steps are taken one by one as that form
// takes them.
inline bool rampStepsAreCoarse (const Lane4& current, const Lane4& lineStart, const Lane4& lineEnd,
                                const Lane4& perStep) noexcept
{
    constexpr float fineSteps = 4.0f * std::numeric_limits<float>::epsilon();
    const Lane4 nearest = xsimd::min (xsimd::abs (lineStart - current), xsimd::abs (lineEnd - current));
    return xsimd::all (nearest * perStep > fineSteps * xsimd::abs (current) + std::numeric_limits<float>::min());
}

// A Sine chunk without a crossfade: its values on a straight line between exact sines at its ends,
// each a new target of the output ramps (the line departs from the per-sample values by far more
// than the target test's float step). Both stages follow the line in closed form, each sample's
// output from the chunk's start (no recurrence from sample to sample); the ramp's last step is
// taken toward the line's exact end. The sine at the start is the last chunk's end where the phase
// and offset are still those it was computed for. False, with the states untouched, for a ramp
// shorter than two steps.
bool advanceAlongSineLine (std::array<LfoPhaseState, numLfoPhases>& states, int shape, bool isSectionTwo,
                           const LfoChunk& chunk, int n, float c, LfoLineResponse& response,
                           float (*__restrict outputs)[numLfoPhases]) noexcept
{
    int lengths[numLfoPhases];
    for (int i = 0; i < numLfoPhases; ++i)
    {
        lengths[i] = states[(size_t) i].outputRamp.length;
        if (lengths[i] < 2)
            return false;
    }
    response.prepare (lengths, c);

    const auto* increments = chunk.increments;
    const Lane4 start = gatherLanes (states, [] (const LfoPhaseState& s) { return s.phase; });
    const Lane4 phase = phasesAtEnd (start, increments, n);

    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    const auto lanes = shapeLanes (shape, isSectionTwo);
    const auto cached = start == gatherLanes (states, [] (const LfoPhaseState& s) { return s.lineEndPhase; })
                     && lanes.offset == gatherLanes (states, [] (const LfoPhaseState& s) { return s.lineEndOffset; });
    Lanes startSines, endSines;
    if (xsimd::all (cached))
    {
        for (int i = 0; i < numLfoPhases; ++i)
            startSines[i] = states[(size_t) i].lineEndSine;
        store4 (endSines, twoPi * wrapSum (phase, lanes.offset));
        for (auto& e : endSines)
            e = sineRoundedFromDouble (e);
    }
    else
    {
        float angles[2 * numLfoPhases];
        store4 (angles, twoPi * wrapSum (start, lanes.offset));
        store4 (angles + numLfoPhases, twoPi * wrapSum (phase, lanes.offset));
        for (auto& a : angles)
            a = sineRoundedFromDouble (a);
        std::copy (angles, angles + numLfoPhases, startSines);
        std::copy (angles + numLfoPhases, angles + 2 * numLfoPhases, endSines);
    }
    const Lane4 lineStart = load4 (startSines) * lanes.polarity;
    const Lane4 lineEnd = load4 (endSines) * lanes.polarity;
    const Lane4 slope = (lineEnd - lineStart) * (1.0f / (float) n);

    Lanes stepsPerRamp;
    for (int i = 0; i < numLfoPhases; ++i)
        stepsPerRamp[i] = (float) lengths[i];
    const Lane4 perStep = Lane4 (1.0f) / load4 (stepsPerRamp);
    Lane4 current = gatherLanes (states, [] (const LfoPhaseState& s) { return s.outputRamp.current; });
    Lane4 output = gatherLanes (states, [] (const LfoPhaseState& s) { return s.smoothedOutput; });
    Lane4 rise;
    if (rampStepsAreCoarse (current, lineStart, lineEnd, perStep))
    {
        const Lane4 rampFrom = current - lineStart, outputTo = lineStart - output;
        for (int j = 0; j < n; ++j)
        {
            const int k = j + 1;
            const Lane4 moved = rampFrom * load4 (response.outputFromRamp[k]) + slope * load4 (response.outputLag[k]);
            store4 (outputs[j], (output + outputTo * load4 (response.outputGone[k])) + moved);
        }
        const Lane4 before =
            current - (rampFrom * load4 (response.rampGone[n - 1]) - slope * load4 (response.rampLag[n - 1]));
        rise = (lineEnd - before) * perStep;
        current = before + rise;
        output = load4 (outputs[n - 1]);
    }
    else
    {
        Lane4 t (1.0f); // j + 1, counted exactly
        for (int j = 0; j < n - 1; ++j, t += 1.0f)
        {
            rise = (lineStart + slope * t - current) * perStep;
            current += rise;
            output = current + (output - current) * c;
            store4 (outputs[j], output);
        }
        rise = (lineEnd - current) * perStep;
        current += rise;
        output = current + (output - current) * c;
        store4 (outputs[n - 1], output);
    }

    storePassEnd (states, phase, increments[n - 1], current, output);
    scatterLanes (states, lineEnd, [] (LfoPhaseState& s, float v) { s.outputRamp.target = v; });
    scatterLanes (states, rise, [] (LfoPhaseState& s, float v) { s.outputRamp.step = v; });
    scatterLanes (states, phase, [] (LfoPhaseState& s, float v) { s.lineEndPhase = v; });
    scatterLanes (states, lanes.offset, [] (LfoPhaseState& s, float v) { s.lineEndOffset = v; });
    for (int i = 0; i < numLfoPhases; ++i)
    {
        auto& state = states[(size_t) i];
        state.lineEndSine = endSines[i];
        state.outputRamp.countdown = state.outputRamp.length - 1;
    }
    return true;
}

// The four phases side by side over a chunk of any length.
void advanceLfoChunkInLanes (std::array<LfoPhaseState, numLfoPhases>& states, const LfoShapeState& shapes,
                             bool isSectionTwo, const LfoChunk& chunk, const LfoContext& context) noexcept
{
    const int n = juce::jlimit (1, maxLfoChunk, chunk.length);
    LaneRows ownOutputs;
    float (*outputs)[numLfoPhases] = chunk.outputs != nullptr ? chunk.outputs : ownOutputs;
    const float c = context.onePoleCoefficients[shapes.effective()];
    const bool crossfading = shapes.crossfadeActive && chunk.crossfade != nullptr;
    const int shape = shapes.current;
    if (! crossfading)
    {
        if (lfoShapeIsSine (shape) ? advanceAlongSineLine (states, shape, isSectionTwo, chunk, n, c, shapes.lineResponse,
                                                           outputs)
                                   : advanceInOnePass (states, shape, isSectionTwo, chunk, n, c, outputs))
            return;
    }

    Lanes startPhases;
    for (int i = 0; i < numLfoPhases; ++i)
        startPhases[i] = states[(size_t) i].phase;
    LaneRows phases;
    stepPhases (startPhases, chunk.increments, n, phases);
    const bool wrapped = xsimd::any (load4 (phases[n - 1]) < load4 (startPhases));

    LaneRows held;
    if (shapes.involvesRandom())
        drawHeldValues (states, startPhases, phases, n, wrapped, *context.random, held);

    SmoothingLanes lanes (states);
    const bool rampsHaveLength = xsimd::all (lanes.length > Lane4 (0.0f));

    LaneRows values;
    if (crossfading)
    {
        LaneRows to;
        fillShapeValues (shapes.from, isSectionTwo, startPhases, phases, held, n, values);
        fillShapeValues (shapes.to, isSectionTwo, startPhases, phases, held, n, to);
        for (int j = 0; j < n; ++j)
        {
            const Lane4 from = load4 (values[j]);
            store4 (values[j], from + (load4 (to[j]) - from) * chunk.crossfade[j]);
        }
    }
    else
    {
        fillShapeValues (shape, isSectionTwo, startPhases, phases, held, n, values);
    }

    if (! rampsHaveLength)
    {
        smoothThroughRamps (states, values, n, c, outputs);
    }
    else
    {
        const bool holds = ! crossfading && (shape == LfoShapeIndex::square || shape == LfoShapeIndex::random);
        if (n == 1 || ! smoothUniformly (lanes, values, n, holds ? ValueRun::held : ValueRun::moving, c, outputs))
            smoothPerSample (lanes, values, n, c, outputs);
        lanes.store (states);
    }

    for (int i = 0; i < numLfoPhases; ++i)
    {
        auto& state = states[(size_t) i];
        state.phase = phases[n - 1][i];
        state.increment = chunk.increments[n - 1][i];
        state.sine.restart();
    }
}
} // namespace

void advanceLfoChunk (std::array<LfoPhaseState, numLfoPhases>& states, const LfoShapeState& shapes, bool isSectionTwo,
                      const LfoChunk& chunk, const LfoContext& context) noexcept
{
    advanceLfoChunkInLanes (states, shapes, isSectionTwo, chunk, context);
}
