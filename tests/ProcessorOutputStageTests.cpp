// The processor's host-facing values, block processing and fixed output stage:
// layouts, chunking, mono handling, transport, output filters, limiter and bypass crossfade.

#include <gtest/gtest.h>

#include "processor/ChorusEngine.h"
#include "processor/TarvoloAudioProcessor.h"
#include "tools/OfflineRenderer.h"
#include "EngineTestSupport.h"

#include <cmath>

namespace
{
// Drives a complete processor as a host would and checks its output against exact samples, a
// second processor or values derived from the sample rate. The helpers set bus layout and
// parameters first, then prepare, then send blocks, which are processed in place, so a test that
// needs its input afterwards keeps a copy. Noise comes from a fixed seed, so two processors given
// the same settings and calls can be compared sample by sample. The limiter fixture calls the
// limiter stage directly, except in its last test, which sends noise through the whole chain.
constexpr double rate48k = 48000.0;

void setParameter (TarvoloAudioProcessor& p, const juce::String& id, float valueInUnits)
{
    // The host call takes a normalised 0 to 1 value, so the value in the parameter's own units is
    // converted first. On an unknown id the assertion returns from this helper alone: the failure
    // is recorded, but the calling test carries on with the parameter unchanged.
    auto* parameter = p.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (valueInUnits));
}

bool setLayout (TarvoloAudioProcessor& p, int ins, int outs)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (ins));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outs));
    return p.setBusesLayout (layout);
}

void prepare (TarvoloAudioProcessor& p, double sampleRate, int blockSize)
{
    // The base class stores rate and block size here; prepareToPlay does not do that itself, so
    // code asking the processor for its sample rate would otherwise see an old value.
    p.setRateAndBufferSizeDetails (sampleRate, blockSize);
    p.prepareToPlay (sampleRate, blockSize);
}

void process (TarvoloAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

// Processes `audio` in blocks of `blockSize`.
void processInBlocks (TarvoloAudioProcessor& p, juce::AudioBuffer<float>& audio, int blockSize)
{
    for (int offset = 0; offset < audio.getNumSamples(); offset += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 64 give 15 full blocks and one
        // of 40.
        const int n = std::min (blockSize, audio.getNumSamples() - offset);
        // This buffer refers to the samples of `audio` from `offset` on and copies nothing, so the
        // result lands directly in the caller's buffer.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), offset, n);
        process (p, block);
    }
}

// The length is handed over in seconds at 48 kHz, whatever rate the processor runs at. Equal seeds
// must give equal signals: the bypass test warms up two processors with separately made noise of
// seed 9.
juce::AudioBuffer<float> noise (int channels, int samples, juce::int64 seed = 3)
{
    return OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, rate48k, (double) samples / rate48k,
                                            channels, seed);
}

// The processor with a dry-only engine output (mix 0), so the wet path is deterministic.
std::unique_ptr<TarvoloAudioProcessor> makeDryProcessor (double sampleRate, int blockSize, int ins = 2,
                                                         int outs = 2)
{
    auto p = std::make_unique<TarvoloAudioProcessor>();
    // Layout and mix come before prepare, so both are already in place when the processor sets
    // itself up.
    setLayout (*p, ins, outs);
    setParameter (*p, "mix", 0.0f);
    prepare (*p, sampleRate, blockSize);
    return p;
}

using enginetest::ScriptedPlayHead;
} // namespace

TEST (ProcessorHostValues, FixedValues)
{
    // Nothing is prepared here, so the prepared block size of 0 describes a processor fresh from
    // its constructor.
    TarvoloAudioProcessor p;
    EXPECT_EQ (p.getName(), juce::String ("Tarvolo"));
    EXPECT_DOUBLE_EQ (p.getTailLengthSeconds(), 2.0);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_TRUE (p.getProgramName (0).isEmpty());
    EXPECT_EQ (p.getBypassParameter(), nullptr);
    EXPECT_TRUE (p.isStateA());
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_EQ (p.getPreparedBlockSize(), 0);
    EXPECT_EQ (p.getSlotPresetPath (0), juce::String ("Factory/Default"));
    EXPECT_EQ (p.getSlotPresetPath (1), juce::String ("Factory/Default"));
    EXPECT_EQ (p.getSlotDirtyMask (0), 0u);
    EXPECT_EQ (p.getSlotDirtyMask (1), 0u);
}

