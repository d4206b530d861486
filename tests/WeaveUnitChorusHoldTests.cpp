// The weave unit's inline chorus over long held settings, where its oscillator steps in stretches
// and an all-wet mix at rest leaves the wet samples as they are: against the framework chorus.

#include <gtest/gtest.h>

#include "processor/WeaveUnitChorus.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>

namespace
{
struct HeldSettings
{
    const char* name;
    double sampleRate;
    float rate, depth, centreMs, feedback, mix;
    int heldSamples; // samples before the next row
};

// Rates from the slowest to the fastest (phases in every binade of [0, 2 pi)), mixes all wet and
// part wet, and holds long past the framework's 50 ms smoothing.
const HeldSettings holdTable[] {
    { "slow all wet", 48000.0, 0.01f, 0.6f, 12.0f, 0.1f, 1.0f, 30000 },
    { "fast all wet", 48000.0, 5.0f, 1.0f, 7.0f, 0.3f, 1.0f, 30000 },
    { "half wet", 48000.0, 1.3f, 0.8f, 10.0f, -0.4f, 0.5f, 12000 },
    { "back to all wet", 48000.0, 1.3f, 0.8f, 10.0f, -0.4f, 1.0f, 12000 },
    { "dry", 44100.0, 0.7f, 0.5f, 20.0f, 0.2f, 0.0f, 9000 },
    { "low rate all wet", 22050.0, 2.2f, 0.9f, 3.0f, 0.95f, 1.0f, 20000 },
    { "high rate all wet", 192000.0, 0.35f, 0.4f, 60.0f, -0.95f, 1.0f, 40000 },
};

TEST (WeaveUnitChorusHold, HeldSettingsMatchTheFrameworkChorus)
{
    for (const double sampleRate : { 22050.0, 44100.0, 48000.0, 192000.0 })
    {
        juce::dsp::Chorus<float> framework;
        WeaveUnitChorus inlineChorus;
        inlineChorus.librarySine = true;
        framework.prepare ({ sampleRate, (juce::uint32) WeaveUnitChorus::maxBlock, 1 });
        inlineChorus.prepare (sampleRate);
        juce::Random random (23);
        int block = 0;
        for (const auto& row : holdTable)
        {
            if (row.sampleRate != sampleRate)
                continue;
            framework.setRate (row.rate);
            framework.setDepth (row.depth);
            framework.setCentreDelay (row.centreMs);
            framework.setFeedback (row.feedback);
            framework.setMix (row.mix);
            inlineChorus.setRate (row.rate);
            inlineChorus.setDepth (row.depth);
            inlineChorus.setCentreDelay (row.centreMs);
            inlineChorus.setFeedback (row.feedback);
            inlineChorus.setMix (row.mix);
            for (int done = 0; done < row.heldSamples; ++block)
            {
                // Blocks of every length up to the largest, so stretches start at many phases.
                const int n = std::min (1 + (block * 13) % WeaveUnitChorus::maxBlock, row.heldSamples - done);
                float a[WeaveUnitChorus::maxBlock], b[WeaveUnitChorus::maxBlock];
                for (int i = 0; i < n; ++i)
                    a[i] = b[i] = random.nextFloat() - 0.5f;
                float* channels[] { a };
                juce::dsp::AudioBlock<float> audio (channels, 1, 0, (size_t) n);
                framework.process (juce::dsp::ProcessContextReplacing<float> (audio));
                inlineChorus.process (b, n);
                for (int i = 0; i < n; ++i)
                {
#if defined(__FMA__)
                    // Fused multiply-adds round the two paths differently.
                    ASSERT_NEAR (b[i], a[i], 1.0e-6f) << row.name << ", sample " << done + i;
#else
                    ASSERT_EQ (b[i], a[i]) << row.name << ", sample " << done + i;
#endif
                }
                done += n;
            }
        }
    }
}
} // namespace
