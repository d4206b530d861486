// The mirrored delay line against the engine's linear delay line: the same reads, tap by tap,
// over moving and fixed delays from 0 to beyond the longest, at several lengths.

#include <gtest/gtest.h>

#include "processor/EngineDelayLine.h"
#include "processor/MirroredDelayLine.h"

#include <cmath>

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
