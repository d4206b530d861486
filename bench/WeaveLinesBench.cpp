// Cost of the weave's building blocks on a 512-sample stereo block: the chorus unit, and the
// Lagrange lines of one section's voices and taps (32 lines, read first then pushed in runs).

#include <benchmark/benchmark.h>

#include "processor/WeaveChorusUnit.h"
#include "processor/WeaveDelayLine.h"
#include "processor/WeaveModulatedSplit.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The seed fixes the sequence, so runs are repeatable and different seeds give left and right
// unrelated noise.
std::vector<float> noise (int seed)
{
    juce::Random random (seed);
    std::vector<float> samples ((size_t) blockSize);
    for (auto& s : samples)
        s = random.nextFloat() - 0.5f;
    return samples;
}

void weaveUnitBench (benchmark::State& state)
{
    WeaveChorusUnit unit;
    unit.prepare (sampleRate);
    unit.setControls (0.9f, 1.3f, true);
    const auto left = noise (1), right = noise (2);
    std::vector<float> outL ((size_t) blockSize), outR ((size_t) blockSize);
    for (auto _ : state)
    {
        unit.processBlock (left.data(), right.data(), outL.data(), outR.data(), blockSize);
        benchmark::DoNotOptimize (outL.data());
        benchmark::DoNotOptimize (outR.data());
    }
    state.counters["frames"] = benchmark::Counter ((double) state.iterations() * blockSize, benchmark::Counter::kIsRate);
}

// Each line's delay drawn through its chunk's modulation as the weave draws it, then read and pushed.
void weaveLineReadsBench (benchmark::State& state)
{
    // blockSize must be a multiple of run: the last pass pushes a full run from its start, and
    // would otherwise read beyond the input.
    constexpr int lines = 32, run = WeaveDelayLine::maxRun, lineLength = 26400;
    std::vector<WeaveDelayLine> rings ((size_t) lines);
    for (auto& line : rings)
        line.setMaximumDelayInSamples (lineLength);
    const auto input = noise (3);
    // Aligned to 16 bytes, the width of a four-lane float or int vector.
    alignas (16) int whole[run];
    alignas (16) float fraction[run], out[run];
    float sum = 0.0f;
    // Not reset between iterations, so the modulation moves on from block to block.
    int chunk = 0;
    for (auto _ : state)
    {
        for (int start = 0; start < blockSize; start += run, ++chunk)
        {
            for (int k = 0; k < lines; ++k)
            {
                auto& line = rings[(size_t) k];
                const float phase = 0.002f * (float) (chunk + 37 * k);
                // Three points of the sine, bounding the two halves of the run. The last falls at
                // phase + 0.002, exactly where the next chunk starts, so the delay has no jump
                // between runs.
                const float y[] { std::sin (phase), std::sin (phase + 0.001f), std::sin (phase + 0.002f) };
                const auto bounds = splitModulatedChunk<run / 2> (400.0f + 45.0f * (float) k, (float) lineLength, 30.0f, y,
                                                                  whole, fraction);
                // The read comes before the push, so it sees only samples from earlier runs.
                // skipReads() then moves the read side on by the same run length, keeping it in
                // step with the writes.
                line.readRun (whole, fraction, out, 0, run, bounds.lowest, bounds.highest);
                line.pushRun (input.data() + start, run);
                line.skipReads (run);
                // Using a sample of every read keeps the compiler from dropping the work.
                sum += out[run - 1];
            }
        }
        benchmark::DoNotOptimize (sum);
    }
    state.counters["frames"] = benchmark::Counter ((double) state.iterations() * blockSize, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (weaveUnitBench)->Unit (benchmark::kMicrosecond);
BENCHMARK (weaveLineReadsBench)->Unit (benchmark::kMicrosecond);
