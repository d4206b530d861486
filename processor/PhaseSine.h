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

// sin (x) for an angle x in [-pi, pi], within 1e-7 of the true sine of x: |x| past pi/2 folded
// back with pi split in two parts (so the fold adds no error of float pi), then t + t^3 P (t^2)
// with the odd Taylor terms to t^13 (truncation below 1e-9), the sign put back. Branch-free, so
// block loops vectorise.
inline float sineOfAngle (float x) noexcept
{
    constexpr float piHigh = 3.14159274f;    // float pi
    constexpr float piLow = -8.74227766e-8f; // pi - piHigh
    constexpr float halfPi = 1.57079637f;
    const float a = std::abs (x);
    const float t = a > halfPi ? (piHigh - a) + piLow : a;
    const float t2 = t * t;
    const float poly = -1.0f / 6.0f + t2 * (1.0f / 120.0f + t2 * (-1.0f / 5040.0f + t2 * (1.0f / 362880.0f
                     + t2 * (-1.0f / 39916800.0f + t2 * (1.0f / 6227020800.0f)))));
    // t is a hair below 0 at x = float pi (past pi): the sign goes on as a factor.
    return std::copysign (1.0f, x) * (t + t * t2 * poly);
}

// sin (angle) for an angle in [0, 2 pi): folded onto a quarter wave and an odd Taylor polynomial
// to x^15 in double precision (truncation below 7e-12), rounded once to float. Within one float
// step of the library's sinf (which it matches but for about one value in a hundred), branch-free,
// so block loops vectorise.
inline float sineRoundedFromDouble (float angle) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const double q = (double) angle - pi;
    const double x = 0.5 * pi - std::abs (0.5 * pi - std::abs (q));
    const double x2 = x * x;
    const double poly = 1.0 + x2 * (-1.0 / 6.0 + x2 * (1.0 / 120.0 + x2 * (-1.0 / 5040.0 + x2 * (1.0 / 362880.0
                      + x2 * (-1.0 / 39916800.0 + x2 * (1.0 / 6227020800.0 + x2 * (-1.0 / 1307674368000.0)))))));
    return (float) -std::copysign (x * poly, q);
}
