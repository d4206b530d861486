#include "SectionLfo.h"

#include "ParameterLayout.h"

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
    state.offset = lfoPhaseOffset (shape, isSectionTwo, phaseIndex);
    state.polarity = lfoPhasePolarity (shape, phaseIndex);
    state.heldValue = drawHeldValue (random);
    const float value = lfoShape (shape, state.phase + state.offset) * state.polarity;
    state.outputRamp.setCurrentAndTargetValue (value);
    state.smoothedOutput = value;
}
