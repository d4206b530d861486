// The main chorus over sample-exact stretches (a followed delay gliding to an input that stands):
// the Random LFO must draw its values when the per-sample engine draws them, also where a phase
// wraps inside a stretch that ends before its chunk does.

#include <gtest/gtest.h>

#include "RandomDrawRecorder.h"
#include "ProcessorControls.h"
#include "processor/ChorusEngine.h"
#include "processor/TarvoloAudioProcessor.h"
#include "tools/OfflineRenderer.h"

#include <memory>

namespace
{
using enginetest::Settings;
using enginetest::controlsFor;

struct StretchCase
{
    const char* name;
    double sampleRate;
    int channels;
    int blockSize;
    double seconds;
    float depth, rate;           // both sections' (normalised)
    float nearSpace, farSpace;   // section One's (at most 20 ms apart: no jump); Two's 3 ms further
    int blocksPerJump;           // the spaces jump between the two every so many blocks
};
} // namespace

// Both sections on Random with their spaces jumping back and forth: the delays glide after each
// jump and after Random's steps, and where a glide's input stands the modulation runs sample by
// sample, the LFO gone ahead for the rest of a chunk. After every block the random generator must
// stand where the per-sample engine's does (the same draws so far).
TEST (SampleExactLfo, RandomDrawsMatchThePerSampleEngineAcrossStretches)
{
    const StretchCase cases[] {
        // Depth zero, 50 Hz: a phase wraps inside the chunk where a stretch ends early (at block 823
        // of this run), where an LFO gone ahead would have drawn a value too soon.
        { "still, 50 Hz", 22050.0, 2, 256, 12.0, 0.0f, 1.0f, 5.0f, 15.0f, 14 },
        // Full depth, 10 Hz: the stretches follow the Random steps' glides.
        { "deep, 10 Hz", 22050.0, 2, 256, 12.0, 1.0f, 0.843f, 5.0f, 15.0f, 14 },
    };
    for (const auto& c : cases)
    {
        auto settingsFor = [&c] (bool far)
        {
            return Settings { { "waveformOne", 4 }, { "depthOne", c.depth }, { "rateOne", c.rate }, { "detuneOne", 1 },
                              { "spaceOne", far ? c.farSpace : c.nearSpace }, { "powerTwo", 1 },
                              { "waveformTwo", 4 }, { "depthTwo", c.depth }, { "rateTwo", c.rate }, { "detuneTwo", 0.6f },
                              { "spaceTwo", far ? c.farSpace + 3.0f : c.nearSpace } };
        };
        enginetest::EngineRun run;
        run.controls = controlsFor (settingsFor (false));
        run.sampleRate = c.sampleRate;
        run.blockSize = c.blockSize;
        run.numChannels = c.channels;
        const EngineControls far = controlsFor (settingsFor (true));
        const int numSamples = (int) (c.seconds * c.sampleRate);
        const int numBlocks = (numSamples + c.blockSize - 1) / c.blockSize;
        for (int block = c.blocksPerJump, jump = 1; block < numBlocks; block += c.blocksPerJump, ++jump)
            run.changes.push_back ({ block, jump % 2 == 1 ? far : run.controls });
        const auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, c.sampleRate, c.seconds,
                                                            c.channels, 3);

        auto engine = std::make_unique<enginetest::RandomDrawRecorder<ChorusEngine>>();
        enginetest::runEngine (*engine, run, input);
        const auto expected = enginetest::referenceRandomSeeds (run, input);

        ASSERT_EQ (engine->seeds.size(), expected.size()) << c.name;
        int firstDifference = -1;
        for (size_t b = 0; b < expected.size() && firstDifference < 0; ++b)
            if (engine->seeds[b] != expected[b])
                firstDifference = (int) b;
        EXPECT_EQ (firstDifference, -1) << c.name << ": the draws part at this block";
        // The run drew values (the phases wrapped), else it would test nothing.
        EXPECT_NE (expected.front(), expected.back()) << c.name;
    }
}