TEST (ProcessorHostValues, KnobHeldFlagsIgnoreOtherSections)
{
    TarvoloAudioProcessor p;
    // Each kind of knob has the sections 0 and 1. The calls with 2 and -1 must be dropped without
    // touching a neighbouring flag, which is why the flags not set on purpose are checked as well.
    p.setSpaceKnobHeld (1, true);
    p.setSwirlKnobHeld (0, true);
    p.setSpaceKnobHeld (2, true);
    p.setSwirlKnobHeld (-1, true);
    EXPECT_FALSE (p.getChorusEngine().spaceKnobHeld[0].load());
    EXPECT_TRUE (p.getChorusEngine().spaceKnobHeld[1].load());
    EXPECT_TRUE (p.getChorusEngine().swirlKnobHeld[0].load());
    EXPECT_FALSE (p.getChorusEngine().swirlKnobHeld[1].load());
}

TEST (ProcessorHostValues, AcceptedLayouts)
{
    struct Case
    {
        int ins, outs;
        bool accepted;
    };
    // Input and output may each be mono or stereo, and the output may not have fewer channels than
    // the input: 1 to 2 is accepted, 2 to 1 is not. A missing input or output is refused too.
    const Case cases[] = {
        { 1, 1, true }, { 1, 2, true }, { 2, 2, true }, { 2, 1, false }, { 0, 2, false }, { 2, 0, false },
        { 6, 6, false }, { 2, 6, false },
    };

    TarvoloAudioProcessor p;
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        // A side without channels is described as a disabled bus rather than as a channel set of
        // size 0.
        layout.inputBuses.add (c.ins == 0 ? juce::AudioChannelSet::disabled()
                                          : juce::AudioChannelSet::canonicalChannelSet (c.ins));
        layout.outputBuses.add (c.outs == 0 ? juce::AudioChannelSet::disabled()
                                            : juce::AudioChannelSet::canonicalChannelSet (c.outs));
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.ins << " in, " << c.outs << " out";
    }
}

TEST (ProcessorHostValues, MonoLayoutFlagFollowsTheLayout)
{
    // Only mono in and mono out counts as mono; 1 in and 2 out does not, because its two outputs
    // can differ.
    const std::tuple<int, int, bool> cases[] = { { 1, 1, true }, { 1, 2, false }, { 2, 2, false } };
    for (const auto& [ins, outs, mono] : cases)
    {
        TarvoloAudioProcessor p;
        ASSERT_TRUE (setLayout (p, ins, outs));
        prepare (p, rate48k, 256);
        // A host passes one buffer for input and output, so it needs the larger of the two channel
        // counts: two channels for 1 in and 2 out.
        auto buffer = noise (std::max (ins, outs), 256);
        process (p, buffer);
        EXPECT_EQ (p.isMonoLayout(), mono) << ins << " in, " << outs << " out";
    }
}

TEST (ProcessorBlocks, EmptyBlocksAreLeftAloneAndUnpreparedBlocksAreSilent)
{
    TarvoloAudioProcessor p;
    // The noise makes the check meaningful: a processor that merely returned early would leave it
    // in the buffer instead of silence.
    auto buffer = noise (2, 128);
    process (p, buffer);
    EXPECT_EQ (buffer.getMagnitude (0, 128), 0.0f);

    prepare (p, rate48k, 128);
    // Zero samples and zero channels are separate edge cases. There is no output to compare, so
    // the test passes when both calls return.
    juce::AudioBuffer<float> empty (2, 0);
    process (p, empty);
    juce::AudioBuffer<float> noChannels (0, 64);
    process (p, noChannels);
    SUCCEED();
}

TEST (ProcessorBlocks, HostBlockLargerThanPreparedIsChunked)
{
    // Same input through one 1000-sample block and through 64-sample blocks must agree exactly.
    auto large = makeDryProcessor (rate48k, 64);
    // Both processors are prepared for 64 samples, so the 1000-sample block exceeds what the first
    // one was told to expect. Exact equality requires that filter and limiter state carry over
    // between chunks without a trace of the block borders.
    auto small = makeDryProcessor (rate48k, 64);

    auto input = noise (2, 1000);
    juce::AudioBuffer<float> a (input), b (input);
    process (*large, a);
    processInBlocks (*small, b, 64);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " sample " << i;

    // The tail of the big block was processed too: the output high-pass changed it.
    EXPECT_NE (a.getSample (0, 999), input.getSample (0, 999));
}

