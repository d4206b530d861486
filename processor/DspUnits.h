#pragma once

#include <cmath>

// Units and limits shared by the DSP classes.

// Gain of a level in dB; -100 dB and below is silence.
inline float dbToGain (float db) noexcept
{
    return db <= -100.0f ? 0.0f : std::pow (10.0f, db / 20.0f);
}

// The range of the global high-pass and low-pass, and the values that switch them off.
namespace FilterLimits
{
inline constexpr float lowestHz = 10.0f;
inline constexpr float highestHz = 20000.0f;
inline constexpr float highPassOffHz = 0.0f;
inline constexpr float lowPassOffHz = 20001.0f;
} // namespace FilterLimits
