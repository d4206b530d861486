#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "processor/EngineControls.h"

#include <array>
#include <cmath>
#include <vector>

namespace enginetest
{
// One engine run: the controls at the start, controls that take over at given blocks, the rate,
// block size, layout, host tempo and the random seed.
struct EngineRun
{
    struct Change
    {
        int block;
        EngineControls controls;
    };

    EngineControls controls;
    std::vector<Change> changes;
    double sampleRate = 48000.0;
    int blockSize = 256;
    int numChannels = 2;
    double bpm = 120.0;
    juce::int64 seed = 20261227;
};

// The read delays (samples) of both sections' main lines at the end of each block: left and right
// of section One, then of Two.
using DelayTrace = std::vector<std::array<float, 4>>;

// Runs input through a chorus engine (the shipped one or the test-only reference) block by block,
// the way the processor drives it, and returns the engine's output; fills trace when given.
template <typename Engine>
juce::AudioBuffer<float> runEngine (Engine& engine, const EngineRun& run, const juce::AudioBuffer<float>& input,
                                    DelayTrace* trace = nullptr)
{
    const int channels = juce::jlimit (1, 2, run.numChannels);
    engine.random.setSeed (run.seed);
    engine.setMonoLayout (channels < 2);
    engine.setControls (run.controls);
    engine.prepare (run.sampleRate, run.blockSize, channels);
    engine.reset();
    if (std::abs (run.bpm - 120.0) > 1.0e-9)
        engine.setHostBpm (run.bpm);

    juce::AudioBuffer<float> output (channels, input.getNumSamples());
    juce::AudioBuffer<float> block (channels, run.blockSize);
    for (int start = 0, index = 0; start < input.getNumSamples(); start += run.blockSize, ++index)
    {
        for (const auto& change : run.changes)
        {
            if (change.block != index)
                continue;
            for (int s = 0; s < 2; ++s)
                engine.requestShape (s, juce::jlimit (0, 4, (int) std::lround (change.controls.sections[(size_t) s].waveform)));
            engine.setControls (change.controls);
        }

        const int n = std::min (run.blockSize, input.getNumSamples() - start);
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, input, std::min (c, input.getNumChannels() - 1), start, n);
        engine.processBlock (block, channels, n);
        if (trace != nullptr)
            trace->push_back ({ engine.sections[0].delayFromLeft.getCurrentValue(),
                                engine.sections[0].delayFromRight.getCurrentValue(),
                                engine.sections[1].delayFromLeft.getCurrentValue(),
                                engine.sections[1].delayFromRight.getCurrentValue() });
        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    return output;
}
} // namespace enginetest
