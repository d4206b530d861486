#pragma once

#include "EngineRunner.h"

#include <vector>

namespace enginetest
{
// An engine that notes its random generator's seed after each block, so that two engines' draws
// can be compared block by block (the same seed: the same draws so far).
template <typename Engine>
struct RandomDrawRecorder : Engine
{
    std::vector<juce::int64> seeds;

    void processBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
    {
        Engine::processBlock (buffer, numChannels, numSamples);
        seeds.push_back (this->random.getSeed());
    }
};

// The seeds of the test-only per-sample reference engine after each block of the run.
std::vector<juce::int64> referenceRandomSeeds (const EngineRun& run, const juce::AudioBuffer<float>& input);
} // namespace enginetest
