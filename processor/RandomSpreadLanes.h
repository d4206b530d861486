/*
 * Moves the values of a too-close pair apart by equal amounts, then slides the pair back inside -1
 * to 1.
 */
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
    // For a nearly equal pair the sign of the difference says little, so direction decides:
    // positive sends first up and second down.
    const B side = xsimd::select (distance > B (0.0001f), sign, B (direction));
    const B move = B (0.5f) * (limit - distance);
    const B movedFirst = first + side * move;
    const B movedSecond = second - side * move;
    const B high = xsimd::select (movedFirst < movedSecond, movedSecond, movedFirst);
    const B low = xsimd::select (movedSecond < movedFirst, movedSecond, movedFirst);
    // The pair shifts as a whole, which keeps its new spacing: 0.9 and 0.8 with minimum 0.4 become
    // 1.05 and 0.65, then 1.0 and 0.6.
    const B shift = xsimd::select (high > one, one - high, xsimd::select (low < minusOne, minusOne - low, zero));
    auto limited = [&] (B x) { return xsimd::select (x < minusOne, minusOne, xsimd::select (one < x, one, x)); };
    first = xsimd::select (close, limited (movedFirst + shift), first);
    second = xsimd::select (close, limited (movedSecond + shift), second);
}
