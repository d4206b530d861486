// Golden renders: short renders of patches that between them exercise every stage of the sound,
// compared with stored references so that an unintended change to the sound fails.
//
// The references in tests/golden/ hold every 16th output frame; each channel must match its
// reference to a residual energy below maximumResidualDb. To regenerate them on purpose
// (and say why in the commit), run:  TARVOLO_UPDATE_GOLDEN=1 build/bin/TarvoloTests --gtest_filter='*GoldenRender*'

#include <gtest/gtest.h>

#include "processor/ChorusEngine.h"
#include "processor/TarvoloAudioProcessor.h"
#include "tools/OfflineRenderer.h"
#include "GoldenFile.h"

#include <cmath>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double seconds = 0.4;
constexpr int blockSize = 256;
constexpr int decimation = 16;
// Whole-chain patches run through feedback paths, where last-bit differences between compilers
// (contraction into fused multiply-adds, vector widths) grow to a few 1e-4 while staying 60 dB or
// more below the signal; a real change to the sound leaves a residual far above this.
constexpr double maximumResidualDb = -55.0;

struct GoldenPatch
{
    const char* name;
    int channels; // 1: mono in and out, 2: stereo
    std::vector<OfflineRenderer::ParameterSetting> settings;
    double residualBoundDb = maximumResidualDb;
};

// The Random shape's held values pass through the LFO ramps, which restart on last-bit moves, into
// strong feedback: there compiler differences grow to about -54 dB (the engine's reference test
// compares this patch by octave bands and by its modulation instead of a null).
constexpr double randomFeedbackResidualDb = -48.0;

const std::vector<GoldenPatch>& goldenPatches()
{
    static const std::vector<GoldenPatch> patches {
        { "default", 2, {} },
        { "sections", 2,
          { { "tarvTwo", 1 }, { "swirlOne", 0.7f }, { "swirlTwo", 0.45f }, { "detuneOne", 0.9f },
            { "spaceOne", 40 }, { "panTwo", -0.6f }, { "phaseTwo", 1 }, { "waveformOne", 2 } } },
        { "weave", 2, { { "reactOne", 0.8f }, { "reactTwo", 0.5f }, { "spaceTwo", 60 } } },
        { "tone-and-width", 2,
          { { "depth", 6 }, { "tilt", -4 }, { "width", 1.6f }, { "hpf", 150 }, { "lpf", 6000 }, { "mix", 0.7f } } },
        { "vintage-saturation", 2, { { "vintage", 1 }, { "sat", 0.6f }, { "level", -3 } } },
        { "tempo-sync", 2,
          { { "timeOne", 1 }, { "rateBpmOne", 9.0f / 18.0f }, { "waveformOne", 3 }, { "timeTwo", 1 },
            { "waveformTwo", 4 }, { "rateBpmTwo", 6.0f / 18.0f } },
          randomFeedbackResidualDb },
        { "mono", 1, { { "reactOne", 0.4f }, { "width", 1.5f } } },
        { "limiter-aggro", 2, { { "level", 12 }, { "safeLimiterMode", 2 }, { "swirlOne", 0.9f } } },
    };
    return patches;
}

juce::AudioBuffer<float> renderPatch (const GoldenPatch& patch)
{
    auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::chord, sampleRate, seconds, 2);
    const auto noise = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, sampleRate, seconds, 2, 5);
    for (int c = 0; c < 2; ++c)
        input.addFrom (c, 0, noise, c, 0, input.getNumSamples(), 0.2f);

    juce::AudioBuffer<float> audio (patch.channels, input.getNumSamples());
    for (int c = 0; c < patch.channels; ++c)
        audio.copyFrom (c, 0, input, c, 0, input.getNumSamples());

    TarvoloAudioProcessor processor;
    juce::String error;
    EXPECT_TRUE (OfflineRenderer::applyParameterSettings (processor.parameters, patch.settings, error)) << error;
    processor.getChorusEngine().random.setSeed (20261227);
    EXPECT_TRUE (OfflineRenderer::render (processor, audio, patch.channels, sampleRate, blockSize, { 120.0, true },
                                          error))
        << error;
    return audio;
}

goldenfile::Channels channelsOf (const juce::AudioBuffer<float>& audio, int stride)
{
    goldenfile::Channels channels ((size_t) audio.getNumChannels());
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); i += stride)
            channels[(size_t) c].push_back (audio.getSample (c, i));
    return channels;
}

class GoldenRender : public ::testing::TestWithParam<size_t>
{
};

TEST_P (GoldenRender, MatchesTheStoredReference)
{
    const auto& patch = goldenPatches()[GetParam()];
    const auto audio = renderPatch (patch);

    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (c, i))) << patch.name;
    EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.01f) << patch.name << " is silent";

    const auto file = goldenfile::referenceFile (juce::String (patch.name) + ".txt");
    if (goldenfile::updateRequested())
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (goldenfile::toText (channelsOf (audio, 1), decimation)));
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }

    goldenfile::Channels expected;
    ASSERT_TRUE (goldenfile::read (file, audio.getNumChannels(), expected))
        << "no readable reference " << file.getFullPathName() << " (set TARVOLO_UPDATE_GOLDEN=1 to write it)";

    const auto actual = channelsOf (audio, decimation);
    for (int c = 0; c < audio.getNumChannels(); ++c)
    {
        ASSERT_EQ (expected[(size_t) c].size(), actual[(size_t) c].size()) << patch.name;
        const double residual = goldenfile::residualDb (expected[(size_t) c], actual[(size_t) c]);
        RecordProperty ((juce::String ("residualDbChannel") + juce::String (c)).toStdString(),
                        juce::String (residual, 1).toStdString());
        EXPECT_LT (residual, patch.residualBoundDb) << patch.name << ": channel " << c << " differs from the reference";
    }
}

INSTANTIATE_TEST_SUITE_P (Patches, GoldenRender, ::testing::Range<size_t> (0, goldenPatches().size()),
                          [] (const auto& paramInfo)
                          {
                              auto name = juce::String (goldenPatches()[paramInfo.param].name).replaceCharacter ('-', '_');
                              return name.toStdString();
                          });

TEST (GoldenRenderDeterminism, TheSameSeedGivesTheSameSound)
{
    const auto& patch = goldenPatches()[2];
    const auto a = renderPatch (patch);
    const auto b = renderPatch (patch);
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;
}
} // namespace
