#pragma once

#include <juce_core/juce_core.h>

// sin (2 pi p) for a phase p in [0, 1), within 2e-7 of the exact value: the phase folded onto
// [-1/4, 1/4] and an odd Taylor polynomial to the 11th power (its remainder is below 6e-8 there).
inline float sinOfPhase (float p) noexcept
{
    float q = p >= 0.5f ? p - 1.0f : p;                       // [-1/2, 1/2)
    q = q > 0.25f ? 0.5f - q : (q < -0.25f ? -0.5f - q : q); // [-1/4, 1/4]
    const float x = juce::MathConstants<float>::twoPi * q;
    const float x2 = x * x;
    return x
         * (1.0f
            + x2 * (-1.0f / 6.0f + x2 * (1.0f / 120.0f + x2 * (-1.0f / 5040.0f + x2 * (1.0f / 362880.0f + x2 * (-1.0f / 39916800.0f))))));
}
