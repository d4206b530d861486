// The chorus sections and the engine around them: preparation and ramp lengths, construction,
// reset, the per-block set-up, the main chorus, the tarv choruses and the output stage. Sections
// are driven directly through a small rig where the test needs their inner signals, and the
// processor through its public API elsewhere.

#include "EngineTestSupport.h"
#include <gtest/gtest.h>

#include "processor/ChorusEngine.h"
#include "processor/TarvoloAudioProcessor.h"
#include "tools/OfflineRenderer.h"

#include <cmath>
#include <functional>

namespace
{
// Measures the engine against values worked out by hand: ramp lengths in samples, gains from
// decibels and pan angles, delay lengths from the rate. SectionRig runs one section by itself, so
// that a test can read its work buffers and ramps after a block. Tests of a moving control run two
// rigs from the same seed and move the control in one of them, so the ratio of the outputs is the
// gain under test. The remaining tests go through the processor, set its parameters before
// prepareToPlay where the starting state matters, and finally compare its engine with one that
// runs alone.
constexpr float centrePan = 0.70710678f; // cos (pi / 4)

// One section with its own control values, random generator and LFO coefficients.
struct SectionRig
{
    // The order has to be that of SectionControls::members, because set uses the enumerator as the
    // index into that table.
    enum Control
    {
        power, phase, time, waveform, tarv, rate, rateBpm, depth, detune, react, space, swirl, pan, level,
        numControls
    };

    // Leaves the section unprepared, so a test can set controls first and have the ramps start at
    // those values instead of gliding to them. Sections 0 and 1 differ in waveform, space and
    // swirl. tarv is 0 in both, which keeps the tarv choruses out of the output until a test asks
    // for them.
    SectionRig (int index, double rate_, int block, juce::int64 seed)
        : sectionIndex (index), sampleRate (rate_), blockSize (block), random (seed)
    {
        const float defaults[numControls] { 1.0f, 0.0f, 0.0f, (float) index, 0.0f, 0.1f, 2.0f / 3.0f,
                                            1.0f, 0.5f, 0.0f, index == 0 ? 5.0f : 16.0f,
                                            index == 0 ? 0.1f : 0.23f, 0.0f, 0.0f };
        for (int i = 0; i < numControls; ++i)
            set ((Control) i, defaults[i]);
    }

    void set (Control c, float v) { section.controls.*SectionControls::members[(size_t) c] = v; }

    void prepare()
    {
        const float r = (float) sampleRate;
        // One-pole coefficients from the smoothing time of each shape: 3 ms at 48 kHz is 144
        // samples, which gives exp (-1 / 144), about 0.9931.
        for (int shape = 0; shape < 5; ++shape)
            coefficients[(size_t) shape] = std::exp (-1.0f / (lfoSmoothingMs (shape) * 0.001f * r));
        // 0.55 s in samples, rounded up: 26400 at 48 kHz. The lower limit of 1 keeps the line from
        // having no length at very low rates.
        mainDelayLength = std::max (1, (int) std::ceil (0.55f * r));
        section.prepare (sectionIndex, sampleRate, blockSize, mainDelayLength, random);
        // Set after the section's own preparation, so the LFO starts at the rate its controls ask
        // for at 120 BPM, and not below 0.01 Hz.
        section.lfoRateRamp.setCurrentAndTargetValue (
            std::max (sectionLfoRateHz (section.controls, 120.0, sectionIndex == 1), 0.01f));
    }

    // Built anew for each block. It holds pointers to the rig's held flags, coefficients and
    // random generator, so it must not outlive the rig. Mono gets a width of 0, and vintage is 0
    // throughout.
    SectionBlockContext context (int numChannels)
    {
        SectionBlockContext c;
        c.sectionIndex = sectionIndex;
        c.sampleRate = (float) sampleRate;
        c.mainDelayLength = mainDelayLength;
        c.numChannels = numChannels;
        c.monoLayout = numChannels < 2;
        c.transportHoldActive = false;
        c.vintageAmount = 0.0f;
        c.widthAmount = numChannels < 2 ? 0.0f : 1.0f;
        c.spaceKnobHeld = &spaceHeld;
        c.swirlKnobHeld = &swirlHeld;
        c.lfo = { (float) sampleRate, coefficients.data(), &random };
        return c;
    }

    // One block: set-up, then the section sums into wet (which the caller cleared).
    void processBlock (const float* inL, const float* inR, float* wetL, float* wetR, int n, int numChannels)
    {
        const float target = sectionLfoRateHz (section.controls, 120.0, sectionIndex == 1);
        // Differences of up to 0.001 Hz leave the ramp alone, so a steady rate does not set a new
        // target in each block.
        if (std::abs (target - section.lfoRateRamp.getTargetValue()) > 0.001f)
            section.lfoRateRamp.setTargetValue (target);
        const auto c = context (numChannels);
        // Has to come before the section's processBlock, since it takes the controls over for the
        // block about to run.
        section.setUpBlock (c);
        section.processBlock (c, inL, inR, wetL, wetR, n);
    }

    // Runs the input through in blocks; beforeBlock (block index) may change controls.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int numChannels = 2,
                                     const std::function<void (int)>& beforeBlock = {})
    {
        juce::AudioBuffer<float> wet (2, input.getNumSamples());
        // The sections add to what is already there, so the sum has to start from silence.
        wet.clear();
        for (int start = 0, b = 0; start < input.getNumSamples(); start += blockSize, ++b)
        {
            // Called before the block is set up, so a control changed for block b acts from sample
            // b * blockSize. The section state it can read is what block b - 1 left behind.
            if (beforeBlock)
                beforeBlock (b);
            const int n = std::min (blockSize, input.getNumSamples() - start);
            const float* inL = input.getReadPointer (0, start);
            // In mono the right input is the left one again and there is no right output.
            const float* inR = numChannels >= 2 ? input.getReadPointer (1, start) : inL;
            processBlock (inL, inR, wet.getWritePointer (0, start),
                          numChannels >= 2 ? wet.getWritePointer (1, start) : nullptr, n, numChannels);
        }
        return wet;
    }

