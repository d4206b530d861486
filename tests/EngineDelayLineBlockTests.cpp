// The engine delay line's block reads and writes against its per-sample calls: a run of reads
// followed by the same run of pushes reads what reads and pushes taken in turn read, as long as
// every delay lies beyond the run, across the ring's wrap and with a second, non-advancing read
// per sample (a crossfade). The four-lane block read reads the same values as the plain one.

#include <gtest/gtest.h>

#include "processor/EngineDelayLine.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct BlockCase
{
    const char* name;
    int maxDelay;
    int runLength;
    float nearest;   // the run's shortest delay
    float sweep;     // how far the delays move over a run
    bool crossfade;  // a non-advancing read before each advancing one
};

enum class BlockRead
{
    plain,
    lanes
};

void popBlockOf (LagrangeDelayLine& line, BlockRead form, const float* delays, float* out, int n, bool advance)
{
    if (form == BlockRead::lanes)
        line.popBlockInLanes (delays, out, n, advance);
    else
        line.popBlock (delays, out, n, advance);
}

// Several runs through a line read and written per sample and a line read and written per run;
// counts the reads that differ (by more than tolerance).
int mismatchesOver (const BlockCase& c, BlockRead form = BlockRead::plain, float tolerance = 0.0f)
{
    LagrangeDelayLine perSample, perRun;
    perSample.setMaximumDelayInSamples (c.maxDelay);
    perRun.setMaximumDelayInSamples (c.maxDelay);

    juce::Random random (11);
    // Fill both, and put the write position somewhere other than the start of the ring.
    for (int i = 0; i < c.maxDelay + 37; ++i)
    {
        const float x = 2.0f * random.nextFloat() - 1.0f;
        perSample.popSample (0, 1.0f, true);
        perSample.pushSample (0, x);
        perRun.popSample (0, 1.0f, true);
        perRun.pushSample (0, x);
    }

    int mismatches = 0;
    const int runs = 3 * (c.maxDelay + 1) / c.runLength + 4;
    std::vector<float> delays ((size_t) c.runLength), second ((size_t) c.runLength), input ((size_t) c.runLength);
    std::vector<float> expected ((size_t) c.runLength), out ((size_t) c.runLength), secondOut ((size_t) c.runLength);
    for (int r = 0; r < runs; ++r)
    {
        for (int k = 0; k < c.runLength; ++k)
        {
            const float position = (float) k / (float) c.runLength;
            delays[(size_t) k] = c.nearest + c.sweep * (0.5f + 0.5f * std::sin (6.0f * position + (float) r));
            second[(size_t) k] = c.nearest + c.sweep * random.nextFloat();
            input[(size_t) k] = 2.0f * random.nextFloat() - 1.0f;
        }

        for (int k = 0; k < c.runLength; ++k)
        {
            float y = 0.0f;
            if (c.crossfade)
                y = perSample.popSample (0, delays[(size_t) k], false);
            y += perSample.popSample (0, c.crossfade ? second[(size_t) k] : delays[(size_t) k], true);
            expected[(size_t) k] = y;
            perSample.pushSample (0, input[(size_t) k] + 0.5f * y);
        }

        if (c.crossfade)
        {
            popBlockOf (perRun, form, delays.data(), out.data(), c.runLength, false);
            popBlockOf (perRun, form, second.data(), secondOut.data(), c.runLength, true);
            for (int k = 0; k < c.runLength; ++k)
                out[(size_t) k] += secondOut[(size_t) k];
        }
        else
        {
            popBlockOf (perRun, form, delays.data(), out.data(), c.runLength, true);
        }
        for (int k = 0; k < c.runLength; ++k)
        {
            mismatches += std::abs (out[(size_t) k] - expected[(size_t) k]) <= tolerance ? 0 : 1;
            input[(size_t) k] += 0.5f * out[(size_t) k];
        }
        perRun.pushBlock (input.data(), c.runLength);
    }
    // Both lines' last delays stay set: a read with a negative delay reads at them.
    const float afterSample = perSample.popSample (0, -1.0f, false);
    const float afterRun = perRun.popSample (0, -1.0f, false);
    mismatches += std::abs (afterSample - afterRun) <= tolerance ? 0 : 1;
    return mismatches;
}

const BlockCase blockCases[] {
        // Delays from just beyond the run to the end of the ring, which the reads then wrap
        { "just beyond the run", 200, 16, 17.0f, 0.0f, false },
        { "just beyond, moving", 200, 16, 17.0f, 30.0f, false },
        { "one-sample runs", 50, 1, 2.0f, 40.0f, false },
        { "runs of 32", 300, 32, 33.0f, 200.0f, false },
        { "up to the longest delay", 120, 16, 60.0f, 60.0f, false },
        { "odd run, small ring", 24, 7, 8.0f, 15.0f, false },
        { "crossfade reads", 200, 16, 17.0f, 150.0f, true },
        { "crossfade at the end", 64, 16, 40.0f, 24.0f, true },
        // Four-lane groups: runs of 1 to 3 left over, fractions below and above 1, the smallest ring
        { "runs of 18", 90, 18, 19.0f, 70.0f, false },
        { "runs of 3", 40, 3, 4.0f, 30.0f, false },
        { "delays about 1", 12, 1, 0.0f, 2.0f, false },
        { "smallest ring", 3, 1, 2.0f, 1.0f, false },
        { "crossfade, runs of 13", 150, 13, 14.0f, 130.0f, true },
};

