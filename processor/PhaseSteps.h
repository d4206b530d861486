#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <cstring>

// The oscillator phase of the framework's juce::Phase: each step adds the increment in float and
// subtracts 2 pi while the sum is at least 2 pi.
inline float stepPhaseOnce (float phase, float increment) noexcept
{
    float next = phase + increment;
    while (next >= juce::MathConstants<float>::twoPi)
        next -= juce::MathConstants<float>::twoPi;
    return next;
}

// numSamples such steps of one increment, giving the same floats as stepPhaseOnce in a loop, with
// values (when not null) receiving the phase before every stride-th step (values[i / stride] the
// phase before step i). Within one binade [h/2, h) every
// phase is a multiple of its ulp u, and the rounded sum p + increment is p + r for one multiple r
// of u (unless the increment sits on a rounding tie, which two equal steps in a row rule out), so
// a stretch of steps is p + k r, exact in float; the binade edges and the wrap are stepped one by
// one.
inline float stepPhases (float phase, float increment, float* values, int numSamples, int stride = 1) noexcept
{
    constexpr float twoPi = juce::MathConstants<float>::twoPi;
    float p = phase;
    for (int i = 0; i < numSamples;)
    {
        const int left = numSamples - i;
        int stretch = 0;
        float r = 0.0f;
        if (p > 0.0f && p < twoPi && increment > 0.0f && increment < p)
        {
            std::uint32_t bits;
            std::memcpy (&bits, &p, sizeof bits);
            bits = (bits & 0x7f800000u) + 0x00800000u; // the power of two above p
            float binadeTop;
            std::memcpy (&binadeTop, &bits, sizeof binadeTop);
            const float limit = std::min (binadeTop, twoPi);

            r = (p + increment) - p;
            const float p1 = p + r;
            const float r2 = (p1 + increment) - p1;
            if (r == 0.0f)
            {
                stretch = left; // too small a step to move the phase
            }
            else if (r == r2)
            {
                // Two steps of margin below the limit keep every sum inside the binade.
                const float steps = (limit - p) / r - 2.0f;
                if (steps >= 1.0f)
                    stretch = steps >= (float) left ? left : (int) steps;
            }
        }

        if (stretch == 0)
        {
            if (values != nullptr && i % stride == 0)
                values[i / stride] = p;
            p = stepPhaseOnce (p, increment);
            ++i;
            continue;
        }
        if (values != nullptr)
        {
            if (stride == 1)
            {
                for (int k = 0; k < stretch; ++k)
                    values[i + k] = p + (float) k * r;
            }
            else
            {
                const int first = (stride - i % stride) % stride;
                float* const out = values + (i + first) / stride;
                const int count = first < stretch ? (stretch - first - 1) / stride + 1 : 0;
                for (int j = 0; j < count; ++j)
                    out[j] = p + (float) (first + j * stride) * r;
            }
        }
        p = p + (float) stretch * r;
        i += stretch;
    }
    return p;
}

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
