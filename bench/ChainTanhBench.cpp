// Cost of the chain's block tanh forms (the library's exponential, xsimd's in lanes) on one
// 512-sample block of noise, at peaks (in hundredths) that put few, about half or most samples
// in the exponential form.

#include <benchmark/benchmark.h>

#include "processor/ChainTanh.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace
{
template <void (*tanhBlock) (float*, int)>
void chainTanhBlockBench (benchmark::State& state)
{
    const float peak = (float) state.range (0) / 100.0f;
    constexpr int blockSize = 512;
    juce::Random random (9);
    std::vector<float> source (blockSize), block (blockSize);
    for (auto& v : source)
        v = peak * (2.0f * random.nextFloat() - 1.0f);

    for (auto _ : state)
    {
        block = source;
        tanhBlock (block.data(), blockSize);
        benchmark::DoNotOptimize (block.data());
    }
}
} // namespace

BENCHMARK (chainTanhBlockBench<chainTanh::tanhFastBlock>)->Arg (85)->Arg (150)->Arg (400)->Unit (benchmark::kMicrosecond);
BENCHMARK (chainTanhBlockBench<chainTanh::tanhFastLanesBlock>)->Arg (85)->Arg (150)->Arg (400)->Unit (benchmark::kMicrosecond);
