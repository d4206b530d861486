#pragma once

#include "SimdLanes.h"

#include <array>

// Biquad in transposed direct form II.
struct SecondOrderFilter
{
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    // Cookbook high-pass; f clamped to [10, 0.45 fs], Q at least 0.1.
    void setHighPass (double sampleRate, float frequency, float q) noexcept;

    // Coefficients b0, b1, b2, a0, a1, a2 divided by a0, as the framework's IIR filter takes them
    // (all zero for a0 = 0).
    void setCoefficients (const std::array<float, 6>& c) noexcept
    {
        const float a0Inverse = c[3] != 0.0f ? 1.0f / c[3] : 0.0f;
        b0 = c[0] * a0Inverse;
        b1 = c[1] * a0Inverse;
        b2 = c[2] * a0Inverse;
        a1 = c[4] * a0Inverse;
        a2 = c[5] * a0Inverse;
    }

    void reset() noexcept { s1 = s2 = 0.0f; }

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};

// Up to four SecondOrderFilters stepped side by side, one per lane: the same arithmetic in the
// same order, so each lane gives what its filter gives alone. Idle lanes pass zeros.
struct SecondOrderFilterLanes
{
    static constexpr int size = (int) FloatLanes4::size;
    FloatLanes4 b0, b1, b2, a1, a2, s1, s2;

    SecondOrderFilterLanes (SecondOrderFilter* const* filters, int count) noexcept
    {
        alignas (16) float values[7][size] {};
        for (int k = 0; k < count && k < size; ++k)
        {
            const auto& f = *filters[k];
            const float row[] { f.b0, f.b1, f.b2, f.a1, f.a2, f.s1, f.s2 };
            for (int j = 0; j < 7; ++j)
                values[j][k] = row[j];
        }
        FloatLanes4* targets[] { &b0, &b1, &b2, &a1, &a2, &s1, &s2 };
        for (int j = 0; j < 7; ++j)
            *targets[j] = FloatLanes4::load_aligned (values[j]);
    }

    // The lanes' states back into their filters.
    void storeState (SecondOrderFilter* const* filters, int count) const noexcept
    {
        alignas (16) float state1[size], state2[size];
        s1.store_aligned (state1);
        s2.store_aligned (state2);
        for (int k = 0; k < count && k < size; ++k)
        {
            filters[k]->s1 = state1[k];
            filters[k]->s2 = state2[k];
        }
    }

    FloatLanes4 process (FloatLanes4 x) noexcept
    {
        const FloatLanes4 y = b0 * x + s1;
        s1 = b1 * x - a1 * y + s2;
        s2 = b2 * x - a2 * y;
        return y;
    }
};
