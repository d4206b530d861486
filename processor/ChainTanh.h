#pragma once

#include "RationalTanh.h"
#include "SimdLanes.h"

#include <algorithm>
#include <cmath>

// The global chain's tanh: close to the library's, and a block form that gives the same values;
// and a second pair whose exponential form runs in lanes, for stages whose output no filter
// amplifies the last bits of (a different exponential moves them).
namespace chainTanh
{
// tanh from the library's exponential, for arguments of 0.75 and more in size.
inline float tanhBeyondRational (float x) noexcept
{
    const float e = std::exp (2.0f * std::abs (x));
    return std::copysign (1.0f - 2.0f / (e + 1.0f), x);
}

// tanh to within about two float ulps, at a third of the library's cost: the [7/6] Pade form
// near zero, the exponential form beyond.
inline float tanhFast (float x) noexcept
{
    return std::abs (x) < 0.75f ? rationalTanh (x) : tanhBeyondRational (x);
}

// rationalTanh lane by lane, with the same operations in the same order (the clamp's max and
// min keep a NaN as the scalar form's selects do).
inline FloatLanes4 rationalTanhLanes (FloatLanes4 x) noexcept
{
    const FloatLanes4 c = xsimd::min (FloatLanes4 (3.0f), xsimd::max (FloatLanes4 (-3.0f), x));
    const FloatLanes4 c2 = c * c;
    return c * (FloatLanes4 (135135.0f) + c2 * (FloatLanes4 (17325.0f) + c2 * (FloatLanes4 (378.0f) + c2)))
         / (FloatLanes4 (135135.0f) + c2 * (FloatLanes4 (62370.0f) + c2 * (FloatLanes4 (3150.0f) + c2 * FloatLanes4 (28.0f))));
}

// tanhFast over a block in place, to the bit, in one pass four samples at a time: a group whose
// samples are all of the rational form takes it in lanes, any other takes each sample's own form
// (the library's exponential, one sample at a time, for those of 0.75 and more in size).
// Out of line: inlined into its callers it costs them more than the call.
[[gnu::noinline]] inline void tanhFastBlock (float* x, int numSamples) noexcept
{
    const FloatLanes4 rationalLimit (0.75f);
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto in = FloatLanes4::load_unaligned (x + i);
        const auto rational = rationalTanhLanes (in);
        if (xsimd::all (xsimd::abs (in) < rationalLimit))
        {
            rational.store_unaligned (x + i);
        }
        else
        {
            float near[4];
            rational.store_unaligned (near);
            for (int j = 0; j < 4; ++j)
                x[i + j] = std::abs (x[i + j]) < 0.75f ? near[j] : tanhBeyondRational (x[i + j]);
        }
    }
    for (; i < numSamples; ++i)
        x[i] = tanhFast (x[i]);
}

// tanhBeyondRational with xsimd's exponential, lane by lane: within a float step of the
// library's exponential, and branch-free, so four samples take one pass.
inline FloatLanes4 tanhBeyondRationalLanes (FloatLanes4 x) noexcept
{
    const FloatLanes4 one (1.0f), two (2.0f);
    const FloatLanes4 e = xsimd::exp (two * xsimd::abs (x));
    return xsimd::copysign (one - two / (e + one), x);
}

// tanhFast with that exponential form (within about two float ulps of tanh as well).
inline float tanhFastLanes (float x) noexcept
{
    return std::abs (x) < 0.75f ? rationalTanh (x) : tanhBeyondRationalLanes (FloatLanes4 (x)).get (0);
}

// tanhFastLanes over a block in place, to the bit, in one pass four samples at a time: a group
// takes the rational form where all its samples are of it, the exponential form where none are,
// and both, each lane its own, where they mix.
[[gnu::noinline]] inline void tanhFastLanesBlock (float* x, int numSamples) noexcept
{
    const FloatLanes4 rationalLimit (0.75f);
    int i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto in = FloatLanes4::load_unaligned (x + i);
        const auto near = xsimd::abs (in) < rationalLimit;
        if (xsimd::all (near))
            rationalTanhLanes (in).store_unaligned (x + i);
        else if (xsimd::none (near))
            tanhBeyondRationalLanes (in).store_unaligned (x + i);
        else
            xsimd::select (near, rationalTanhLanes (in), tanhBeyondRationalLanes (in)).store_unaligned (x + i);
    }
    for (; i < numSamples; ++i)
        x[i] = tanhFastLanes (x[i]);
}
} // namespace chainTanh
