#pragma once

#include <array>

// A second-order filter in transposed direct form II with the framework IIR filter's arithmetic
// (same operation order, same normalisation by a0), inline. The coefficients come from the
// framework's coefficient makers; left and right keep their own state.
struct InlineBiquad
{
    struct Coefficients
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;

        // b0, b1, b2, a0, a1, a2 as the makers give them, divided by a0 (0 when a0 is 0).
        static Coefficients fromArray (const std::array<float, 6>& v) noexcept
        {
            const float a0Inv = v[3] != 0.0f ? 1.0f / v[3] : 0.0f;
            return { v[0] * a0Inv, v[1] * a0Inv, v[2] * a0Inv, v[4] * a0Inv, v[5] * a0Inv };
        }
    };

    struct State
    {
        float s1 = 0.0f, s2 = 0.0f;

        void reset() noexcept { s1 = s2 = 0.0f; }
        bool isClear() const noexcept { return s1 == 0.0f && s2 == 0.0f; }
    };

    static float processSample (const Coefficients& c, State& s, float x) noexcept
    {
        const float y = (c.b0 * x) + s.s1;
        s.s1 = (c.b1 * x) - (c.a1 * y) + s.s2;
        s.s2 = (c.b2 * x) - (c.a2 * y);
        return y;
    }

    // One channel in place; like the framework's block processing, the state is snapped to 0
    // below 1e-8 at the end of the block.
    static void processBlock (const Coefficients& c, State& s, float* x, int numSamples) noexcept
    {
        const float b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
        float s1 = s.s1, s2 = s.s2;
        for (int i = 0; i < numSamples; ++i)
        {
            const float in = x[i];
            const float y = (in * b0) + s1;
            x[i] = y;
            s1 = (in * b1) - (y * a1) + s2;
            s2 = (in * b2) - (y * a2);
        }
        s.s1 = snapToZero (s1);
        s.s2 = snapToZero (s2);
    }

    static float snapToZero (float v) noexcept
    {
        return (v < -1.0e-8f || v > 1.0e-8f) ? v : 0.0f;
    }
};
