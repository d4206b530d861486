#include "SectionLfo.h"

#include "ParameterLayout.h"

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

float waveformCoefficient (int shape) noexcept
{
    static constexpr float coefficients[numLfoShapes] { 0.03f, 0.035f, 0.045f, 0.06f, 0.055f };
    return coefficients[clampShapeIndex (shape)];
}

float waveformStereoOffsetMs (int shape) noexcept
{
    // Follows the side-modulation coefficients: the edgier the shape, the wider the offset.
    static constexpr float offsets[numLfoShapes] { 0.10f, 0.12f, 0.15f, 0.20f, 0.18f };
    return offsets[clampShapeIndex (shape)];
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

void enforceMinimumSpread (float& first, float& second, float minimum, float direction) noexcept
{
    const float difference = first - second;
    const float distance = std::abs (difference);
    if (distance >= minimum)
        return;

    const float side = distance > 0.0001f ? (difference > 0.0f ? 1.0f : -1.0f) : direction;
    const float move = 0.5f * (minimum - distance);
    first += side * move;
    second -= side * move;

    const float high = std::max (first, second);
    const float low = std::min (first, second);
    float shift = 0.0f;
    if (high > 1.0f)
        shift = 1.0f - high;
    else if (low < -1.0f)
        shift = -1.0f - low;
    first = juce::jlimit (-1.0f, 1.0f, first + shift);
    second = juce::jlimit (-1.0f, 1.0f, second + shift);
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

namespace
{
using LaneRows = float[maxLfoChunk][numLfoPhases];
using Lanes = float[numLfoPhases];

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

// x in [0, 2) wrapped into [0, 1), as wrapPhase does: the truncation is exact and vectorises.
// (Phases lie in [0, 1), their steps and offsets below one cycle.)
inline float wrapOnce (float x) noexcept
{
    return x - (float) (int) x;
}

// x + offset wrapped into [0, 1) for x and offset in [0, 1).
inline float wrapSum (float x, float offset) noexcept
{
    return wrapOnce (x + offset);
}

// The phases at each sample of the chunk. The steps are below one cycle, so a wrap is a sum at or
// past 1; a chunk's steps add up to far less than a cycle, so a phase wrapped in it when it ends
// below its start.
void stepPhases (const Lanes& start, const float (*__restrict increments)[numLfoPhases], int n,
                 LaneRows& phases) noexcept
{
    Lanes phase;
    for (int i = 0; i < numLfoPhases; ++i)
        phase[i] = start[i];
    for (int j = 0; j < n; ++j)
    {
        // Kept as a loop across the phases, so it vectorises (unrolled, it would not).
#pragma GCC unroll 1
        for (int i = 0; i < numLfoPhases; ++i)
        {
            phase[i] = wrapOnce (phase[i] + increments[j][i]);
            phases[j][i] = phase[i];
        }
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
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < numLfoPhases; ++i)
                held[j][i] = value[i];
    }
}

// The offsets and polarities of a shape's four phases.
void phaseOffsetsAndPolarities (int shape, bool isSectionTwo, Lanes& offset, Lanes& polarity) noexcept
{
    const int row = clampShapeIndex (shape);
    const float* offsets = isSectionTwo ? detail::sectionTwoOffsets.values[row] : lfoPhaseOffsetTable[row];
    for (int i = 0; i < numLfoPhases; ++i)
    {
        offset[i] = offsets[i];
        polarity[i] = phasePolarities[row][i];
    }
}

// The Sine values of a chunk: exact at its start and end, on a straight line in between.
struct SineLine
{
    Lanes start, slope, end;

    // The value at sample j before the last.
    float at (int i, int j) const noexcept { return start[i] + slope[i] * (float) (j + 1); }
};

SineLine sineLine (int shape, bool isSectionTwo,
                   const Lanes& startPhases, const Lanes& endPhases, int n) noexcept
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    Lanes offset, polarity;
    phaseOffsetsAndPolarities (shape, isSectionTwo, offset, polarity);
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
    Lanes offset, polarity;
    phaseOffsetsAndPolarities (shape, isSectionTwo, offset, polarity);

    switch (shape)
    {
        case LfoShapeIndex::random:
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < numLfoPhases; ++i)
                    values[j][i] = held[j][i];
            break;
        case LfoShapeIndex::triangle:
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < numLfoPhases; ++i)
                    values[j][i] = (1.0f - 4.0f * std::abs (wrapSum (phases[j][i], offset[i]) - 0.5f)) * polarity[i];
            break;
        case LfoShapeIndex::saw:
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < numLfoPhases; ++i)
                    values[j][i] = (2.0f * wrapSum (phases[j][i], offset[i]) - 1.0f) * polarity[i];
            break;
        case LfoShapeIndex::square:
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < numLfoPhases; ++i)
                    values[j][i] = (wrapSum (phases[j][i], offset[i]) < 0.5f ? 1.0f : -1.0f) * polarity[i];
            break;
        default:
        {
            const auto line = sineLine (shape, isSectionTwo, startPhases, phases[n - 1], n);
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < numLfoPhases; ++i)
                    values[j][i] = line.at (i, j);
            for (int i = 0; i < numLfoPhases; ++i)
                values[n - 1][i] = line.end[i];
            break;
        }
    }
}

