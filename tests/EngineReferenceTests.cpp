// The shipped chorus engine against the frozen per-sample reference copy: the same controls,
// seed and input through both must give the same sound (null residual far below the signal).

#include <gtest/gtest.h>

#include "EngineRunner.h"
#include "ProcessorControls.h"
#include "processor/ChorusEngine.h"
#include "processor/TarvoloAudioProcessor.h"
#include "reference/ReferenceRender.h"
#include "tools/OfflineRenderer.h"

#include <cmath>
#include <functional>
#include <memory>

namespace
{
using enginetest::Settings;
using enginetest::controlsFor;

struct ReferenceCase
{
    const char* name;
    Settings settings;
    double sampleRate = 48000.0;
    int channels = 2;
    double bpm = 120.0;
    int blockSize = 256;
    // Controls that take over at a block, on top of the settings.
    int changeBlock = -1;
    Settings change {};
    // Where the null is measured from (ms), and the bound on the whole run before it, for a
    // stage switched on after resting: its lines were written without their feedback history.
    double settledFromMs = 0.0;
    double wholeRunBoundDb = -60.0;
    // Random patches whose ramps restart on last-bit moves of their input (or strong feedback that
    // grows such differences): compared by octave-band levels and their movement instead.
    bool comparedByBands = false;
};

const std::vector<ReferenceCase>& referenceCases()
{
    static const std::vector<ReferenceCase> cases {
        // The golden render patches
        { "default", {} },
        { "sections",
          { { "tarvTwo", 1 }, { "swirlOne", 0.7f }, { "swirlTwo", 0.45f }, { "detuneOne", 0.9f },
            { "spaceOne", 40 }, { "panTwo", -0.6f }, { "phaseTwo", 1 }, { "waveformOne", 2 } } },
        { "weave", { { "reactOne", 0.8f }, { "reactTwo", 0.5f }, { "spaceTwo", 60 } } },
        { "tone-and-width",
          { { "depth", 6 }, { "tilt", -4 }, { "width", 1.6f }, { "hpf", 150 }, { "lpf", 6000 }, { "mix", 0.7f } } },
        { "vintage-saturation", { { "vintage", 1 }, { "sat", 0.6f }, { "level", -3 } } },
        { "tempo-sync",
          { { "timeOne", 1 }, { "rateBpmOne", 9.0f / 18.0f }, { "waveformOne", 3 }, { "timeTwo", 1 },
            { "waveformTwo", 4 }, { "rateBpmTwo", 6.0f / 18.0f } },
          48000.0, 2, 120.0, 256, -1, {}, 0.0, -60.0, true },
        { "mono", { { "reactOne", 0.4f }, { "width", 1.5f } }, 48000.0, 1 },
        { "limiter-aggro", { { "level", 12 }, { "swirlOne", 0.9f } } },
        // More shapes, tempi, weave amounts and rates
        { "random-heavy",
          { { "powerTwo", 1 }, { "tarvOne", 1 }, { "tarvTwo", 1 }, { "waveformOne", 4 }, { "waveformTwo", 4 },
            { "swirlOne", 0.9f }, { "swirlTwo", 0.9f }, { "detuneOne", 1 }, { "detuneTwo", 1 } },
          48000.0, 2, 120.0, 256, -1, {}, 0.0, -60.0, true },
        { "tempo-sync-100bpm", { { "timeOne", 1 }, { "rateBpmOne", 0.5f }, { "timeTwo", 1 } }, 48000.0, 2, 100.0 },
        { "weave-0.3", { { "reactOne", 0.3f }, { "reactTwo", 0.3f } } },
        { "weave-1-full",
          { { "tarvOne", 1 }, { "tarvTwo", 1 }, { "reactOne", 1 }, { "reactTwo", 1 }, { "vintage", 1 },
            { "sat", 0.5f }, { "hpf", 120 }, { "lpf", 9000 }, { "width", 1.5f } } },
        { "weave-longest-reads",
          { { "reactOne", 1 }, { "reactTwo", 1 }, { "spaceOne", 150 }, { "spaceTwo", 150 }, { "detuneOne", 1 },
            { "detuneTwo", 1 } } },
        { "weave-longest-reads-22k05",
          { { "reactOne", 1 }, { "spaceOne", 150 }, { "detuneOne", 1 } }, 22050.0 },
        { "default-44k1", {}, 44100.0 },
        // Main lines read closer than a control chunk, so their reads go sample by sample
        { "short-delays-22k05",
          { { "spaceOne", 0 }, { "depthOne", 0 }, { "detuneOne", 0 }, { "spaceTwo", 0 }, { "depthTwo", 0.05f },
            { "detuneTwo", 0 }, { "swirlOne", 0.3f } },
          22050.0 },
        { "full-192k",
          { { "tarvOne", 1 }, { "tarvTwo", 1 }, { "reactOne", 1 }, { "reactTwo", 0.5f }, { "vintage", 1 },
            { "sat", 0.5f }, { "hpf", 120 }, { "lpf", 9000 } }, 192000.0 },
        { "sections-96k", { { "tarvOne", 1 }, { "swirlTwo", 0.6f }, { "reactTwo", 0.5f } }, 96000.0 },
        { "small-blocks", { { "tarvOne", 1 }, { "reactOne", 0.6f } }, 48000.0, 2, 120.0, 64 },
        // Stages switched on, shapes and swirl moved while running
        { "tarv-switched-on", {}, 48000.0, 2, 120.0, 256, 20, { { "tarvOne", 1 }, { "tarvTwo", 1 } }, 260.0, -40.0 },
        { "tarv-switched-off-and-on", { { "tarvOne", 1 } }, 48000.0, 2, 120.0, 256, 12, { { "tarvOne", 0 } } },
        { "weave-switched-on", {}, 48000.0, 2, 120.0, 256, 20, { { "reactOne", 0.7f } } },
        { "filters-switched-on", {}, 48000.0, 2, 120.0, 256, 20, { { "hpf", 300 }, { "lpf", 5000 } } },
        { "shape-and-swirl-moved", {}, 48000.0, 2, 120.0, 256, 20,
          { { "waveformOne", 2 }, { "swirlOne", 0.8f }, { "detuneTwo", 0.9f }, { "spaceOne", 30 } } },
        // The output stage's ramps moving: level, pan, phase and power, tarv fading in, stereo and mono
        { "output-ramps-moved", { { "tarvTwo", 1 } }, 48000.0, 2, 120.0, 256, 20,
          { { "levelOne", -9 }, { "panOne", 0.7f }, { "phaseOne", 1 }, { "powerTwo", 1 }, { "panTwo", -0.5f },
            { "levelTwo", 4 }, { "tarvOne", 1 } } },
        { "output-ramps-moved-mono", {}, 44100.0, 1, 120.0, 100, 30,
          { { "levelOne", 5 }, { "panOne", -0.8f }, { "phaseOne", 1 }, { "powerTwo", 1 }, { "tarvOne", 1 } } },
        { "rate-and-detune-moved", { { "waveformTwo", 1 } }, 48000.0, 2, 120.0, 100, 30,
          { { "rateOne", 0.8f }, { "detuneOne", 0.7f }, { "rateTwo", 0.05f }, { "swirlTwo", 0.3f } } },
    };
    return cases;
}

juce::AudioBuffer<float> testInput (double sampleRate, int channels)
{
    constexpr double seconds = 0.6;
    auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::chord, sampleRate, seconds, 2);
    const auto noise = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, sampleRate, seconds, 2, 5);
    for (int c = 0; c < 2; ++c)
        input.addFrom (c, 0, noise, c, 0, input.getNumSamples(), 0.2f);
    input.setSize (channels, input.getNumSamples(), true);
    return input;
}

