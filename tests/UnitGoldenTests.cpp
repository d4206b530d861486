// Per-unit golden renders of the feed-forward stages: the section LFO, the two delay-line
// readers and each stage of the global chain on its own. Unlike the whole-chain renders these
// have no feedback path in which last-bit differences can grow, so every stored sample must
// match within a tight tolerance.
//
// The references live in tests/golden/units/; regenerate them on purpose (and say why in the
// commit) with  TARVOLO_UPDATE_GOLDEN=1 build/bin/TarvoloTests --gtest_filter='UnitGolden*'

#include <gtest/gtest.h>

#include "processor/EngineDelayLine.h"
#include "processor/GlobalChain.h"
#include "processor/SectionLfo.h"
#include "tools/OfflineRenderer.h"
#include "GoldenFile.h"

#include <atomic>
#include <cmath>
#include <functional>

namespace
{
using goldenfile::Channels;

// Signal durations, smoothing coefficients, the crossfade length, the delay sweep and the chain's
// preparation all take this rate, so another value puts the renders out of step with the stored
// references.
constexpr double sampleRate = 48000.0;
// Largest difference per stored sample. The chain's shelves and filters are recursive, so their
// coefficients' last bits (which differ between compilers) move the output by a few 1e-5.
constexpr float lfoAndDelayTolerance = 1.0e-5f;
constexpr float chainStageTolerance = 1.0e-4f;

// Chord plus noise, the same mixture the whole-chain renders use.
Channels testSignal (int numChannels, int numSamples)
{
    // The generator takes a duration, so the sample count is turned into seconds: 4096 samples are
    // about 0.0853 s. The loop below reads numSamples samples from both signals, so neither may
    // come out shorter. Callers ask for one or two channels.
    const double seconds = (double) numSamples / sampleRate;
    auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::chord, sampleRate, seconds, 2);
    const auto noise = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, sampleRate, seconds, 2, 5);
    Channels channels ((size_t) numChannels);
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < numSamples; ++i)
            channels[(size_t) c].push_back (input.getSample (c, i) + 0.2f * noise.getSample (c, i));
    return channels;
}

//==============================================================================
// Section LFO: all four phases of one section, a crossfade into the next shape half-way.

Channels renderLfo (int shape, bool isSectionTwo)
{
    // 8192 samples are about 171 ms, or 1.9 cycles at 11 Hz. The crossfade runs from sample 4096
    // to 5296, so the render holds the first shape alone, the blend, and then the second shape
    // alone.
    constexpr int numSamples = 8192;
    constexpr float rateHz = 11.0f;
    constexpr float rateSpread = 0.6f;
    constexpr int crossfadeStart = numSamples / 2;
    const int crossfadeLength = (int) std::floor (sampleRate * 25.0 / 1000.0);

    // One smoothing coefficient per shape, since a crossfade needs those of two shapes. Each is
    // exp(-1 / time constant in samples): a time of 1 ms would be 48 samples and give about 0.979.
    float coefficients[numLfoShapes];
    for (int s = 0; s < numLfoShapes; ++s)
        coefficients[s] = std::exp (-1.0f / (lfoSmoothingMs (s) * 0.001f * (float) sampleRate));

    // A fixed seed per shape makes the render repeatable. The same generator serves the phase
    // starts and, through the context's pointer, the running LFO, so the order of these calls is
    // part of what the reference fixes.
    juce::Random random (4100 + shape);
    const LfoContext context { (float) sampleRate, coefficients, &random };

    LfoShapeState shapes;
    shapes.current = shapes.from = shapes.to = shape;

    // The constants, start and output ramp are set for each phase in index order before any phase
    // advances. The ramp takes the same 25 ms as the crossfade.
    std::array<LfoPhaseState, numLfoPhases> phases;
    for (int i = 0; i < numLfoPhases; ++i)
    {
        setLfoPhaseConstants (phases[(size_t) i], i);
        startLfoPhase (phases[(size_t) i], shape, isSectionTwo, i, random);
        setRampLengthMs (phases[(size_t) i].outputRamp, sampleRate, 25.0);
    }

    Channels out ((size_t) numLfoPhases);
    for (int n = 0; n < numSamples; ++n)
    {
        // The amount stays 0 outside a crossfade. Inside, it rises by 1/1200 a sample: 0 at sample
        // 4096, 0.5 at 4696, 1 at 5296.
        float amount = 0.0f;
        if (n == crossfadeStart)
        {
            shapes.from = shape;
            // The modulo lets the last shape fade into the first, so any valid shape index has a
            // successor.
            shapes.to = (shape + 1) % numLfoShapes;
            shapes.crossfadeActive = true;
        }
        if (shapes.crossfadeActive)
        {
            amount = (float) (n - crossfadeStart) / (float) crossfadeLength;
            // On the sample that reaches 1 the new shape becomes current and the crossfade is
            // switched off, yet that sample is still advanced with an amount of 1. From the next
            // sample on the amount is 0 again.
            if (amount >= 1.0f)
            {
                shapes.current = shapes.to;
                shapes.crossfadeActive = false;
            }
        }
        // All phases advance by one sample before the next sample begins, with the same shape
        // state and amount. Phase i becomes channel i of the reference.
        for (int i = 0; i < numLfoPhases; ++i)
            out[(size_t) i].push_back (advanceLfo (phases[(size_t) i], shapes, isSectionTwo, i, rateHz, amount,
                                                   rateSpread, context));
    }
    return out;
}

