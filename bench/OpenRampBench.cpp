// Cost of the main lines' followed ramps over a 512-sample block in 16-sample chunks: a pair of
// modulation ramps, then the pair of line delay ramps that follow their outputs, for inputs that
// move at every sample, that hold at every seventh sample, and that stand still.

#include <benchmark/benchmark.h>

#include "processor/EngineFunctions.h"

#include <cmath>

namespace
{
constexpr int blockSize = 512, chunkSize = 16;

void openRampBench (benchmark::State& state)
{
    const int kind = (int) state.range (0);
    state.SetLabel (kind == 0 ? "moving" : (kind == 1 ? "every 7th held" : "still"));

    float side[blockSize], offset[blockSize];
    for (int i = 0; i < blockSize; ++i)
    {
        const int held = kind == 1 && i % 7 == 6 ? i - 1 : i;
        const float t = kind == 2 ? 0.0f : (float) held;
        side[i] = 0.3f * std::sin (0.004f * t);
        offset[i] = 0.1f * std::cos (0.003f * t);
    }
    OpenRamp sideRamp, offsetRamp, fromLeft, fromRight;
    setRampLengthMs (sideRamp, 48000.0, 15.0);
    setRampLengthMs (offsetRamp, 48000.0, 40.0);
    setRampLengthMs (fromLeft, 48000.0, 25.0);
    setRampLengthMs (fromRight, 48000.0, 25.0);
    setRampValue (fromLeft, 300.0f);
    setRampValue (fromRight, 300.0f);

    for (auto _ : state)
    {
        for (int start = 0; start < blockSize; start += chunkSize)
        {
            float sigma[chunkSize], delta[chunkSize], left[chunkSize], right[chunkSize];
            OpenRamp::followRuns (sideRamp, side + start, sigma, offsetRamp, offset + start, delta, chunkSize);
            for (int k = 0; k < chunkSize; ++k)
            {
                left[k] = 300.0f + 200.0f * sigma[k] + 50.0f * delta[k];
                right[k] = 300.0f - 200.0f * sigma[k] - 50.0f * delta[k];
            }
            OpenRamp::followRuns (fromLeft, left, left, fromRight, right, right, chunkSize);
            benchmark::DoNotOptimize (left);
            benchmark::DoNotOptimize (right);
        }
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * blockSize);
}
} // namespace

BENCHMARK (openRampBench)->Arg (0)->Arg (1)->Arg (2);
