#pragma once

#include "EngineControls.h"
#include "EngineFunctions.h"
#include "PhaseSine.h"

#include <array>

// The section LFO: four phase outputs, five shapes, random sample-and-hold, a crossfade
// between shapes and two smoothing stages per output.

namespace LfoShapeIndex
{
inline constexpr int sine = 0;
inline constexpr int triangle = 1;
inline constexpr int saw = 2;
inline constexpr int square = 3;
inline constexpr int random = 4;
} // namespace LfoShapeIndex

inline constexpr int numLfoShapes = 5;
inline constexpr int numLfoPhases = 4;

inline int clampShapeIndex (int shape) noexcept { return juce::jlimit (0, numLfoShapes - 1, shape); }
inline int clampPhaseIndex (int phase) noexcept { return juce::jlimit (0, numLfoPhases - 1, phase); }

// sin (2 pi x) for a phase x that steps by a fixed increment: exact every few samples, and by
// rotation in between while the increment stays the same (the rotation adds a few float roundings).
struct SineRotation
{
    static constexpr int exactEvery = 16;

    float next (float x, float increment) noexcept
    {
        constexpr float twoPi = juce::MathConstants<float>::twoPi;
        const bool steady = increment == lastIncrement;
        lastIncrement = increment;
        if (steady && stepsLeft > 0)
        {
            const float s = sine * stepCos + cosine * stepSin;
            cosine = cosine * stepCos - sine * stepSin;
            sine = s;
            --stepsLeft;
            return s;
        }

        const float angle = twoPi * wrapPhase (x);
        const float s = std::sin (angle);
        if (steady)
        {
            if (! stepReady)
            {
                stepCos = std::cos (twoPi * increment);
                stepSin = std::sin (twoPi * increment);
                stepReady = true;
            }
            sine = s;
            cosine = std::cos (angle);
            stepsLeft = exactEvery - 1;
        }
        else
        {
            stepReady = false;
            stepsLeft = 0;
        }
        return s;
    }

    // The next value is computed exactly.
    void restart() noexcept { stepsLeft = 0; }

    float sine = 0.0f, cosine = 1.0f, stepCos = 1.0f, stepSin = 0.0f;
    float lastIncrement = -1.0f;
    int stepsLeft = 0;
    bool stepReady = false;
};

struct LfoPhaseState
{
    float phase = 0.0f;          // position in the cycle, 0..1
    float offset = 0.0f;         // start offset for the current shape
    float rateMultiplier = 1.0f;
    float gain = 1.0f;
    float delayOffsetMs = 0.0f;
    float pan = 0.0f;
    float polarity = 1.0f;
    float heldValue = 0.0f;      // random sample-and-hold, -1..1
    OpenRamp outputRamp;         // first smoothing stage (25 ms)
    float smoothedOutput = 0.0f; // second smoothing stage: the phase's output
    float increment = 0.0f;      // the last step of the phase
    SineRotation sine;           // the Sine shape's values
    // The exact sine at the end of the last Sine chunk, without polarity, and the phase and offset
    // it is the sine of: the next chunk's start value while they still hold.
    float lineEndPhase = -1.0f, lineEndOffset = 0.0f, lineEndSine = 0.0f;
};

// Fixed per-phase values used by the pair mixing.
struct LfoPhaseConstants
{
    float rateMultiplier;
    float gain;
    float delayOffsetMs;
    float pan;
};

inline constexpr std::array<LfoPhaseConstants, numLfoPhases> lfoPhaseConstants { {
    { 1.0f, 1.0f, 0.0f, -0.75f },
    { 1.037f, 0.92f, 1.7f, 0.75f },
    { 0.961f, 0.78f, 3.1f, -0.35f },
    { 1.071f, 0.65f, 4.6f, 0.35f },
} };

// The shape at cycle position x (wrapped into [0, 1)).
inline float lfoShape (int shape, float x) noexcept
{
    x = wrapPhase (x);
    switch (shape)
    {
        case LfoShapeIndex::triangle: return 1.0f - 4.0f * std::abs (x - 0.5f);
        case LfoShapeIndex::saw:      return 2.0f * x - 1.0f;
        case LfoShapeIndex::square:   return x < 0.5f ? 1.0f : -1.0f;
        default:                      return std::sin (juce::MathConstants<float>::twoPi * x);
    }
}

inline constexpr float lfoPhaseOffsetTable[numLfoShapes][numLfoPhases] {
    { 0.0f, 0.5f, 0.25f, 0.75f },  // Sine
    { 0.0f, 0.41f, 0.22f, 0.69f }, // Triangle
    { 0.0f, 0.37f, 0.61f, 0.83f }, // Saw
    { 0.0f, 0.26f, 0.53f, 0.79f }, // Square
    { 0.0f, 0.34f, 0.57f, 0.88f }, // Random
};

