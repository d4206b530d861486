// The section LFO: shapes, per-phase offsets and polarities, the advance with its sample-and-hold,
// crossfade and smoothing, tempo divisions and the section rate with detune and clamps.

#include "EngineTestSupport.h"
#include <gtest/gtest.h>

#include "processor/SectionLfo.h"
#include "processor/ChorusEngine.h"
#include "processor/TarvoloAudioProcessor.h"
#include "tools/OfflineRenderer.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

using TempoPlayHead = enginetest::ScriptedPlayHead;

void setParameters (TarvoloAudioProcessor& processor, const std::vector<OfflineRenderer::ParameterSetting>& settings)
{
    juce::String error;
    ASSERT_TRUE (OfflineRenderer::applyParameterSettings (processor.parameters, settings, error)) << error;
}

void processSilence (TarvoloAudioProcessor& processor, int numSamples)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    buffer.clear();
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
}
} // namespace

//==============================================================================
TEST (SectionLfo, ShapesAtQuarterCycles)
{
    struct Row
    {
        int shape;
        float x;
        float expected;
    };
    const Row rows[] = {
        { LfoShapeIndex::sine, 0.0f, 0.0f },      { LfoShapeIndex::sine, 0.25f, 1.0f },
        { LfoShapeIndex::sine, 0.75f, -1.0f },    { LfoShapeIndex::sine, 1.25f, 1.0f },
        { LfoShapeIndex::triangle, 0.0f, -1.0f }, { LfoShapeIndex::triangle, 0.25f, 0.0f },
        { LfoShapeIndex::triangle, 0.5f, 1.0f },  { LfoShapeIndex::triangle, -0.25f, 0.0f },
        { LfoShapeIndex::saw, 0.0f, -1.0f },      { LfoShapeIndex::saw, 0.25f, -0.5f },
        { LfoShapeIndex::saw, 0.75f, 0.5f },      { LfoShapeIndex::saw, -0.25f, 0.5f },
        { LfoShapeIndex::square, 0.0f, 1.0f },    { LfoShapeIndex::square, 0.49f, 1.0f },
        { LfoShapeIndex::square, 0.5f, -1.0f },   { LfoShapeIndex::square, 1.75f, -1.0f },
        // Random is drawn from the held value; as a plain shape it reads as a sine.
        { LfoShapeIndex::random, 0.25f, 1.0f },   { 9, 0.25f, 1.0f },
    };
    for (const auto& r : rows)
        EXPECT_NEAR (lfoShape (r.shape, r.x), r.expected, 1.0e-5f) << "shape " << r.shape << " at " << r.x;
}

TEST (SectionLfo, PhaseOffsetsAndPolaritiesPerShape)
{
    struct Row
    {
        int shape;
        float offsets[4];
        float polarities[4];
    };
    const Row rows[] = {
        { LfoShapeIndex::sine, { 0.0f, 0.5f, 0.25f, 0.75f }, { 1, 1, 1, 1 } },
        { LfoShapeIndex::triangle, { 0.0f, 0.41f, 0.22f, 0.69f }, { 1, 1, 1, 1 } },
        { LfoShapeIndex::saw, { 0.0f, 0.37f, 0.61f, 0.83f }, { 1, -1, -1, 1 } },
        { LfoShapeIndex::square, { 0.0f, 0.26f, 0.53f, 0.79f }, { 1, -1, 1, -1 } },
        { LfoShapeIndex::random, { 0.0f, 0.34f, 0.57f, 0.88f }, { 1, 1, 1, 1 } },
    };
    for (const auto& r : rows)
    {
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR (lfoPhaseOffset (r.shape, false, i), r.offsets[i], 1.0e-6f) << r.shape << "/" << i;
            const float two = std::fmod (r.offsets[i] + 0.137f, 1.0f);
            EXPECT_NEAR (lfoPhaseOffset (r.shape, true, i), two, 1.0e-6f) << r.shape << "/" << i;
            EXPECT_EQ (lfoPhasePolarity (r.shape, i), r.polarities[i]) << r.shape << "/" << i;
        }
    }

    // Out-of-range indices are clamped into the table.
    EXPECT_EQ (lfoPhaseOffset (-3, false, 1), lfoPhaseOffset (LfoShapeIndex::sine, false, 1));
    EXPECT_EQ (lfoPhaseOffset (12, false, 9), lfoPhaseOffset (LfoShapeIndex::random, false, 3));
    EXPECT_EQ (lfoPhasePolarity (3, 7), lfoPhasePolarity (3, 3));
}

TEST (SectionLfo, SmoothingTimesAndWaveformCoefficients)
{
    const float times[] = { 3.0f, 4.5f, 7.0f, 10.0f, 16.0f };
    const float sideCoefficients[] = { 0.03f, 0.035f, 0.045f, 0.06f, 0.055f };
    for (int shape = 0; shape < 5; ++shape)
    {
        EXPECT_EQ (lfoSmoothingMs (shape), times[shape]);
        EXPECT_EQ (waveformCoefficient (shape), sideCoefficients[shape]);
        // A stereo offset of the same order as the sum's other terms (tenths of a millisecond).
        EXPECT_GT (waveformStereoOffsetMs (shape), 0.0f);
        EXPECT_LT (waveformStereoOffsetMs (shape), 0.5f);
    }
}

