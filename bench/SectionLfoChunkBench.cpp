// Cost of the section LFO's four phases over a block of 512 samples in chunks of 16, as the main
// chorus runs them: Sine at the two sections' default rates and at a fast rate, Random, and
// Triangle (section two's default shape) at its default rate.

#include <benchmark/benchmark.h>

#include "processor/SectionLfo.h"

#include <cmath>

namespace
{
constexpr float sampleRate = 48000.0f;
constexpr int chunkLength = 16;
constexpr int blockSize = 512;

void sectionLfoChunkBench (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    // The three tables are read with the same mode index, so an entry added to one needs a partner
    // in the others and a wider DenseRange below. Mode 3, for example, is Random at 1.5 Hz.
    constexpr float rates[] { 0.02f, 0.23f, 6.0f, 1.5f, 0.23f };
    constexpr int modeShapes[] { LfoShapeIndex::sine, LfoShapeIndex::sine, LfoShapeIndex::sine, LfoShapeIndex::random,
                                 LfoShapeIndex::triangle };
    constexpr const char* labels[] { "sine 0.02 Hz", "sine 0.23 Hz", "sine 6 Hz", "random 1.5 Hz", "triangle 0.23 Hz" };
    const int shape = modeShapes[mode];
    const float rateHz = rates[mode];
    state.SetLabel (labels[mode]);

    float coefficients[numLfoShapes];
    // One-pole smoothing coefficient for each shape's time constant: 10 ms would be 480 samples,
    // giving exp(-1/480), about 0.998.
    for (int s = 0; s < numLfoShapes; ++s)
        coefficients[s] = std::exp (-1.0f / (lfoSmoothingMs (s) * 0.001f * sampleRate));
    juce::Random random (5);
    // The context keeps a pointer to random, which therefore has to outlive the timed loop.
    const LfoContext context { sampleRate, coefficients, &random };
    std::array<LfoPhaseState, numLfoPhases> lfo;
    for (int i = 0; i < numLfoPhases; ++i)
    {
        setLfoPhaseConstants (lfo[(size_t) i], i);
        startLfoPhase (lfo[(size_t) i], shape, false, i, random);
        setRampLengthMs (lfo[(size_t) i].outputRamp, sampleRate, 25.0);
    }
    LfoShapeState shapes;
    // With all three equal, no change from one shape to another is under way during the
    // measurement.
    shapes.current = shapes.from = shapes.to = shape;

    float increments[maxLfoChunk][numLfoPhases], outputs[maxLfoChunk][numLfoPhases];
    // Each phase's rate multiplier is applied at 60 % of its distance from 1: a multiplier of 1.5
    // gives 1.3, so 6 Hz becomes 7.8 Hz, or 0.0001625 cycles per sample. Every sample row gets the
    // same values, so the rate is steady.
    for (int j = 0; j < chunkLength; ++j)
        for (int i = 0; i < numLfoPhases; ++i)
            increments[j][i] = (1.0f + (lfoPhaseConstants[(size_t) i].rateMultiplier - 1.0f) * 0.6f) * rateHz / sampleRate;
    LfoChunk chunk;
    chunk.length = chunkLength;
    chunk.increments = increments;
    chunk.outputs = outputs;

    for (auto _ : state)
    {
        // 32 chunks make one block. The phases are not reset between iterations, so the LFO runs
        // on as in continuous playing.
        for (int start = 0; start < blockSize; start += chunkLength)
        {
            advanceLfoChunk (lfo, shapes, false, chunk, context);
            benchmark::DoNotOptimize (outputs);
        }
    }

    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (sectionLfoChunkBench)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);
