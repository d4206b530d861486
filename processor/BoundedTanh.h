#pragma once

#include "RationalTanh.h"

#include <cmath>
#include <cstring>

// tanh within 2e-7 of the exact value for every float, branch-free so block loops vectorise:
// the [7/6] Pade form below 0.75 in size, 1 - 2 / (e^(2|x|) + 1) beyond, with e^y as a power of
// two (built in the exponent bits) times a Taylor polynomial to r^7 of the rest r, |r| <= ln 2 / 2
// (truncation below 6e-9). Arguments beyond 9.5 in size give +-1, as tanh does in float; NaN
// stays NaN.
inline float boundedTanh (float x) noexcept
{
    const float a = std::abs (x);
    const float y = 2.0f * (a < 9.5f ? a : 9.5f);
    const float k = (float) (int) (y * 1.44269504f + 0.5f);
    // ln 2 in two parts, the first short enough that k times it is exact.
    const float r = (y - k * 0.693145751953125f) - k * 1.428606765330187e-6f;
    const float p = 1.0f + r * (1.0f + r * (0.5f + r * (1.0f / 6.0f + r * (1.0f / 24.0f + r * (1.0f / 120.0f
                  + r * (1.0f / 720.0f + r * (1.0f / 5040.0f)))))));
    const int bits = ((int) k + 127) << 23;
    float scale;
    std::memcpy (&scale, &bits, sizeof (scale));
    const float far = std::copysign (1.0f - 2.0f / (p * scale + 1.0f), x);
    return ! (a >= 0.75f) ? rationalTanh (x) : far;
}

// boundedTanh over a block in place; the loop vectorises.
inline void boundedTanhBlock (float* x, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        x[i] = boundedTanh (x[i]);
}
