// Block work skipped while its inputs are unchanged: the engine that skips it against the same
// engine doing all of it in every block, over moves of the controls between blocks, resets and
// tempo changes, at block sizes from 1 to 512.

#include <gtest/gtest.h>

#include "processor/ChorusEngine.h"
#include "processor/TarvoloAudioProcessor.h"
#include "tools/OfflineRenderer.h"

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Plays the same noise and the same timed control moves through two renders that differ in one
// respect, and expects equal output. A Row gives the starting controls and its moves, render plays
// them block by block, and compare and expectSameSound judge the two buffers. One test switches
// the reuse of block work on and off, a second prepares the engine at another rate first, and the
// last does the comparison through the processor with its output level moving. Both renders of a
// pair use the same block size and random seed, since either would change the sound by itself.
constexpr double sampleRate = 48000.0;
// 24000 samples at this rate. The times of the moves have to stay below it to take effect at each
// block size.
constexpr double seconds = 0.5;

// A move acts from the start of the block that holds its time. 0.05 s is sample 2400, so with
// blocks of 512 it acts from sample 2048 and with blocks of 7 from sample 2394.
struct Move
{
    double at; // seconds
    std::function<void (EngineControls&)> change;
    bool reset = false;  // the engine is reset with the changed controls
    double bpm = 0.0;    // a new host tempo when not 0
    // The default of -1 leaves the knobs as they were.
    int knobsHeld = -1;  // the space and swirl knobs of both sections held (1) or let go (0)
};

struct Row
{
    const char* name;
    std::function<void (EngineControls&)> start;
    std::vector<Move> moves;
    int channels = 2;
};

// For rows that start from the default controls, and for moves that carry just a reset, a tempo or
// a knob state.
void keep (EngineControls&) {}

// Returns the controls it was given so that calls can be nested to set two members in one move, as
// in both (both (c, &S::level, -6.0f), &S::pan, 0.4f).
EngineControls& both (EngineControls& c, float SectionControls::*member, float value)
{
    for (auto& s : c.sections)
        s.*member = value;
    return c;
}

// The output, and whether each section's weave ran in each block.
struct Render
{
    juce::AudioBuffer<float> output;
    // Two entries per block, section 0 first. Each is 1 when the weave is running plus 2 when its
    // voices are active, so 3 means both.
    std::vector<int> weaveRunning;
};

