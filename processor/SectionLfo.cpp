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

// x + offset wrapped into [0, 1) for x and offset in [0, 1): the result of wrapPhase there.
inline float wrapSum (float x, float offset) noexcept
{
    const float sum = x + offset;
    return sum >= 1.0f ? sum - 1.0f : sum;
}

// sin (2 pi x), from the state's cache when x is the position last computed.
inline float cachedSine (LfoPhaseState& state, float x) noexcept
{
    if (x != state.sineAt)
    {
        state.sineAt = x;
        state.sineValue = std::sin (juce::MathConstants<float>::twoPi * x);
    }
    return state.sineValue;
}

// The values of one shape for each sample of the chunk and each phase.
void fillShapeValues (std::array<LfoPhaseState, numLfoPhases>& states, int shape, bool isSectionTwo,
                      const float (&startPhases)[numLfoPhases], const LaneRows& phases, const LaneRows& held, int n,
                      LaneRows& values) noexcept
{
    float offset[numLfoPhases], polarity[numLfoPhases];
    for (int i = 0; i < numLfoPhases; ++i)
    {
        offset[i] = lfoPhaseOffset (shape, isSectionTwo, i);
        polarity[i] = lfoPhasePolarity (shape, i);
    }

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
            float start[numLfoPhases], slope[numLfoPhases];
            const float perSample = 1.0f / (float) n;
            for (int i = 0; i < numLfoPhases; ++i)
            {
                auto& state = states[(size_t) i];
                start[i] = cachedSine (state, wrapSum (startPhases[i], offset[i])) * polarity[i];
                const float end = cachedSine (state, wrapSum (phases[n - 1][i], offset[i])) * polarity[i];
                slope[i] = (end - start[i]) * perSample;
            }
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < numLfoPhases; ++i)
                    values[j][i] = start[i] + slope[i] * (float) (j + 1);
            values[n - 1][0] = states[0].sineValue * polarity[0];
            values[n - 1][1] = states[1].sineValue * polarity[1];
            values[n - 1][2] = states[2].sineValue * polarity[2];
            values[n - 1][3] = states[3].sineValue * polarity[3];
            break;
        }
    }
}
} // namespace

void advanceLfoChunk (std::array<LfoPhaseState, numLfoPhases>& states, const LfoShapeState& shapes, bool isSectionTwo,
                      const LfoChunk& chunk, const LfoContext& context) noexcept
{
    const int n = juce::jlimit (1, maxLfoChunk, chunk.length);
    const auto& increments = chunk.increments;

    // Phase steps. The steps are below one cycle, so a wrap is a sum at or past 1.
    float startPhases[numLfoPhases], phase[numLfoPhases];
    for (int i = 0; i < numLfoPhases; ++i)
        startPhases[i] = phase[i] = states[(size_t) i].phase;
    LaneRows phases;
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < numLfoPhases; ++i)
        {
            const float sum = phase[i] + increments[j][i];
            phase[i] = sum >= 1.0f ? sum - 1.0f : sum;
            phases[j][i] = phase[i];
        }

    // Random draws, in the order of the per-sample run.
    LaneRows held;
    if (shapes.involvesRandom())
    {
        float value[numLfoPhases];
        for (int i = 0; i < numLfoPhases; ++i)
            value[i] = states[(size_t) i].heldValue;
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < numLfoPhases; ++i)
            {
                const float before = j > 0 ? phases[j - 1][i] : startPhases[i];
                if (phases[j][i] < before)
                    value[i] = drawHeldValue (*context.random);
                held[j][i] = value[i];
            }
        for (int i = 0; i < numLfoPhases; ++i)
            states[(size_t) i].heldValue = value[i];
    }

    LaneRows values;
    if (shapes.crossfadeActive && chunk.crossfade != nullptr)
    {
        LaneRows to;
        fillShapeValues (states, shapes.from, isSectionTwo, startPhases, phases, held, n, values);
        fillShapeValues (states, shapes.to, isSectionTwo, startPhases, phases, held, n, to);
        for (int j = 0; j < n; ++j)
        {
            const float x = chunk.crossfade[j];
            for (int i = 0; i < numLfoPhases; ++i)
                values[j][i] += (to[j][i] - values[j][i]) * x;
        }
    }
    else
    {
        fillShapeValues (states, shapes.current, isSectionTwo, startPhases, phases, held, n, values);
    }

    // Both smoothing stages, the ramp restarted at each new target as setRampTarget does.
    const float c = context.onePoleCoefficients[shapes.effective()];
    float current[numLfoPhases], target[numLfoPhases], step[numLfoPhases], countdown[numLfoPhases],
        length[numLfoPhases], output[numLfoPhases];
    LaneRows outputs;
    bool lengthless = false;
    for (int i = 0; i < numLfoPhases; ++i)
    {
        const auto& ramp = states[(size_t) i].outputRamp;
        current[i] = ramp.current;
        target[i] = ramp.target;
        step[i] = ramp.step;
        countdown[i] = (float) ramp.countdown;
        length[i] = (float) ramp.length;
        output[i] = states[(size_t) i].smoothedOutput;
        lengthless = lengthless || ramp.length <= 0;
    }

    if (lengthless)
    {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < numLfoPhases; ++i)
            {
                auto& ramp = states[(size_t) i].outputRamp;
                setRampTarget (ramp, values[j][i]);
                const float u = ramp.getNextValue();
                output[i] = u + (output[i] - u) * c;
                outputs[j][i] = output[i];
            }
        for (int i = 0; i < numLfoPhases; ++i)
            states[(size_t) i].smoothedOutput = output[i];
    }
    else
    {
        constexpr float smallest = std::numeric_limits<float>::min();
        constexpr float epsilon = std::numeric_limits<float>::epsilon();
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < numLfoPhases; ++i)
            {
                const float v = values[j][i];
                // setRampTarget's test as one comparison: within the smallest normal or a float step
                const float difference = std::abs (target[i] - v);
                const bool same = difference <= std::max (smallest, epsilon * std::max (std::abs (target[i]), std::abs (v)));
                target[i] = same ? target[i] : v;
                step[i] = same ? step[i] : (v - current[i]) / length[i];
                const float left = (same ? countdown[i] : length[i]) - 1.0f;
                countdown[i] = left < 0.0f ? 0.0f : left;
                current[i] = countdown[i] > 0.0f ? current[i] + step[i] : target[i];
                output[i] = current[i] + (output[i] - current[i]) * c;
                outputs[j][i] = output[i];
            }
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

    if (chunk.outputs != nullptr)
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < numLfoPhases; ++i)
                chunk.outputs[j][i] = outputs[j][i];

    for (int i = 0; i < numLfoPhases; ++i)
    {
        auto& state = states[(size_t) i];
        state.phase = phases[n - 1][i];
        state.increment = increments[n - 1][i];
        state.sine.restart();
    }
}