    int sectionIndex;
    double sampleRate;
    int blockSize;
    int mainDelayLength = 1;
    juce::Random random;
    std::array<float, 5> coefficients {};
    // Atomic because the context hands their addresses to the section. A test sets them between
    // blocks to act as the mouse on a knob.
    std::atomic<bool> spaceHeld { false }, swirlHeld { false };
    ChorusSection section;
};

juce::AudioBuffer<float> noise (double sampleRate, double seconds)
{
    return OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, sampleRate, seconds, 2, 5);
}

juce::AudioBuffer<float> sine (double sampleRate, double seconds)
{
    return OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::sine, sampleRate, seconds, 2, 5);
}

// An empty range gives 0 and not a division by zero.
float rms (const juce::AudioBuffer<float>& b, int channel, int start, int n)
{
    double sum = 0.0;
    for (int i = start; i < start + n; ++i)
        sum += (double) b.getSample (channel, i) * b.getSample (channel, i);
    return (float) std::sqrt (sum / std::max (1, n));
}

using enginetest::rampSteps;

// Returns void because ASSERT_TRUE needs it. A failure ends this helper but not the test that
// called it.
void setParameters (TarvoloAudioProcessor& processor, const std::vector<OfflineRenderer::ParameterSetting>& settings)
{
    juce::String error;
    ASSERT_TRUE (OfflineRenderer::applyParameterSettings (processor.parameters, settings, error)) << error;
}
} // namespace

//==============================================================================
TEST (ChorusEnginePreparation, DelayLengthsFollowTheSampleRate)
{
    struct Row
    {
        double rate;
        int main, vintage;
    };
    const Row rows[] = { { 44100.0, 24255, 2205 }, { 48000.0, 26400, 2400 }, { 96000.0, 52800, 4800 },
                         { 22050.0, 12128, 1103 }, { 0.5, 1, 1 } };
    for (const auto& r : rows)
    {
        TarvoloAudioProcessor processor;
        processor.prepareToPlay (r.rate, 256);
        EXPECT_EQ (processor.getChorusEngine().mainDelayLength, r.main) << r.rate;
        EXPECT_EQ (processor.getChorusEngine().vintageDelayLength, r.vintage) << r.rate;
        // The tempo assumed as long as no host has given one.
        EXPECT_EQ (processor.getChorusEngine().hostBpm, 120.0);
    }
}

namespace
{
// A ramp and the length it should have.
template <typename Ramp>
struct RampRow
{
    const char* name;
    // A reference into the engine, so a row is good only while its processor lives.
    const Ramp& ramp;
    double ms;
};
} // namespace

TEST (ChorusEnginePreparation, EveryRampHasItsLength)
{
    TarvoloAudioProcessor processor;
    processor.prepareToPlay (44100.0, 512);
    // Lengths are rounded down. 44.1 kHz makes many of them fractional, so rounding up would show:
    // 25 ms is 1102.5 samples and has to give 1102.
    auto steps = [] (double ms) { return (int) std::floor (44100.0 * ms / 1000.0); };

    EXPECT_EQ (rampSteps (processor.getLevelSmoother()), steps (20.0));
    // Generic, because the rows come in two ramp types with the same interface.
    auto expectLengths = [&steps] (const auto& rows)
    {
        for (const auto& r : rows)
        {
            EXPECT_EQ (rampSteps (r.ramp), steps (r.ms)) << r.name;
            // A ramp still moving after preparation would glide in from a stale value at the first
            // block.
            EXPECT_FALSE (r.ramp.isSmoothing()) << r.name << " starts settled";
        }
    };
    for (auto& s : processor.getChorusEngine().sections)
    {
        using Row = RampRow<EngineRamp>;
        const Row rows[] = {
            { "depth", s.depthRamp, 65 },          { "detune", s.detuneRamp, 85 },
            { "react fast", s.reactFastRamp, 60 }, { "react slow", s.reactSlowRamp, 140 },
            { "space", s.spaceRamp, 110 },         { "swirl", s.swirlRamp, 85 },
            { "pan", s.panRamp, 20 },              { "level", s.levelRamp, 20 },
            { "LFO rate", s.lfoRateRamp, 90 },     { "power", s.powerRamp, 35 },
            { "phase", s.phaseRamp, 35 },          { "tarv", s.tarvRamp, 80 },
            { "feedback mix", s.feedbackMixRamp, 140 }, { "space jump", s.spaceJumpRamp, 25 },
            { "swirl crossfade", s.swirlCrossfadeRamp, 55 }, { "duck", s.duckRamp, 10 },
            { "rate A", s.rateARamp, 80 },         { "rate B", s.rateBRamp, 80 },
            { "depth A", s.depthARamp, 80 },       { "depth B", s.depthBRamp, 80 },
            { "centre A", s.centreARamp, 80 },     { "centre B", s.centreBRamp, 80 },
            { "feedback A", s.feedbackARamp, 80 }, { "feedback B", s.feedbackBRamp, 80 },
            { "shape crossfade", s.shapes.crossfade, 25 },
            { "diffusion", s.weave.diffusionRamp, 85 }, { "saturation blend", s.weave.saturationBlendRamp, 60 },
            { "drive", s.weave.driveRamp, 60 },    { "weave feedback", s.weave.feedbackRamp, 120 },
            { "voice fade", s.weave.voiceFadeRamp, 60 }, { "voice normalisation", s.weave.voiceNormalisationRamp, 80 },
        };
        expectLengths (rows);
        // The ramps the engine runs inline
        const RampRow<OpenRamp> openRows[] = {
            { "delay from L", s.delayFromLeft, 25 },    { "delay from R", s.delayFromRight, 25 },
            { "delay to L", s.delayToLeft, 25 },        { "delay to R", s.delayToRight, 25 },
            { "side", s.sideModulationRamp, 15 },       { "stereo offset", s.stereoOffsetRamp, 40 },
            { "LFO output 0", s.lfo[0].outputRamp, 25 }, { "LFO output 1", s.lfo[1].outputRamp, 25 },
            { "LFO output 2", s.lfo[2].outputRamp, 25 }, { "LFO output 3", s.lfo[3].outputRamp, 25 },
        };
        expectLengths (openRows);
    }
    EXPECT_EQ (steps (25.0), 1102);
}