// firstRate, when not 0: the engine first runs a while prepared at that rate.
Render render (const Row& row, int blockSize, bool reuse, double firstRate = 0.0)
{
    ChorusEngine engine;
    engine.setReuseUnchangedBlockWork (reuse);
    engine.setMonoLayout (row.channels < 2);

    EngineControls controls;
    row.start (controls);
    // The waveform reaches the engine by two routes, this request and the controls. Both are
    // served here and again after each move, so that they agree.
    for (int s = 0; s < 2; ++s)
        engine.requestShape (s, (int) controls.sections[(size_t) s].waveform);
    engine.setControls (controls);
    if (firstRate > 0.0)
    {
        engine.prepare (firstRate, blockSize, row.channels);
        engine.reset();
        const auto noise = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, firstRate, 0.05,
                                                            row.channels);
        juce::AudioBuffer<float> block (row.channels, blockSize);
        // Whole blocks only; a remainder is dropped. At 22050 Hz the 0.05 s give 17 blocks of 64,
        // enough to leave state from the first rate behind.
        for (int start = 0; start + blockSize <= noise.getNumSamples(); start += blockSize)
        {
            for (int c = 0; c < row.channels; ++c)
                block.copyFrom (c, 0, noise, c, start, blockSize);
            engine.processBlock (block, row.channels, blockSize);
        }
    }
    // Seeded after the optional first run, which may have drawn numbers of its own. Otherwise a
    // render prepared twice would take other random values than one prepared once, and the two
    // could differ for that reason alone.
    engine.random.setSeed (0x5eed1234);
    engine.prepare (sampleRate, blockSize, row.channels);
    engine.reset();

    const auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, sampleRate, seconds,
                                                        row.channels);
    Render result;
    auto& output = result.output;
    output.setSize (row.channels, input.getNumSamples());
    juce::AudioBuffer<float> block (row.channels, blockSize);
    for (int start = 0; start < input.getNumSamples(); start += blockSize)
    {
        for (const auto& move : row.moves)
        {
            const int at = (int) (move.at * sampleRate);
            if (at < start || at >= start + blockSize)
                continue;
            // The controls carry over from move to move, so a later one changes just what it
            // names. Moves that fall in the same block are applied in the order of the list.
            move.change (controls);
            for (int s = 0; s < 2; ++s)
                engine.requestShape (s, (int) controls.sections[(size_t) s].waveform);
            engine.setControls (controls);
            // After setControls, so that the reset already finds the new values.
            if (move.reset)
                engine.reset();
            if (move.bpm > 0.0)
                engine.setHostBpm (move.bpm);
            for (int s = 0; s < 2 && move.knobsHeld >= 0; ++s)
            {
                engine.setSpaceKnobHeld (s, move.knobsHeld == 1);
                engine.setSwirlKnobHeld (s, move.knobsHeld == 1);
            }
        }
        // The last block may be short: 24000 samples leave 448 after 46 blocks of 512, and 4 after
        // 3428 blocks of 7. The engine is given n, not the size of the buffer.
        const int n = std::min (blockSize, input.getNumSamples() - start);
        for (int c = 0; c < row.channels; ++c)
            block.copyFrom (c, 0, input, c, start, n);
        engine.processBlock (block, row.channels, n);
        // Read after the block, so the entry shows the state that the block left behind.
        for (const auto& section : engine.sections)
            result.weaveRunning.push_back ((section.weave.isRunning() ? 1 : 0) + (section.weave.voicesActive ? 2 : 0));
        for (int c = 0; c < row.channels; ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    return result;
}

// Each row gives a name, the starting controls, the moves and, for mono, a channel count of 1.
// Several rows bring a control back to a value it had before, or reset in the middle, because a
// result kept from earlier must not be taken for the current one there. The list is built once and
// shared by the tests.
const std::vector<Row>& rows()
{
    using S = SectionControls;
    static const std::vector<Row> list {
        { "default patch at rest", keep, {} },
        { "weave switched on, off and on again",
          keep,
          { { 0.02, [] (EngineControls& c) { both (c, &S::react, 1.0f); } },
            { 0.1, [] (EngineControls& c) { both (c, &S::react, 0.0f); } },
            { 0.45, [] (EngineControls& c) { both (c, &S::react, 0.6f); } } } },
        { "react moved within the idle weave",
          keep,
          { { 0.1, [] (EngineControls& c) { both (c, &S::react, 0.0004f); } },
            { 0.2, [] (EngineControls& c) { both (c, &S::react, 0.0f); } } } },
        { "swirl nudged, then jumped",
          [] (EngineControls& c) { both (c, &S::swirl, 0.1f); },
          { { 0.05, [] (EngineControls& c) { both (c, &S::swirl, 0.15f); } },
            { 0.2, [] (EngineControls& c) { both (c, &S::swirl, 0.9f); } } } },
        { "rate, detune and tempo sync with a new tempo",
          keep,
          { { 0.05, [] (EngineControls& c) { both (c, &S::rate, 0.8f); } },
            { 0.12, [] (EngineControls& c) { both (c, &S::detune, 1.0f); } },
            { 0.2, [] (EngineControls& c) { both (c, &S::time, 1.0f); } },
            { 0.3, keep, false, 93.0 } } },
        { "swirl and space moved with their knobs held",
          keep,
          { { 0.05, keep, false, 0.0, 1 },
            { 0.08, [] (EngineControls& c) { both (both (c, &S::swirl, 0.5f), &S::space, 30.0f); } },
            { 0.3, keep, false, 0.0, 0 },
            { 0.35, [] (EngineControls& c) { both (c, &S::swirl, 0.52f); } } } },
        { "shape changes",
          keep,
          { { 0.05, [] (EngineControls& c) { both (c, &S::waveform, 4.0f); } },
            { 0.25, [] (EngineControls& c) { both (c, &S::waveform, 2.0f); } } } },
        { "space jump and depth",
          keep,
          { { 0.05, [] (EngineControls& c) { both (c, &S::space, 60.0f); } },
            { 0.2, [] (EngineControls& c) { both (c, &S::depth, 0.3f); } } } },
        { "tarv, vintage and width",
          [] (EngineControls& c) { both (c, &S::power, 1.0f); },
          { { 0.05, [] (EngineControls& c) { both (c, &S::tarv, 1.0f); } },
            { 0.15, [] (EngineControls& c) { c.global.vintage = 1.0f; } },
            { 0.3, [] (EngineControls& c) { c.global.width = 0.0f; } } } },
        { "power, phase, level and pan moved",
          keep,
          { { 0.05, [] (EngineControls& c) { both (both (c, &S::level, -6.0f), &S::pan, 0.4f); } },
            { 0.15, [] (EngineControls& c) { both (c, &S::phase, 1.0f); } },
            { 0.25, [] (EngineControls& c) { both (c, &S::power, 0.0f); } },
            { 0.35, [] (EngineControls& c) { both (c, &S::power, 1.0f); } } } },
        { "reset with the weave on and swirl moved",
          keep,
          { { 0.1, [] (EngineControls& c) { both (c, &S::react, 1.0f); } },
            { 0.2, [] (EngineControls& c) { both (both (c, &S::react, 0.0f), &S::swirl, 0.7f); }, true },
            { 0.3, [] (EngineControls& c) { both (c, &S::react, 0.5f); } } } },
        { "mono with the weave switched on",
          keep,
          { { 0.1, [] (EngineControls& c) { both (c, &S::react, 1.0f); } } },
          1 },
        { "tarv settings moved by swirl, then a reset at rest",
          [] (EngineControls& c) { both (both (c, &S::tarv, 1.0f), &S::power, 1.0f); },
          { { 0.05, [] (EngineControls& c) { both (c, &S::swirl, 0.3f); } },
            { 0.2, keep, true },
            { 0.3, [] (EngineControls& c) { both (c, &S::swirl, 0.32f); } },
            { 0.4, [] (EngineControls& c) { c.sections[1].swirl = 0.9f; } } } },
        { "level and pan moved away and back",
          keep,
          { { 0.05, [] (EngineControls& c) { both (both (c, &S::level, -6.0f), &S::pan, -1.0f); } },
            { 0.15, [] (EngineControls& c) { both (both (c, &S::level, 0.0f), &S::pan, 0.0f); } },
            { 0.25, [] (EngineControls& c) { c.sections[0].level = -6.0f; } },
            { 0.35, [] (EngineControls& c) { both (both (c, &S::level, -6.0f), &S::pan, 1.0f); }, true } } },
        { "mono with level and pan moved",
          keep,
          { { 0.05, [] (EngineControls& c) { both (both (c, &S::level, -12.0f), &S::pan, 0.5f); } },
            { 0.25, [] (EngineControls& c) { both (c, &S::pan, -0.5f); } } },
          1 },
        { "Random shape resting, then the first shape",
          [] (EngineControls& c) { both (c, &S::waveform, 4.0f); },
          { { 0.3, [] (EngineControls& c) { both (c, &S::waveform, 0.0f); } } } },
        { "vintage on, off and on again",
          [] (EngineControls& c) { both (c, &S::tarv, 1.0f); },
          { { 0.05, [] (EngineControls& c) { c.global.vintage = 1.0f; } },
            { 0.2, [] (EngineControls& c) { c.global.vintage = 0.0f; } },
            { 0.4, [] (EngineControls& c) { c.global.vintage = 1.0f; } } } },
    };
    return list;
}

// The largest difference between two renders, and the peak of the second.
struct Difference
{
    float worst = 0.0f, peak = 0.0f;
};

// Runs over the channels and samples of b, so a must be at least as large.
Difference compare (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    Difference d;
    for (int c = 0; c < b.getNumChannels(); ++c)
        for (int k = 0; k < b.getNumSamples(); ++k)
        {
            d.peak = std::max (d.peak, std::abs (b.getSample (c, k)));
            d.worst = std::max (d.worst, std::abs (a.getSample (c, k) - b.getSample (c, k)));
        }
    return d;
}

void expectSameSound (const Difference& d)
{
    // Two silent renders would be equal without showing anything, so the second one must carry
    // signal.
    ASSERT_GT (d.peak, 0.01f);
#if defined(__FMA__)
    // Fused multiply-adds may round a value computed in one place differently from the same
    // value computed in another.
    EXPECT_LE (d.worst, 1.0e-5f * d.peak);
#else
    EXPECT_EQ (d.worst, 0.0f);
#endif
}
} // namespace