//==============================================================================
TEST (SectionLfo, AdvanceMovesThePhaseByTheSpreadRate)
{
    const float coefficients[5] { 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    juce::Random random (3);
    const LfoContext context { 1000.0f, coefficients, &random };
    LfoShapeState shapes;

    for (int i = 0; i < 4; ++i)
    {
        LfoPhaseState state;
        setLfoPhaseConstants (state, i);
        state.phase = 0.1f;
        const float multiplier = lfoPhaseConstants[(size_t) i].rateMultiplier;
        const float out = advanceLfo (state, shapes, false, i, 2.0f, 1.0f, 0.5f, context);
        const float expectedPhase = 0.1f + (1.0f + (multiplier - 1.0f) * 0.5f) * 2.0f / 1000.0f;
        EXPECT_NEAR (state.phase, expectedPhase, 1.0e-7f) << i;
        // Without smoothing the output is the sine at phase plus the phase's offset.
        EXPECT_NEAR (out, std::sin (twoPi * (expectedPhase + lfoPhaseOffset (0, false, i))), 1.0e-5f) << i;
    }
}

TEST (SectionLfo, HeldValueIsRedrawnOnlyWhenARandomPhaseWraps)
{
    const float coefficients[5] {};
    juce::Random random (77);
    const LfoContext context { 1000.0f, coefficients, &random };

    struct Row
    {
        int current, from, to;
        bool crossfade;
        float startPhase;
        bool redraw;
    };
    const Row rows[] = {
        { LfoShapeIndex::random, 4, 4, false, 0.999f, true },  // wraps
        { LfoShapeIndex::random, 4, 4, false, 0.5f, false },   // does not wrap
        { LfoShapeIndex::sine, 0, 0, false, 0.999f, false },   // not random
        { LfoShapeIndex::sine, 0, 4, true, 0.999f, true },     // crossfading into random
        { LfoShapeIndex::random, 4, 1, true, 0.999f, true },   // crossfading out of random
    };
    for (const auto& r : rows)
    {
        LfoShapeState shapes;
        shapes.current = r.current;
        shapes.from = r.from;
        shapes.to = r.to;
        shapes.crossfadeActive = r.crossfade;

        LfoPhaseState state;
        state.phase = r.startPhase;
        state.heldValue = 0.123f;
        juce::Random expected = random;
        const float drawn = 2.0f * std::min (expected.nextFloat(), 0.9999999f) - 1.0f;
        advanceLfo (state, shapes, false, 0, 5.0f, 0.0f, 1.0f, context);
        EXPECT_FLOAT_EQ (state.heldValue, r.redraw ? drawn : 0.123f) << r.current << "->" << r.to;
    }
}

TEST (SectionLfo, CrossfadeBlendsTheShapesAndSmoothsWithTheTargetShape)
{
    const float coefficients[5] { 0.1f, 0.2f, 0.3f, 0.4f, 0.5f };
    juce::Random random (1);
    const LfoContext context { 1000.0f, coefficients, &random };

    LfoShapeState shapes;
    shapes.current = shapes.from = LfoShapeIndex::sine;
    shapes.to = LfoShapeIndex::square;
    shapes.crossfadeActive = true;

    LfoPhaseState state;
    setLfoPhaseConstants (state, 1);
    state.phase = 0.2f;
    state.smoothedOutput = 0.0f;
    const float out = advanceLfo (state, shapes, true, 1, 0.0f, 0.25f, 1.0f, context);

    const float sine = std::sin (twoPi * (0.2f + lfoPhaseOffset (0, true, 1)));
    const float square = lfoShape (LfoShapeIndex::square, 0.2f + lfoPhaseOffset (3, true, 1)) * -1.0f;
    const float blended = sine + (square - sine) * 0.25f;
    EXPECT_NEAR (state.outputRamp.getTargetValue(), blended, 1.0e-6f);
    // The first stage has no length here, so it jumps; the second uses Square's coefficient.
    EXPECT_NEAR (out, blended * (1.0f - 0.4f), 1.0e-6f);
}

TEST (SectionLfo, StartPhaseLiesNearZeroAndSeedsBothStages)
{
    juce::Random random (2024);
    for (int shape = 0; shape < 5; ++shape)
    {
        for (int i = 0; i < 4; ++i)
        {
            LfoPhaseState state;
            juce::Random copy = random;
            startLfoPhase (state, shape, i % 2 == 1, i, random);
            const float u = std::min (copy.nextFloat(), 0.9999999f);
            const float held = 2.0f * std::min (copy.nextFloat(), 0.9999999f) - 1.0f;

            EXPECT_NEAR (state.phase, wrapPhase ((u - 0.5f) * 0.018f), 1.0e-7f);
            const float distanceFromZero = std::min (state.phase, 1.0f - state.phase);
            EXPECT_LE (distanceFromZero, 0.009f + 1.0e-6f);
            EXPECT_FLOAT_EQ (state.heldValue, held);
            EXPECT_EQ (state.offset, lfoPhaseOffset (shape, i % 2 == 1, i));
            EXPECT_EQ (state.polarity, lfoPhasePolarity (shape, i));
            const float value = lfoShape (shape, state.phase + state.offset) * state.polarity;
            EXPECT_FLOAT_EQ (state.smoothedOutput, value);
            EXPECT_FLOAT_EQ (state.outputRamp.getCurrentValue(), value);
            EXPECT_FLOAT_EQ (state.outputRamp.getTargetValue(), value);
        }
    }
}

TEST (SectionLfo, MinimumSpreadHoldsEvenAtTheEdges)
{
    struct Row
    {
        float first, second, minimum, direction;
    };
    const Row rows[] = {
        { 0.3f, 0.3f, 0.22f, 1.0f },   { 0.3f, 0.3f, 0.22f, -1.0f }, { 0.95f, 0.95f, 0.22f, 1.0f },
        { -1.0f, -1.0f, 0.18f, -1.0f }, { 0.1f, 0.05f, 0.22f, -1.0f }, { 0.99f, 0.9f, 0.18f, -1.0f },
    };
    for (const auto& r : rows)
    {
        float a = r.first, b = r.second;
        enforceMinimumSpread (a, b, r.minimum, r.direction);
        EXPECT_GE (std::abs (a - b), r.minimum - 1.0e-6f) << r.first << ", " << r.second;
        EXPECT_LE (std::abs (a), 1.0f);
        EXPECT_LE (std::abs (b), 1.0f);
        // The first moves to the side it already lies on, or along the direction when equal.
        const float side = std::abs (r.first - r.second) > 0.0001f ? (r.first > r.second ? 1.0f : -1.0f) : r.direction;
        EXPECT_GT ((a - b) * side, 0.0f);
    }

    // Far enough apart already: untouched.
    float a = 0.5f, b = -0.5f;
    enforceMinimumSpread (a, b, 0.22f, 1.0f);
    EXPECT_EQ (a, 0.5f);
    EXPECT_EQ (b, -0.5f);
}

//==============================================================================
TEST (SectionLfo, SubdivisionRatesAtAGivenTempo)
{
    // Note length in beats from the division's own name: "1/N" is 4/N beats, "D" x 1.5, "T" x 2/3,
    // bars of four beats.
    auto beatsFromName = [] (juce::String name)
    {
        if (name == "1 Bar")
            return 4.0;
        if (name == "2 Bars")
            return 8.0;
        double factor = 1.0;
        if (name.endsWith ("D"))
            factor = 1.5;
        else if (name.endsWith ("T"))
            factor = 2.0 / 3.0;
        const int denominator = name.fromFirstOccurrenceOf ("/", false, false).retainCharacters ("0123456789").getIntValue();
        return 4.0 / denominator * factor;
    };
    for (double bpm : { 120.0, 97.0, 180.0 })
    {
        for (int i = 0; i < 19; ++i)
        {
            const double period = 60.0 / bpm * beatsFromName (subdivisionNames[(size_t) i]);
            EXPECT_NEAR (subdivisionToHz (bpm, i), (float) (1.0 / period), 1.0e-4f)
                << subdivisionNames[(size_t) i] << " at " << bpm;
        }
    }

    EXPECT_FLOAT_EQ (subdivisionToHz (120.0, 12), 2.0f);  // "1/4"
    EXPECT_FLOAT_EQ (subdivisionToHz (120.0, 18), 0.25f); // "2 Bars": eight beats of 0.5 s
    EXPECT_FLOAT_EQ (subdivisionToHz (120.0, 17), 0.5f);  // "1 Bar"
    EXPECT_FLOAT_EQ (subdivisionToHz (0.0, 12), 2.0f);    // no tempo counts as 120
    EXPECT_FLOAT_EQ (subdivisionToHz (-5.0, 18), 0.25f);
    EXPECT_FLOAT_EQ (subdivisionToHz (5000.0, 0), 50.0f); // a period under 1 ms
    EXPECT_FLOAT_EQ (subdivisionToHz (120.0, 40), 0.25f); // index clamped
}

TEST (SectionLfo, DetuneCents)
{
    EXPECT_FLOAT_EQ (detuneCents (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (detuneCents (0.5f), 6.5f);
    EXPECT_FLOAT_EQ (detuneCents (1.0f), 24.0f);
    EXPECT_FLOAT_EQ (detuneCents (2.0f), 24.0f);
}

//==============================================================================
TEST (SectionLfoRate, FollowsControlsTempoAndDetuneWithClamps)
{
    struct Row
    {
        const char* what;
        float time, rate, rateBpm, detune;
        float expectedOne, expectedTwo; // Hz
    };
    const float up24 = std::pow (2.0f, 24.0f / 1200.0f);
    const float up65 = std::pow (2.0f, 6.5f / 1200.0f);
    const Row rows[] = {
        { "1/4 at 120", 1, 0.5f, 12.0f / 18.0f, 0, 2.0f, 2.0f },
        { "2 Bars at 120", 1, 0.5f, 1.0f, 0, 0.25f, 0.25f },
        { "1/64D at 120", 1, 0.5f, 1.0f / 18.0f, 0, 2.0f / 0.09375f, 2.0f / 0.09375f },
        { "1/4 detune 1", 1, 0.5f, 12.0f / 18.0f, 1, 2.0f / up24, 2.0f * up24 },
        { "1/4 detune 0.5", 1, 0.5f, 12.0f / 18.0f, 0.5f, 2.0f / up65, 2.0f * up65 },
        { "free 0.3 Hz", 0, 0.5f, 0.0f, 0, 0.3f, 0.3f },
        { "50 Hz raised", 0, 1.0f, 0.0f, 1, 50.0f / up24, 50.0f },
        { "0.01 Hz lowered", 0, 0.0f, 0.0f, 1, 0.01f, 0.01f * up24 },
    };
    for (const auto& r : rows)
    {
        TarvoloAudioProcessor processor;
        setParameters (processor, { { "timeOne", r.time }, { "timeTwo", r.time }, { "rateOne", r.rate },
                                    { "rateTwo", r.rate }, { "rateBpmOne", r.rateBpm }, { "rateBpmTwo", r.rateBpm },
                                    { "detuneOne", r.detune }, { "detuneTwo", r.detune } });
        processor.prepareToPlay (48000.0, 256);
        for (int s = 0; s < 2; ++s)
        {
            const auto& ramp = processor.getChorusEngine().sections[(size_t) s].lfoRateRamp;
            const float expected = s == 0 ? r.expectedOne : r.expectedTwo;
            EXPECT_NEAR (ramp.getTargetValue(), expected, expected * 1.0e-4f) << r.what << ", section " << s;
            // Preparation starts the ramp settled at its target.
            EXPECT_FALSE (ramp.isSmoothing()) << r.what;
        }
    }
}

TEST (SectionLfoRate, AHostTempoChangeRetargetsSyncedSectionsAtOnce)
{
    TarvoloAudioProcessor processor;
    setParameters (processor, { { "timeOne", 1 }, { "rateBpmOne", 12.0f / 18.0f }, { "detuneOne", 0 }, { "timeTwo", 0 } });
    TempoPlayHead playHead;
    processor.setPlayHead (&playHead);
    processor.prepareToPlay (48000.0, 256);
    processSilence (processor, 256);
    const float freeRate = processor.getChorusEngine().sections[1].lfoRateRamp.getTargetValue();
    EXPECT_FLOAT_EQ (processor.getChorusEngine().sections[0].lfoRateRamp.getTargetValue(), 2.0f);

    // A change too small for the per-block update (under 0.001 Hz) still lands: it is forced.
    playHead.bpm = 120.01;
    processSilence (processor, 256);
    EXPECT_NEAR (processor.getChorusEngine().sections[0].lfoRateRamp.getTargetValue(), (float) (120.01 / 60.0), 1.0e-6f);
    EXPECT_EQ (processor.getChorusEngine().sections[1].lfoRateRamp.getTargetValue(), freeRate);

    playHead.bpm = 90.0;
    processSilence (processor, 256);
    EXPECT_NEAR (processor.getChorusEngine().sections[0].lfoRateRamp.getTargetValue(), 1.5f, 1.0e-6f);
    EXPECT_TRUE (processor.getChorusEngine().sections[0].lfoRateRamp.isSmoothing()); // a 90 ms glide, not a jump

    // Re-preparing returns to 120 BPM until the host says otherwise.
    processor.setPlayHead (nullptr);
    processor.prepareToPlay (48000.0, 256);
    EXPECT_EQ (processor.getChorusEngine().hostBpm, 120.0);
    EXPECT_FLOAT_EQ (processor.getChorusEngine().sections[0].lfoRateRamp.getTargetValue(), 2.0f);
}

TEST (SectionLfoRate, RateControlFollowsTheTempoSwitchAndFallsBackWhenAControlIsMissing)
{
    SectionControls controls;
    controls.time = 1.0f;
    controls.rate = 0.2f;
    controls.rateBpm = 0.8f;
    EXPECT_FLOAT_EQ (sectionRateControl (controls), 0.8f);
    controls.time = 0.0f;
    EXPECT_FLOAT_EQ (sectionRateControl (controls), 0.2f);
    controls.rate = 3.0f;
    EXPECT_FLOAT_EQ (sectionRateControl (controls), 1.0f);

    // Controls the parameter tree does not hold read as their defaults: the free rate at 0.5.
    EXPECT_FLOAT_EQ (sectionRateControl (SectionControls()), 0.5f);
    TarvoloAudioProcessor processor;
    const auto read = processor.readEngineControls();
    EXPECT_FLOAT_EQ (read.sections[0].rate, processor.parameters.getRawParameterValue ("rateOne")->load());
}

//==============================================================================
TEST (SectionLfoStart, PreparationDrawsWowThenPhaseAndHeldValuePerPhase)
{
    TarvoloAudioProcessor processor;
    setParameters (processor, { { "waveformOne", 4 }, { "waveformTwo", 0 } });
    processor.getChorusEngine().random.setSeed (424242);
    processor.prepareToPlay (44100.0, 128);

    juce::Random expected (424242);
    expected.nextFloat(); // the vintage wow phase comes first
    for (int s = 0; s < 2; ++s)
    {
        for (int i = 0; i < 4; ++i)
        {
            const auto& state = processor.getChorusEngine().sections[(size_t) s].lfo[(size_t) i];
            const float u = std::min (expected.nextFloat(), 0.9999999f);
            const float held = 2.0f * std::min (expected.nextFloat(), 0.9999999f) - 1.0f;
            EXPECT_FLOAT_EQ (state.phase, wrapPhase ((u - 0.5f) * 0.018f)) << s << "/" << i;
            EXPECT_FLOAT_EQ (state.heldValue, held) << s << "/" << i;
            EXPECT_FLOAT_EQ (state.offset, lfoPhaseOffset (s == 0 ? 4 : 0, s == 1, i));
        }
    }
    EXPECT_EQ (processor.getChorusEngine().sections[0].shapes.current, LfoShapeIndex::random);
    EXPECT_EQ (processor.getChorusEngine().sections[1].shapes.current, LfoShapeIndex::sine);
}

TEST (SectionLfoStart, ResetDrawsNewPhasesButKeepsTheShape)
{
    TarvoloAudioProcessor processor;
    setParameters (processor, { { "waveformOne", 4 } });
    processor.prepareToPlay (44100.0, 128);
    processSilence (processor, 128);

    std::array<float, 4> phases {}, held {};
    for (size_t i = 0; i < 4; ++i)
    {
        phases[i] = processor.getChorusEngine().sections[0].lfo[i].phase;
        held[i] = processor.getChorusEngine().sections[0].lfo[i].heldValue;
    }
    processor.setSpaceKnobHeld (0, true);
    processor.setSwirlKnobHeld (1, true);
    processor.reset();

    int changedPhases = 0, changedHeld = 0;
    for (size_t i = 0; i < 4; ++i)
    {
        changedPhases += processor.getChorusEngine().sections[0].lfo[i].phase != phases[i] ? 1 : 0;
        changedHeld += processor.getChorusEngine().sections[0].lfo[i].heldValue != held[i] ? 1 : 0;
        const float p = processor.getChorusEngine().sections[0].lfo[i].phase;
        EXPECT_LE (std::min (p, 1.0f - p), 0.009f + 1.0e-6f);
    }
    EXPECT_EQ (changedPhases, 4);
    EXPECT_EQ (changedHeld, 4);
    EXPECT_EQ (processor.getChorusEngine().sections[0].shapes.current, LfoShapeIndex::random);
    EXPECT_EQ (processor.getChorusEngine().sections[0].waveformIndex.load(), LfoShapeIndex::random);
    EXPECT_FALSE (processor.getChorusEngine().spaceKnobHeld[0].load());
    EXPECT_FALSE (processor.getChorusEngine().swirlKnobHeld[1].load());
}

//==============================================================================
// The chunk ends' sine against the double-precision sine over the whole cycle: the float nearest
// to it (but for ties closer than the polynomial's truncation), so within one float step of the
// library's sinf, and equal to sinf almost everywhere.
TEST (SectionLfo, SineRoundedFromDoubleIsTheNearestFloat)
{
    constexpr int numAngles = 200000;
    int equalToLibrary = 0;
    for (int k = 0; k <= numAngles; ++k)
    {
        const float angle = std::min (twoPi * (float) k / (float) numAngles, std::nextafter (twoPi, 0.0f));
        const float value = sineRoundedFromDouble (angle);
        const double exact = std::sin ((double) angle);
        const float library = std::sin (angle);
        const double halfStep = 0.5 * (double) (std::nextafter (std::abs ((float) exact), 2.0f) - std::abs ((float) exact));
        ASSERT_LE (std::abs ((double) value - exact), halfStep + 1.0e-11) << "at " << angle;
        ASSERT_LE (std::abs (value - library), std::nextafter (std::abs (library), 2.0f) - std::abs (library))
            << "at " << angle;
        equalToLibrary += value == library ? 1 : 0;
    }
    EXPECT_GT (equalToLibrary, numAngles * 95 / 100);
}

namespace
{
// The shapes at the start of a run: `from`, crossfading to `to` where they differ.
LfoShapeState startingShapes (int from, int to)
{
    LfoShapeState shapes;
    shapes.current = shapes.from = from;
    shapes.to = to;
    shapes.crossfadeActive = from != to;
    return shapes;
}

// The four phases advanced sample by sample with advanceLfo: the rate moving linearly from rateHz
// to rateEndHz over numSamples, a shape crossfade's amount rising over fadeLength.
struct PerSampleRun
{
    float rateHz, rateEndHz;
    int numSamples, fadeLength;
    bool isSectionTwo;

    // Samples start to start + n - 1, keeping each one's steps and crossfade amount for the chunked
    // run, and the outputs where asked; returns how many held values were drawn.
    int advance (std::array<LfoPhaseState, numLfoPhases>& lanes, const LfoShapeState& shapes, int start, int n,
                 const LfoContext& context, float (&increments)[maxLfoChunk][numLfoPhases], float (&fade)[maxLfoChunk],
                 float (*outputs)[numLfoPhases] = nullptr) const
    {
        int draws = 0;
        for (int j = 0; j < n; ++j)
        {
            const int k = start + j;
            const float rate = rateHz + (rateEndHz - rateHz) * (float) k / (float) numSamples;
            fade[j] = std::min (1.0f, (float) (k + 1) / (float) fadeLength);
            const float x = shapes.crossfadeActive ? fade[j] : 1.0f;
            for (int i = 0; i < numLfoPhases; ++i)
            {
                auto& lane = lanes[(size_t) i];
                const float before = lane.heldValue;
                const float out = advanceLfo (lane, shapes, isSectionTwo, i, rate, x, 0.6f, context);
                draws += lane.heldValue != before ? 1 : 0;
                increments[j][i] = lane.increment;
                if (outputs != nullptr)
                    outputs[j][i] = out;
            }
        }
        return draws;
    }
};
} // namespace

//==============================================================================
// The block run of the four phases against advanceLfo sample by sample: the same phases, draws
// in the same order and outputs within the Sine interpolation's error, for each shape, a shape
// crossfade, a moving rate and chunks of several lengths.
TEST (SectionLfoChunk, FollowsThePerSampleAdvance)
{
    struct Row
    {
        const char* name;
        int from, to;      // to != from: a crossfade from the start
        float rateHz;
        float rateEndHz;   // the rate moves linearly to here over the run
        int chunkLength;
        float tolerance;
    };
    const Row rows[] = {
        { "sine", 0, 0, 0.9f, 0.9f, 16, 3.0e-6f },       { "sine fast", 0, 0, 8.0f, 8.0f, 16, 2.0e-5f },
        { "triangle", 1, 1, 1.3f, 1.3f, 16, 1.0e-6f },   { "saw", 2, 2, 2.0f, 2.0f, 32, 1.0e-6f },
        { "square", 3, 3, 3.0f, 3.0f, 16, 1.0e-6f },     { "random", 4, 4, 6.0f, 6.0f, 16, 1.0e-6f },
        { "random moving", 4, 4, 2.0f, 9.0f, 7, 1.0e-6f }, { "sine moving", 0, 0, 0.2f, 4.0f, 16, 1.0e-5f },
        { "sine to square", 0, 3, 1.0f, 1.0f, 16, 1.0e-5f }, { "random to saw", 4, 2, 5.0f, 5.0f, 13, 1.0e-6f },
        { "one sample", 1, 4, 5.0f, 5.0f, 1, 1.0e-6f },
    };
    const float sampleRate = 48000.0f;
    float coefficients[numLfoShapes];
    for (int shape = 0; shape < numLfoShapes; ++shape)
        coefficients[shape] = std::exp (-1.0f / (lfoSmoothingMs (shape) * 0.001f * sampleRate));
    constexpr int numSamples = 12000;
    constexpr int fadeLength = 1200;

    for (const auto& r : rows)
    {
        juce::Random perSampleRandom (77), blockRandom (77);
        const LfoContext perSampleContext { sampleRate, coefficients, &perSampleRandom };
        const LfoContext blockContext { sampleRate, coefficients, &blockRandom };

        std::array<LfoPhaseState, numLfoPhases> expected, actual;
        for (int i = 0; i < numLfoPhases; ++i)
        {
            setLfoPhaseConstants (expected[(size_t) i], i);
            startLfoPhase (expected[(size_t) i], r.from, true, i, perSampleRandom);
            setRampLengthMs (expected[(size_t) i].outputRamp, sampleRate, 25.0);
            setLfoPhaseConstants (actual[(size_t) i], i);
            startLfoPhase (actual[(size_t) i], r.from, true, i, blockRandom);
            setRampLengthMs (actual[(size_t) i].outputRamp, sampleRate, 25.0);
        }
        LfoShapeState shapes = startingShapes (r.from, r.to);
        const PerSampleRun run { r.rateHz, r.rateEndHz, numSamples, fadeLength, true };

        float worst = 0.0f;
        int draws = 0;
        for (int start = 0; start < numSamples; start += r.chunkLength)
        {
            const int n = std::min (r.chunkLength, numSamples - start);
            float increments[maxLfoChunk][numLfoPhases];
            float fade[maxLfoChunk];
            draws += run.advance (expected, shapes, start, n, perSampleContext, increments, fade);
            LfoChunk chunk;
            chunk.length = n;
            chunk.increments = increments;
            chunk.crossfade = shapes.crossfadeActive ? fade : nullptr;
            advanceLfoChunk (actual, shapes, true, chunk, blockContext);

            for (int i = 0; i < numLfoPhases; ++i)
            {
                ASSERT_EQ (actual[(size_t) i].phase, expected[(size_t) i].phase) << r.name << " at " << start;
                ASSERT_EQ (actual[(size_t) i].heldValue, expected[(size_t) i].heldValue) << r.name << " at " << start;
                worst = std::max (worst, std::abs (actual[(size_t) i].smoothedOutput - expected[(size_t) i].smoothedOutput));
            }
            if (shapes.crossfadeActive && start + n >= fadeLength)
            {
                shapes.current = shapes.from = shapes.to;
                shapes.crossfadeActive = false;
            }
        }
        EXPECT_LT (worst, r.tolerance) << r.name;
        if (shapes.involvesRandom())
        {
            EXPECT_GT (draws, 0) << r.name;
        }
        EXPECT_EQ (blockRandom.nextInt(), perSampleRandom.nextInt()) << r.name << ": the same number of draws";
    }
}

// Each output of a chunk and the whole state after it, ramps included, against a plain lane
// advanced by advanceLfo sample by sample: to the bit where the chunk computes the same values
// (Square and Random), within a float step or so where Triangle and Saw restart their ramps at
// every sample (the step by the length's reciprocal), through edges, wraps with their draws, ramps that
// step on, rest, restart at every sample or meet targets within a float step (slow shapes at a
// high rate), outputs that settle by their held value, short ramps and ramps without length,
// crossfades and chunks of every length.
TEST (SectionLfoChunk, MatchesAPlainPerSampleLane)
{
    struct Row
    {
        const char* name;
        int from, to; // to != from: a crossfade from the start
        float rateHz, rateEndHz;
        float sampleRate;
        int rampSteps;
        std::vector<int> chunkLengths; // taken in turn
        float tolerance;               // 0: to the bit
    };
    const std::vector<int> mixed { 16, 1, 32, 5, 16, 3, 32, 7 };
    // Triangle and Saw step their ramps by the length's reciprocal, a float step or so from the
    // division's step.
    constexpr float lineSteps = 1.0e-6f;
    const Row rows[] = {
        { "triangle", 1, 1, 1.3f, 1.3f, 48000.0f, 1200, { 16 }, lineSteps },
        { "saw wrapping", 2, 2, 9.0f, 9.0f, 48000.0f, 1200, mixed, lineSteps },
        { "square edges", 3, 3, 7.0f, 7.0f, 48000.0f, 1200, { 16 }, 0.0f },
        { "square resting", 3, 3, 0.5f, 0.5f, 48000.0f, 240, mixed, 0.0f },
        { "random draws", 4, 4, 6.0f, 6.0f, 48000.0f, 1200, { 7 }, 0.0f },
        { "random fast", 4, 4, 40.0f, 50.0f, 22050.0f, 551, { 32 }, 0.0f },
        { "random settling", 4, 4, 0.3f, 0.3f, 22050.0f, 551, mixed, 0.0f },
        { "triangle slow at 192k", 1, 1, 0.01f, 0.01f, 192000.0f, 4800, { 32 }, lineSteps },
        { "saw slow at 192k", 2, 2, 0.01f, 0.02f, 192000.0f, 4800, mixed, lineSteps },
        { "square one-step ramp", 3, 3, 9.0f, 9.0f, 48000.0f, 1, mixed, 0.0f },
        { "random without ramp", 4, 4, 9.0f, 9.0f, 48000.0f, 0, mixed, 0.0f },
        { "square to saw", 3, 2, 2.0f, 2.0f, 48000.0f, 1200, mixed, lineSteps },
        { "random to triangle", 4, 1, 5.0f, 5.0f, 44100.0f, 1102, { 13 }, lineSteps },
        { "sine", 0, 0, 0.9f, 0.9f, 48000.0f, 1200, { 16 }, 2.0e-6f },
        { "sine fast", 0, 0, 8.0f, 8.0f, 48000.0f, 1200, mixed, 1.0e-4f },
        { "sine slow at 192k", 0, 0, 0.01f, 0.01f, 192000.0f, 4800, { 32 }, 1.0e-6f },
        { "sine to square", 0, 3, 1.0f, 1.0f, 48000.0f, 1200, { 16 }, 1.0e-5f },
        { "triangle to sine", 1, 0, 3.0f, 3.0f, 48000.0f, 1200, mixed, 1.0e-5f },
    };
    constexpr int numSamples = 9000;
    constexpr int fadeLength = 1200;

    for (const auto& r : rows)
    {
        float coefficients[numLfoShapes];
        for (int shape = 0; shape < numLfoShapes; ++shape)
            coefficients[shape] = std::exp (-1.0f / (lfoSmoothingMs (shape) * 0.001f * r.sampleRate));
        juce::Random perSampleRandom (5), blockRandom (5);
        const LfoContext perSampleContext { r.sampleRate, coefficients, &perSampleRandom };
        const LfoContext blockContext { r.sampleRate, coefficients, &blockRandom };

        std::array<LfoPhaseState, numLfoPhases> expected, actual;
        for (int i = 0; i < numLfoPhases; ++i)
        {
            for (auto* lanes : { &expected, &actual })
            {
                auto& state = (*lanes)[(size_t) i];
                setLfoPhaseConstants (state, i);
                startLfoPhase (state, r.from, false, i, lanes == &expected ? perSampleRandom : blockRandom);
                state.outputRamp.reset (r.rampSteps);
            }
        }
        LfoShapeState shapes = startingShapes (r.from, r.to);
        const PerSampleRun run { r.rateHz, r.rateEndHz, numSamples, fadeLength, false };

        float worst = 0.0f;
        int chunkIndex = 0;
        for (int start = 0; start < numSamples; ++chunkIndex)
        {
            const int n = std::min (r.chunkLengths[(size_t) chunkIndex % r.chunkLengths.size()], numSamples - start);
            float increments[maxLfoChunk][numLfoPhases], fade[maxLfoChunk], wanted[maxLfoChunk][numLfoPhases];
            run.advance (expected, shapes, start, n, perSampleContext, increments, fade, wanted);
            float outputs[maxLfoChunk][numLfoPhases];
            LfoChunk chunk;
            chunk.length = n;
            chunk.increments = increments;
            chunk.crossfade = shapes.crossfadeActive ? fade : nullptr;
            chunk.outputs = outputs;
            advanceLfoChunk (actual, shapes, false, chunk, blockContext);

            for (int i = 0; i < numLfoPhases; ++i)
            {
                const auto& e = expected[(size_t) i];
                const auto& a = actual[(size_t) i];
                ASSERT_EQ (a.phase, e.phase) << r.name << " at " << start;
                ASSERT_EQ (a.increment, e.increment) << r.name << " at " << start;
                ASSERT_EQ (a.heldValue, e.heldValue) << r.name << " at " << start;
                ASSERT_EQ (outputs[n - 1][i], a.smoothedOutput) << r.name << " at " << start;
                for (int j = 0; j < n; ++j)
                    worst = std::max (worst, std::abs (outputs[j][i] - wanted[j][i]));
                if (r.tolerance == 0.0f)
                {
                    ASSERT_EQ (a.smoothedOutput, e.smoothedOutput) << r.name << " at " << start << ", phase " << i;
                    ASSERT_EQ (a.outputRamp.getCurrentValue(), e.outputRamp.getCurrentValue()) << r.name << " at " << start;
                    ASSERT_EQ (a.outputRamp.getTargetValue(), e.outputRamp.getTargetValue()) << r.name << " at " << start;
                    ASSERT_EQ (a.outputRamp.step, e.outputRamp.step) << r.name << " at " << start;
                    ASSERT_EQ (a.outputRamp.countdown, e.outputRamp.countdown) << r.name << " at " << start;
                }
                else if (r.from != LfoShapeIndex::sine && r.to != LfoShapeIndex::sine)
                {
                    // The same targets; the steps by the reciprocal stay within the bound.
                    ASSERT_EQ (a.outputRamp.getTargetValue(), e.outputRamp.getTargetValue()) << r.name << " at " << start;
                    ASSERT_EQ (a.outputRamp.countdown, e.outputRamp.countdown) << r.name << " at " << start;
                    ASSERT_NEAR (a.outputRamp.getCurrentValue(), e.outputRamp.getCurrentValue(), r.tolerance) << r.name;
                    ASSERT_NEAR (a.outputRamp.step, e.outputRamp.step, r.tolerance) << r.name;
                }
                else
                {
                    // The per-sample Sine rotates between exact values, so its targets stray further;
                    // the line's values all restart the ramp, where a per-sample value within a float
                    // step of the target leaves it alone.
                    ASSERT_NEAR (a.outputRamp.getTargetValue(), e.outputRamp.getTargetValue(), 1.0e-5f) << r.name;
                    ASSERT_NEAR (a.outputRamp.getCurrentValue(), e.outputRamp.getCurrentValue(), r.tolerance) << r.name;
                }
            }
            start += n;
            if (shapes.crossfadeActive && start >= fadeLength)
            {
                shapes.current = shapes.from = shapes.to;
                shapes.crossfadeActive = false;
            }
        }
        if (r.tolerance == 0.0f)
        {
            EXPECT_EQ (worst, 0.0f) << r.name;
        }
        else
        {
            EXPECT_LT (worst, r.tolerance) << r.name;
        }
        EXPECT_EQ (blockRandom.nextInt(), perSampleRandom.nextInt()) << r.name << ": the same number of draws";
    }
}

// The open ramp of the LFO outputs steps as the engine's ramp does, through new targets, nearly
// equal targets, a jump and a ramp with no length.
TEST (SectionLfoChunk, OutputRampStepsAsTheEngineRamp)
{
    struct Row
    {
        const char* name;
        int steps;
        std::vector<float> targets; // one per sample; setRampTarget then getNextValue
    };
    const float nearlyOne = 1.0f + std::numeric_limits<float>::epsilon();
    const Row rows[] = {
        { "new target every sample", 8, { 0.1f, 0.2f, 0.35f, 0.5f, 0.4f, 0.3f, 0.1f, -0.2f, -0.4f, -0.45f } },
        { "held target runs out", 4, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f } },
        { "nearly equal target", 6, { 1.0f, nearlyOne, nearlyOne, 1.0f, 0.5f, 0.5f } },
        { "no length", 0, { 0.3f, 0.3f, -0.7f, 0.2f } },
    };
    for (const auto& r : rows)
    {
        EngineRamp engineRamp;
        OpenRamp ramp;
        engineRamp.reset (r.steps);
        ramp.reset (r.steps);
        for (size_t k = 0; k < r.targets.size(); ++k)
        {
            setRampTarget (engineRamp, r.targets[k]);
            setRampTarget (ramp, r.targets[k]);
            EXPECT_EQ (ramp.getNextValue(), engineRamp.getNextValue()) << r.name << " at " << k;
            EXPECT_EQ (ramp.isSmoothing(), engineRamp.isSmoothing()) << r.name << " at " << k;
            EXPECT_EQ (ramp.getTargetValue(), engineRamp.getTargetValue()) << r.name << " at " << k;
        }
    }
}

namespace
{
// Two copies of the four phases started alike, each drawing from its own random of one seed, for
// runs compared with each other: the output ramps take rampSteps, or 25 ms where it is negative.
struct TwinLfos
{
    TwinLfos (float sampleRate, int shape, bool isSectionTwo, int rampSteps, int seed)
        : randoms { juce::Random (seed), juce::Random (seed) },
          contexts { { sampleRate, coefficients, &randoms[0] }, { sampleRate, coefficients, &randoms[1] } }
    {
        for (int s = 0; s < numLfoShapes; ++s)
            coefficients[s] = std::exp (-1.0f / (lfoSmoothingMs (s) * 0.001f * sampleRate));
        start (shape, isSectionTwo, rampSteps);
    }

    void start (int shape, bool isSectionTwo, int rampSteps)
    {
        for (int i = 0; i < numLfoPhases; ++i)
            for (int k = 0; k < 2; ++k)
            {
                auto& state = states[k][(size_t) i];
                setLfoPhaseConstants (state, i);
                startLfoPhase (state, shape, isSectionTwo, i, randoms[k]);
                if (rampSteps < 0)
                    setRampLengthMs (state.outputRamp, contexts[k].sampleRate, 25.0);
                else
                    state.outputRamp.reset (rampSteps);
            }
    }

    float coefficients[numLfoShapes];
    juce::Random randoms[2];
    LfoContext contexts[2];
    std::array<LfoPhaseState, numLfoPhases> states[2];
};
} // namespace

// A Sine chunk starts its line from the last chunk's exact end where the phase and offset are
// still the ones it was computed for: the same outputs and states as computing it afresh, through
// chunks of every length and of one length, steps that change between chunks, crossfades away and
// back, a phase restart and a change of offset.
TEST (SectionLfoChunk, SineLineStartsFromTheLastChunkAsComputedAfresh)
{
    struct Row
    {
        const char* name;
        float rateHz;
        bool toggleSection; // the offsets change between chunks
        bool restart;       // new start phases half way
        bool crossfades;    // away to Triangle and back
        int length = 0;     // every chunk this long (0: lengths in turn)
        float rateMoveHz = 0.0f; // the rate moves by this every fifth chunk
    };
    const Row rows[] = {
        { "steady", 2.0f, false, false, false },
        { "fast", 30.0f, false, false, false },
        { "offsets change", 2.0f, true, false, false },
        { "phases restart", 5.0f, false, true, false },
        { "crossfades away and back", 3.0f, false, false, true },
        { "chunks of 16, rate moving", 2.0f, false, false, false, 16, 0.37f },
        { "chunks of 2, rate moving", 0.5f, false, false, false, 2, 0.11f },
    };
#if defined(__FMA__)
    constexpr float tolerance = 1.0e-6f;
#else
    constexpr float tolerance = 0.0f;
#endif
    const std::vector<int> lengths { 16, 1, 32, 5, 16, 3, 32, 7, 2 };
    constexpr float sampleRate = 48000.0f;
    constexpr int numChunks = 400;

    for (const auto& r : rows)
    {
        TwinLfos twins (sampleRate, LfoShapeIndex::sine, false, -1, 3);
        auto& cached = twins.states[0];
        auto& fresh = twins.states[1];
        const auto& cachedContext = twins.contexts[0];
        const auto& freshContext = twins.contexts[1];

        float worst = 0.0f;
        int usedLine = 0;
        float rateHz = r.rateHz;
        for (int k = 0; k < numChunks; ++k)
        {
            if (r.restart && k == numChunks / 2)
                twins.start (LfoShapeIndex::sine, false, -1);
            LfoShapeState shapes;
            if (r.crossfades && k % 40 >= 30)
                shapes = startingShapes (k % 40 < 35 ? 0 : 1, k % 40 < 35 ? 1 : 0);
            const bool sectionTwo = r.toggleSection && k % 2 == 1;
            const int n = r.length > 0 ? r.length : lengths[(size_t) k % lengths.size()];
            if (k % 5 == 4)
                rateHz += r.rateMoveHz;
            float increments[maxLfoChunk][numLfoPhases], fade[maxLfoChunk];
            for (int j = 0; j < n; ++j)
            {
                fade[j] = (float) (j + 1) / (float) n;
                for (int i = 0; i < numLfoPhases; ++i)
                    increments[j][i] = lfoPhaseConstants[(size_t) i].rateMultiplier * rateHz / sampleRate;
            }
            for (auto& state : fresh)
                state.lineEndPhase = -1.0f;
            float cachedOutputs[maxLfoChunk][numLfoPhases], freshOutputs[maxLfoChunk][numLfoPhases];
            LfoChunk chunk;
            chunk.length = n;
            chunk.increments = increments;
            chunk.crossfade = shapes.crossfadeActive ? fade : nullptr;
            const bool reusable = cached[0].lineEndPhase == cached[0].phase;
            chunk.outputs = cachedOutputs;
            advanceLfoChunk (cached, shapes, sectionTwo, chunk, cachedContext);
            chunk.outputs = freshOutputs;
            advanceLfoChunk (fresh, shapes, sectionTwo, chunk, freshContext);
            usedLine += reusable && n > 1 && ! shapes.crossfadeActive ? 1 : 0;

            for (int i = 0; i < numLfoPhases; ++i)
            {
                const auto& a = cached[(size_t) i];
                const auto& e = fresh[(size_t) i];
                ASSERT_EQ (a.phase, e.phase) << r.name << " at " << k;
                ASSERT_EQ (a.outputRamp.countdown, e.outputRamp.countdown) << r.name << " at " << k;
                for (int j = 0; j < n; ++j)
                    worst = std::max (worst, std::abs (cachedOutputs[j][i] - freshOutputs[j][i]));
                for (const float d : { a.smoothedOutput - e.smoothedOutput, a.outputRamp.current - e.outputRamp.current,
                                       a.outputRamp.target - e.outputRamp.target, a.outputRamp.step - e.outputRamp.step })
                    worst = std::max (worst, std::abs (d));
            }
            ASSERT_LE (worst, tolerance) << r.name << " at " << k;
        }
        // The start was taken from the last chunk for most chunks.
        EXPECT_GT (usedLine, numChunks / 3) << r.name;
    }
}

namespace
{
// Both smoothing stages of one phase along a Sine chunk's line, sample by sample in double
// precision: the line's values from the chunk's exact end sines, as the chunk takes them.
struct LineSmoothingModel
{
    double ramp = 0.0, output = 0.0;

    void run (float lineStart, float lineEnd, int n, int rampSteps, double coefficient, double* outputs)
    {
        const float slope = (lineEnd - lineStart) * (1.0f / (float) n);
        for (int j = 0; j < n; ++j)
        {
            const double target = j < n - 1 ? (double) lineStart + (double) slope * (double) (j + 1) : (double) lineEnd;
            ramp += (target - ramp) / (double) rampSteps;
            output = ramp + (output - ramp) * coefficient;
            outputs[j] = output;
        }
    }
};

float sineLineEnd (float phase, int shape, bool isSectionTwo, int i)
{
    const float offset = lfoPhaseOffset (shape, isSectionTwo, i);
    return sineRoundedFromDouble (twoPi * wrapPhase (phase + offset)) * lfoPhasePolarity (shape, i);
}
} // namespace

// A Sine chunk's two smoothing stages along its line against the same stages stepped in double
// precision: within a few float steps at every sample where the ramps move by more than a few
// float steps a sample, through slow and fast rates, sample rates from 22.05 to 192 kHz, both
// sections and chunks of every length (the stages stay in float from chunk to chunk, so their
// rounding must not add up).
TEST (SectionLfoChunk, SineLineSmoothingFollowsTheStagesInDouble)
{
    struct Row
    {
        const char* name;
        float sampleRate, rateHz;
        bool isSectionTwo;
        std::vector<int> chunkLengths; // taken in turn
        float tolerance;
    };
    // Where a ramp creeps by a few float steps a sample (slow rates near the sine's turns), the
    // chunk takes the float steps one by one as the per-sample form does, and their rounding
    // strays from the double steps by far more.
    constexpr float creeping = 5.0e-5f;
    // Elsewhere within the float steps' own distance from the double steps (about 1.2e-6).
    constexpr float closeToDouble = 1.5e-6f;
    const std::vector<int> mixed { 16, 1, 32, 5, 16, 3, 32, 7, 2 };
    const Row rows[] = {
        { "default rate", 48000.0f, 0.02f, false, { 16 }, creeping },
        { "section two default", 48000.0f, 0.23f, true, { 16 }, closeToDouble },
        { "moderate, mixed chunks", 48000.0f, 0.9f, false, mixed, closeToDouble },
        { "fast", 48000.0f, 8.0f, true, { 16 }, closeToDouble },
        { "fastest at 22.05k", 22050.0f, 50.0f, false, mixed, closeToDouble },
        { "slow at 192k", 192000.0f, 0.3f, false, { 32 }, creeping },
        { "fast at 192k", 192000.0f, 20.0f, true, mixed, closeToDouble },
    };
    constexpr int numChunks = 3000;

    for (const auto& r : rows)
    {
        TwinLfos lfo (r.sampleRate, LfoShapeIndex::sine, r.isSectionTwo, -1, 11);
        auto& states = lfo.states[0];
        const double coefficient = lfo.coefficients[LfoShapeIndex::sine];
        LineSmoothingModel models[numLfoPhases];
        for (int i = 0; i < numLfoPhases; ++i)
        {
            models[i].ramp = states[(size_t) i].outputRamp.current;
            models[i].output = states[(size_t) i].smoothedOutput;
        }
        const LfoShapeState shapes;
        float worst = 0.0f;
        for (int k = 0; k < numChunks; ++k)
        {
            const int n = r.chunkLengths[(size_t) k % r.chunkLengths.size()];
            float increments[maxLfoChunk][numLfoPhases], outputs[maxLfoChunk][numLfoPhases];
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < numLfoPhases; ++i)
                    increments[j][i] = lfoPhaseConstants[(size_t) i].rateMultiplier * r.rateHz / r.sampleRate;
            float startPhases[numLfoPhases];
            for (int i = 0; i < numLfoPhases; ++i)
                startPhases[i] = states[(size_t) i].phase;
            LfoChunk chunk;
            chunk.length = n;
            chunk.increments = increments;
            chunk.outputs = outputs;
            advanceLfoChunk (states, shapes, r.isSectionTwo, chunk, lfo.contexts[0]);

            for (int i = 0; i < numLfoPhases; ++i)
            {
                double expected[maxLfoChunk];
                models[i].run (sineLineEnd (startPhases[i], LfoShapeIndex::sine, r.isSectionTwo, i),
                               sineLineEnd (states[(size_t) i].phase, LfoShapeIndex::sine, r.isSectionTwo, i), n,
                               states[(size_t) i].outputRamp.length, coefficient, expected);
                for (int j = 0; j < n; ++j)
                    worst = std::max (worst, (float) std::abs (outputs[j][i] - expected[j]));
                worst = std::max (worst, (float) std::abs (states[(size_t) i].outputRamp.current - models[i].ramp));
            }
        }
        EXPECT_LT (worst, r.tolerance) << r.name;
    }
}