TEST (ChorusEnginePreparation, StartValuesFollowTheControls)
{
    TarvoloAudioProcessor processor;
    setParameters (processor, { { "spaceOne", 40.0f }, { "swirlTwo", 0.8f }, { "powerTwo", 0 }, { "phaseOne", 1 },
                                { "waveformTwo", 3 }, { "levelOne", -6.0f }, { "panTwo", -0.5f } });
    // Prepared after the parameters are set, so the ramps must stand at these values from the
    // start.
    processor.prepareToPlay (48000.0, 256);
    const auto& one = processor.getChorusEngine().sections[0];
    const auto& two = processor.getChorusEngine().sections[1];

    EXPECT_FLOAT_EQ (one.spaceRamp.getCurrentValue(), 40.0f);
    EXPECT_FLOAT_EQ (one.lastRawSpace, 40.0f);
    // The delay ramps count in samples: 40 ms at 48 samples per millisecond is 1920.
    for (const auto* ramp : { &one.delayFromLeft, &one.delayFromRight, &one.delayToLeft, &one.delayToRight })
        EXPECT_NEAR (ramp->getCurrentValue(), 40.0f * 48.0f, 1.0e-2f);
    // The phase ramp is a polarity factor, -1 when the switch is on and 1 when it is off. Gliding
    // between the two passes through zero.
    EXPECT_FLOAT_EQ (one.phaseRamp.getCurrentValue(), -1.0f);
    EXPECT_FLOAT_EQ (one.powerRamp.getCurrentValue(), 1.0f);
    EXPECT_FLOAT_EQ (one.tarvRamp.getCurrentValue(), 1.0f); // section One's tarv is on by default
    EXPECT_FLOAT_EQ (one.levelRamp.getCurrentValue(), -6.0f);
    EXPECT_FLOAT_EQ (one.sideModulationRamp.getCurrentValue(), 0.03f);
    EXPECT_FLOAT_EQ (one.duckRamp.getCurrentValue(), 1.0f);
    EXPECT_FLOAT_EQ (one.swirlCrossfadeRamp.getCurrentValue(), 1.0f);
    EXPECT_FALSE (one.swirlCrossfadeActive);

    EXPECT_FLOAT_EQ (two.powerRamp.getCurrentValue(), 0.0f);
    EXPECT_FLOAT_EQ (two.tarvRamp.getCurrentValue(), 0.0f);
    EXPECT_FLOAT_EQ (two.panRamp.getCurrentValue(), -0.5f);
    EXPECT_EQ (two.shapes.current, LfoShapeIndex::square);
    EXPECT_FLOAT_EQ (two.sideModulationRamp.getCurrentValue(), 0.06f);
    // Both copies of the swirl start at the control's value, so the first block sees no jump and
    // begins no crossfade.
    EXPECT_FLOAT_EQ (two.swirlFrom, 0.8f);
    EXPECT_FLOAT_EQ (two.rawSwirl, 0.8f);

    // Tarv chorus settings and the feedback mix from the swirl band weights of 0.8.
    const auto w = macroBandWeights (0.8f);
    // The weights come from the same function the engine uses, so this checks how they are
    // combined and not the band weights themselves.
    EXPECT_NEAR (two.feedbackMixRamp.getCurrentValue(), 0.68f * w[0] + 0.18f * w[1] + 0.06f * w[2] + 0.025f * w[3],
                 1.0e-6f);
    EXPECT_NEAR (two.rateARamp.getCurrentValue(), 0.14f * (1.0f + 0.22f * w[0] + 0.9f * w[1] + 0.9f * w[2] + 1.25f * w[3]),
                 1.0e-6f);
    EXPECT_NEAR (two.centreBRamp.getCurrentValue(), 23.0f + 2.0f * w[0] + 8.0f * w[1] + 5.2f * w[2] + 6.2f * w[3],
                 1.0e-5f);
    // The sum is held between 0.2 and 0.35. The clamp is repeated here because the weighted sum
    // may pass the upper limit.
    EXPECT_NEAR (two.feedbackBRamp.getCurrentValue(),
                 juce::jlimit (0.2f, 0.35f, 0.31f + 0.03f * w[1] + 0.02f * w[2] + 0.01f * w[3]), 1.0e-6f);

    // LFO one-poles: exp (-1 / (t fs / 1000)) for 3, 4.5, 7, 10 and 16 ms.
    const float times[] = { 3.0f, 4.5f, 7.0f, 10.0f, 16.0f };
    // 48 samples per millisecond, so the 3 ms time gives exp (-1 / 144).
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR (processor.getChorusEngine().lfoOnePoleCoefficients[i], std::exp (-1.0f / (times[i] * 48.0f)), 1.0e-7f);
}

TEST (ChorusEnginePreparation, PreparingAgainAtTheSameSizeKeepsTheWorkBuffers)
{
    // Equal data pointers before and after show that the buffers were kept. Going from 512 to 64
    // must not shrink them either, which is why the final check asks for at least 64 samples and
    // not for exactly 64.
    SectionRig rig (0, 48000.0, 512, 1);
    rig.prepare();
    const float* before[] = { rig.section.work1.getReadPointer (0), rig.section.work2.getReadPointer (0),
                              rig.section.work3.getReadPointer (0) };
    rig.prepare();
    const float* again[] = { rig.section.work1.getReadPointer (0), rig.section.work2.getReadPointer (0),
                             rig.section.work3.getReadPointer (0) };
    // A smaller block keeps the larger allocation too.
    rig.blockSize = 64;
    rig.prepare();
    const float* smaller[] = { rig.section.work1.getReadPointer (0), rig.section.work2.getReadPointer (0),
                               rig.section.work3.getReadPointer (0) };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (before[i], again[i]);
        EXPECT_EQ (before[i], smaller[i]);
    }
    EXPECT_GE (rig.section.work1.getNumSamples(), 64);
}