//==============================================================================
// Delay lines: the test signal read back through a delay swept between 90 and 210 samples.

template <typename Line>
std::vector<float> renderDelayLine (const std::vector<float>& input)
{
    Line line;
    // The ring must hold more than the longest delay asked for below, which is 210 samples.
    line.setMaximumDelayInSamples (256);
    std::vector<float> out;
    for (size_t n = 0; n < input.size(); ++n)
    {
        // The render covers about 0.6 of a 7 Hz cycle: the delay starts at 150, peaks at 210 near
        // sample 1714, passes 150 again near 3429 and ends near 116. Nearly all delays have a
        // fraction, so the interpolation is exercised. The current sample is pushed before the
        // read.
        const double sweep = std::sin (juce::MathConstants<double>::twoPi * 7.0 * (double) n / sampleRate);
        line.pushSample (0, input[n]);
        out.push_back (line.popSample (0, (float) (150.0 + 60.0 * sweep)));
    }
    return out;
}

Channels renderDelayLines()
{
    const auto input = testSignal (1, 4096).front();
    // The order fixes the channels of the stored file: Lagrange first, linear second.
    return { renderDelayLine<LagrangeDelayLine> (input), renderDelayLine<LinearDelayLine> (input) };
}

//==============================================================================
// Global chain stages: one control away from its default at a time, every other stage at rest.

struct ChainControls
{
    // Every chain case starts from these values, and "chain-rest" renders them unchanged, so a
    // different default here affects all the chain references.
    float mix = 1.0f, depth = 0.0f, tilt = 0.0f, sat = 0.0f, width = 1.0f, hpf = 0.0f, lpf = 20001.0f,
          vintage = 0.0f;
    GlobalChain::SectionValues sections {};
    bool withDry = false;
};

Channels renderChain (const ChainControls& settings)
{
    // Must be a multiple of blockSize, here 64 blocks of 64: the loops below copy whole blocks and
    // would read past the end of the test signal on a partial last one.
    constexpr int numSamples = 4096;
    constexpr int blockSize = 64;

    GlobalChain::Controls controls;
    controls.mix = settings.mix;
    controls.depth = settings.depth;
    controls.tilt = settings.tilt;
    controls.sat = settings.sat;
    controls.width = settings.width;
    controls.hpf = settings.hpf;
    controls.lpf = settings.lpf;
    controls.vintage = settings.vintage;

    // Declared before the chain, which is handed its address, so that it is destroyed after the
    // chain.
    juce::Random random (777);
    GlobalChain chain;
    // The chain is prepared with the same controls that are set as ramp targets before each block,
    // so no control moves during a render.
    chain.prepare (sampleRate, blockSize, controls, &random);

    const auto wetSignal = testSignal (2, numSamples);
    Channels out (2);
    juce::AudioBuffer<float> wet (2, blockSize), chunk (2, blockSize);
    for (int start = 0; start < numSamples; start += blockSize)
    {
        chain.setRampTargets (controls);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const float x = wetSignal[(size_t) c][(size_t) (start + i)];
                wet.setSample (c, i, x);
                // A dry signal that differs from the wet one: the wet signal of the other channel.
                chunk.setSample (c, i, settings.withDry ? wetSignal[(size_t) (1 - c)][(size_t) (start + i)] : 0.0f);
            }
        // chunk carries the dry signal in and the result out. Both buffers are refilled for every
        // block, so nothing left in them by one call reaches the next.
        chain.process (wet, chunk, 2, blockSize, false, settings.sections);
        for (int c = 0; c < 2; ++c)
            out[(size_t) c].insert (out[(size_t) c].end(), chunk.getReadPointer (c), chunk.getReadPointer (c) + blockSize);
    }
    return out;
}