// Section Two runs its phases 0.137 of a cycle later.
inline constexpr float sectionTwoPhaseOffset = 0.137f;

namespace detail
{
struct SectionTwoOffsets
{
    float values[numLfoShapes][numLfoPhases];
};

constexpr SectionTwoOffsets makeSectionTwoOffsets()
{
    SectionTwoOffsets t {};
    for (int shape = 0; shape < numLfoShapes; ++shape)
        for (int phase = 0; phase < numLfoPhases; ++phase)
        {
            const float sum = lfoPhaseOffsetTable[shape][phase] + sectionTwoPhaseOffset;
            t.values[shape][phase] = sum >= 1.0f ? sum - 1.0f : sum;
        }
    return t;
}

inline constexpr SectionTwoOffsets sectionTwoOffsets = makeSectionTwoOffsets();
} // namespace detail

// Start offset of a phase for a shape, in [0, 1).
inline float lfoPhaseOffset (int shape, bool isSectionTwo, int phase) noexcept
{
    shape = clampShapeIndex (shape);
    phase = clampPhaseIndex (phase);
    return isSectionTwo ? detail::sectionTwoOffsets.values[shape][phase] : lfoPhaseOffsetTable[shape][phase];
}

// -1 for Square at phases 1 and 3 and for Saw at phases 1 and 2.
inline float lfoPhasePolarity (int shape, int phase) noexcept
{
    shape = clampShapeIndex (shape);
    phase = clampPhaseIndex (phase);
    if (shape == LfoShapeIndex::square && (phase == 1 || phase == 3))
        return -1.0f;
    if (shape == LfoShapeIndex::saw && (phase == 1 || phase == 2))
        return -1.0f;
    return 1.0f;
}

// Time of the output one-pole per shape.
float lfoSmoothingMs (int shape) noexcept;

// Share of the phase-2/3 difference that goes into the side modulation, per shape.
inline float waveformCoefficient (int shape) noexcept
{
    static constexpr float coefficients[numLfoShapes] { 0.03f, 0.035f, 0.045f, 0.06f, 0.055f };
    return coefficients[clampShapeIndex (shape)];
}

// Per-shape contribution to the stereo offset between the two main delay lines (ms).
inline float waveformStereoOffsetMs (int shape) noexcept
{
    // Follows the side-modulation coefficients: the edgier the shape, the wider the offset.
    static constexpr float offsets[numLfoShapes] { 0.10f, 0.12f, 0.15f, 0.20f, 0.18f };
    return offsets[clampShapeIndex (shape)];
}

// Rate of a tempo division at bpm (0 or less counts as 120), clamped to 50 Hz.
float subdivisionToHz (double bpm, int subdivisionIndex) noexcept;

// Detune in cents for a detune control 0..1: 0 at 0, 6.5 at 0.5, 24 at 1.
inline float detuneCents (float detune) noexcept
{
    const float d = clamp01 (detune);
    return (3.0f - 2.0f * d) * d * d * (22.0f * d + 2.0f);
}

// The control that sets the LFO rate: rateBpm in tempo sync, else rate; 0..1.
float sectionRateControl (const SectionControls& controls) noexcept;
// The section's LFO rate in Hz for its controls and the tempo, detuned and clamped.
float sectionLfoRateHz (const SectionControls& controls, double bpm, bool isSectionTwo) noexcept;
// The same without detune (read by the weave unit).
float sectionBaseRateHz (const SectionControls& controls, double bpm) noexcept;

// How both smoothing stages of the four phases answer a straight line of new targets,
// s0 + slope * k at samples k = 1, 2, ...: with x the ramp's position and o the output,
//   x_k = x_0 + (s0 - x_0) * rampGone[k] + slope * rampLag[k]
//   o_k = o_0 + (s0 - o_0) * outputGone[k] + (x_0 - s0) * outputFromRamp[k] + slope * outputLag[k]
// per phase (one lane each), for the ramp lengths and one-pole coefficient it was made for. Each
// row moves the state by a small share, so its rounding barely adds up over the chunks.
struct LfoLineResponse
{
    static constexpr int maxSamples = maxControlChunk;

    // Makes the rows for these lengths (each at least two) and coefficient, unless they are made.
    void prepare (const int (&newLengths)[numLfoPhases], float newCoefficient) noexcept
    {
        static_assert (numLfoPhases == 4, "the four phases' lengths");
        if (newCoefficient != coefficient || newLengths[0] != lengths[0] || newLengths[1] != lengths[1]
            || newLengths[2] != lengths[2] || newLengths[3] != lengths[3])
            make (newLengths, newCoefficient);
    }
    void make (const int (&newLengths)[numLfoPhases], float newCoefficient) noexcept;