TEST (ChorusEngineConstruction, StartsWithSettledZeroRampsAndNeutralLfo)
{
    // Deliberately not prepared: these are the values the members get from construction alone.
    ChorusSection section;
    const EngineRamp* ramps[] = { &section.depthRamp, &section.detuneRamp, &section.reactFastRamp,
                                  &section.reactSlowRamp, &section.spaceRamp, &section.swirlRamp,
                                  &section.panRamp, &section.levelRamp, &section.powerRamp, &section.phaseRamp,
                                  &section.tarvRamp, &section.lfoRateRamp, &section.duckRamp,
                                  &section.feedbackMixRamp, &section.weave.driveRamp,
                                  &section.weave.voiceNormalisationRamp };
    for (const auto* r : ramps)
    {
        EXPECT_EQ (r->getCurrentValue(), 0.0f);
        EXPECT_FALSE (r->isSmoothing());
    }
    // A separate loop because these two are of the other ramp type and cannot share an array with
    // those above.
    for (const auto* r : { &section.delayFromLeft, &section.stereoOffsetRamp })
    {
        EXPECT_EQ (r->getCurrentValue(), 0.0f);
        EXPECT_FALSE (r->isSmoothing());
    }
    for (const auto& phase : section.lfo)
    {
        EXPECT_EQ (phase.rateMultiplier, 1.0f);
        EXPECT_EQ (phase.gain, 1.0f);
        EXPECT_EQ (phase.polarity, 1.0f);
    }
    EXPECT_EQ (section.lastRawSpace, 5.0f);
    EXPECT_EQ (section.randomSpreadDirection, 1.0f);

    // Before preparation the processor outputs silence.
    TarvoloAudioProcessor processor;
    juce::AudioBuffer<float> buffer (2, 64);
    // A non-zero input, so silence at the output means that the processor cleared the buffer and
    // did not merely pass it on.
    for (int i = 0; i < 64; ++i)
        buffer.setSample (0, i, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

TEST (ChorusEngineBlock, NoSamplesOrNoChannelsLeaveTheBufferAlone)
{
    TarvoloAudioProcessor processor;
    processor.prepareToPlay (48000.0, 64);
    auto input = noise (48000.0, 64.0 / 48000.0);
    // The buffer itself keeps two channels of 64 samples in both cases. Only the counts passed
    // along say that there is nothing to do, so the engine has to go by those.
    for (const auto& [channels, samples] : { std::pair { 0, 64 }, std::pair { 2, 0 } })
    {
        auto buffer = input;
        processor.processChorusBlock (buffer, channels, samples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 64; ++i)
                EXPECT_EQ (buffer.getSample (ch, i), input.getSample (ch, i));
    }
}

TEST (ChorusEngineBlock, TransportHoldIsCountedDownByTheEngine)
{
    // Reports a running transport from the first call on, so the first block is the one that sees
    // the start.
    struct StartingPlayHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            return info;
        }
    } playHead;

    TarvoloAudioProcessor processor;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    // The hold is 2880 samples, 60 ms at 48 kHz, and the block that starts it already uses up 512
    // of them.
    EXPECT_EQ (processor.getChorusEngine().transportStartHoldSamples, 2880 - 512);
    for (int b = 0; b < 6; ++b)
        processor.processBlock (buffer, midi);
    // Seven blocks are 3584 samples, more than the hold, so the counter has to stop at 0 and not
    // go negative.
    EXPECT_EQ (processor.getChorusEngine().transportStartHoldSamples, 0);
    processor.setPlayHead (nullptr);
}

//==============================================================================
// Output stage: power, phase, tarv, level and pan act on the section's own signal.

