#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

// The values a linear ramp gives over the next numSamples samples, written out as a block so the
// loops that use them have no per-sample ramp calls: the same values, in the same order, as
// calling getNextValue() once per sample. Returns false (and fills nothing) while the ramp rests;
// then its target is the value of every sample and the ramp is left as it was.
template <typename Ramp>
bool fillRamp (Ramp& ramp, float* values, int numSamples) noexcept
{
    if (! ramp.isSmoothing())
        return false;

    for (int i = 0; i < numSamples; ++i)
        values[i] = ramp.getNextValue();
    return true;
}

// As fillRamp, but a resting ramp fills the block with its target.
template <typename Ramp>
void fillRampOrConstant (Ramp& ramp, float* values, int numSamples) noexcept
{
    if (! fillRamp (ramp, values, numSamples))
        std::fill (values, values + numSamples, (float) ramp.getTargetValue());
}