    int lengths[numLfoPhases] {};
    float coefficient = -1.0f;
    float rampGone[maxSamples + 1][numLfoPhases] {}, rampLag[maxSamples + 1][numLfoPhases] {};
    float outputGone[maxSamples + 1][numLfoPhases] {}, outputFromRamp[maxSamples + 1][numLfoPhases] {};
    float outputLag[maxSamples + 1][numLfoPhases] {};
};

// Which shapes are in play: the current one, and during a crossfade the two being blended.
struct LfoShapeState
{
    int current = 0;
    int from = 0;
    int to = 0;
    bool crossfadeActive = false;
    EngineRamp crossfade; // 0 -> 1 over 25 ms

    int effective() const noexcept { return crossfadeActive ? to : current; }
    bool involvesRandom() const noexcept
    {
        return current == LfoShapeIndex::random || from == LfoShapeIndex::random || to == LfoShapeIndex::random;
    }

    // The Sine chunks' smoothing along their lines, made when first needed.
    mutable LfoLineResponse lineResponse;
};

struct LfoContext
{
    float sampleRate = 44100.0f;
    const float* onePoleCoefficients = nullptr; // one per shape
    juce::Random* random = nullptr;
};

// Draws a held value in [-1, 1).
inline float drawHeldValue (juce::Random& random) noexcept
{
    return 2.0f * std::min (random.nextFloat(), 0.9999999f) - 1.0f;
}

// Pushes a pair of LFO values apart until they are at least `minimum` apart (Random shape). The
// first moves toward the side where it already lies, or `direction` when they coincide; a pair
// pushed past +-1 is shifted back inside as a whole, so the distance holds at the edges too.
inline void enforceMinimumSpread (float& first, float& second, float minimum, float direction) noexcept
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

// Fills the fixed per-phase values of phase i.
void setLfoPhaseConstants (LfoPhaseState& state, int phaseIndex) noexcept;

// New start phase near 0, new held value, offset and polarity of the shape, both smoothing stages
// seeded with the shape's value. Draws two values from random: the phase, then the held value.
void startLfoPhase (LfoPhaseState& state, int shape, bool isSectionTwo, int phaseIndex, juce::Random& random) noexcept;

// Advances one phase by one sample and returns its smoothed output.
inline float advanceLfo (LfoPhaseState& state, const LfoShapeState& shapes, bool isSectionTwo, int phaseIndex,
                         float rateHz, float crossfadeAmount, float rateSpread, const LfoContext& context) noexcept
{
    const float oldPhase = state.phase;
    const float increment = (1.0f + (state.rateMultiplier - 1.0f) * rateSpread) * rateHz / context.sampleRate;
    const float newPhase = wrapPhase (oldPhase + increment);
    state.phase = newPhase;
    state.increment = increment;

    if (newPhase < oldPhase && shapes.involvesRandom())
        state.heldValue = drawHeldValue (*context.random);

    auto valueOf = [&] (int shape) noexcept
    {
        if (shape == LfoShapeIndex::random)
            return state.heldValue;
        const float x = newPhase + lfoPhaseOffset (shape, isSectionTwo, phaseIndex);
        if (shape == LfoShapeIndex::sine && ! shapes.crossfadeActive)
            return state.sine.next (x, increment) * lfoPhasePolarity (shape, phaseIndex);
        state.sine.restart();
        return lfoShape (shape, x) * lfoPhasePolarity (shape, phaseIndex);
    };

    float value;
    if (shapes.crossfadeActive)
    {
        const float from = valueOf (shapes.from);
        const float to = valueOf (shapes.to);
        value = from + (to - from) * crossfadeAmount;
    }
    else
    {
        value = valueOf (shapes.current);
    }

    setRampTarget (state.outputRamp, value);
    const float u = state.outputRamp.getNextValue();
    const float c = context.onePoleCoefficients[shapes.effective()];
    state.smoothedOutput = u + (state.smoothedOutput - u) * c;
    return state.smoothedOutput;
}

// Longest run of advanceLfoChunk.
inline constexpr int maxLfoChunk = maxControlChunk;

// A run of samples for advanceLfoChunk: each phase's step per sample, the shape crossfade amount
// per sample while a crossfade runs (else null), and where to write the outputs per sample (or null).
struct LfoChunk
{
    int length = 1;
    const float (*increments)[numLfoPhases] = nullptr;
    const float* crossfade = nullptr;
    float (*outputs)[numLfoPhases] = nullptr;
};

// Advances the four phases over a chunk of samples, as advanceLfo per sample would: the phase
// steps, the Random draws (in sample, then phase order), the shape values and both smoothing
// stages; afterwards each state holds its output at the chunk's last sample. Within the chunk the
// Sine values are interpolated along a straight line between exact values at its ends, and each
// counts as a new target of the output ramp.
void advanceLfoChunk (std::array<LfoPhaseState, numLfoPhases>& states, const LfoShapeState& shapes, bool isSectionTwo,
                      const LfoChunk& chunk, const LfoContext& context) noexcept;