TEST (ChorusSectionOutput, PowerOffFadesOver35msAndKeepsTheLinesRunning)
{
    const double rate = 44100.0;
    const int steps = (int) std::floor (rate * 0.035); // 1543
    // The same seed and input, so until the switch the two rigs agree to the bit and afterwards
    // differ by the power gain alone.
    SectionRig reference (0, rate, 2048, 9), switched (0, rate, 2048, 9);
    reference.prepare();
    switched.prepare();
    const auto input = noise (rate, 1.0);

    const auto ref = reference.render (input);
    const auto out = switched.render (input, 2, [&] (int b) {
        if (b == 5)
            switched.set (SectionRig::power, 0.0f);
        if (b == 12)
            switched.set (SectionRig::power, 1.0f);
    });

    // Block 5 starts at sample 10240 and block 12 at sample 24576.
    const int off = 5 * 2048, on = 12 * 2048;
    for (int i = 0; i < off; ++i)
        ASSERT_EQ (out.getSample (0, i), ref.getSample (0, i)) << i;
    float largestError = 0.0f;
    for (int k = 0; k < steps + 200; ++k)
    {
        // The first sample after the switch is already one step down, at 1 - 1 / 1543, and the
        // gain reaches 0 at k = 1542. The 200 samples beyond that check that it stays there.
        const float gain = std::max (0.0f, 1.0f - (float) (k + 1) / (float) steps);
        for (int ch = 0; ch < 2; ++ch)
            largestError = std::max (largestError, std::abs (out.getSample (ch, off + k) - ref.getSample (ch, off + k) * gain));
    }
    EXPECT_LT (largestError, 1.0e-5f);
    // Exactly zero, not just quiet. The line below shows that the reference still sounds over the
    // same stretch, so the silence comes from the switch.
    EXPECT_EQ (out.getMagnitude (off + steps, on - off - steps), 0.0f);
    EXPECT_GT (ref.getMagnitude (off + steps, on - off - steps), 0.05f);

    // Back on: once the ramp is through, the output is what it would have been all along.
    for (int i = on + steps; i < input.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_NEAR (out.getSample (ch, i), ref.getSample (ch, i), 1.0e-6f) << i;
}

TEST (ChorusSectionOutput, PhaseOnInvertsThroughSilence)
{
    const double rate = 44100.0;
    const int steps = (int) std::floor (rate * 0.035);
    SectionRig reference (1, rate, 4096, 3), switched (1, rate, 4096, 3);
    reference.prepare();
    switched.prepare();
    const auto input = noise (rate, 0.5);
    const auto ref = reference.render (input);
    const auto out = switched.render (input, 2, [&] (int b) {
        if (b == 2)
            switched.set (SectionRig::phase, 1.0f);
    });

    const int start = 2 * 4096;
    float largestError = 0.0f;
    for (int k = 0; k < input.getNumSamples() - start; ++k)
    {
        // From 1 to -1 in 1543 steps, so each step is 2 / 1543 and the far end is the plain
        // inversion of the reference.
        const float psi = std::max (-1.0f, 1.0f - 2.0f * (float) (k + 1) / (float) steps);
        for (int ch = 0; ch < 2; ++ch)
            largestError = std::max (largestError,
                                     std::abs (out.getSample (ch, start + k) - ref.getSample (ch, start + k) * psi));
    }
    EXPECT_LT (largestError, 1.0e-5f);
    // Half way the ramp passes through zero.
    const int middle = start + steps / 2 - 1;
    EXPECT_LT (std::abs (out.getSample (0, middle)), 2.0e-3f * std::max (1.0e-3f, std::abs (ref.getSample (0, middle))) + 1.0e-4f);
}

TEST (ChorusSectionOutput, TarvFadesTheFrameworkChorusesInOver80msAt3dB)
{
    const double rate = 44100.0;
    const int steps = (int) std::floor (rate * 0.08); // 3528
    SectionRig rig (0, rate, 4096, 5);
    rig.prepare();
    const auto input = noise (rate, 0.3);

    // Driven block by block and not through render, because the work buffers hold just the latest
    // block. The first block runs with tarv off, so that the ramp starts at 0 at the top of the
    // second.
    juce::AudioBuffer<float> wet (2, 4096);
    wet.clear();
    rig.processBlock (input.getReadPointer (0), input.getReadPointer (1), wet.getWritePointer (0),
                      wet.getWritePointer (1), 4096, 2);
    wet.clear();
    rig.set (SectionRig::tarv, 1.0f);
    rig.processBlock (input.getReadPointer (0, 4096), input.getReadPointer (1, 4096), wet.getWritePointer (0),
                      wet.getWritePointer (1), 4096, 2);

    const float plus3dB = std::pow (10.0f, 0.15f);
    float largestError = 0.0f, chorusEnergy = 0.0f;
    for (int k = 0; k < 4096; ++k)
    {
        // Complete after 3528 samples. The block has 4096, so its last 568 also check the settled
        // level.
        const float t = std::min (1.0f, (float) (k + 1) / (float) steps);
        for (int ch = 0; ch < 2; ++ch)
        {
            // The two choruses are read from their work buffers and averaged, then raised by 3 dB,
            // a factor of about 1.41, in the line below.
            const float choruses = 0.5f * (rig.section.work2.getSample (ch, k) + rig.section.work3.getSample (ch, k));
            // At centre pan both channels get cos (pi / 4), so centrePan multiplies the whole
            // section, main chorus included.
            const float expected = centrePan * (rig.section.work1.getSample (ch, k) + t * plus3dB * choruses);
            largestError = std::max (largestError, std::abs (wet.getSample (ch, k) - expected));
            chorusEnergy += choruses * choruses;
        }
    }
    EXPECT_LT (largestError, 1.0e-5f);
    EXPECT_GT (chorusEnergy, 1.0f); // the choruses really carry signal
}

TEST (ChorusSectionOutput, LevelAndPanSetTheChannelGains)
{
    struct Row
    {
        float pan, levelDb;
    };
    const Row rows[] = { { 0.0f, 0.0f }, { 1.0f, 6.0f }, { -1.0f, -12.0f }, { 0.5f, 24.0f } };
    for (const auto& r : rows)
    {
        SectionRig rig (0, 48000.0, 1024, 8);
        // Set before preparation, so the gains are settled from the first sample and no ramp
        // enters the comparison.
        rig.set (SectionRig::pan, r.pan);
        rig.set (SectionRig::level, r.levelDb);
        rig.prepare();
        // Exactly one block long, because work1 is compared afterwards and holds just the last
        // block rendered.
        const auto input = noise (48000.0, 1024.0 / 48000.0);
        const auto wet = rig.render (input);
        // Equal-power pan: -1 gives an angle of 0 and the left channel alone, 0 gives pi / 4, and
        // 1 gives pi / 2. At 0.5 the angle is 3 pi / 8, so left gets 0.38 and right 0.92 of the
        // gain.
        const float theta = (r.pan + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
        const float gain = std::pow (10.0f, r.levelDb / 20.0f);
        for (int k = 0; k < 1024; ++k)
        {
            EXPECT_NEAR (wet.getSample (0, k), rig.section.work1.getSample (0, k) * gain * std::cos (theta), 1.0e-5f);
            EXPECT_NEAR (wet.getSample (1, k), rig.section.work1.getSample (1, k) * gain * std::sin (theta), 1.0e-5f);
        }
    }
}

TEST (ChorusSectionOutput, MonoAveragesTheSectionIntoChannelZero)
{
    const double rate = 44100.0;
    SectionRig rig (0, rate, 2048, 4);
    rig.prepare();
    const auto input = noise (rate, 0.4);
    // Stereo first, so that the stereo offset has somewhere to decay from.
    rig.render (input);
    // Without this the check for 0 at the end could pass on an offset that had never moved.
    EXPECT_NE (rig.section.stereoOffsetRamp.getCurrentValue(), 0.0f);

    juce::AudioBuffer<float> wet (2, 2048);
    for (int b = 0; b < 4; ++b)
    {
        wet.clear();
        // Mono passes no right input and no right output, so the section must not touch either
        // pointer.
        rig.processBlock (input.getReadPointer (0, b * 2048), nullptr, wet.getWritePointer (0), nullptr, 2048, 1);
        for (int k = 0; k < 2048; ++k)
        {
            // The section still works in two channels internally. Mono takes their mean at the
            // centre gain, and the second wet channel has to stay as it was cleared.
            const float expected = 0.5f * centrePan * (rig.section.work1.getSample (0, k) + rig.section.work1.getSample (1, k));
            ASSERT_NEAR (wet.getSample (0, k), expected, 1.0e-5f) << b << "/" << k;
            ASSERT_EQ (wet.getSample (1, k), 0.0f);
        }
    }
    // 40 ms later the stereo offset has gone.
    EXPECT_EQ (rig.section.stereoOffsetRamp.getCurrentValue(), 0.0f);
    EXPECT_GT (rms (wet, 0, 0, 2048), 0.01f);
}

//==============================================================================
// Swirl and space.

TEST (ChorusSectionSwirl, AJumpIsCrossfadedWithoutAClick)
{
    const double rate = 44100.0;
    const int block = 512;
    const auto input = sine (rate, 1.6);
    const int changeBlock = 100; // about 1.16 s in
    const int window = (int) (0.2 * rate);

    // The largest difference between neighbouring samples over the 0.2 s from the given sample. It
    // reads one sample before that, so from must be at least 1.
    auto largestStep = [&] (const juce::AudioBuffer<float>& b, int from) {
        float largest = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = from; i < from + window; ++i)
                largest = std::max (largest, std::abs (b.getSample (ch, i) - b.getSample (ch, i - 1)));
        return largest;
    };

    // Same seed and input, and both end at a swirl of 0.9: one gets there in a single block, the
    // other over 16.
    SectionRig jump (0, rate, block, 21), glide (0, rate, block, 21);
    jump.prepare();
    glide.prepare();
    bool crossfadeSeen = false;
    const auto jumped = jump.render (input, 2, [&] (int b) {
        if (b == changeBlock)
            jump.set (SectionRig::swirl, 0.9f);
        // One block later, since the block that takes up the jump has not yet run when its own
        // callback is called.
        if (b == changeBlock + 1)
            crossfadeSeen = jump.section.swirlCrossfadeActive;
    });
    const auto glided = glide.render (input, 2, [&] (int b) {
        // 16 steps of 0.05 from 0.1, the last of which lands on the jump's 0.9.
        if (b >= changeBlock && b < changeBlock + 16)
            glide.set (SectionRig::swirl, 0.1f + 0.05f * (float) (b - changeBlock + 1));
    });

    EXPECT_TRUE (crossfadeSeen);
    // The crossfade is over by the end of the render, so the value it starts from has moved on to
    // the new one.
    EXPECT_FLOAT_EQ (jump.section.swirlFrom, 0.9f);
    const float jumpStep = largestStep (jumped, changeBlock * block);
    const float glideStep = largestStep (glided, changeBlock * block);
    // An equal-power blend of two correlated reads may swell by up to 3 dB on top of the glide's
    // pitch bend; a click (switching between the two reads at once) steps by about 0.5 here.
    EXPECT_LT (jumpStep, 2.5f * glideStep) << "jump " << jumpStep << ", glide " << glideStep;
    EXPECT_LT (jumpStep, 0.1f);
    // A silent glide would make the comparison above meaningless.
    EXPECT_GT (glideStep, 0.0f);
}

TEST (ChorusSectionSwirl, AHeldKnobGlidesWithoutCrossfade)
{
    SectionRig rig (1, 48000.0, 512, 2);
    rig.prepare();
    const auto input = noise (48000.0, 0.3);
    // Pressed before the first block, so the jump at block 3 finds the knob already held.
    rig.swirlHeld = true;
    bool anyCrossfade = false;
    rig.render (input, 2, [&] (int b) {
        if (b == 3)
            rig.set (SectionRig::swirl, 0.9f);
        // Looks at what the previous block left behind, and so covers each block but the last.
        anyCrossfade = anyCrossfade || rig.section.swirlCrossfadeActive;
    });
    EXPECT_FALSE (anyCrossfade);
    EXPECT_FLOAT_EQ (rig.section.swirlFrom, 0.9f);
    EXPECT_FLOAT_EQ (rig.section.swirlRamp.getCurrentValue(), 0.9f); // the 85 ms glide has ended
}

TEST (ChorusSectionSpace, HeldKnobDucksBy3dBUntil10msAfterRelease)
{
    const double rate = 44100.0;
    const int block = 2048;
    const int steps = (int) std::floor (rate * 0.01); // 441
    const float duck = std::pow (10.0f, -0.15f);
    SectionRig reference (0, rate, block, 6), held (0, rate, block, 6);
    reference.prepare();
    held.prepare();
    const auto input = noise (rate, 0.5);
    const auto ref = reference.render (input);
    const auto out = held.render (input, 2, [&] (int b) {
        if (b == 2)
            held.spaceHeld = true;
        if (b == 4)
            held.spaceHeld = false;
    });

    // The expected gain at each sample. Pressing lowers it from 1 to about 0.708 in 441 steps from
    // sample 4096. After the release at sample 8192 it stays down for 440 samples, then climbs
    // back in 441 steps and is at 1 from sample 9072 on.
    auto gainAt = [&] (int i) {
        const int press = 2 * block, release = 4 * block;
        if (i < press)
            return 1.0f;
        if (i < release)
            return std::max (duck, 1.0f - (1.0f - duck) * (float) (i - press + 1) / (float) steps);
        const int stillDucked = steps - 1; // the hold counter runs out after 440 more samples
        if (i < release + stillDucked)
            return duck;
        return std::min (1.0f, duck + (1.0f - duck) * (float) (i - release - stillDucked + 1) / (float) steps);
    };
    float largestError = 0.0f;
    for (int i = 0; i < input.getNumSamples(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            largestError = std::max (largestError, std::abs (out.getSample (ch, i) - ref.getSample (ch, i) * gainAt (i)));
    EXPECT_LT (largestError, 1.0e-5f);
}

TEST (ChorusSectionSpace, AJumpLowersTheFeedbackUnlessTheKnobIsHeld)
{
    for (bool knobHeld : { false, true })
    {
        SectionRig rig (0, 48000.0, 256, 7);
        rig.prepare();
        const auto input = noise (48000.0, 0.1);
        juce::AudioBuffer<float> wet (2, 256);
        rig.spaceHeld = knobHeld;
        // From 5 to 400 within one block. The first block sees the jump, while the second sees the
        // same value as before.
        rig.set (SectionRig::space, 400.0f);
        rig.processBlock (input.getReadPointer (0), input.getReadPointer (1), wet.getWritePointer (0),
                          wet.getWritePointer (1), 256, 2);
        // The target is 1 for the block that jumps and 0 for the next, so the feedback is lowered
        // for a moment and not for good. With the knob held it stays 0 throughout.
        EXPECT_EQ (rig.section.spaceJumpRamp.getTargetValue(), knobHeld ? 0.0f : 1.0f) << knobHeld;
        // Remembered whether or not the knob is held. Otherwise letting go of the knob would later
        // count as a jump.
        EXPECT_FLOAT_EQ (rig.section.lastRawSpace, 400.0f);

        rig.processBlock (input.getReadPointer (0, 256), input.getReadPointer (1, 256), wet.getWritePointer (0),
                          wet.getWritePointer (1), 256, 2);
        EXPECT_EQ (rig.section.spaceJumpRamp.getTargetValue(), 0.0f);
        EXPECT_TRUE (std::isfinite (wet.getSample (0, 255)));
    }
}

//==============================================================================
// The whole engine through the processor.

TEST (ChorusEngineProcessor, OutputStaysFiniteUnderExtremeAutomation)
{
    struct Layout
    {
        int ins, outs;
        double rate;
        int block;
    };
    const Layout layouts[] = { { 2, 2, 48000.0, 128 }, { 1, 1, 44100.0, 256 }, { 1, 2, 96000.0, 64 } };
    for (const auto& l : layouts)
    {
        TarvoloAudioProcessor processor;
        juce::AudioProcessor::BusesLayout busLayout;
        busLayout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (l.ins));
        busLayout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (l.outs));
        ASSERT_TRUE (processor.setBusesLayout (busLayout));
        processor.prepareToPlay (l.rate, l.block);

        const auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, l.rate, 0.5, 2, 3);
        // Wide enough for the larger side, since input and output share the buffer: one channel in
        // and two out needs two.
        juce::AudioBuffer<float> buffer (std::max (l.ins, l.outs), l.block);
        juce::MidiBuffer midi;
        juce::Random random (99);
        const int blocks = (int) (3.0 * l.rate) / l.block;
        float largest = 0.0f;
        bool finite = true;
        for (int b = 0; b < blocks; ++b)
        {
            // Each parameter goes to one end of its range or the other before each block, so ramps
            // are turned round before they have settled.
            for (auto* p : processor.getParameters())
                p->setValueNotifyingHost (random.nextBool() ? 1.0f : 0.0f);
            for (auto& section : processor.getChorusEngine().sections) // what the waveform listener would store
                section.waveformIndex.store (random.nextInt (5));

            // Wraps before the end of the half second of noise, so a full block can be read from
            // each start.
            const int start = (b * l.block) % (input.getNumSamples() - l.block);
            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.copyFrom (ch, 0, input, ch % 2, start, l.block);
            for (int i = 0; i < l.block; i += 97) // loud spikes now and then
                buffer.setSample (0, i, 4.0f);
            processor.processBlock (buffer, midi);

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < l.block; ++i)
                {
                    const float x = buffer.getSample (ch, i);
                    // Tracked apart from the peak, because std::max keeps the old value when the
                    // new one is NaN and the peak would not show it.
                    finite = finite && std::isfinite (x);
                    largest = std::max (largest, std::abs (x));
                }
        }
        EXPECT_TRUE (finite) << l.ins << " in, " << l.outs << " out";
        // A loose limit for inputs with peaks of 4 and gains at their extremes. It is there to
        // catch a feedback loop that runs away.
        EXPECT_LT (largest, 64.0f) << l.ins << " in, " << l.outs << " out";
    }
}

