// The shipped global chain against the frozen per-sample chain, stage by stage: each stage
// switched on from rest and off again while the chain runs, at several rates, block sizes and
// channel counts. The frozen chain runs every filter every sample, so a stage that rests or skips
// work in the shipped chain must come back sounding exactly as if it had kept running.

#include <gtest/gtest.h>

#include "processor/GlobalChain.h"
#include "reference/GlobalChain.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Controls = GlobalControls;

struct ChainCase
{
    const char* name;
    Controls before;
    Controls during;
    double sampleRate = 48000.0;
    int channels = 2;
    int blockSize = 256;
    bool monoLayout = false;
    GlobalChain::SectionValues sectionValues { 0.0f, 1.0f };
    // With the vintage colour on, the frozen chain's 90 Hz shelf adds rounding noise of its own
    // near -90 dB; any last-bit change in the wow read (a depth sum above 0.8 lets it through)
    // shows it.
    double residualBoundDb = -120.0;
    // The length of each phase: resting, on, off again.
    double phaseSeconds = 0.3;
};

Controls with (std::initializer_list<std::pair<float Controls::*, float>> values)
{
    Controls controls;
    for (const auto& [member, value] : values)
        controls.*member = value;
    return controls;
}

const std::vector<ChainCase>& chainCases()
{
    static const std::vector<ChainCase> cases {
        { "depth", {}, with ({ { &Controls::depth, 7.0f } }) },
        { "depth-negative-96k", {}, with ({ { &Controls::depth, -9.0f } }), 96000.0 },
        { "tilt", {}, with ({ { &Controls::tilt, -5.0f } }) },
        { "tilt-44k1-small-blocks", {}, with ({ { &Controls::tilt, 4.0f } }), 44100.0, 2, 64 },
        { "saturation", {}, with ({ { &Controls::sat, 0.6f } }) },
        { "saturation-tiny", {}, with ({ { &Controls::sat, 0.00005f } }) },
        { "width", {}, with ({ { &Controls::width, 1.7f } }) },
        { "mix", {}, with ({ { &Controls::mix, 0.4f } }) },
        { "vintage", {}, with ({ { &Controls::vintage, 1.0f } }), 48000.0, 2, 256, false, { 1.0f, 0.8f } },
        { "vintage-192k", {}, with ({ { &Controls::vintage, 1.0f } }), 192000.0, 2, 512, false, { 0.5f, 0.6f } },
        { "vintage-with-wow", {}, with ({ { &Controls::vintage, 1.0f } }), 48000.0, 2, 256, false, { 1.0f, 2.0f },
          -80.0 },
        { "full-wow-22k05", {}, with ({ { &Controls::width, 1.3f } }), 22050.0, 2, 256, false, { 1.0f, 2.0f } },
        { "low-pass", {}, with ({ { &Controls::lpf, 3000.0f } }) },
        { "low-pass-low-cut-off", {}, with ({ { &Controls::lpf, 400.0f } }) },
        { "low-pass-22k05", {}, with ({ { &Controls::lpf, 5000.0f } }), 22050.0 },
        { "high-pass", {}, with ({ { &Controls::hpf, 180.0f } }) },
        // Rests longer than a resting filter keeps its input for.
        { "high-pass-after-a-long-rest", {}, with ({ { &Controls::hpf, 40.0f } }), 48000.0, 2, 512, false, { 0.0f, 1.0f },
          -120.0, 1.2 },
        { "low-pass-after-a-long-rest-96k", {}, with ({ { &Controls::lpf, 6000.0f } }), 96000.0, 2, 480, false,
          { 0.0f, 1.0f }, -120.0, 1.2 },
        { "both-filters-mono", {}, with ({ { &Controls::hpf, 90.0f }, { &Controls::lpf, 7000.0f } }), 48000.0, 1, 128,
          true },
        { "everything",
          {},
          with ({ { &Controls::depth, 6.0f }, { &Controls::tilt, 3.0f }, { &Controls::sat, 0.5f },
                  { &Controls::width, 1.5f }, { &Controls::hpf, 120.0f }, { &Controls::lpf, 9000.0f },
                  { &Controls::vintage, 1.0f }, { &Controls::mix, 0.8f } }),
          48000.0, 2, 512, false, { 1.0f, 0.8f } },
        { "everything-then-defaults",
          with ({ { &Controls::depth, 6.0f }, { &Controls::tilt, 3.0f }, { &Controls::sat, 0.5f },
                  { &Controls::width, 1.5f }, { &Controls::hpf, 120.0f }, { &Controls::lpf, 9000.0f },
                  { &Controls::vintage, 1.0f } }),
          {}, 44100.0, 2, 100, false, { 1.0f, 0.8f } },
    };
    return cases;
}

// Chord, noise, a DC offset and a slow swell, different on each channel: the offset and the
// swell are what a high-pass or shelf restarted from a cleared state would give back.
float inputSample (int channel, int index, double sampleRate, juce::Random& random)
{
    const double t = index / sampleRate;
    const double twoPi = juce::MathConstants<double>::twoPi;
    const double chord = 0.25 * std::sin (twoPi * 220.0 * t) + 0.2 * std::sin (twoPi * (330.0 + 7.0 * channel) * t)
                       + 0.1 * std::sin (twoPi * 2750.0 * t);
    const double swell = 0.2 * std::sin (twoPi * 3.0 * t + channel);
    return (float) (chord + swell + 0.15 + 0.1 * (2.0 * random.nextDouble() - 1.0));
}