enginetest::EngineRun runFor (const ReferenceCase& c)
{
    enginetest::EngineRun run;
    run.controls = controlsFor (c.settings);
    run.sampleRate = c.sampleRate;
    run.blockSize = c.blockSize;
    run.numChannels = c.channels;
    run.bpm = c.bpm;
    if (c.changeBlock >= 0)
    {
        auto changed = c.settings;
        changed.insert (changed.end(), c.change.begin(), c.change.end());
        run.changes.push_back ({ c.changeBlock, controlsFor (changed) });
    }
    return run;
}

// Residual energy of a against b from a sample on, in dB relative to b's energy (all channels).
double residualDb (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
{
    double difference = 0.0, signal = 0.0;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int i = from; i < b.getNumSamples(); ++i)
        {
            const double x = b.getSample (c, i);
            const double d = (double) a.getSample (c, i) - x;
            difference += d * d;
            signal += x * x;
        }
    return 10.0 * std::log10 (std::max (difference, 1.0e-30) / std::max (signal, 1.0e-30));
}

// Octave-band levels (dB) of one channel, for frames of 2048 samples at a hop of 1024 (Hann),
// bands from 62.5 Hz up to the last whole octave below Nyquist; row 0 holds the whole run.
std::vector<std::vector<double>> octaveBandLevels (const juce::AudioBuffer<float>& audio, int channel,
                                                   double sampleRate)
{
    constexpr int order = 11, size = 1 << order, hop = size / 2;
    juce::dsp::FFT fft (order);
    std::vector<float> window ((size_t) size), data ((size_t) size * 2);
    for (int i = 0; i < size; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) size);

    std::vector<double> edges;
    for (double f = 62.5; f * 2.0 < 0.5 * sampleRate; f *= 2.0)
        edges.push_back (f);
    edges.push_back (edges.back() * 2.0);
    const size_t bands = edges.size() - 1;

    std::vector<std::vector<double>> power (1, std::vector<double> (bands, 0.0));
    for (int start = 0; start + size <= audio.getNumSamples(); start += hop)
    {
        std::fill (data.begin(), data.end(), 0.0f);
        for (int i = 0; i < size; ++i)
            data[(size_t) i] = audio.getSample (channel, start + i) * window[(size_t) i];
        fft.performFrequencyOnlyForwardTransform (data.data());
        std::vector<double> frame (bands, 0.0);
        for (int bin = 1; bin < size / 2; ++bin)
        {
            const double f = bin * sampleRate / size;
            for (size_t b = 0; b < bands; ++b)
                if (f >= edges[b] && f < edges[b + 1])
                    frame[b] += (double) data[(size_t) bin] * data[(size_t) bin];
        }
        for (size_t b = 0; b < bands; ++b)
            power[0][b] += frame[b];
        power.push_back (frame);
    }
    for (auto& row : power)
        for (auto& p : row)
            p = 10.0 * std::log10 (std::max (p, 1.0e-20));
    return power;
}