TEST (ProcessorBlocks, MonoInStereoOutProcessesTheMonoInputOnBothChannels)
{
    auto p = makeDryProcessor (rate48k, 256, 1, 2);
    auto buffer = noise (2, 256);
    // This is a deep copy taken before channel 1 is overwritten, so the reference gets the same
    // mono input.
    const auto channel0 = juce::AudioBuffer<float> (buffer);
    for (int i = 0; i < 256; ++i)
        buffer.setSample (1, i, 0.9f); // garbage that must be replaced by channel 0

    // A stereo processor fed channel 0 on both sides gives the expected result, since the mono
    // input has to reach both outputs in the same way.
    auto reference = makeDryProcessor (rate48k, 256, 2, 2);
    juce::AudioBuffer<float> expected (2, 256);
    expected.copyFrom (0, 0, channel0, 0, 0, 256);
    expected.copyFrom (1, 0, channel0, 0, 0, 256);
    process (*reference, expected);

    process (*p, buffer);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ (buffer.getSample (0, i), expected.getSample (0, i)) << i;
        ASSERT_EQ (buffer.getSample (1, i), expected.getSample (1, i)) << i;
    }
}

TEST (ProcessorBlocks, OutputLowPassRunsOnlyAbove43333Hz)
{
    // The pair 43333 and 43334 pins the switching point to within 1 Hz.
    const std::pair<double, bool> cases[] = {
        { 22050.0, false }, { 32000.0, false }, { 43333.0, false }, { 43334.0, true }, { 44100.0, true },
        { 96000.0, true },
    };
    for (const auto& [sampleRate, enabled] : cases)
    {
        TarvoloAudioProcessor p;
        prepare (p, sampleRate, 128);
        EXPECT_EQ (p.getOutputFilters().isLowPassEnabled(), enabled) << sampleRate;
    }
}

TEST (ProcessorBlocks, OutputHighPassRemovesDc)
{
    auto p = makeDryProcessor (rate48k, 512);
    juce::AudioBuffer<float> buffer (2, 48000);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 0.5f, 48000);
    processInBlocks (*p, buffer, 512);
    // A second-order 25 Hz high-pass settles well within one second.
    EXPECT_LT (std::abs (buffer.getSample (0, 47999)), 1.0e-3f);
}

TEST (ProcessorTransport, StartArmsA60msHoldThatASecondStartDoesNotShorten)
{
    // The hold is 60 ms, or 48000 * 0.06 = 2880 samples, and is counted down by the length of each
    // processed block.
    TarvoloAudioProcessor p;
    ScriptedPlayHead head;
    p.setPlayHead (&head);
    prepare (p, rate48k, 256);

    auto buffer = noise (2, 256);
    process (p, buffer);
    EXPECT_EQ (p.getChorusEngine().transportStartHoldSamples, 0);

    head.playing = true;
    process (p, buffer);
    // 2880 samples armed, the block itself counts down 256 of them.
    EXPECT_EQ (p.getChorusEngine().transportStartHoldSamples, 2880 - 256);

    head.playing = false;
    process (p, buffer);
    // The first start left 2624 samples. Without a new arming the hold could be at most 2624 - 256
    // = 2368 after this block; reading 2624 again shows that the second start set it back to 2880.
    head.playing = true;
    process (p, buffer);
    EXPECT_EQ (p.getChorusEngine().transportStartHoldSamples, 2880 - 256);

    // Playing on does not re-arm.
    process (p, buffer);
    EXPECT_EQ (p.getChorusEngine().transportStartHoldSamples, 2880 - 512);
    // The play head is declared after the processor and so is destroyed first; detaching it keeps
    // the processor from holding a dangling pointer.
    p.setPlayHead (nullptr);
}

