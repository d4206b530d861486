#pragma once

#include "SectionLfo.h"
#include "SimdLanes.h"

// enforceMinimumSpread in four lanes: its steps, each lane's result taken only where its pair was
// too close together.
inline void enforceMinimumSpreadInLanes (FloatLanes4& first, FloatLanes4& second, float minimum, float direction) noexcept
{
    using B = FloatLanes4;
    const B one (1.0f), minusOne (-1.0f), zero (0.0f), limit (minimum);
    const B difference = first - second;
    const B distance = xsimd::abs (difference);
    const auto close = ! (distance >= limit);
    if (! xsimd::any (close))
        return;
    const B sign = xsimd::select (difference > zero, one, minusOne);
    const B side = xsimd::select (distance > B (0.0001f), sign, B (direction));
    const B move = B (0.5f) * (limit - distance);
    const B movedFirst = first + side * move;
    const B movedSecond = second - side * move;
    const B high = xsimd::select (movedFirst < movedSecond, movedSecond, movedFirst);
    const B low = xsimd::select (movedSecond < movedFirst, movedSecond, movedFirst);
    const B shift = xsimd::select (high > one, one - high, xsimd::select (low < minusOne, minusOne - low, zero));
    auto limited = [&] (B x) { return xsimd::select (x < minusOne, minusOne, xsimd::select (one < x, one, x)); };
    first = xsimd::select (close, limited (movedFirst + shift), first);
    second = xsimd::select (close, limited (movedSecond + shift), second);
}

// enforceMinimumSpread on both pairs of each of n rows of phase outputs (0 and 1 with `front` and
// `direction`, 2 and 3 with `back` and -`direction`), four rows at a time in lanes.
inline void spreadPhaseRows (float (*rows)[numLfoPhases], int n, float front, float back, float direction) noexcept
{
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        FloatLanes4 q[numLfoPhases];
        for (int j = 0; j < 4; ++j)
            q[j] = FloatLanes4::load_unaligned (rows[k + j]);
        transposeLanes (q[0], q[1], q[2], q[3]);
        enforceMinimumSpreadInLanes (q[0], q[1], front, direction);
        enforceMinimumSpreadInLanes (q[2], q[3], back, -direction);
        transposeLanes (q[0], q[1], q[2], q[3]);
        for (int j = 0; j < 4; ++j)
            q[j].store_unaligned (rows[k + j]);
    }
    for (; k < n; ++k)
    {
        enforceMinimumSpread (rows[k][0], rows[k][1], front, direction);
        enforceMinimumSpread (rows[k][2], rows[k][3], back, -direction);
    }
}