TEST (ChorusEngineBlockReuse, SkippedBlockWorkSoundsAsTheFullWork)
{
    for (const auto& row : rows())
    {
        // At 1 the block work comes round for each sample, at 7 the input ends in a short block,
        // and at 512 a move has few blocks in which to show.
        for (const int blockSize : { 1, 7, 64, 512 })
        {
            SCOPED_TRACE (std::string (row.name) + ", block " + std::to_string (blockSize));
            const auto reusedRender = render (row, blockSize, true);
            const auto fullRender = render (row, blockSize, false);
            // Compared apart from the sound, so a weave that starts or stops in another block is
            // caught even where the difference cannot be heard.
            EXPECT_EQ (reusedRender.weaveRunning, fullRender.weaveRunning);
            expectSameSound (compare (reusedRender.output, fullRender.output));
        }
    }
}

// Constants kept from one preparation to the next would be those of the old rate.
TEST (ChorusEngineBlockReuse, PreparedAgainSoundsAsPreparedOnce)
{
    for (const auto& row : rows())
    {
        // One rate below and one above the 48 kHz of the compared render, so a length or
        // coefficient kept from the first preparation would be wrong in either direction.
        for (const double firstRate : { 22050.0, 96000.0 })
        {
            SCOPED_TRACE (std::string (row.name) + ", first at " + std::to_string ((int) firstRate));
            // Reuse is on in both renders; the earlier preparation is the one difference between
            // them.
            const auto again = render (row, 64, true, firstRate);
            const auto once = render (row, 64, true);
            EXPECT_EQ (again.weaveRunning, once.weaveRunning);
            expectSameSound (compare (again.output, once.output));
        }
    }
}