// The largest octave-band level difference over the whole run, and over single frames, of all
// channels; octaves more than 40 dB down are left out.
std::pair<double, double> bandDifferences (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected,
                                           double sampleRate)
{
    double worstWhole = 0.0, worstFrame = 0.0;
    for (int ch = 0; ch < expected.getNumChannels(); ++ch)
    {
        const auto a = octaveBandLevels (actual, ch, sampleRate);
        const auto e = octaveBandLevels (expected, ch, sampleRate);
        for (size_t row = 0; row < std::min (a.size(), e.size()); ++row)
            for (size_t b = 0; b < e[row].size(); ++b)
            {
                if (e[row][b] < e[0][b] - 40.0 - 10.0 * std::log10 ((double) e.size()))
                    continue;
                auto& worst = row == 0 ? worstWhole : worstFrame;
                worst = std::max (worst, std::abs (a[row][b] - e[row][b]));
            }
    }
    return { worstWhole, worstFrame };
}

// How the main lines' read delays move in one run against another, worst over the four lines:
// the depth (peak to peak), the rate (the path travelled, relative: the same depth travelled more
// often is a faster rate) and the largest distance between the two paths, each relative to the
// expected line's depth.
struct ModulationDifference
{
    double depth = 0.0, rate = 0.0, path = 0.0;
};

ModulationDifference modulationDifference (const enginetest::DelayTrace& actual, const enginetest::DelayTrace& expected)
{
    ModulationDifference worst;
    for (size_t line = 0; line < 4; ++line)
    {
        double lowA = 1.0e30, highA = -1.0e30, lowE = 1.0e30, highE = -1.0e30;
        double travelA = 0.0, travelE = 0.0, distance = 0.0;
        for (size_t i = 0; i < std::min (actual.size(), expected.size()); ++i)
        {
            const double a = actual[i][line], e = expected[i][line];
            lowA = std::min (lowA, a);
            highA = std::max (highA, a);
            lowE = std::min (lowE, e);
            highE = std::max (highE, e);
            distance = std::max (distance, std::abs (a - e));
            if (i > 0)
            {
                travelA += std::abs (a - (double) actual[i - 1][line]);
                travelE += std::abs (e - (double) expected[i - 1][line]);
            }
        }
        const double depth = std::max (highE - lowE, 1.0e-3);
        worst.depth = std::max (worst.depth, std::abs ((highA - lowA) - (highE - lowE)) / depth);
        worst.rate = std::max (worst.rate, std::abs (travelA - travelE) / std::max (travelE, 1.0e-3));
        worst.path = std::max (worst.path, distance / depth);
    }
    return worst;
}

class EngineAgainstReference : public ::testing::TestWithParam<size_t>
{
};

