#pragma once

#include "EngineFunctions.h"
#include "RampBlock.h"

#include <algorithm>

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
