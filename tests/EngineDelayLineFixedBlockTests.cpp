// The engine delay line's fixed-delay block read: a run of reads at one delay followed by the same
// run of pushes reads what pushing before each read reads, bit for bit, across the ring's wrap,
// for both interpolations, as long as the delay is at least the run plus one.

#include <gtest/gtest.h>

#include "processor/EngineDelayLine.h"

#include <cmath>
#include <vector>

namespace
{
struct FixedCase
{
    const char* name;
    float delay;    // samples
    int runLength;
    int runs;
};

template <typename Line>
int fixedBlockMismatches (const FixedCase& c)
{
    Line perSample, perRun;
    // The ring just beyond the delay, so the reads wrap within a few runs.
    const int maxDelay = (int) std::ceil (c.delay) + 2;
    perSample.setMaximumDelayInSamples (maxDelay);
    perRun.setMaximumDelayInSamples (maxDelay);

    int mismatches = 0;
    std::vector<float> input ((size_t) c.runLength), expected ((size_t) c.runLength), out ((size_t) c.runLength);
    for (int run = 0; run < c.runs; ++run)
    {
        for (int k = 0; k < c.runLength; ++k)
        {
            const int n = run * c.runLength + k;
            input[(size_t) k] = std::sin (0.37f * (float) n) + 0.25f * std::cos (1.9f * (float) n);
            perSample.pushSample (0, input[(size_t) k]);
            expected[(size_t) k] = perSample.popSample (0, c.delay, true);
        }
        perRun.popFixedBlock (c.delay, out.data(), c.runLength);
        perRun.pushBlock (input.data(), c.runLength);
        for (int k = 0; k < c.runLength; ++k)
            mismatches += out[(size_t) k] == expected[(size_t) k] ? 0 : 1;
    }
    return mismatches;
}

const FixedCase fixedCases[] {
    { "delay one beyond the run", 33.0f, 32, 40 },
    { "fractional delay, runs of 32", 198.45f, 32, 40 },
    { "one-sample runs", 2.0f, 1, 50 },
    { "odd run, short ring", 8.25f, 7, 60 },
    { "long delay", 1728.0f, 32, 120 },
};
} // namespace

TEST (EngineDelayLineFixedBlock, ReadThenPushMatchesPushThenReadInTurn)
{
    for (const auto& c : fixedCases)
    {
        EXPECT_EQ (fixedBlockMismatches<LinearDelayLine> (c), 0) << "linear, " << c.name;
        EXPECT_EQ (fixedBlockMismatches<LagrangeDelayLine> (c), 0) << "Lagrange, " << c.name;
    }
}

// The condition is needed: with the delay within the run, the early reads miss the pushes.
TEST (EngineDelayLineFixedBlock, ShorterDelayThanTheRunDiffers)
{
    EXPECT_GT (fixedBlockMismatches<LinearDelayLine> ({ "short", 4.5f, 16, 10 }), 0);
}
