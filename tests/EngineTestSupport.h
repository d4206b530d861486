#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/EngineFunctions.h"

namespace enginetest
{
// The number of steps a ramp takes for a new target, from a copy so the ramp itself is untouched.
template <typename Ramp>
int rampSteps (const Ramp& ramp)
{
    Ramp copy = ramp;
    copy.setTargetValue (copy.getTargetValue() + 1.0f);
    int steps = 0;
    while (copy.isSmoothing() && steps < 10000000)
    {
        copy.getNextValue();
        ++steps;
    }
    return steps;
}

// A host play head whose tempo and transport the test sets.
class ScriptedPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (bpm);
        info.setIsPlaying (playing);
        return info;
    }

    double bpm = 120.0;
    bool playing = false;
};
} // namespace enginetest