TEST (ProcessorTransport, HostTempoIsFollowedAndKeptWithoutAPlayHead)
{
    TarvoloAudioProcessor p;
    ScriptedPlayHead head;
    head.bpm = 93.0;
    p.setPlayHead (&head);
    prepare (p, rate48k, 128);
    auto buffer = noise (2, 128);
    process (p, buffer);
    EXPECT_DOUBLE_EQ (p.getChorusEngine().hostBpm, 93.0);

    head.bpm = 0.0; // no usable tempo: keep the last one
    process (p, buffer);
    EXPECT_DOUBLE_EQ (p.getChorusEngine().hostBpm, 93.0);

    p.setPlayHead (nullptr);
    process (p, buffer);
    EXPECT_DOUBLE_EQ (p.getChorusEngine().hostBpm, 93.0);
}

//==============================================================================
class LimiterTest : public ::testing::Test
{
protected:
    // The test framework builds a new fixture for each test, so no gain or fade state passes
    // between tests. The direct limiter calls below use at most 1604 samples, within the prepared
    // 2048.
    void SetUp() override
    {
        processor = std::make_unique<TarvoloAudioProcessor>();
        prepare (*processor, rate48k, 2048);
    }

    void limit (juce::AudioBuffer<float>& buffer)
    {
        // Calling the stage directly keeps the output filters away from the samples, so exact
        // values can be expected.
        processor->applySafetyLimiter (buffer, buffer.getNumChannels(), buffer.getNumSamples());
    }

    static juce::AudioBuffer<float> constant (float value, int samples)
    {
        juce::AudioBuffer<float> buffer (2, samples);
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), value, samples);
        return buffer;
    }

    std::unique_ptr<TarvoloAudioProcessor> processor;
};

TEST_F (LimiterTest, SafeHoldsPeaksAtTheCeiling)
{
    // No mode is set, so this relies on a fresh processor starting in Safe. The ceiling of
    // 0.9988487 lies about 0.01 dB below full scale.
    auto buffer = constant (0.3f, 512);
    buffer.setSample (0, 100, 1.2f);
    buffer.setSample (1, 300, -1.5f);
    limit (buffer);

    EXPECT_NEAR (buffer.getSample (0, 100), 0.9988487f, 1.0e-6f);
    EXPECT_NEAR (buffer.getSample (1, 300), -0.9988487f, 1.0e-6f);
    EXPECT_LE (buffer.getMagnitude (0, 512), 0.9988487f + 1.0e-6f);
    // Samples before the first peak pass untouched; after it the gain recovers slowly (0.5 s).
    EXPECT_EQ (buffer.getSample (0, 99), 0.3f);
    // The peak of 1.2 needs a gain of about 0.83, so the following 0.3 comes out near 0.25 while
    // the gain recovers.
    EXPECT_LT (buffer.getSample (0, 101), 0.3f);
}

TEST_F (LimiterTest, OffFadesOutOver23msThenLeavesAudioUntouched)
{
    // The limiter runs once before the mode changes, so the change meets a running limiter and has
    // to fade.
    auto warmUp = constant (0.2f, 256);
    limit (warmUp);

    setParameter (*processor, "safeLimiterMode", 0.0f);
    const int fade = (int) std::floor (rate48k * 0.023); // 1104 steps
    auto loud = constant (2.0f, fade + 500);
    limit (loud);

    // During the fade the output moves from the ceiling towards the input...
    EXPECT_LT (loud.getSample (0, 0), 1.0f);
    EXPECT_GT (loud.getSample (0, fade / 2), 1.0f);
    EXPECT_LT (loud.getSample (0, fade / 2), 2.0f);
    // ...and once faded the limiter leaves everything as it is.
    for (int i = fade; i < fade + 500; ++i)
        ASSERT_EQ (loud.getSample (0, i), 2.0f) << i;

    // A second call at another level shows that the limiter stays off and does not start a new
    // fade.
    auto after = constant (3.0f, 256);
    limit (after);
    EXPECT_EQ (after.getMagnitude (0, 256), 3.0f);
}