struct Energies
{
    double difference = 0.0, signal = 0.0;
    float largestDifference = 0.0f;

    double residualDb() const
    {
        return 10.0 * std::log10 (std::max (difference, 1.0e-30) / std::max (signal, 1.0e-30));
    }
};

// Runs both chains through rest, the stage on, and off again; tamper (when given) is called on
// the shipped chain before each block.
Energies runAgainstReference (const ChainCase& c, const std::function<void (GlobalChain&, int block)>& tamper = {})
{
    const int blocksPerPhase = std::max (1, (int) (c.phaseSeconds * c.sampleRate) / c.blockSize);

    GlobalChain chain;
    reference::GlobalChain frozen;
    juce::Random chainRandom (11), frozenRandom (11), signalRandom (5);
    chain.prepare (c.sampleRate, c.blockSize, c.before, &chainRandom);
    frozen.prepare (c.sampleRate, c.blockSize, c.before, &frozenRandom);

    juce::AudioBuffer<float> wet (c.channels, c.blockSize), chunk (c.channels, c.blockSize);
    juce::AudioBuffer<float> frozenWet (c.channels, c.blockSize), frozenChunk (c.channels, c.blockSize);
    const reference::GlobalChain::SectionValues frozenValues { c.sectionValues.tarvMax, c.sectionValues.depthSum };

    Energies energies;
    int position = 0;
    for (int block = 0; block < 3 * blocksPerPhase; ++block)
    {
        // Resting, then the stage on, then off again.
        const auto& controls = block / blocksPerPhase == 1 ? c.during : c.before;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.blockSize; ++i)
            {
                const float x = inputSample (ch, position + i, c.sampleRate, signalRandom);
                wet.setSample (ch, i, x);
                frozenWet.setSample (ch, i, x);
                chunk.setSample (ch, i, 0.5f * x);
                frozenChunk.setSample (ch, i, 0.5f * x);
            }
        position += c.blockSize;

        if (tamper)
            tamper (chain, block);
        chain.setRampTargets (controls);
        frozen.setRampTargets (controls);
        chain.process (wet, chunk, c.channels, c.blockSize, c.monoLayout, c.sectionValues);
        frozen.process (frozenWet, frozenChunk, c.channels, c.blockSize, c.monoLayout, frozenValues);

        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.blockSize; ++i)
            {
                const float expected = frozenChunk.getSample (ch, i);
                const float d = chunk.getSample (ch, i) - expected;
                EXPECT_TRUE (std::isfinite (chunk.getSample (ch, i))) << c.name;
                energies.difference += (double) d * d;
                energies.signal += (double) expected * expected;
                energies.largestDifference = std::max (energies.largestDifference, std::abs (d));
            }
    }

    return energies;
}

// Where the compiler fuses multiply-adds, the frozen chain and this one round differently in the
// last bits, and the filters' recursions carry that to near -90 dB: still far from the -80 dB a
// stage restarted from a cleared state gives (the test below).
#if defined(__FMA__) || defined(__FP_FAST_FMA) || defined(__FP_FAST_FMAF)
constexpr double fusedResidualBoundDb = -85.0;
constexpr float differenceScale = 50.0f;
#else
constexpr double fusedResidualBoundDb = -1000.0;
constexpr float differenceScale = 1.0f;
#endif

double residualBoundFor (const ChainCase& c)
{
    return std::max (c.residualBoundDb, fusedResidualBoundDb);
}

class ChainAgainstReference : public ::testing::TestWithParam<size_t>
{
};

TEST_P (ChainAgainstReference, StageSwitchedOnAndOffSoundsAsTheRunningChain)
{
    const auto& c = chainCases()[GetParam()];
    const auto energies = runAgainstReference (c);
    RecordProperty ("residual_db", juce::String (energies.residualDb(), 1).toStdString());
    EXPECT_LT (energies.residualDb(), residualBoundFor (c)) << c.name;
    EXPECT_LT (energies.largestDifference, c.residualBoundDb < -100.0 ? 2.0e-6f * differenceScale : 1.0e-3f) << c.name;
}

std::string caseName (const ::testing::TestParamInfo<size_t>& caseInfo)
{
    return juce::String (chainCases()[caseInfo.param].name).replaceCharacters ("-.", "__").toStdString();
}

INSTANTIATE_TEST_SUITE_P (Stages, ChainAgainstReference, ::testing::Range<size_t> (0, chainCases().size()),
                          caseName);

// The comparison sees a filter that comes back from a cleared state: clearing the chain's audio
// memory as a stage switches on is what a rested high-pass or shelf would sound like.
TEST (ChainAgainstReference, SeesAStageRestartedFromAClearedState)
{
    for (const char* name : { "high-pass", "depth", "low-pass-low-cut-off" })
    {
        SCOPED_TRACE (name);
        const auto& cases = chainCases();
        const auto c = std::find_if (cases.begin(), cases.end(), [name] (const auto& x) { return juce::String (x.name) == name; });
        ASSERT_NE (c, cases.end());
        const int switchBlock = std::max (1, (int) (c->phaseSeconds * c->sampleRate) / c->blockSize);
        const auto energies = runAgainstReference (*c, [switchBlock] (GlobalChain& chain, int block) {
            if (block == switchBlock)
                chain.reset();
        });
        EXPECT_GT (energies.residualDb(), -80.0);
    }
}
} // namespace
