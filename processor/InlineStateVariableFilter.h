#pragma once

#include <cmath>

// The framework's topology-preserving state-variable filter, inline and with the same
// arithmetic: g = tan (pi fc / fs) in double, then the same float recurrences. One coefficient
// set serves both channels; each channel keeps its own state.
struct InlineStateVariableFilter
{
    struct Coefficients
    {
        float g = 0.0f, r2 = 0.0f, h = 0.0f;
        float cutoff = -1.0f;

        // The framework's update for a cut-off, resonance and sample rate.
        void set (float cutoffHz, float resonance, double sampleRate) noexcept
        {
            cutoff = cutoffHz;
            g = static_cast<float> (std::tan (3.141592653589793238 * cutoffHz / sampleRate));
            r2 = static_cast<float> (1.0 / resonance);
            h = static_cast<float> (1.0 / (1.0 + r2 * g + g * g));
        }
    };

    struct State
    {
        float s1 = 0.0f, s2 = 0.0f;

        void reset() noexcept { s1 = s2 = 0.0f; }
    };

    struct Outputs
    {
        float highPass, lowPass;
    };

    // One step of the filter: both outputs, the state moved on.
    static Outputs process (const Coefficients& c, State& s, float x) noexcept
    {
        const float yHP = c.h * (x - s.s1 * (c.g + c.r2) - s.s2);
        const float yBP = yHP * c.g + s.s1;
        s.s1 = yHP * c.g + yBP;
        const float yLP = yBP * c.g + s.s2;
        s.s2 = yBP * c.g + yLP;
        return { yHP, yLP };
    }

    static float highPass (const Coefficients& c, State& s, float x) noexcept { return process (c, s, x).highPass; }
    static float lowPass (const Coefficients& c, State& s, float x) noexcept { return process (c, s, x).lowPass; }
};
