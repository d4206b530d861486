// The weave unit's inline chorus over long held settings, where its oscillator steps in stretches
// and an all-wet mix at rest leaves the wet samples as they are: against the framework chorus.
// The whole unit, its shelves side by side in lanes, against the frozen per-sample unit.

#include <gtest/gtest.h>

#include "processor/WeaveChorusUnit.h"
#include "processor/WeaveUnitChorus.h"
#include "reference/WeaveChorusUnit.h"

#include <cmath>
#include <limits>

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
            auto hold = [&row] (auto& chorus)
            {
                chorus.setRate (row.rate);
                chorus.setDepth (row.depth);
                chorus.setCentreDelay (row.centreMs);
                chorus.setFeedback (row.feedback);
                chorus.setMix (row.mix);
            };
            hold (framework);
            hold (inlineChorus);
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

// Weave amounts across the tone's range, stereo and mono with the switch between them ramping,
// rates from slow to fast, blocks of every length; and inputs that turn infinite or NaN, where the
// shelves step one by one.
TEST (WeaveUnitChorusHold, UnitMatchesThePerSampleUnit)
{
    struct Row
    {
        const char* name;
        float weave, rateHz;
        bool stereo;
        int samples;
        bool nonFinite; // a stretch of infinite and NaN inputs in the middle of the row
    };
    const Row rows[] { { "light stereo", 0.2f, 0.3f, true, 6000, false },   { "full stereo", 1.0f, 2.5f, true, 9000, false },
                       { "to mono", 0.6f, 1.0f, false, 5000, false },       { "mono", 0.9f, 4.0f, false, 4000, false },
                       { "back to stereo", 0.45f, 0.05f, true, 7000, false }, { "non-finite", 0.8f, 1.5f, true, 3000, true },
                       { "after non-finite", 0.8f, 1.5f, true, 3000, false } };
    for (const double sampleRate : { 22050.0, 48000.0, 96000.0 })
    {
        WeaveChorusUnit unit;
        reference::WeaveChorusUnit frozen;
        unit.prepare (sampleRate);
        frozen.prepare (sampleRate);
        // The frozen unit runs the framework choruses, whose sines come from the library.
        unit.chorus1.librarySine = unit.chorus2.librarySine = true;
        juce::Random random (31);
        int block = 0;
        for (const auto& row : rows)
        {
            unit.setControls (row.weave, row.rateHz, row.stereo);
            frozen.setControls (row.weave, row.rateHz, row.stereo);
            for (int done = 0; done < row.samples; ++block)
            {
                constexpr int longest = 70;
                const int n = std::min (1 + (block * 11) % longest, row.samples - done);
                float inL[longest], inR[longest], outL[longest], outR[longest], refL[longest], refR[longest];
                for (int i = 0; i < n; ++i)
                {
                    inL[i] = random.nextFloat() - 0.5f;
                    inR[i] = random.nextFloat() - 0.5f;
                    if (row.nonFinite && done + i > row.samples / 3 && done + i < row.samples / 2)
                    {
                        const bool left = (done + i) % 3 == 0;
                        (left ? inL : inR)[i] = (done + i) % 2 == 0 ? std::numeric_limits<float>::infinity()
                                                                     : std::numeric_limits<float>::quiet_NaN();
                    }
                }
                unit.processBlock (inL, inR, outL, outR, n);
                frozen.processBlock (inL, inR, refL, refR, n);
                for (int i = 0; i < n; ++i)
                {
                    ASSERT_TRUE (std::isfinite (outL[i]) && std::isfinite (outR[i])) << row.name << ", sample " << done + i;
#if defined(__FMA__)
                    // Fused multiply-adds round the two units differently.
                    ASSERT_NEAR (outL[i], refL[i], 1.0e-5f) << sampleRate << " Hz, " << row.name << ", sample " << done + i;
                    ASSERT_NEAR (outR[i], refR[i], 1.0e-5f) << sampleRate << " Hz, " << row.name << ", sample " << done + i;
#else
                    ASSERT_EQ (outL[i], refL[i]) << sampleRate << " Hz, " << row.name << ", sample " << done + i;
                    ASSERT_EQ (outR[i], refR[i]) << sampleRate << " Hz, " << row.name << ", sample " << done + i;
#endif
                }
                done += n;
            }
        }
    }
}
} // namespace
