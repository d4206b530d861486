// Cost of the global chain on one stereo block, with the controls settled or moving.

#include <benchmark/benchmark.h>

#include "processor/GlobalChain.h"

#include <atomic>

namespace
{
// Holds the controls as atomics; values() loads them one by one into the plain struct that
// prepare() and setRampTargets() take.
struct ChainControls
{
    std::atomic<float> mix { 1.0f }, depth { 0.0f }, tilt { 0.0f }, sat { 0.0f }, width { 1.0f }, hpf { 0.0f },
        lpf { 20001.0f }, vintage { 0.0f };

    GlobalChain::Controls values() const
    {
        // Filled by position, so this order must match the members of GlobalChain::Controls: two
        // floats swapped here would still compile.
        return { mix.load(), depth.load(), tilt.load(), sat.load(), width.load(), hpf.load(), lpf.load(), vintage.load() };
    }

    void setBusy()
    {
        depth = 6.0f;
        tilt = 3.0f;
        sat = 0.5f;
        width = 1.5f;
        hpf = 120.0f;
        lpf = 9000.0f;
        vintage = 1.0f;
    }
};

// range 0: settled defaults; 1: every stage on, settled; 2: every stage on, controls moving every block.
void globalChainBench (benchmark::State& state)
{
    // Denormals are flushed to zero for the whole run, so decaying filter states can't slow the
    // arithmetic and distort the timing.
    const juce::ScopedNoDenormals noDenormals;
    constexpr double sampleRate = 48000.0;
    const int mode = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    state.SetLabel (mode == 0 ? "defaults" : (mode == 1 ? "all on" : "all moving"));

    ChainControls controls;
    if (mode > 0)
        controls.setBusy();

    GlobalChain chain;
    juce::Random random (3);
    chain.prepare (sampleRate, blockSize, controls.values(), &random);

    juce::AudioBuffer<float> source (2, blockSize), wet (2, blockSize), chunk (2, blockSize);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (c, i, random.nextFloat() - 0.5f);

    const GlobalChain::SectionValues sectionValues { 1.0f, 2.0f };
    int block = 0;

    for (auto _ : state)
    {
        if (mode == 2)
        {
            // Odd and even blocks swap between two sets of targets, so the ramps never settle:
            // depth goes 6, -6, 6 and hpf 180, 60, 180. The counter runs on across iterations.
            const bool odd = (block++ & 1) != 0;
            controls.depth = odd ? -6.0f : 6.0f;
            controls.tilt = odd ? -3.0f : 3.0f;
            controls.sat = odd ? 0.2f : 0.6f;
            controls.width = odd ? 0.5f : 1.5f;
            controls.hpf = odd ? 60.0f : 180.0f;
            controls.lpf = odd ? 6000.0f : 12000.0f;
            controls.vintage = odd ? 0.0f : 1.0f;
        }

        // Both buffers are refilled from the same noise before each call, so one pass's output
        // never feeds the next. The copies are part of the measured time.
        for (int c = 0; c < 2; ++c)
        {
            wet.copyFrom (c, 0, source, c, 0, blockSize);
            chunk.copyFrom (c, 0, source, c, 0, blockSize);
        }
        chain.setRampTargets (controls.values());
        chain.process (wet, chunk, 2, blockSize, false, sectionValues);
        benchmark::DoNotOptimize (chunk.getReadPointer (0));
    }

    // Seconds of audio handled: 1000 iterations of 512 samples at 48 kHz make about 10.7 s.
    // kIsRate then divides by the time taken, so higher is faster.
    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (globalChainBench)->ArgsProduct ({ { 0, 1, 2 }, { 512 } })->Unit (benchmark::kMicrosecond);
