// Cost of the safety limiter on a settled stereo block: noise that pushes past the ceiling every
// few samples (peak in hundredths: 110 limits often, 101 now and then), and a quiet block after a
// peak, while the release runs and once it has come to rest.

#include <benchmark/benchmark.h>

#include "processor/SafetyLimiter.h"

#include <juce_core/juce_core.h>

namespace
{
constexpr double sampleRate = 48000.0;

void safetyLimiterBench (benchmark::State& state)
{
    const int peakHundredths = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    const bool quiet = peakHundredths == 0;
    // One second of input, played block by block.
    constexpr int length = 48000;
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (13);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            input.setSample (c, i, quiet ? 0.4f * (random.nextFloat() - 0.5f)
                                         : (float) peakHundredths / 100.0f * (2.0f * random.nextFloat() - 1.0f));

    SafetyLimiter limiter;
    limiter.prepare (sampleRate, 1);
    juce::AudioBuffer<float> block (2, blockSize);
    if (quiet)
    {
        // One peak; with range 2 the release then runs until it rests.
        block.clear();
        block.setSample (0, 0, 1.5f);
        limiter.process (block, 2, 1, 1, (float) sampleRate);
        if (state.range (2) != 0)
            for (int i = 0; i < 4 * length; i += blockSize)
            {
                block.copyFrom (0, 0, input, 0, 0, blockSize);
                block.copyFrom (1, 0, input, 1, 0, blockSize);
                limiter.process (block, 2, blockSize, 1, (float) sampleRate);
            }
    }
    state.SetLabel (quiet ? (state.range (2) != 0 ? "release at rest" : "releasing") : "limiting");

    int position = 0;
    for (auto _ : state)
    {
        if (position + blockSize > length)
            position = 0;
        block.copyFrom (0, 0, input, 0, position, blockSize);
        block.copyFrom (1, 0, input, 1, position, blockSize);
        limiter.process (block, 2, blockSize, 1, (float) sampleRate);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        position += blockSize;
    }
    state.counters["realtime_x"] = benchmark::Counter ((double) state.iterations() * blockSize / sampleRate,
                                                       benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (safetyLimiterBench)
    ->Args ({ 110, 512, 0 })
    ->Args ({ 101, 512, 0 })
    ->Args ({ 0, 512, 0 })
    ->Args ({ 0, 512, 1 })
    ->Args ({ 110, 64, 0 })
    ->Args ({ 0, 64, 1 })
    ->Unit (benchmark::kMicrosecond);