TEST_P (EngineAgainstReference, NullsAgainstThePerSampleEngine)
{
    const auto& c = referenceCases()[GetParam()];
    const auto run = runFor (c);
    const auto input = testInput (c.sampleRate, c.channels);

    enginetest::DelayTrace expectedDelays, actualDelays;
    const auto expected = reference::renderReferenceEngine (run, input, &expectedDelays);
    auto engine = std::make_unique<ChorusEngine>();
    const auto actual = enginetest::runEngine (*engine, run, input, &actualDelays);

    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    for (int ch = 0; ch < actual.getNumChannels(); ++ch)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (actual.getSample (ch, i))) << c.name;
    EXPECT_GT (expected.getRMSLevel (0, 0, expected.getNumSamples()), 0.01f) << c.name << " is silent";

    const double residual = residualDb (actual, expected);
    RecordProperty ("residual_db", juce::String (residual, 1).toStdString());
    // Where the compiler fuses multiply-adds the two engines round differently; in patches with
    // strong feedback that grows past the null, and such a case is compared the second way.
#if defined(__FMA__) || defined(__FP_FAST_FMA) || defined(__FP_FAST_FMAF)
    const bool byBands = c.comparedByBands || residual >= c.wholeRunBoundDb;
#else
    const bool byBands = c.comparedByBands;
#endif
    if (byBands)
    {
        // The same spectrum within 0.2 dB per octave over the run, and the same movement of each
        // octave's level from frame to frame (the modulation's rate and depth) within 0.5 dB.
        EXPECT_LT (residual, -40.0) << c.name;
        const auto [worstWhole, worstFrame] = bandDifferences (actual, expected, c.sampleRate);
        RecordProperty ("band_db", juce::String (worstWhole, 2).toStdString());
        RecordProperty ("frame_band_db", juce::String (worstFrame, 2).toStdString());
        EXPECT_LT (worstWhole, 0.2) << c.name;
        EXPECT_LT (worstFrame, 0.5) << c.name;

        // The modulation itself, measured on the read delays: the same depth and rate within 1%,
        // the same path within 2% of the depth.
        const auto modulation = modulationDifference (actualDelays, expectedDelays);
        RecordProperty ("modulation_depth", juce::String (modulation.depth, 5).toStdString());
        RecordProperty ("modulation_rate", juce::String (modulation.rate, 5).toStdString());
        RecordProperty ("modulation_path", juce::String (modulation.path, 5).toStdString());
        EXPECT_LT (modulation.depth, 0.01) << c.name;
        EXPECT_LT (modulation.rate, 0.01) << c.name;
        EXPECT_LT (modulation.path, 0.02) << c.name;
    }
    else
    {
        EXPECT_LT (residual, c.wholeRunBoundDb) << c.name;
    }
    if (c.settledFromMs > 0.0)
    {
        const int from = (int) (c.settledFromMs * 0.001 * c.sampleRate);
        ASSERT_LT (from, actual.getNumSamples() / 2) << c.name;
        EXPECT_LT (residualDb (actual, expected, from), -60.0) << c.name << " once settled";
    }
}

std::string caseName (const ::testing::TestParamInfo<size_t>& caseInfo)
{
    return juce::String (referenceCases()[caseInfo.param].name).replaceCharacters ("-.", "__").toStdString();
}

INSTANTIATE_TEST_SUITE_P (Patches, EngineAgainstReference, ::testing::Range<size_t> (0, referenceCases().size()),
                          caseName);

// The comparison itself must see a change of sound: a different seed moves the LFO phases.
TEST (EngineAgainstReference, SeesADifferentSound)
{
    auto run = runFor (referenceCases()[0]);
    const auto input = testInput (run.sampleRate, 2);
    const auto expected = reference::renderReferenceEngine (run, input);
    run.seed += 1;
    auto engine = std::make_unique<ChorusEngine>();
    const auto actual = enginetest::runEngine (*engine, run, input);
    EXPECT_GT (residualDb (actual, expected), -30.0);
}

// So must the comparisons by octave bands and by modulation, on the patches compared that way.
TEST (EngineAgainstReference, BandsSeeADifferentSound)
{
    for (const auto& c : referenceCases())
    {
        if (! c.comparedByBands)
            continue;
        auto run = runFor (c);
        const auto input = testInput (c.sampleRate, c.channels);
        enginetest::DelayTrace expectedDelays, actualDelays;
        const auto expected = reference::renderReferenceEngine (run, input, &expectedDelays);
        run.seed += 1;
        auto engine = std::make_unique<ChorusEngine>();
        const auto actual = enginetest::runEngine (*engine, run, input, &actualDelays);
        const auto [whole, frame] = bandDifferences (actual, expected, c.sampleRate);
        EXPECT_GT (whole, 0.2) << c.name;
        EXPECT_GT (frame, 0.5) << c.name;
        EXPECT_GT (modulationDifference (actualDelays, expectedDelays).path, 0.02) << c.name;
    }
}
} // namespace
