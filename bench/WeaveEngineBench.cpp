// Cost of one section's weave engine on a stereo block at a steady react value (argument 0: react
// in hundredths; argument 1: block size), the slow and fast react values held.

#include <benchmark/benchmark.h>

#include "processor/WeaveEngine.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
// In samples: 550 ms at 48 kHz. prepare() and every block's inputs get the same length.
constexpr int mainDelayLength = 26400;

void weaveEngineBench (benchmark::State& state)
{
    const float react = (float) state.range (0) / 100.0f;
    const int blockSize = (int) state.range (1);
    WeaveEngine weave;
    // The spec names one channel although the engine handles stereo: left and right go to
    // process() as separate pointers.
    weave.prepare (0, sampleRate, { sampleRate, (juce::uint32) blockSize, 1 }, mainDelayLength);

    juce::Random random (5);
    std::vector<float> xL ((size_t) blockSize), xR ((size_t) blockSize), zL ((size_t) blockSize), zR ((size_t) blockSize);
    for (size_t i = 0; i < xL.size(); ++i)
    {
        xL[i] = 0.25f * (random.nextFloat() - 0.5f);
        xR[i] = 0.25f * (random.nextFloat() - 0.5f);
    }
    // One constant curve serves as both per-sample react inputs and equals the scalar values in
    // the block inputs, so nothing ramps once settled.
    const std::vector<float> reacts ((size_t) blockSize, react);

    // One whole block in calling order: targets and unit controls, then beginBlock(), then
    // process(). The warm-up and the timed loop share it, so the setup calls are timed too.
    auto block = [&]
    {
        weave.setShapingTargets (react);
        weave.setUnitControls (react, 0.3f, true);
        WeaveEngine::BlockInputs inputs;
        inputs.reactAmount = react;
        inputs.fastReact = react;
        inputs.spaceMs = 5.0f;
        inputs.detune = 0.5f;
        inputs.sampleRate = (float) sampleRate;
        inputs.mainDelayLength = mainDelayLength;
        weave.beginBlock (inputs);
        weave.process (xL.data(), xR.data(), reacts.data(), reacts.data(), zL.data(), zR.data(), blockSize);
        benchmark::DoNotOptimize (zL.data());
        benchmark::DoNotOptimize (zR.data());
    };
    // Past the fades and gain ramps.
    for (int i = 0; i < (int) (sampleRate / blockSize); ++i)
        block();
    // About a second of audio has passed by now: 93 blocks of 512 samples, or 750 of 64.
    for (auto _ : state)
        block();
    // Stereo frames per second; dividing by 48000 gives the real-time factor.
    state.counters["frames"] = benchmark::Counter ((double) state.iterations() * blockSize, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (weaveEngineBench)->Args ({ 100, 512 })->Args ({ 100, 64 })->Args ({ 30, 512 });
