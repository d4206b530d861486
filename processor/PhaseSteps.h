#pragma once

#include <cstdint>
#include <cstring>

// A phase in [0, 1) after n steps of p = p + step, p = p >= 1 ? p - 1 : p, with a step in
// [0, 1): to the bit what the loop gives. While the phases stay below 1 and inside one power-of-
// two interval, every rounded sum there moves by the same amount from its second step on (a tie
// can make the first one differ), so the run takes one multiply and add; elsewhere the loop runs.
inline float advancePhase (float phase, float step, int n) noexcept
{
    auto exponentOf = [] (float v) {
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof (bits));
        return bits >> 23;
    };

    float p = phase;
    if (n >= 3)
    {
        const float first = p + step;
        const float second = first + step;
        const float increment = (second + step) - second;
        const float last = second + (float) (n - 2) * increment;
        if (last < 1.0f && exponentOf (first) == exponentOf (last))
            return last;
    }
    for (int i = 0; i < n; ++i)
    {
        p += step;
        p = p >= 1.0f ? p - 1.0f : p;
    }
    return p;
}
