#pragma once

#include "EngineFunctions.h"

#include <algorithm>

// A ramp's values over a run of samples, as getNextValue gives them one at a time.
inline void fillRamp (EngineRamp& ramp, float* out, int numSamples) noexcept
{
    if (! ramp.isSmoothing())
    {
        std::fill (out, out + numSamples, ramp.getTargetValue());
        return;
    }
    for (int n = 0; n < numSamples; ++n)
        out[n] = ramp.getNextValue();
}

// The ramp's next value, then numSamples - 1 further steps, one at a time.
inline float advanceRamp (EngineRamp& ramp, int numSamples) noexcept
{
    if (! ramp.isSmoothing())
        return ramp.getTargetValue();
    const float first = ramp.getNextValue();
    for (int n = 1; n < numSamples; ++n)
        ramp.getNextValue();
    return first;
}