TEST (ChorusEngineProcessor, DefaultPatchIsAudibleAndBounded)
{
    for (int ins : { 1, 2 })
    {
        TarvoloAudioProcessor processor;
        juce::AudioBuffer<float> audio = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::chord, 48000.0, 1.0, 2);
        // Copied before rendering, because render writes its result over the input.
        const auto dry = audio;
        juce::String error;
        ASSERT_TRUE (OfflineRenderer::render (processor, audio, ins, 48000.0, 480, {}, error)) << error;
        // The second half of the one-second signal, so the fill of the delay lines at the start
        // does not count.
        const float outRms = rms (audio, 0, 24000, 24000);
        const float inRms = rms (dry, 0, 24000, 24000);
        EXPECT_GT (outRms, 0.2f * inRms) << ins;
        EXPECT_LT (audio.getMagnitude (0, audio.getNumSamples()), 1.0f) << ins;
        // The chorus changes the signal.
        float difference = 0.0f;
        // The mean absolute difference over the same half. Level alone would not tell a chorus
        // from a copy of the input.
        for (int i = 24000; i < 48000; ++i)
            difference += std::abs (audio.getSample (0, i) - dry.getSample (0, i));
        EXPECT_GT (difference / 24000.0f, 0.01f) << ins;
    }
}