// Applies a change to a fresh set of defaults, so a case states only the controls that differ.
ChainControls withChange (const std::function<void (ChainControls&)>& change)
{
    ChainControls controls;
    change (controls);
    return controls;
}

//==============================================================================
struct UnitCase
{
    const char* name; // file name below tests/golden/units, without ".txt"
    int stride;       // every stride-th sample is stored
    float tolerance;
    std::function<Channels()> render;
};

// The function-local static is built on first use, so the instantiation below can ask for the size
// and names whatever the order of static initialisation. Rendering waits until a test calls
// render.
const std::vector<UnitCase>& unitCases()
{
    // The strides keep the files small: an LFO channel stores 8192 / 16 = 512 values, a delay-line
    // channel 4096 / 4 = 1024 and a chain channel 4096 / 8 = 512. Changing a stride or a render
    // length needs new references.
    static const std::vector<UnitCase> cases {
        { "lfo-sine", 16, lfoAndDelayTolerance, [] { return renderLfo (LfoShapeIndex::sine, false); } },
        { "lfo-triangle", 16, lfoAndDelayTolerance, [] { return renderLfo (LfoShapeIndex::triangle, true); } },
        { "lfo-saw", 16, lfoAndDelayTolerance, [] { return renderLfo (LfoShapeIndex::saw, false); } },
        { "lfo-square", 16, lfoAndDelayTolerance, [] { return renderLfo (LfoShapeIndex::square, true); } },
        { "lfo-random", 16, lfoAndDelayTolerance, [] { return renderLfo (LfoShapeIndex::random, false); } },
        { "delay-lines", 4, lfoAndDelayTolerance, renderDelayLines },
        { "chain-rest", 8, chainStageTolerance, [] { return renderChain ({}); } },
        { "chain-depth", 8, chainStageTolerance,
          [] { return renderChain (withChange ([] (auto& c) { c.depth = 6.0f; })); } },
        { "chain-tilt", 8, chainStageTolerance,
          [] { return renderChain (withChange ([] (auto& c) { c.tilt = -4.0f; })); } },
        { "chain-width", 8, chainStageTolerance,
          [] { return renderChain (withChange ([] (auto& c) { c.width = 1.7f; })); } },
        { "chain-vintage", 8, chainStageTolerance,
          [] { return renderChain (withChange ([] (auto& c) { c.vintage = 1.0f; c.sections = { 1.0f, 1.5f }; })); } },
        { "chain-saturation", 8, chainStageTolerance,
          [] { return renderChain (withChange ([] (auto& c) { c.sat = 0.6f; })); } },
        { "chain-high-pass", 8, chainStageTolerance,
          [] { return renderChain (withChange ([] (auto& c) { c.hpf = 150.0f; })); } },
        { "chain-low-pass", 8, chainStageTolerance,
          [] { return renderChain (withChange ([] (auto& c) { c.lpf = 3000.0f; })); } },
        { "chain-mix", 8, chainStageTolerance,
          [] { return renderChain (withChange ([] (auto& c) { c.mix = 0.35f; c.withDry = true; })); } },
    };
    return cases;
}

// The parameter is an index into unitCases().
class UnitGolden : public ::testing::TestWithParam<size_t>
{
};