TEST_F (LimiterTest, SafeToAggroGlidesTheReleaseOver23ms)
{
    // A release time t gives exp(-1 / (rate * t)): 0.5 s gives about 0.999958 and 10 ms about
    // 0.997919.
    const float safe = (float) std::exp (-1.0 / (rate48k * 0.5));
    const float aggro = (float) std::exp (-1.0 / (rate48k * 0.01));
    EXPECT_FLOAT_EQ (processor->getSafetyLimiter().getReleaseCoefficient(), safe);

    setParameter (*processor, "safeLimiterMode", 2.0f);
    // 552 samples are half of the 1104-step glide, so the coefficient should be midway, near
    // 0.998939. The level of 0.1 stays below the ceiling: the glide advances with samples, not
    // with limiting.
    auto half = constant (0.1f, 552);
    limit (half);
    const float mid = processor->getSafetyLimiter().getReleaseCoefficient();
    EXPECT_LT (mid, safe);
    EXPECT_GT (mid, aggro);
    EXPECT_NEAR (mid, 0.5f * (safe + aggro), 1.0e-4f);

    // 552 + 600 = 1152 samples exceed the 1104 steps, so the glide has ended.
    auto rest = constant (0.1f, 600);
    limit (rest);
    EXPECT_FLOAT_EQ (processor->getSafetyLimiter().getReleaseCoefficient(), aggro);
}

TEST_F (LimiterTest, OutputNeverExceedsTheCeilingThroughTheWholeChain)
{
    // The raised level drives the noise against the ceiling; mix keeps its default, so the
    // engine's wet signal takes part as well.
    setParameter (*processor, "level", 24.0f);
    auto buffer = noise (2, 48000);
    processInBlocks (*processor, buffer, 2048);
    EXPECT_LE (buffer.getMagnitude (0, 48000), 0.9988487f + 1.0e-6f);
    EXPECT_LE (buffer.getMagnitude (1, 0, 48000), 0.9988487f + 1.0e-6f);
}

//==============================================================================
TEST (ProcessorBypass, CrossfadesLinearlyOver20msThenPassesTheInputExactly)
{
    constexpr int block = 480;
    constexpr int total = 4800;
    // The ramp of 960 samples covers two blocks of 480, so its position must survive a block
    // border.
    const int ramp = (int) std::floor (rate48k * 0.020); // 960 steps

    auto effected = makeDryProcessor (rate48k, block);
    auto bypassed = makeDryProcessor (rate48k, block);

    const auto input = noise (2, total);
    juce::AudioBuffer<float> wet (input), out (input);

    // Warm both up identically, then bypass one of them.
    juce::AudioBuffer<float> warmA (noise (2, block, 9)), warmB (noise (2, block, 9));
    process (*effected, warmA);
    process (*bypassed, warmB);
    // Set between two blocks, the change takes effect with the first sample of the next one, which
    // is sample 0 of the comparison.
    setParameter (*bypassed, "bypassOn", 1.0f);

    processInBlocks (*effected, wet, block);
    processInBlocks (*bypassed, out, block);

    for (int c = 0; c < 2; ++c)
    {
        for (int i = 0; i < total; ++i)
        {
            const float dry = input.getSample (c, i);
            if (i >= ramp)
            {
                ASSERT_EQ (out.getSample (c, i), dry) << "channel " << c << " sample " << i;
                continue;
            }
            // The effect's share falls from 959/960 at sample 0 to exactly 0 at sample 959, so the
            // pure input follows without a step.
            const float b = 1.0f - (float) (i + 1) / (float) ramp;
            const float expected = dry + (wet.getSample (c, i) - dry) * b;
            ASSERT_NEAR (out.getSample (c, i), expected, 1.0e-5f) << "channel " << c << " sample " << i;
        }
    }

    // Back on: the effect fades in over the same 20 ms.
    setParameter (*bypassed, "bypassOn", 0.0f);
    juce::AudioBuffer<float> back (input);
    process (*bypassed, back);
    // Just one step of 960 into the fade, the output is still almost the input; a jump straight to
    // the effect could differ by far more.
    EXPECT_NEAR (back.getSample (0, 0), input.getSample (0, 0), 0.01f);
}

TEST (ProcessorBypass, PreparedWhileBypassedStartsBypassed)
{
    TarvoloAudioProcessor p;
    // Bypass is set before prepare, so there is no earlier state to fade from. A ramp would last
    // 960 samples and show throughout this 256-sample block.
    setParameter (p, "bypassOn", 1.0f);
    prepare (p, rate48k, 256);
    const auto input = noise (2, 256);
    juce::AudioBuffer<float> buffer (input);
    process (p, buffer);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (buffer.getSample (0, i), input.getSample (0, i));
}