//==============================================================================
// The engine on its own, and the processor's filling of its controls.

TEST (ChorusEngineControls, EveryParameterLandsInItsOwnControl)
{
    // A distinct legal value per parameter, so a swapped pair shows.
    using Read = std::function<float (const EngineControls&)>;
    // Parameter name, value to set, and how to read the matching control. All values are set first
    // and read afterwards, so a parameter that overwrites another one's control is caught too.
    std::vector<std::tuple<juce::String, float, Read>> cases;

    const std::vector<std::tuple<const char*, float, float, float SectionControls::*>> sectionRows {
        { "power", 1.0f, 0.0f, &SectionControls::power },      { "phase", 1.0f, 0.0f, &SectionControls::phase },
        { "time", 0.0f, 1.0f, &SectionControls::time },        { "waveform", 2.0f, 3.0f, &SectionControls::waveform },
        { "tarv", 0.0f, 1.0f, &SectionControls::tarv },        { "rate", 0.3f, 0.4f, &SectionControls::rate },
        { "rateBpm", 0.25f, 0.75f, &SectionControls::rateBpm }, { "depth", 0.45f, 0.55f, &SectionControls::depth },
        { "detune", 0.35f, 0.45f, &SectionControls::detune },  { "react", 0.55f, 0.65f, &SectionControls::react },
        { "space", 30.0f, 40.0f, &SectionControls::space },    { "swirl", 0.65f, 0.75f, &SectionControls::swirl },
        { "pan", -0.4f, -0.2f, &SectionControls::pan },        { "level", -7.0f, -5.0f, &SectionControls::level },
    };
    for (const auto& [stem, one, two, member] : sectionRows)
        for (size_t s = 0; s < 2; ++s)
        {
            // The init-capture is needed because a structured binding cannot be captured by name
            // in C++17.
            auto read = [s, member = member] (const EngineControls& c) { return c.sections[s].*member; };
            cases.emplace_back (juce::String (stem) + (s == 0 ? "One" : "Two"), s == 0 ? one : two, read);
        }

    // These names carry no suffix: plain depth is the global control, depthOne and depthTwo those
    // of the sections.
    const std::vector<std::tuple<const char*, float, float GlobalControls::*>> globalRows {
        { "mix", 0.6f, &GlobalControls::mix },     { "depth", -5.0f, &GlobalControls::depth },
        { "tilt", 3.0f, &GlobalControls::tilt },   { "sat", 0.4f, &GlobalControls::sat },
        { "width", 1.3f, &GlobalControls::width }, { "hpf", 150.0f, &GlobalControls::hpf },
        { "lpf", 7000.0f, &GlobalControls::lpf },  { "vintage", 1.0f, &GlobalControls::vintage },
    };
    for (const auto& [id, value, member] : globalRows)
        cases.emplace_back (id, value, [member = member] (const EngineControls& c) { return c.global.*member; });

    TarvoloAudioProcessor processor;
    std::vector<OfflineRenderer::ParameterSetting> settings;
    for (const auto& [id, value, read] : cases)
        settings.push_back ({ id, value });
    setParameters (processor, settings);

    const auto controls = processor.readEngineControls();
    for (const auto& [id, value, read] : cases)
    {
        const float raw = processor.parameters.getRawParameterValue (id)->load();
        // The parameter may round to its own steps, so this allows 2 percent: 140 for 7000, and
        // 0.02 for values up to 1. The control is then held to the rounded value exactly.
        EXPECT_NEAR (raw, value, 0.02f * std::max (1.0f, std::abs (value))) << id << " was not set";
        EXPECT_EQ (read (controls), raw) << id;
    }
}