TEST_P (UnitGolden, MatchesTheStoredReferenceSampleBySample)
{
    const auto& unit = unitCases()[GetParam()];
    const auto actual = unit.render();
    ASSERT_FALSE (actual.empty());

    // These checks come before the update branch. A non-finite sample ends the test there, so it
    // cannot be written into a reference. The peak is taken over all channels together.
    float peak = 0.0f;
    for (const auto& channel : actual)
        for (float x : channel)
        {
            ASSERT_TRUE (std::isfinite (x)) << unit.name;
            peak = std::max (peak, std::abs (x));
        }
    EXPECT_GT (peak, 0.05f) << unit.name << " is silent";

    const auto file = goldenfile::referenceFile ("units/" + juce::String (unit.name) + ".txt");
    // An update run writes the file and ends as skipped, because nothing was compared.
    if (goldenfile::updateRequested())
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (goldenfile::toText (actual, unit.stride)));
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }

    Channels expected;
    // Fatal on failure, since the lines below use the first channel of what was read.
    ASSERT_TRUE (goldenfile::read (file, (int) actual.size(), expected))
        << "no readable reference " << file.getFullPathName() << " (set TARVOLO_UPDATE_GOLDEN=1 to write it)";
    // Rounds up because sample 0 is always stored: 10 samples at stride 4 would give (10 + 3) / 4
    // = 3 values, from samples 0, 4 and 8.
    const size_t frames = (actual.front().size() + (size_t) unit.stride - 1) / (size_t) unit.stride;
    ASSERT_EQ (expected.front().size(), frames) << unit.name;

    const auto comparison = goldenfile::compareSamples (expected, actual, unit.stride, unit.tolerance);
    // Recorded for passing tests too, so a drift within the tolerance can be seen in the test
    // report.
    RecordProperty ("worstDifference", juce::String (comparison.worst, 9).toStdString());
    EXPECT_EQ (comparison.mismatches, 0) << unit.name << ": first difference at sample " << comparison.firstMismatch
                                         << " of channel " << comparison.firstChannel << ", worst "
                                         << comparison.worst;
}

// The range excludes its end, so it covers each valid index once. GoogleTest names may not contain
// hyphens: "lfo-sine" runs as lfo_sine, while its file keeps the hyphen.
INSTANTIATE_TEST_SUITE_P (Units, UnitGolden, ::testing::Range<size_t> (0, unitCases().size()),
                          [] (const auto& paramInfo)
                          {
                              return juce::String (unitCases()[paramInfo.param].name)
                                  .replaceCharacter ('-', '_')
                                  .toStdString();
                          });

// The comparison itself: a one-sample change beyond the tolerance is found and located.
TEST (UnitGoldenComparison, FindsASingleSampleOutsideTheTolerance)
{
    // The expected channels are already thinned to every second sample, while the actual ones are
    // at full length. The odd samples, such as 0.1 and 0.3, have no counterpart and must not count
    // as mismatches.
    const Channels expected { { 0.0f, 0.5f, -0.25f }, { 1.0f, 1.0f, 1.0f } };
    Channels actual { { 0.0f, 0.1f, 0.5f, 0.3f, -0.25f, 0.0f }, { 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f } };
    EXPECT_EQ (goldenfile::compareSamples (expected, actual, 2, lfoAndDelayTolerance).mismatches, 0);

    // Sample 4 at stride 2 is stored value 2 of the second channel. The position expected back is
    // 4, counted in the full render rather than in stored values.
    actual[1][4] = 1.0f + 3.0f * lfoAndDelayTolerance;
    const auto found = goldenfile::compareSamples (expected, actual, 2, lfoAndDelayTolerance);
    EXPECT_EQ (found.mismatches, 1);
    EXPECT_EQ (found.firstMismatch, 4);
    EXPECT_EQ (found.firstChannel, 1);
    // Near 1 a float sum rounds by up to about 6e-8, so the recovered difference can miss 3e-5 by
    // that much.
    EXPECT_NEAR (found.worst, 3.0f * lfoAndDelayTolerance, 1.0e-7f);

    actual[0].resize (3);
    EXPECT_GE (goldenfile::compareSamples (expected, actual, 2, lfoAndDelayTolerance).mismatches, 1) << "a short render";
}

// Pins the decibel scale and its ends: no residual gives minus infinity, and a residual against a
// silent reference gives plus infinity.
TEST (UnitGoldenComparison, ResidualEnergyInDecibels)
{
    const std::vector<float> reference { 1.0f, -1.0f, 1.0f, -1.0f };
    EXPECT_EQ (goldenfile::residualDb (reference, reference), -std::numeric_limits<double>::infinity());
    // Every sample 1 % off: residual energy 1e-4 of the reference, -40 dB.
    EXPECT_NEAR (goldenfile::residualDb (reference, { 1.01f, -1.01f, 1.01f, -1.01f }), -40.0, 1.0e-3);
    // With a silent output the residual is the reference itself, so the energy ratio is 4 / 4 = 1,
    // or 0 dB.
    EXPECT_NEAR (goldenfile::residualDb (reference, { 0.0f, 0.0f, 0.0f, 0.0f }), 0.0, 1.0e-9);
    EXPECT_EQ (goldenfile::residualDb ({ 0.0f, 0.0f }, { 1.0f, 1.0f }), std::numeric_limits<double>::infinity());
}
} // namespace
