// Cost of one tarv chorus on a stereo block: running at the section's settings (at rest and
// without swirl, or at full swirl), and idling while switched off.

#include <benchmark/benchmark.h>

#include "processor/TarvChorus.h"

#include <juce_core/juce_core.h>

namespace
{
constexpr double sampleRate = 48000.0;

void tarvChorusBench (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    state.SetLabel (mode == 0 ? "running" : (mode == 1 ? "running, full swirl" : "idle"));

    TarvChorus chorus;
    chorus.prepare (sampleRate);
    // Only mode 1 takes the full-swirl rate and centre delay; the idle mode is set up like the
    // plain running one, so those two differ only in the call made.
    chorus.setRate (mode == 1 ? 0.5f : 0.22f);
    chorus.setDepth (0.94f);
    chorus.setCentreDelay (mode == 1 ? 34.0f : 23.0f);
    chorus.setFeedback (0.31f);
    chorus.setMix (1.0f);
    chorus.reset();

    // A fixed seed gives each run the same noise, between -0.5 and 0.5. The one block is replayed
    // in every iteration.
    juce::Random random (5);
    juce::AudioBuffer<float> input (2, blockSize), output (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            input.setSample (c, i, random.nextFloat() - 0.5f);

    for (auto _ : state)
    {
        // idle() is handed the input alone and has no output to fill, while process() reads the
        // input and writes to separate buffers, so the input stays unchanged for the next pass.
        if (mode == 2)
            chorus.idle (input.getReadPointer (0), input.getReadPointer (1), blockSize);
        else
            chorus.process (input.getReadPointer (0), input.getReadPointer (1), output.getWritePointer (0),
                            output.getWritePointer (1), blockSize);
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }

    // Converts the work to seconds of audio, so the 64- and 512-sample runs can be compared
    // directly.
    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (tarvChorusBench)->ArgsProduct ({ { 0, 1, 2 }, { 512, 64 } })->Unit (benchmark::kMicrosecond);
