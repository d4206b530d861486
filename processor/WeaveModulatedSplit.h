#pragma once

#include "SimdLanes.h"

#include <algorithm>

// The range of a run's integer read positions.
struct WeaveSplitBounds
{
    int lowest, highest;
};

// The integer parts and fractions of the weave's Lagrange reads over a chunk of 2 * segment
// samples at delays offset + scale * y, where y is the modulation's line through its exact values
// at the first, the segment-th and the last sample. The delays are drawn straight between those
// points in one pass (no row of y or of the delays), clamped to [1, longest]; every integer part is
// at least one (one slot nearer, the fraction one more). Against the line of y scaled sample by
// sample, the delays differ only by roundings: at most 8 units in their last place. Within each
// segment every step rounds monotonically, so the integer parts are monotone there and their
// bounds lie at the segments' ends.
template <int segment>
WeaveSplitBounds splitModulatedChunk (float offset, float longest, float scale, const float (&y)[3], int* __restrict whole,
                                      float* __restrict frac) noexcept
{
    constexpr int last = 2 * segment - 1;
    const float first = offset + scale * y[0], centre = offset + scale * y[1], end = offset + scale * y[2];
    using Lanes = FloatLanes4;
    using IntLanes = xsimd::batch<int, Lanes::arch_type>;
    static_assert (segment % (int) Lanes::size == 0);
    // Four samples at a time: xsimd's max and min are single instructions, std::max's order is not.
    const Lanes lowestDelay (1.0f), longestDelay (longest), one (1.0f);
    auto line = [&] (float start, float step, int* __restrict w, float* __restrict f) noexcept
    {
        alignas (16) const float offsets[Lanes::size] { 0.0f, 1.0f, 2.0f, 3.0f };
        Lanes index = Lanes::load_aligned (offsets);
        const Lanes startLanes (start), stepLanes (step), advance ((float) Lanes::size);
        for (int i = 0; i < segment; i += (int) Lanes::size)
        {
            const Lanes delay = xsimd::min (xsimd::max (startLanes + stepLanes * index, lowestDelay), longestDelay);
            const IntLanes part = xsimd::batch_cast<int> (delay);
            (delay - xsimd::batch_cast<float> (part) + one).store_unaligned (f + i);
            (part - IntLanes (1)).store_unaligned (w + i);
            index += advance;
        }
    };
    line (first, (centre - first) / (float) segment, whole, frac);
    line (centre, (end - centre) / (float) (last - segment), whole + segment, frac + segment);
    const int ends[] { whole[0], whole[segment - 1], whole[segment], whole[last] };
    return { *std::min_element (std::begin (ends), std::end (ends)), *std::max_element (std::begin (ends), std::end (ends)) };
}
