// Golden renders: short renders of patches that between them exercise every stage of the sound,
// compared with stored references so that an unintended change to the sound fails.
//
// The references in tests/golden/ hold every 16th output frame. To regenerate them on purpose
// (and say why in the commit), run:  TARVOLO_UPDATE_GOLDEN=1 build/bin/TarvoloTests --gtest_filter='*GoldenRender*'

#include <gtest/gtest.h>

#include "processor/ChorusEngine.h"
#include "processor/TarvoloAudioProcessor.h"
#include "tools/OfflineRenderer.h"
#include "BuildFlavour.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr double seconds = 0.4;
constexpr int blockSize = 256;
constexpr int decimation = 16;
constexpr float tolerance = 2.0e-4f;

struct GoldenPatch
{
    const char* name;
    int channels; // 1: mono in and out, 2: stereo
    std::vector<OfflineRenderer::ParameterSetting> settings;
};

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
            { "waveformTwo", 4 }, { "rateBpmTwo", 6.0f / 18.0f } } },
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

juce::File goldenFile (const GoldenPatch& patch)
{
    return juce::File (TARVOLO_SOURCE_DIR).getChildFile ("tests/golden").getChildFile (juce::String (patch.name) + ".txt");
}

juce::String decimatedText (const juce::AudioBuffer<float>& audio)
{
    juce::String text;
    text << "# every " << decimation << "th frame, one line per frame, one column per channel\n";
    for (int i = 0; i < audio.getNumSamples(); i += decimation)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
            text << (c > 0 ? " " : "") << juce::String (audio.getSample (c, i), 7);
        text << "\n";
    }
    return text;
}

bool readDecimated (const juce::File& file, int channels, std::vector<float>& values)
{
    juce::StringArray lines;
    file.readLines (lines);
    for (const auto& line : lines)
    {
        if (line.startsWithChar ('#') || line.trim().isEmpty())
            continue;
        juce::StringArray columns;
        columns.addTokens (line, " ", "");
        columns.removeEmptyStrings();
        if (columns.size() != channels)
            return false;
        for (const auto& column : columns)
            values.push_back (column.getFloatValue());
    }
    return true;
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

    // The references belong to the plain build: sanitizer builds compile the arithmetic differently,
    // and the feedback paths let last-bit differences grow past the tolerance.
    if (TARVOLO_SANITIZED_BUILD)
        GTEST_SKIP() << "sound references are compared in the plain build";

    const auto file = goldenFile (patch);
    if (std::getenv ("TARVOLO_UPDATE_GOLDEN") != nullptr)
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (decimatedText (audio)));
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }

    ASSERT_TRUE (file.existsAsFile()) << "no reference " << file.getFullPathName()
                                      << " (set TARVOLO_UPDATE_GOLDEN=1 to write it)";
    std::vector<float> expected;
    ASSERT_TRUE (readDecimated (file, audio.getNumChannels(), expected)) << file.getFullPathName();

    const int frames = (audio.getNumSamples() + decimation - 1) / decimation;
    ASSERT_EQ (expected.size(), (size_t) (frames * audio.getNumChannels()));

    int mismatches = 0;
    float worst = 0.0f;
    for (int f = 0; f < frames; ++f)
    {
        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            const float got = audio.getSample (c, f * decimation);
            const float want = expected[(size_t) (f * audio.getNumChannels() + c)];
            const float diff = std::abs (got - want);
            worst = std::max (worst, diff);
            if (diff > tolerance && ++mismatches <= 3)
                ADD_FAILURE() << patch.name << ": frame " << f * decimation << " channel " << c << " is " << got
                              << ", reference " << want;
        }
    }
    EXPECT_EQ (mismatches, 0) << patch.name << ": worst difference " << worst;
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