namespace
{
// The processor's output with the output level moved at the given times (seconds, dB).
juce::AudioBuffer<float> renderProcessor (const std::vector<std::pair<double, float>>& levels, int blockSize,
                                          bool reuse)
{
    TarvoloAudioProcessor processor;
    // Set before prepareToPlay, as is the seed, so that preparation and all blocks run under the
    // same choice.
    processor.getChorusEngine().setReuseUnchangedBlockWork (reuse);
    processor.getChorusEngine().random.setSeed (0x5eed1234);
    processor.prepareToPlay (sampleRate, blockSize);

    // Holds the input and takes the output. Each stretch is copied into block before the result is
    // written back over it, so no input is lost.
    auto output = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, sampleRate, seconds, 2);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, blockSize);
    for (int start = 0; start < output.getNumSamples(); start += blockSize)
    {
        for (const auto& [at, db] : levels)
        {
            const int sample = (int) (at * sampleRate);
            if (sample < start || sample >= start + blockSize)
                continue;
            juce::String error;
            EXPECT_TRUE (OfflineRenderer::applyParameterSettings (processor.parameters, { { "level", db } }, error))
                << error;
        }
        const int n = std::min (blockSize, output.getNumSamples() - start);
        // processBlock takes its length from the buffer, so the buffer itself is shortened for the
        // last block. The final argument lets it keep its memory.
        block.setSize (2, n, false, false, true);
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, output, c, start, n);
        processor.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
            output.copyFrom (c, start, block, c, 0, n);
    }
    processor.releaseResources();
    return output;
}
} // namespace

TEST (ChorusEngineBlockReuse, KeptOutputLevelGainSoundsAsTheFullWork)
{
    struct LevelRow
    {
        const char* name;
        std::vector<std::pair<double, float>> levels;
    };
    // The second row returns to 0 dB and then to -6 dB again, so a gain kept from an earlier level
    // would be heard. The third goes from one end to the other in a single move.
    const LevelRow levelRows[] {
        { "level at rest", {} },
        { "level down, back up and down again", { { 0.05, -6.0f }, { 0.15, 0.0f }, { 0.3, -6.0f } } },
        { "level to the ends of its range", { { 0.1, -24.0f }, { 0.3, 24.0f } } },
    };
    for (const auto& row : levelRows)
    {
        for (const int blockSize : { 1, 7, 64, 512 })
        {
            SCOPED_TRACE (std::string (row.name) + ", block " + std::to_string (blockSize));
            expectSameSound (compare (renderProcessor (row.levels, blockSize, true),
                                      renderProcessor (row.levels, blockSize, false)));
        }
    }
}
