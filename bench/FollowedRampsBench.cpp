// Cost of a pair of followed ramps over a 512-sample block in 16-sample chunks, for inputs that
// creep: each sample moves by none, one or two float steps (a fixed pseudo-random pattern), so
// that some samples restart the ramp and others stay within its tolerance.

#include <benchmark/benchmark.h>

#include "processor/EngineFunctions.h"

#include <cmath>
#include <cstdint>

namespace
{
constexpr int blockSize = 512, chunkSize = 16;

void followedRampsCreepingBench (benchmark::State& state)
{
    float left[blockSize], right[blockSize];
    uint32_t seed = 12345u;
    float l = 300.0f, r = 1800.0f;
    for (int i = 0; i < blockSize; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        for (uint32_t k = 0; k < ((seed >> 20) % 3u); ++k)
            l = std::nextafter (l, 1000.0f);
        for (uint32_t k = 0; k < ((seed >> 24) % 3u); ++k)
            r = std::nextafter (r, 0.0f);
        left[i] = l;
        right[i] = r;
    }
    OpenRamp fromLeft, fromRight;
    setRampLengthMs (fromLeft, 48000.0, 25.0);
    setRampLengthMs (fromRight, 48000.0, 25.0);
    setRampValue (fromLeft, 299.0f);
    setRampValue (fromRight, 1801.0f);

    for (auto _ : state)
    {
        for (int start = 0; start < blockSize; start += chunkSize)
        {
            float outLeft[chunkSize], outRight[chunkSize];
            OpenRamp::followRuns (fromLeft, left + start, outLeft, fromRight, right + start, outRight, chunkSize);
            benchmark::DoNotOptimize (outLeft);
            benchmark::DoNotOptimize (outRight);
        }
        // Back to where the block started, so that each iteration follows the same pattern.
        setRampValue (fromLeft, 299.0f);
        setRampValue (fromRight, 1801.0f);
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}
} // namespace

BENCHMARK (followedRampsCreepingBench);