TEST (EngineDelayLineBlocks, RunsOfReadsThenPushesReadWhatTheyReadInTurn)
{
    for (const auto& c : blockCases)
        EXPECT_EQ (mismatchesOver (c), 0) << c.name;
}

TEST (EngineDelayLineBlocks, FourLaneReadsReadWhatThePlainOnesRead)
{
    // Fused multiply-adds may round the lanes and the scalar form differently.
#if defined(__FMA__) || defined(__FP_FAST_FMA) || defined(__FP_FAST_FMAF)
    const float tolerance = 1.0e-6f;
#else
    const float tolerance = 0.0f;
#endif
    for (const auto& c : blockCases)
        EXPECT_EQ (mismatchesOver (c, BlockRead::lanes, tolerance), 0) << c.name;
}

// The condition is needed: reads within the run see the samples the run writes only in turn.
TEST (EngineDelayLineBlocks, ReadsWithinTheRunNeedThePushesInTurn)
{
    EXPECT_GT (mismatchesOver ({ "within the run", 200, 16, 2.0f, 10.0f, false }), 0);
}
} // namespace

namespace
{
struct PushRunCase
{
    const char* name;
    int maxDelay;
    int writePosition; // of the run's first push
    int runLength;
};

// Writes through the push run's slots (four at a time, the rest one by one) against pushBlock:
// both lines then read the same at every delay; a run that would wrap round the ring gets no slots.
TEST (EngineDelayLineBlocks, PushRunsWriteWhatPushBlockWrites)
{
    const PushRunCase cases[] {
        { "inside the ring", 100, 60, 16 },
        { "ending on the first slot", 100, 15, 16 },
        { "odd run", 40, 20, 7 },
        { "one sample at the first slot", 20, 0, 1 },
        { "whole ring", 15, 15, 16 },
        { "would wrap", 100, 14, 16 },
        { "would wrap, one slot short", 30, 5, 7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LagrangeDelayLine byBlock, byRun;
        byBlock.setMaximumDelayInSamples (c.maxDelay);
        byRun.setMaximumDelayInSamples (c.maxDelay);
        const int size = c.maxDelay + 1;
        juce::Random random (5);
        for (int i = 0; i < 2 * size + (size - c.writePosition) % size; ++i)
        {
            const float x = random.nextFloat();
            byBlock.pushSample (0, x);
            byRun.pushSample (0, x);
        }
        std::vector<float> samples ((size_t) c.runLength);
        for (auto& x : samples)
            x = 2.0f * random.nextFloat() - 1.0f;

        byBlock.pushBlock (samples.data(), c.runLength);
        float* slots = byRun.pushRun (c.runLength);
        EXPECT_EQ (slots == nullptr, c.writePosition < c.runLength - 1);
        if (slots == nullptr)
            continue;
        int k = 0;
        for (; k + 4 <= c.runLength; k += 4)
            LagrangeDelayLine::pushLanes (slots, k, FloatLanes4::load_unaligned (samples.data() + k));
        for (; k < c.runLength; ++k)
            slots[-k] = samples[(size_t) k];
        byRun.endPushRun (c.runLength);

        // One more push each, so a write position left wrong shows as well.
        byBlock.pushSample (0, 0.25f);
        byRun.pushSample (0, 0.25f);
        int mismatches = 0;
        for (int d = 0; d <= c.maxDelay; ++d)
            mismatches += byBlock.popSample (0, (float) d, false) == byRun.popSample (0, (float) d, false) ? 0 : 1;
        EXPECT_EQ (mismatches, 0);
    }
}
} // namespace

namespace
{
struct PairCase
{
    const char* name;
    int maxDelay;
    int runLength;
    float nearest, sweep;
    int positionApart; // reads the second line this many samples further on before the runs
};

// Runs read from a pair of lines in one pass against each line's own four-lane reads, a
// non-advancing read before each advancing one, with pushes between the runs: the same values
// and the same read positions and last delays afterwards.
const PairCase pairCases[] {
    { "runs of 16", 200, 16, 17.0f, 150.0f, 0 },
    { "runs of 13", 90, 13, 14.0f, 70.0f, 0 },
    { "runs of 3", 40, 3, 4.0f, 30.0f, 0 },
    { "up to the ring's end", 64, 16, 40.0f, 23.0f, 0 },
    { "read positions apart", 120, 16, 17.0f, 90.0f, 5 },
};

// The pair's reads (interpolated in the plain or Newton's form) against each line's own reads,
// on lines holding samples within [-1, 1]: counts the reads further apart than tolerance, and
// compares the state both leave (a read at the last delay and one further on each).
template <bool newtonForm>
int pairMismatchesOver (const PairCase& c, float tolerance)
{
    LagrangeDelayLine pairA, pairB, aloneA, aloneB;
    for (auto* line : { &pairA, &pairB, &aloneA, &aloneB })
        line->setMaximumDelayInSamples (c.maxDelay);
    juce::Random random (17);
    auto pushBoth = [&] (LagrangeDelayLine& pairLine, LagrangeDelayLine& aloneLine, float x)
    {
        pairLine.pushSample (0, x);
        aloneLine.pushSample (0, x);
    };
    for (int i = 0; i < c.maxDelay + 29; ++i)
    {
        pushBoth (pairA, aloneA, random.nextFloat());
        pushBoth (pairB, aloneB, random.nextFloat());
    }
    for (int i = 0; i < c.positionApart; ++i)
    {
        pairB.skipRead();
        aloneB.skipRead();
    }

    const size_t n = (size_t) c.runLength;
    std::vector<float> delaysA (n), delaysB (n), targetsA (n), targetsB (n), samples (n);
    std::vector<float> pairOut[4], aloneOut[4];
    for (int i = 0; i < 4; ++i)
    {
        pairOut[i].resize (n);
        aloneOut[i].resize (n);
    }
    int mismatches = 0;
    for (int r = 0; r < 3 * (c.maxDelay + 1) / c.runLength + 4; ++r)
    {
        for (size_t k = 0; k < n; ++k)
        {
            delaysA[k] = c.nearest + c.sweep * random.nextFloat();
            delaysB[k] = c.nearest + c.sweep * random.nextFloat();
            targetsA[k] = c.nearest + c.sweep * random.nextFloat();
            targetsB[k] = c.nearest + c.sweep * random.nextFloat();
        }
        LagrangeDelayLine::popPairInLanes<newtonForm> (pairA, delaysA.data(), pairOut[0].data(), pairB, delaysB.data(),
                                                       pairOut[1].data(), c.runLength, false);
        LagrangeDelayLine::popPairInLanes<newtonForm> (pairA, targetsA.data(), pairOut[2].data(), pairB, targetsB.data(),
                                                       pairOut[3].data(), c.runLength, true);
        aloneA.popBlockInLanes (delaysA.data(), aloneOut[0].data(), c.runLength, false);
        aloneA.popBlockInLanes (targetsA.data(), aloneOut[2].data(), c.runLength, true);
        aloneB.popBlockInLanes (delaysB.data(), aloneOut[1].data(), c.runLength, false);
        aloneB.popBlockInLanes (targetsB.data(), aloneOut[3].data(), c.runLength, true);
        for (int i = 0; i < 4; ++i)
            for (size_t k = 0; k < n; ++k)
                mismatches += std::abs (pairOut[i][k] - aloneOut[i][k]) <= tolerance ? 0 : 1;
        for (size_t k = 0; k < n; ++k)
            samples[k] = 2.0f * random.nextFloat() - 1.0f;
        pairA.pushBlock (samples.data(), c.runLength);
        aloneA.pushBlock (samples.data(), c.runLength);
        pairB.pushBlock (samples.data(), c.runLength);
        aloneB.pushBlock (samples.data(), c.runLength);
    }
    for (auto [pairLine, aloneLine] : { std::pair (&pairA, &aloneA), std::pair (&pairB, &aloneB) })
        for (float delay : { -1.0f, 3.5f })
            mismatches += std::abs (pairLine->popSample (0, delay, true) - aloneLine->popSample (0, delay, true))
                                  <= tolerance
                              ? 0
                              : 1;
    return mismatches;
}

TEST (EngineDelayLineBlocks, PairReadsReadWhatEachLineReadsAlone)
{
#if defined(__FMA__) || defined(__FP_FAST_FMA) || defined(__FP_FAST_FMAF)
    const float tolerance = 1.0e-6f; // the two passes may be contracted differently
#else
    const float tolerance = 0.0f;
#endif
    for (const auto& c : pairCases)
        EXPECT_EQ (pairMismatchesOver<false> (c, tolerance), 0) << c.name;
}

// Newton's form rounds differently: within a few units in the last place of the largest tap (1),
// but not the same floats throughout (runs shorter than four, and lines read at positions apart,
// read one by one or line by line in the plain form).
TEST (EngineDelayLineBlocks, PairReadsInNewtonsFormStayWithinAFewUnitsOfTheLagrangeReads)
{
    const float bound = 8.0f * std::numeric_limits<float>::epsilon();
    int differing = 0;
    for (const auto& c : pairCases)
    {
        EXPECT_EQ (pairMismatchesOver<true> (c, bound), 0) << c.name;
        differing += pairMismatchesOver<true> (c, 0.0f);
    }
    EXPECT_GT (differing, 0);
}
} // namespace
