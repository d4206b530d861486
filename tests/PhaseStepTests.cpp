// The phase after a run of steps against the steps taken one at a time: to the bit, for steps
// of LFO rates at several sample rates and run lengths, from phases across every power-of-two
// interval, near the wrap and at its edges.

#include <gtest/gtest.h>

#include "processor/PhaseSteps.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
float stepOneAtATime (float p, float step, int n)
{
    for (int i = 0; i < n; ++i)
    {
        p += step;
        p = p >= 1.0f ? p - 1.0f : p;
    }
    return p;
}

TEST (PhaseSteps, ARunLandsWhereItsStepsOneAtATimeLand)
{
    juce::Random random (17);
    int mismatches = 0, cases = 0;
    for (const float step : { 0.11f / 22050.0f, 0.11f / 48000.0f, 0.11f / 192000.0f, 5.0f / 44100.0f, 0.013f,
                              0.25f, 0.0f, 1.0e-9f, 3.0f / 1048576.0f, 0.7f / 96000.0f })
        for (const int n : { 0, 1, 2, 3, 17, 64 })
            for (int trial = 0; trial < 2000; ++trial)
            {
                // Uniform phases, phases in small intervals, phases just short of 1 and powers of two.
                float start = random.nextFloat();
                if (trial % 4 == 1)
                    start = std::ldexp (1.0f + random.nextFloat(), -1 - random.nextInt (30));
                else if (trial % 4 == 2)
                    start = 1.0f - (float) random.nextInt (2000) * step;
                else if (trial % 4 == 3)
                    start = std::ldexp (1.0f, -1 - random.nextInt (20)) - (float) random.nextInt (3) * step;
                if (! (start >= 0.0f && start < 1.0f))
                    start = 0.0f;
                ++cases;
                mismatches += advancePhase (start, step, n) == stepOneAtATime (start, step, n) ? 0 : 1;
            }
    EXPECT_EQ (mismatches, 0) << "of " << cases;
}
} // namespace