// Both smoothing stages of the four phases: the output ramps (OpenRamp's state, the counts as
// floats) and the one-poles.
struct SmoothingLanes
{
    Lanes current, target, step, countdown, length, output;

    explicit SmoothingLanes (const std::array<LfoPhaseState, numLfoPhases>& states) noexcept
    {
        for (int i = 0; i < numLfoPhases; ++i)
        {
            const auto& ramp = states[(size_t) i].outputRamp;
            current[i] = ramp.current;
            target[i] = ramp.target;
            step[i] = ramp.step;
            countdown[i] = (float) ramp.countdown;
            length[i] = (float) ramp.length;
            output[i] = states[(size_t) i].smoothedOutput;
        }
    }

    void store (std::array<LfoPhaseState, numLfoPhases>& states) const noexcept
    {
        for (int i = 0; i < numLfoPhases; ++i)
        {
            auto& ramp = states[(size_t) i].outputRamp;
            ramp.current = current[i];
            ramp.target = target[i];
            ramp.step = step[i];
            ramp.countdown = (int) countdown[i];
            states[(size_t) i].smoothedOutput = output[i];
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
    Lanes gate, drift;
    const bool moving = run == ValueRun::moving;
    if (moving)
    {
        // A distance past twice a float step of the value and the smallest normal passes
        // setRampTarget's test against the larger of the two as well.
        constexpr float smallest = std::numeric_limits<float>::min();
        constexpr float twoSteps = 2.0f * std::numeric_limits<float>::epsilon();
        auto near = [] (float a, float b) noexcept
        { return std::abs (a - b) <= twoSteps * std::abs (b) + smallest ? 1.0f : 0.0f; };
        Lanes nearCount;
        for (int i = 0; i < numLfoPhases; ++i)
            nearCount[i] = near (lanes.target[i], values[0][i]);
        for (int j = 1; j < n; ++j)
            for (int i = 0; i < numLfoPhases; ++i)
                nearCount[i] += near (values[j - 1][i], values[j][i]);
        float misfits = 0.0f;
        for (int i = 0; i < numLfoPhases; ++i)
        {
            misfits += nearCount[i] > 0.0f || lanes.length[i] < 2.0f ? 1.0f : 0.0f;
            gate[i] = 1.0f;
            drift[i] = 0.0f;
        }
        if (misfits > 0.0f)
            return false;
    }
    else
    {
        Lanes moved;
        for (int i = 0; i < numLfoPhases; ++i)
            moved[i] = 0.0f;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < numLfoPhases; ++i)
                moved[i] += values[j][i] != lanes.target[i] ? 1.0f : 0.0f;
        float misfits = 0.0f;
        for (int i = 0; i < numLfoPhases; ++i)
        {
            const bool stepping = lanes.countdown[i] > (float) n;
            const bool resting = lanes.countdown[i] == 0.0f && lanes.current[i] == lanes.target[i];
            misfits += moved[i] > 0.0f || ! (stepping || resting) ? 1.0f : 0.0f;
            gate[i] = 0.0f;
            drift[i] = stepping ? lanes.step[i] : 0.0f;
        }
        if (misfits > 0.0f)
            return false;
    }

    Lanes current, output, rise;
    for (int i = 0; i < numLfoPhases; ++i)
    {
        current[i] = lanes.current[i];
        output[i] = lanes.output[i];
        rise[i] = 0.0f;
    }
    for (int j = 0; j < n; ++j)
    {
#pragma GCC unroll 1
        for (int i = 0; i < numLfoPhases; ++i)
        {
            rise[i] = (values[j][i] - current[i]) * gate[i] / lanes.length[i] + drift[i];
            current[i] += rise[i];
            output[i] = current[i] + (output[i] - current[i]) * c;
            outputs[j][i] = output[i];
        }
    }

    for (int i = 0; i < numLfoPhases; ++i)
    {
        lanes.current[i] = current[i];
        lanes.output[i] = output[i];
        if (moving)
        {
            lanes.target[i] = values[n - 1][i];
            lanes.step[i] = rise[i];
            lanes.countdown[i] = lanes.length[i] - 1.0f;
        }
        else
        {
            lanes.countdown[i] = std::max (lanes.countdown[i] - (float) n, 0.0f);
        }
    }
    return true;
}

// Both smoothing stages along the Sine's straight line, each of its values a new target of the
// output ramps (as smoothUniformly with moving values), the ramp's division by its length a
// multiplication, off the division's latency. False, with nothing changed, for a ramp shorter
// than two steps.
bool smoothAlongLine (SmoothingLanes& lanes, const SineLine& line, int n, float c,
                      float (*__restrict outputs)[numLfoPhases]) noexcept
{
    Lanes current, output, perStep, rise;
    for (int i = 0; i < numLfoPhases; ++i)
    {
        if (lanes.length[i] < 2.0f)
            return false;
        current[i] = lanes.current[i];
        output[i] = lanes.output[i];
        perStep[i] = 1.0f / lanes.length[i];
        rise[i] = 0.0f;
    }
    float t = 1.0f; // j + 1, counted exactly
    for (int j = 0; j < n - 1; ++j, t += 1.0f)
    {
#pragma GCC unroll 1
        for (int i = 0; i < numLfoPhases; ++i)
        {
            rise[i] = (line.start[i] + line.slope[i] * t - current[i]) * perStep[i];
            current[i] += rise[i];
            output[i] = current[i] + (output[i] - current[i]) * c;
            outputs[j][i] = output[i];
        }
    }
#pragma GCC unroll 1
    for (int i = 0; i < numLfoPhases; ++i)
    {
        rise[i] = (line.end[i] - current[i]) * perStep[i];
        current[i] += rise[i];
        output[i] = current[i] + (output[i] - current[i]) * c;
        outputs[n - 1][i] = output[i];
    }

    for (int i = 0; i < numLfoPhases; ++i)
    {
        lanes.current[i] = current[i];
        lanes.output[i] = output[i];
        lanes.target[i] = line.end[i];
        lanes.step[i] = rise[i];
        lanes.countdown[i] = lanes.length[i] - 1.0f;
    }
    return true;
}

// Both smoothing stages sample by sample, the ramp restarted at each new target as setRampTarget
// does; every ramp has a length.
void smoothPerSample (SmoothingLanes& lanes, const LaneRows& values, int n, float c,
                      float (*__restrict outputs)[numLfoPhases]) noexcept
{
    constexpr float smallest = std::numeric_limits<float>::min();
    constexpr float epsilon = std::numeric_limits<float>::epsilon();
    Lanes current, target, step, countdown, length, output;
    for (int i = 0; i < numLfoPhases; ++i)
    {
        current[i] = lanes.current[i];
        target[i] = lanes.target[i];
        step[i] = lanes.step[i];
        countdown[i] = lanes.countdown[i];
        length[i] = lanes.length[i];
        output[i] = lanes.output[i];
    }
    for (int j = 0; j < n; ++j)
    {
#pragma GCC unroll 1
        for (int i = 0; i < numLfoPhases; ++i)
        {
            // Every state value is read and written once, unconditionally, so that the selects
            // vectorise.
            const float v = values[j][i];
            const float t = target[i], s = step[i], k = countdown[i], u = current[i], l = length[i];
            // setRampTarget's test as one comparison: within the smallest normal or a float step
            const float difference = std::abs (t - v);
            const bool same = difference <= std::max (smallest, epsilon * std::max (std::abs (t), std::abs (v)));
            const float fresh = (v - u) / l;
            const float newTarget = same ? t : v;
            const float newStep = same ? s : fresh;
            const float newCountdown = std::max ((same ? k : l) - 1.0f, 0.0f);
            const float newCurrent = newCountdown > 0.0f ? u + newStep : newTarget;
            target[i] = newTarget;
            step[i] = newStep;
            countdown[i] = newCountdown;
            current[i] = newCurrent;
            output[i] = newCurrent + (output[i] - newCurrent) * c;
            outputs[j][i] = output[i];
        }
    }
    for (int i = 0; i < numLfoPhases; ++i)
    {
        lanes.current[i] = current[i];
        lanes.target[i] = target[i];
        lanes.step[i] = step[i];
        lanes.countdown[i] = countdown[i];
        lanes.output[i] = output[i];
    }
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
} // namespace

void advanceLfoChunk (std::array<LfoPhaseState, numLfoPhases>& states, const LfoShapeState& shapes, bool isSectionTwo,
                      const LfoChunk& chunk, const LfoContext& context) noexcept
{
    const int n = juce::jlimit (1, maxLfoChunk, chunk.length);

    Lanes startPhases;
    for (int i = 0; i < numLfoPhases; ++i)
        startPhases[i] = states[(size_t) i].phase;
    LaneRows phases;
    stepPhases (startPhases, chunk.increments, n, phases);
    const bool wrapped = phases[n - 1][0] < startPhases[0] || phases[n - 1][1] < startPhases[1]
                      || phases[n - 1][2] < startPhases[2] || phases[n - 1][3] < startPhases[3];

    LaneRows held;
    if (shapes.involvesRandom())
        drawHeldValues (states, startPhases, phases, n, wrapped, *context.random, held);

    LaneRows ownOutputs;
    float (*outputs)[numLfoPhases] = chunk.outputs != nullptr ? chunk.outputs : ownOutputs;
    const float c = context.onePoleCoefficients[shapes.effective()];
    const bool crossfading = shapes.crossfadeActive && chunk.crossfade != nullptr;
    const int shape = shapes.current;
    const bool sine = ! crossfading && lfoShapeIsSine (shape);
    SmoothingLanes lanes (states);
    const bool rampsHaveLength = lanes.length[0] > 0.0f && lanes.length[1] > 0.0f && lanes.length[2] > 0.0f
                              && lanes.length[3] > 0.0f;

    // The Sine's straight line departs from its per-sample values by far more than the target
    // test's float step, so its values count as new targets at every sample, untested.
    if (sine && rampsHaveLength
        && smoothAlongLine (lanes, sineLine (shape, isSectionTwo, startPhases, phases[n - 1], n), n, c, outputs))
    {
        lanes.store (states);
    }
    else
    {
        LaneRows values;
        if (crossfading)
        {
            LaneRows to;
            fillShapeValues (shapes.from, isSectionTwo, startPhases, phases, held, n, values);
            fillShapeValues (shapes.to, isSectionTwo, startPhases, phases, held, n, to);
            for (int j = 0; j < n; ++j)
            {
                const float x = chunk.crossfade[j];
                for (int i = 0; i < numLfoPhases; ++i)
                    values[j][i] += (to[j][i] - values[j][i]) * x;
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
            // A one-sample chunk costs less sample by sample than tested.
            if (n == 1 || ! smoothUniformly (lanes, values, n, holds ? ValueRun::held : ValueRun::moving, c, outputs))
                smoothPerSample (lanes, values, n, c, outputs);
            lanes.store (states);
        }
    }

    for (int i = 0; i < numLfoPhases; ++i)
    {
        auto& state = states[(size_t) i];
        state.phase = phases[n - 1][i];
        state.increment = chunk.increments[n - 1][i];
        state.sine.restart();
    }
}
