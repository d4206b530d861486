#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// sin (2 pi p) for a phase p in [0, 1), within 2.1e-7: |p - 1/2| folded onto a quarter wave
// and an odd Taylor polynomial to x^11 (truncation below 6e-8), the sign put back. Branch-free,
// so block loops vectorise.
inline float sineOfPhase (float p) noexcept
{
    const float q = p - 0.5f;
    const float t = 0.25f - std::abs (0.25f - std::abs (q));
    const float x = t * juce::MathConstants<float>::twoPi;
    const float x2 = x * x;
    const float poly = 1.0f + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f
                     + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f)))));
    return -std::copysign (x * poly, q);
}
