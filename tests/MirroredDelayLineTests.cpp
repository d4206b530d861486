// The mirrored delay line against the engine's linear delay line: the same reads, tap by tap,
// over moving and fixed delays from 0 to beyond the longest, at several lengths; and runs of
// pushes read back afterwards against the same reads sample by sample.

#include <gtest/gtest.h>

#include "processor/EngineDelayLine.h"
#include "processor/MirroredDelayLine.h"

#include <cmath>
#include <vector>

namespace
{
TEST (MirroredDelayLine, ReadsWhatTheEngineLineReadsAtEveryDelay)
{
    for (int maxDelay : { 1, 3, 17, 2400 })
    {
        SCOPED_TRACE (maxDelay);
        MirroredDelayLine mirrored;
        mirrored.setMaximumDelayInSamples (maxDelay);
        LinearDelayLine engine;
        engine.setMaximumDelayInSamples (maxDelay);

        juce::Random random (3);
        int mismatches = 0;
        const int length = 3 * (maxDelay + 8) + 500;
        for (int i = 0; i < length; ++i)
        {
            // A swept read from 0 to beyond the end, and a fixed fractional tap. (A negative delay
            // means "the last one" to the engine line; the mirrored line has no such call.)
            const float sweep = (float) (maxDelay + 3) * (0.5f + 0.5f * std::sin (0.01f * (float) i));
            const float tap = 0.37f * (float) maxDelay + 0.25f;
            const float fixedEngine = engine.popSample (0, tap, false);
            const float sweptEngine = engine.popSample (0, sweep, true);
            mismatches += mirrored.read (tap) == fixedEngine ? 0 : 1;
            mismatches += mirrored.read (sweep) == sweptEngine ? 0 : 1;

            const float x = 2.0f * random.nextFloat() - 1.0f;
            engine.pushSample (0, x);
            mirrored.push (x);
        }
        EXPECT_EQ (mismatches, 0);

        // Cleared, both read silence again.
        mirrored.reset();
        EXPECT_EQ (mirrored.read ((float) maxDelay), 0.0f);
    }
}
} // namespace

namespace
{
// Runs of pushes followed by their reads against the same pushes and reads sample by sample: a
// whole delay per sample, one whole delay with a fraction per sample, and one fixed delay, over
// runs that wrap the ring, at several lengths.
TEST (MirroredDelayLine, RunsReadWhatSampleBySampleReads)
{
    struct Case
    {
        int maxDelay, runLength, lowestDelay, highestDelay;
    };
    for (const auto& c : { Case { 17, 5, 1, 11 }, Case { 100, 64, 1, 34 }, Case { 2400, 64, 40, 420 },
                           Case { 2400, 23, 300, 2376 } })
    {
        SCOPED_TRACE (c.maxDelay);
        MirroredDelayLine byRun, bySample;
        byRun.setMaximumDelayInSamples (c.maxDelay);
        bySample.setMaximumDelayInSamples (c.maxDelay);
        ASSERT_TRUE (byRun.canReadRun (c.highestDelay, c.runLength));

        juce::Random random (7);
        int mismatches = 0;
        for (int run = 0; run < 4 * c.maxDelay / c.runLength + 20; ++run)
        {
            std::vector<float> x ((size_t) c.runLength);
            std::vector<int> whole ((size_t) c.runLength);
            std::vector<float> fraction ((size_t) c.runLength), expected ((size_t) c.runLength * 3);
            const int fixedWhole = c.lowestDelay + random.nextInt (c.highestDelay - c.lowestDelay + 1);
            const float fixedFraction = random.nextFloat();
            for (int j = 0; j < c.runLength; ++j)
            {
                x[(size_t) j] = 2.0f * random.nextFloat() - 1.0f;
                whole[(size_t) j] = c.lowestDelay + random.nextInt (c.highestDelay - c.lowestDelay + 1);
                fraction[(size_t) j] = random.nextFloat();
                expected[(size_t) (3 * j)] = bySample.readAt (whole[(size_t) j], fraction[(size_t) j]);
                expected[(size_t) (3 * j + 1)] = bySample.readAt (fixedWhole, fraction[(size_t) j]);
                expected[(size_t) (3 * j + 2)] = bySample.readAt (fixedWhole, fixedFraction);
                bySample.push (x[(size_t) j]);
            }

            byRun.pushBlock (x.data(), c.runLength);
            std::vector<float> perSample ((size_t) c.runLength), oneWhole ((size_t) c.runLength),
                fixed ((size_t) c.runLength);
            byRun.readRun (whole.data(), fraction.data(), perSample.data(), c.runLength);
            byRun.readRun (fixedWhole, fraction.data(), oneWhole.data(), c.runLength);
            byRun.readRun (fixedWhole, fixedFraction, fixed.data(), c.runLength);
            for (int j = 0; j < c.runLength; ++j)
            {
                mismatches += perSample[(size_t) j] == expected[(size_t) (3 * j)] ? 0 : 1;
                mismatches += oneWhole[(size_t) j] == expected[(size_t) (3 * j + 1)] ? 0 : 1;
                mismatches += fixed[(size_t) j] == expected[(size_t) (3 * j + 2)] ? 0 : 1;
            }
            // Both lines go on reading the same after the run.
            mismatches += byRun.read (3.5f) == bySample.read (3.5f) ? 0 : 1;
        }
        EXPECT_EQ (mismatches, 0);
    }
}
} // namespace