TEST (ChorusEngineAlone, RunsWithoutAProcessorAndMatchesTheProcessorsEngine)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;

    TarvoloAudioProcessor processor;
    setParameters (processor, { { "reactOne", 0.6f }, { "swirlTwo", 0.9f }, { "tarvTwo", 1.0f }, { "waveformOne", 4.0f },
                                { "vintage", 1.0f }, { "mix", 0.8f }, { "width", 1.4f }, { "hpf", 90.0f } });
    // Seeded before preparation on both sides, since the sections are given the generator when
    // they are prepared.
    processor.getChorusEngine().random.setSeed (99);
    processor.prepareToPlay (rate, block);

    const auto controls = processor.readEngineControls();
    ChorusEngine engine;
    engine.random.setSeed (99);
    // Controls go in before prepare, as the starting values are taken from them.
    engine.setControls (controls);
    engine.prepare (rate, block, 2);
    engine.updateLfoRates();

    const auto input = noise (rate, 0.5);
    float largest = 0.0f;
    for (int start = 0; start + block <= input.getNumSamples(); start += block)
    {
        juce::AudioBuffer<float> viaProcessor (2, block), alone (2, block);
        for (int ch = 0; ch < 2; ++ch)
        {
            viaProcessor.copyFrom (ch, 0, input, ch, start, block);
            alone.copyFrom (ch, 0, input, ch, start, block);
        }
        processor.processChorusBlock (viaProcessor, 2, block);
        // Handed over again for each block, though the values do not change.
        engine.setControls (controls);
        engine.processBlock (alone, 2, block);

        // Equal to the bit: the processor may add nothing of its own to the engine's result here.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                ASSERT_EQ (alone.getSample (ch, i), viaProcessor.getSample (ch, i)) << start + i << "/" << ch;
        largest = std::max (largest, alone.getMagnitude (0, block));
    }
    EXPECT_GT (largest, 0.05f);
    // Shows that the react setting of 0.6 brought the weave in, so the match above covers that
    // path too.
    EXPECT_TRUE (engine.sections[0].weave.isRunning());
}
