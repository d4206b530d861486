#pragma once

#include "RationalTanh.h"
#include "SimdLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// The rational form of n samples into rational, in a loop that vectorises; returns how many are
// of 0.75 and more in size (a NaN is not counted; both forms give NaN for it).
inline int rationalTanhCounting (const float* __restrict v, float* __restrict rational, int n) noexcept
{
    int beyond = 0;
    for (int i = 0; i < n; ++i)
    {
        beyond += std::abs (v[i]) >= 0.75f ? 1 : 0;
        rational[i] = rationalTanh (v[i]);
    }
    return beyond;
}

// A block in place a chunk at a time: the rational form for all, then, in chunks with any
// samples for the exponential form, exponential (v, rational, n, beyond) writes the chunk.
template <typename Exponential>
void tanhInChunks (float* x, int numSamples, Exponential&& exponential) noexcept
{
    constexpr int chunk = 64;
    float rational[chunk];
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        float* v = x + start;
        const int beyond = rationalTanhCounting (v, rational, n);
        if (beyond == 0)
            std::memcpy (v, rational, (size_t) n * sizeof (float));
        else
            exponential (v, (const float*) rational, n, beyond);
    }
}

// tanhFast over a block in place, to the bit, a chunk at a time: the rational form for all (in a
// loop that vectorises, which also counts the samples of 0.75 and more in size), then where there
// are any, the exponential form for those, looked for four at a time.
// Out of line: inlined into its callers it costs them more than the call.
[[gnu::noinline]] inline void tanhFastBlock (float* x, int numSamples) noexcept
{
    tanhInChunks (x, numSamples, [] (float* __restrict v, const float* __restrict rational, int n, int beyond) {
        int i = 0;
        // Where they are few, most groups of four hold none.
        if (beyond * 4 <= n)
            for (; i + 4 <= n; i += 4)
            {
                if (xsimd::all (xsimd::abs (FloatLanes4::load_unaligned (v + i)) < FloatLanes4 (0.75f)))
                    FloatLanes4::load_unaligned (rational + i).store_unaligned (v + i);
                else
                    for (int j = i; j < i + 4; ++j)
                        v[j] = std::abs (v[j]) < 0.75f ? rational[j] : tanhBeyondRational (v[j]);
            }
        for (; i < n; ++i)
            v[i] = std::abs (v[i]) < 0.75f ? rational[i] : tanhBeyondRational (v[i]);
    });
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

// rationalTanh lane by lane, with the same operations in the same order (the clamp's max and
// min keep a NaN as the scalar form's selects do).
inline FloatLanes4 rationalTanhLanes (FloatLanes4 x) noexcept
{
    const FloatLanes4 c = xsimd::min (FloatLanes4 (3.0f), xsimd::max (FloatLanes4 (-3.0f), x));
    const FloatLanes4 c2 = c * c;
    return c * (FloatLanes4 (135135.0f) + c2 * (FloatLanes4 (17325.0f) + c2 * (FloatLanes4 (378.0f) + c2)))
         / (FloatLanes4 (135135.0f) + c2 * (FloatLanes4 (62370.0f) + c2 * (FloatLanes4 (3150.0f) + c2 * FloatLanes4 (28.0f))));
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
