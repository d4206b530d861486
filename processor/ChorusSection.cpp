/*
 * Renders one chorus section and adds it to a wet buffer shared with the other section. For each
 * block setUpBlock turns the controls into ramp targets and must run before processBlock, which
 * renders. The main chorus output stands in work1; two tarv choruses read it and write work2 and
 * work3; the output stage sums them, passes the sum through the weave and applies level, pan,
 * phase and power. Work whose inputs did not change is skipped by comparing them with
 * lastBlockWork, which prepare and reset clear because they move the ramps directly.
 */
#include "ChorusSection.h"

#include "DspUnits.h"

#include <cmath>

namespace
{
// +3 dB of the tarv choruses.
const float tarvGain = 0.5f * dbToGain (3.0f);

// Length of the steps in which moving chorus settings are updated; 32 samples are about 0.67 ms at
// 48 kHz.
constexpr int tarvChunkLength = 32;

// Settings of the two tarv choruses at no swirl; swirl moves them from here.
struct TarvChorusSettings
{
    float rate, depth, centreMs, feedback;
};
// The same numbers stand as base terms in setChorusSettingTargets, which takes over once the ramps
// feed the choruses, so a change here has to be made there as well.
constexpr TarvChorusSettings tarvChorusA { 0.14f, 0.84f, 14.5f, 0.22f };
constexpr TarvChorusSettings tarvChorusB { 0.22f, 0.94f, 23.0f, 0.31f };
constexpr float tarvShortestCentreMs = 1.0f;
constexpr float tarvLongestCentreMs = 100.0f;

// The control is a float and the cast drops its fraction, so 2.9 selects shape 2 before the clamp.
int shapeFromValue (float value) noexcept
{
    return clampShapeIndex ((int) value);
}
} // namespace

//==============================================================================
void ChorusSection::prepare (int sectionIndex, double sampleRate, int blockSize, int mainDelayLength,
                             juce::Random& random)
{
    sampleRate = std::max (sampleRate, 1.0);
    const int b = std::max (blockSize, 1);
    const juce::dsp::ProcessSpec monoSpec { sampleRate, (juce::uint32) b, 1 };
    const juce::dsp::ProcessSpec stereoSpec { sampleRate, (juce::uint32) b, 2 };
    const bool isTwo = sectionIndex == 1;
    // Without this the cached output gains and the record of an idle weave would also outlive the
    // state they were taken from.
    lastBlockWork = {};
    forgetMainChorusValues();

    // Shape
    const int shape = shapeFromValue (controls.waveform);
    // All three indices and the requested one agree, so the next setUpBlock sees no new shape. An
    // old request left in waveformIndex would start a crossfade straight away.
    shapes.current = shapes.from = shapes.to = shape;
    waveformIndex.store (shape, std::memory_order_relaxed);
    shapes.crossfadeActive = false;
    setRampLengthMs (shapes.crossfade, sampleRate, 25.0);
    // A crossfade value of 1 means the fade is over.
    setRampValue (shapes.crossfade, 1.0f);

    // Main delay lines
    for (auto* line : { &mainLineLeft, &mainLineRight })
    {
        line->setMaximumDelayInSamples (mainDelayLength);
        line->prepare (monoSpec);
        line->reset();
    }

    // Weave voices, taps, diffusers, high-passes and unit
    weave.prepare (sectionIndex, sampleRate, monoSpec, mainDelayLength);

    // Tarv choruses. The framework's prepare re-creates its delay line, so it runs only when the
    // rate, block size or channel count changed; otherwise a reset gives the same state without allocating.
    const bool chorusSpecChanged = ! chorusesPrepared || chorusSpec.sampleRate != stereoSpec.sampleRate
                                   || chorusSpec.maximumBlockSize != stereoSpec.maximumBlockSize
                                   || chorusSpec.numChannels != stereoSpec.numChannels;
    for (auto* chorus : { &chorusA, &chorusB })
    {
        // The test was made once ahead of the loop, so both choruses take the same path; the
        // stored spec is replaced only afterwards.
        if (chorusSpecChanged)
            chorus->prepare (sampleRate);
        chorus->reset();
    }
    chorusSpec = stereoSpec;
    chorusesPrepared = true;

    for (auto [chorus, settings] : { std::pair (&chorusA, tarvChorusA), std::pair (&chorusB, tarvChorusB) })
    {
        chorus->setRate (settings.rate);
        chorus->setDepth (settings.depth);
        chorus->setCentreDelay (settings.centreMs);
        chorus->setFeedback (settings.feedback);
        // Fully wet, because the output stage adds the main chorus itself and a dry share here
        // would count it twice.
        chorus->setMix (1.0f);
    }

    // Work buffers (grow only)
    for (auto* buffer : { &work1, &work2, &work3 })
    {
        buffer->setSize (2, b, false, false, true);
        buffer->clear();
    }
    // Channels 0 and 1 take the signal through the weave, channels 2 and 3 the fast and slow react
    // values per sample.
    weaveBuffer.setSize (4, b, false, false, true);

    // Ramp lengths
    struct Length
    {
        EngineRamp* ramp;
        double ms;
    };
    // Times are in milliseconds, so the sample counts follow the rate: 65 ms is 3120 samples at 48
    // kHz. The LFO rate ramp gets only its length here; the engine sets its value right after this
    // call.
    const Length lengths[] {
        { &depthRamp, 65.0 },        { &detuneRamp, 85.0 },      { &reactFastRamp, 60.0 },
        { &reactSlowRamp, 140.0 },   { &spaceRamp, 110.0 },      { &swirlRamp, 85.0 },
        { &panRamp, 20.0 },          { &levelRamp, 20.0 },       { &lfoRateRamp, 90.0 },
        { &powerRamp, 35.0 },        { &phaseRamp, 35.0 },       { &tarvRamp, 80.0 },
        { &feedbackMixRamp, 140.0 }, { &spaceJumpRamp, 25.0 },   { &swirlCrossfadeRamp, 55.0 },
        { &duckRamp, 10.0 },         { &rateARamp, 80.0 },       { &rateBRamp, 80.0 },
        { &depthARamp, 80.0 },       { &depthBRamp, 80.0 },      { &centreARamp, 80.0 },
        { &centreBRamp, 80.0 },      { &feedbackARamp, 80.0 },   { &feedbackBRamp, 80.0 },
    };
    for (const auto& l : lengths)
        setRampLengthMs (*l.ramp, sampleRate, l.ms);
    for (auto& phase : lfo)
        setRampLengthMs (phase.outputRamp, sampleRate, 25.0);
    for (auto* ramp : { &delayFromLeft, &delayFromRight, &delayToLeft, &delayToRight })
        setRampLengthMs (*ramp, sampleRate, 25.0);
    setRampLengthMs (sideModulationRamp, sampleRate, 15.0);
    setRampLengthMs (stereoOffsetRamp, sampleRate, 40.0);

    // Values
    const float space = controls.space;
    const float swirl = clamp01 (controls.swirl);
    const float react = controls.react;

    setRampValue (depthRamp, controls.depth);
    setRampValue (detuneRamp, controls.detune);
    setRampValue (reactFastRamp, react);
    setRampValue (reactSlowRamp, react);
    setRampValue (spaceRamp, space);
    lastRawSpace = space;
    setRampValue (panRamp, controls.pan);
    setRampValue (levelRamp, controls.level);
    setRampValue (swirlRamp, swirl);
    // Power of exactly 0.5 counts as on, while phase and tarv need more than 0.5 to switch. The
    // same comparisons stand in setUpBlock and must agree, or the first block would start a ramp.
    setRampValue (powerRamp, controls.power < 0.5f ? 0.0f : 1.0f);
    // The phase ramp is a sign. Running from 1 to -1 it passes through 0, so an inversion fades
    // out and back in instead of jumping.
    setRampValue (phaseRamp, controls.phase > 0.5f ? -1.0f : 1.0f);
    setRampValue (tarvRamp, controls.tarv > 0.5f ? 1.0f : 0.0f);

    // Space is in milliseconds and the four delay ramps in samples: 20 ms at 48 kHz gives 960.
    const float spaceSamples = space * 0.001f * (float) sampleRate;
    for (auto* ramp : { &delayFromLeft, &delayFromRight, &delayToLeft, &delayToRight })
        setRampValue (*ramp, spaceSamples);
    setRampValue (swirlCrossfadeRamp, 1.0f);
    swirlCrossfadeActive = false;
    // Both ends of the swirl crossfade sit on the same value, so no fade is pending.
    swirlFrom = swirlTo = rawSwirl = swirl;

    setRampValue (sideModulationRamp, waveformCoefficient (shape));
    setRampValue (stereoOffsetRamp, 0.0f);
    setRampValue (duckRamp, 1.0f);
    randomSpreadDirection = 1.0f;
    setRampValue (spaceJumpRamp, 0.0f);
    spaceHoldCounter = 0;
    spaceJumpDetected = false;
    sampleExactModulation = true;

    // Jumps, so the first block starts at the settings for the present swirl and does not sweep
    // there from the plain ones set above.
    setChorusSettingTargets (swirl, true);

    // LFO phases: phase, then held value, for phase 0 to 3
    for (int i = 0; i < numLfoPhases; ++i)
    {
        setLfoPhaseConstants (lfo[(size_t) i], i);
        startLfoPhase (lfo[(size_t) i], shape, isTwo, i, random);
    }
}

// Returns to a start state without changing any buffer size or ramp length. The ramps for depth,
// pan, level, power, phase, tarv and LFO rate are left where they stand, unlike in prepare, and go
// on from there.
void ChorusSection::reset (int sectionIndex, float sampleRate, juce::Random& random)
{
    const bool isTwo = sectionIndex == 1;
    lastBlockWork = {};
    forgetMainChorusValues();

    mainLineLeft.reset();
    mainLineRight.reset();
    weave.reset (sectionIndex);

    chorusA.reset();
    chorusB.reset();
    chorusA.setFeedback (tarvChorusA.feedback);
    chorusB.setFeedback (tarvChorusB.feedback);

    work1.clear();
    work2.clear();
    work3.clear();

    const int shape = shapeFromValue (controls.waveform);
    shapes.current = shapes.from = shapes.to = shape;
    // Replaces a pending request as well, otherwise the next block would fade from the control's
    // shape to the one asked for earlier.
    waveformIndex.store (shape, std::memory_order_relaxed);
    setRampValue (shapes.crossfade, 1.0f);
    shapes.crossfadeActive = false;

    setRampValue (detuneRamp, controls.detune);
    const float react = controls.react;
    setRampValue (reactFastRamp, react);
    setRampValue (reactSlowRamp, react);

    const float space = controls.space;
    setRampValue (spaceRamp, space);
    lastRawSpace = space;
    const float spaceSamples = space * 0.001f * sampleRate;
    for (auto* ramp : { &delayFromLeft, &delayFromRight, &delayToLeft, &delayToRight })
        setRampValue (*ramp, spaceSamples);
    setRampValue (swirlCrossfadeRamp, 1.0f);
    swirlCrossfadeActive = false;
    setRampValue (sideModulationRamp, waveformCoefficient (shape));
    setRampValue (stereoOffsetRamp, 0.0f);
    setRampValue (spaceJumpRamp, 0.0f);
    setRampValue (duckRamp, 1.0f);
    randomSpreadDirection = 1.0f;
    spaceHoldCounter = 0;
    spaceJumpDetected = false;
    sampleExactModulation = true;

    const float swirl = clamp01 (controls.swirl);
    setRampValue (swirlRamp, swirl);
    swirlFrom = swirlTo = rawSwirl = swirl;
    // The ramps jump to the swirl's settings here, and the choruses receive them with the next
    // block, since the cleared record makes processTarvChoruses set every value again.
    setChorusSettingTargets (swirl, true);

    for (int i = 0; i < numLfoPhases; ++i)
        startLfoPhase (lfo[(size_t) i], shape, isTwo, i, random);
}

// Feedback mix and the tarv chorus settings from the swirl band weights; `jump` sets them at once.
void ChorusSection::setChorusSettingTargets (float swirl, bool jump) noexcept
{
    const auto w = macroBandWeights (swirl);
    // Each value is a base plus a share per band. If only w[1] were 1, the feedback mix would be
    // 0.18, rate A 0.14 * 1.9 = 0.266, centre A 21 ms, and depth B 0.94 + 0.08 = 1.02, cut to 1.
    // With all weights at 0 the tarv settings are the plain ones and the feedback mix is 0.
    const float values[9] {
        juce::jlimit (0.0f, 0.985f, 0.68f * w[0] + 0.18f * w[1] + 0.06f * w[2] + 0.025f * w[3]),
        0.14f * (1.0f + 0.22f * w[0] + 0.9f * w[1] + 0.9f * w[2] + 1.25f * w[3]),
        0.22f * (1.0f - 0.05f * w[0] + 0.78f * w[1] + 0.82f * w[2] + 1.05f * w[3]),
        clamp01 (0.84f + 0.06f * w[0] + 0.15f * w[1] + 0.08f * w[2] + 0.07f * w[3]),
        clamp01 (0.94f + 0.04f * w[0] + 0.08f * w[1] + 0.05f * w[2] + 0.04f * w[3]),
        14.5f + 1.4f * w[0] + 6.5f * w[1] + 4.2f * w[2] + 5.2f * w[3],
        23.0f + 2.0f * w[0] + 8.0f * w[1] + 5.2f * w[2] + 6.2f * w[3],
        juce::jlimit (0.2f, 0.35f, 0.22f + 0.05f * w[1] + 0.04f * w[2] + 0.03f * w[3]),
        juce::jlimit (0.2f, 0.35f, 0.31f + 0.03f * w[1] + 0.02f * w[2] + 0.01f * w[3]),
    };
    // Matched to the values by position, so both lists must keep the same order.
    EngineRamp* ramps[9] { &feedbackMixRamp, &rateARamp, &rateBRamp, &depthARamp, &depthBRamp,
                           &centreARamp, &centreBRamp, &feedbackARamp, &feedbackBRamp };
    for (int i = 0; i < 9; ++i)
    {
        if (jump)
            setRampValue (*ramps[i], values[i]);
        else
            setRampTarget (*ramps[i], values[i]);
    }
}

//==============================================================================
void ChorusSection::setUpBlock (const SectionBlockContext& context)
{
    // The ramps that each follow one control (the LFO rate is re-targeted by the processor first)
    if (! unchangedPlainControls())
    {
        setRampTarget (detuneRamp, controls.detune);
        setRampTarget (depthRamp, controls.depth);
        // One control feeds two ramps, of 60 and 140 ms: the weave's per-sample input gets a quick
        // and a slow version of the same move.
        setRampTarget (reactFastRamp, controls.react);
        setRampTarget (reactSlowRamp, controls.react);
        setRampTarget (panRamp, controls.pan);
        setRampTarget (levelRamp, controls.level);
        setRampTarget (powerRamp, controls.power < 0.5f ? 0.0f : 1.0f);
        setRampTarget (phaseRamp, controls.phase > 0.5f ? -1.0f : 1.0f);
        setRampTarget (tarvRamp, controls.tarv > 0.5f ? 1.0f : 0.0f);
    }

    // Shape crossfade
    const int requested = clampShapeIndex (waveformIndex.load (std::memory_order_relaxed));
    // Compared with the shape being faded to, so a request already under way does not restart its
    // fade on every block.
    if (requested != shapes.to)
    {
        // A new request in mid-fade starts again from shapes.current with the crossfade at 0, not
        // from the blend reached so far.
        shapes.from = shapes.current;
        shapes.to = requested;
        setRampValue (shapes.crossfade, 0.0f);
        shapes.crossfade.setTargetValue (1.0f);
        shapes.crossfadeActive = true;
    }

    // The weave's shaping
    const float w = clamp01 (reactSlowRamp.getCurrentValue());
    const bool unitStereo = context.numChannels >= 2 && ! context.monoLayout;
    if (! unchangedWeaveControls (context, w, unitStereo))
    {
        weave.setShapingTargets (w);
        weave.setUnitControls (w, sectionBaseRateHz (controls, context.hostBpm), unitStereo);
    }

    // Space
    const bool spaceHeld = context.spaceKnobHeld != nullptr && context.spaceKnobHeld->load (std::memory_order_relaxed);
    const float space = controls.space;
    // A move of more than 20 ms between two blocks counts as a jump unless the knob is held: 10 to
    // 45 ms does, 10 to 25 does not. A fast drag is thus treated as a glide.
    spaceJumpDetected = ! spaceHeld && std::abs (space - lastRawSpace) > 20.0f;
    setRampTarget (spaceRamp, space);
    // Updated while the knob is held too, so letting go does not make the whole drag look like one
    // jump.
    lastRawSpace = space;

    // Swirl
    const bool swirlHeld = context.swirlKnobHeld != nullptr && context.swirlKnobHeld->load (std::memory_order_relaxed);
    const float swirl = controls.swirl;
    setRampTarget (swirlRamp, swirl);
    rawSwirl = clamp01 (swirl);
    // Under the hand the swirl is followed directly: a running crossfade is dropped and both ends
    // move to the new value.
    if (swirlHeld)
    {
        swirlFrom = swirlTo = rawSwirl;
        swirlCrossfadeActive = false;
        setRampValue (swirlCrossfadeRamp, 1.0f);
    }
    else if (! swirlCrossfadeActive)
    {
        // From 0.30 a move to 0.40 starts a crossfade, a move to 0.35 does not. While a fade runs
        // neither end is changed here, and a new value is kept only in rawSwirl.
        if (std::abs (rawSwirl - swirlFrom) > 0.075f)
        {
            swirlTo = rawSwirl;
            setRampValue (swirlCrossfadeRamp, 0.0f);
            swirlCrossfadeRamp.setTargetValue (1.0f);
            swirlCrossfadeActive = true;
        }
        else
        {
            // Small steps carry both ends along, so a slow sweep in steps of 0.05 per block does
            // not add up to a fade.
            swirlFrom = swirlTo = rawSwirl;
        }
    }

    // The chorus settings follow the smoothed swirl, so while that ramp moves they get new targets
    // from block to block.
    const float settingSwirl = clamp01 (swirlRamp.getCurrentValue());
    if (! unchangedSettingSwirl (settingSwirl))
        setChorusSettingTargets (settingSwirl, false);

    // The next block without a jump sends this ramp back to 0.
    setRampTarget (spaceJumpRamp, spaceJumpDetected ? 1.0f : 0.0f);
    // Set last, when every check above has stored its inputs, so one flag can vouch for all of
    // them.
    lastBlockWork.valid = true;
}

// The targets these set depend on nothing else, and setting the same targets again changes
// nothing; preparation and reset, which set the ramps themselves, forget the last inputs.
bool ChorusSection::unchangedSettingSwirl (float swirl) noexcept
{
    // These checks compare and store in one call, so each may be asked only once per block: a
    // second call would report no change and the update would be lost.
    auto& last = lastBlockWork;
    const bool same = reuseUnchangedBlockWork && last.valid && swirl == last.settingSwirl;
    last.settingSwirl = swirl;
    return same;
}

bool ChorusSection::unchangedPlainControls() noexcept
{
    auto& last = lastBlockWork;
    const float values[] { controls.detune, controls.depth, controls.react, controls.pan,
                           controls.level,  controls.power, controls.phase, controls.tarv };
    // Adding a control to this list without enlarging the stored array fails to compile.
    static_assert (std::size (values) == std::tuple_size_v<decltype (last.plain)>);
    bool same = reuseUnchangedBlockWork && last.valid;
    // Runs to the end even after a difference, because every value has to be stored for the next
    // block. A NaN is unequal to itself and so counts as a change.
    for (size_t i = 0; i < last.plain.size(); ++i)
    {
        same = same && values[i] == last.plain[i];
        last.plain[i] = values[i];
    }
    return same;
}

bool ChorusSection::unchangedWeaveControls (const SectionBlockContext& context, float react, bool stereo) noexcept
{
    auto& last = lastBlockWork;
    // Time, rate, synced rate and tempo are compared because the base rate handed to the weave is
    // computed from the controls and the tempo. They are compared as inputs, which saves computing
    // that rate.
    const bool same = reuseUnchangedBlockWork && last.valid && react == last.shapingReact
                      && controls.time == last.time && controls.rate == last.rate
                      && controls.rateBpm == last.rateBpm && context.hostBpm == last.bpm && stereo == last.unitStereo;
    last.shapingReact = react;
    last.time = controls.time;
    last.rate = controls.rate;
    last.rateBpm = controls.rateBpm;
    last.bpm = context.hostBpm;
    last.unitStereo = stereo;
    return same;
}

// An idle weave given the same inputs again stays as it is: the call is skipped.
void ChorusSection::beginWeaveBlock (const WeaveEngine::BlockInputs& inputs) noexcept
{
    auto& last = lastBlockWork;
    const auto& l = last.weaveInputs;
    // The valid flag is not needed: weaveLeftIdle becomes true only after a beginBlock that stored
    // its inputs. A running weave gets the call in every block.
    if (reuseUnchangedBlockWork && last.weaveLeftIdle && inputs.reactAmount == l.reactAmount
        && inputs.fastReact == l.fastReact && inputs.fastReactMoving == l.fastReactMoving
        && inputs.spaceMs == l.spaceMs && inputs.detune == l.detune && inputs.sampleRate == l.sampleRate
        && inputs.mainDelayLength == l.mainDelayLength)
        return;
    weave.beginBlock (inputs);
    last.weaveInputs = inputs;
    last.weaveLeftIdle = ! weave.isRunning();
}

//==============================================================================
void ChorusSection::processBlock (const SectionBlockContext& context, const float* inLeft, const float* inRight,
                                  float* wetLeft, float* wetRight, int numSamples) noexcept
{
    // A block longer than prepared adds nothing to the wet buffers.
    if (numSamples < 1 || work1.getNumSamples() < numSamples || weaveBuffer.getNumSamples() < numSamples)
        return;

    // Comes first, as the tarv choruses and the output stage read its result from work1. A missing
    // right input is replaced by the left one.
    processMainChorus (context, inLeft, inRight != nullptr ? inRight : inLeft, numSamples);
    processTarvChoruses (numSamples);

    WeaveEngine::BlockInputs weaveInputs;
    // Read before processOutputStage moves both react ramps on over this block.
    weaveInputs.reactAmount = clamp01 (reactSlowRamp.getCurrentValue());
    weaveInputs.fastReact = clamp01 (reactFastRamp.getCurrentValue());
    weaveInputs.fastReactMoving = reactFastRamp.isSmoothing();
    weaveInputs.spaceMs = spaceRamp.getCurrentValue();
    weaveInputs.detune = detuneRamp.getCurrentValue();
    weaveInputs.sampleRate = context.sampleRate;
    weaveInputs.mainDelayLength = context.mainDelayLength;
    // Has to precede the output stage, which asks the weave whether it runs and picks its signal
    // path by the answer.
    beginWeaveBlock (weaveInputs);

    processOutputStage (context, wetLeft, wetRight, numSamples);
}

namespace
{
// Size of the stack arrays that ramp values are written to, so no chunk may be longer.
constexpr int outputChunkLength = 64;

// A value per sample, or one for the whole block: the loops below take either.
inline float valueAt (const float* values, int k) noexcept { return values[k]; }
// Lets one loop body serve a constant as well as an array; the index is ignored.
inline float valueAt (float value, int) noexcept { return value; }

// main + (a + b) * tarvGain * tarv, sample by sample.
template <typename Tarv>
void addTarvChoruses (const float* __restrict main, const float* __restrict a, const float* __restrict b, Tarv tarv,
                      float* __restrict out, int numSamples) noexcept
{
    // The pointers are promised not to overlap, so the output must be a buffer of its own and not
    // one of the inputs.
    for (int k = 0; k < numSamples; ++k)
        out[k] = (a[k] + b[k]) * tarvGain * valueAt (tarv, k) + main[k];
}

// out += (main + (a + b) * tarvGain * tarv) * pan * gain: addTarvChoruses then addPanned in one pass.
void addTarvPanned (const float* __restrict main, const float* __restrict a, const float* __restrict b, float tarv,
                    float pan, float gain, float* __restrict out, int numSamples) noexcept
{
    // Keeps the order of operations of the two separate passes, so changing from one path to the
    // other between blocks does not alter the arithmetic.
    for (int k = 0; k < numSamples; ++k)
    {
        const float z = (a[k] + b[k]) * tarvGain * tarv + main[k];
        out[k] += z * pan * gain;
    }
}

// out += z * pan * gain.
template <typename Pan, typename Gain>
void addPanned (const float* __restrict z, Pan pan, Gain gain, float* __restrict out, int numSamples) noexcept
{
    for (int k = 0; k < numSamples; ++k)
        out[k] += z[k] * valueAt (pan, k) * valueAt (gain, k);
}

// out += 0.5 (zL panLeft + zR panRight) gain: both sides into one channel.
template <typename Pan, typename Gain>
void addPannedMono (const float* __restrict zL, const float* __restrict zR, Pan panLeft, Pan panRight, Gain gain,
                    float* __restrict out, int numSamples) noexcept
{
    // The half makes it an average of the sides. With equal sides and the pan in the centre, where
    // both pan gains are about 0.707, the result is 0.707 of one side.
    for (int k = 0; k < numSamples; ++k)
        out[k] += 0.5f * (zL[k] * valueAt (panLeft, k) + zR[k] * valueAt (panRight, k)) * valueAt (gain, k);
}

// The react values the weave reads, clamped to [0, 1], one per sample.
void fillReact (EngineRamp& ramp, float* values, int numSamples) noexcept
{
    // A false result means nothing was written because the ramp rests; the whole block then gets
    // its clamped target.
    if (fillRamp (ramp, values, numSamples))
    {
        for (int k = 0; k < numSamples; ++k)
            values[k] = clamp01 (values[k]);
    }
    else
    {
        std::fill (values, values + numSamples, clamp01 (ramp.getTargetValue()));
    }
}
} // namespace

void ChorusSection::processTarvChoruses (int numSamples) noexcept
{
    // Not heard: the choruses' lines take the main chorus output, without the reads. Heard, they
    // process it into buffers 2 and 3.
    const bool silent = tarvSilent();

    // With every setting at rest the settings are the same for each chunk: one chunk for the block.
    bool settingsMoving = false;
    // These are eight of the nine ramps setChorusSettingTargets drives. The feedback mix is left
    // out, since the tarv choruses do not use it.
    for (const auto* ramp : { &rateARamp, &depthARamp, &centreARamp, &feedbackARamp, &rateBRamp, &depthBRamp,
                              &centreBRamp, &feedbackBRamp })
        settingsMoving = settingsMoving || ramp->isSmoothing();
    // A block of 512 samples runs as 16 chunks while a setting moves and as one when all rest.
    const int chunkLength = settingsMoving ? tarvChunkLength : numSamples;

    // At rest since the last block, which set the resting values: the ramps stay where they are
    // (a resting ramp moves only once a new target sets it smoothing, and preparation and reset
    // clear the flag) and the setters would change nothing.
    auto& last = lastBlockWork;
    const bool settingsKept = ! settingsMoving && reuseUnchangedBlockWork && last.tarvSettingsSet;

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        // The last chunk takes what is left: 100 samples run as 32, 32, 32 and 4.
        const int length = std::min (chunkLength, numSamples - start);

        if (! settingsKept)
        {
            // Moves each ramp on by the chunk and uses the result for all of it, so a moving
            // setting changes in small steps instead of once per block.
            chorusA.setRate (rateARamp.skip (length));
            chorusA.setDepth (depthARamp.skip (length));
            chorusA.setCentreDelay (juce::jlimit (tarvShortestCentreMs, tarvLongestCentreMs, centreARamp.skip (length)));
            chorusA.setFeedback (feedbackARamp.skip (length));
            chorusB.setRate (rateBRamp.skip (length));
            chorusB.setDepth (depthBRamp.skip (length));
            chorusB.setCentreDelay (juce::jlimit (tarvShortestCentreMs, tarvLongestCentreMs, centreBRamp.skip (length)));
            chorusB.setFeedback (feedbackBRamp.skip (length));
        }

        const float* inL = work1.getReadPointer (0, start);
        const float* inR = work1.getReadPointer (1, start);
        if (silent)
        {
            // Buffers 2 and 3 are not written on this path and still hold older audio. The output
            // stage must not read them then, which is why it asks tarvSilent again, before it
            // moves the tarv ramp.
            chorusA.idle (inL, inR, length);
            chorusB.idle (inL, inR, length);
        }
        else
        {
            chorusA.process (inL, inR, work2.getWritePointer (0, start), work2.getWritePointer (1, start), length);
            chorusB.process (inL, inR, work3.getWritePointer (0, start), work3.getWritePointer (1, start), length);
        }
    }

    // Settled, the values just set are the ramps' own.
    last.tarvSettingsSet = ! settingsMoving;
}

void ChorusSection::processOutputStage (const SectionBlockContext& context, float* wetLeft, float* wetRight,
                                        int numSamples) noexcept
{
    const bool stereoOut = wetRight != nullptr && context.numChannels >= 2;

    // Noted before any ramp moves, since the end of this method needs to know which ramps the
    // chunk loop has moved already.
    const bool levelMoving = levelRamp.isSmoothing();
    const bool panMoving = panRamp.isSmoothing();
    // The gains of the level and pan where they start this block, computed again only for new values.
    auto& last = lastBlockWork;
    const float levelNow = levelRamp.getCurrentValue(), panNow = panRamp.getCurrentValue();
    // These cached gains serve as block constants and are used only where the level or pan rests;
    // a moving one is worked out per sample below.
    if (! (reuseUnchangedBlockWork && last.outputGainsSet && levelNow == last.outputLevel))
    {
        last.outputLevel = levelNow;
        last.outputGain = dbToGain (levelNow);
    }
    if (! (reuseUnchangedBlockWork && last.outputGainsSet && panNow == last.outputPan))
    {
        // Equal-power pan: -1 gives an angle of 0 and gains 1 and 0, the centre gives pi / 4 and
        // about 0.707 on both sides, +1 gives pi / 2 and gains 0 and 1.
        const float theta = (panNow + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
        last.outputPan = panNow;
        last.outputPanLeft = std::cos (theta);
        last.outputPanRight = std::sin (theta);
    }
    last.outputGainsSet = true;
    const float blockLevel = last.outputGain;
    const float blockPanLeft = last.outputPanLeft;
    const float blockPanRight = last.outputPanRight;

    const float* buf1L = work1.getReadPointer (0);
    const float* buf1R = work1.getReadPointer (1);
    const float* buf2L = work2.getReadPointer (0);
    const float* buf2R = work2.getReadPointer (1);
    const float* buf3L = work3.getReadPointer (0);
    const float* buf3R = work3.getReadPointer (1);

    // Tarv choruses onto the main chorus, then the weave engine over the block. An idle weave
    // passes its input as it is: the gains then read the main chorus (and its tarv sum) in place.
    float* xL = weaveBuffer.getWritePointer (0);
    float* xR = weaveBuffer.getWritePointer (1);
    float* fastReact = weaveBuffer.getWritePointer (2);
    float* slowReact = weaveBuffer.getWritePointer (3);
    const bool weaveIdle = ! weave.isRunning();
    // Decides between block constants and per-sample gains; one moving ramp of the four is enough
    // for the slower path.
    const bool gainsRest = ! powerRamp.isSmoothing() && ! phaseRamp.isSmoothing() && ! levelMoving && ! panMoving;
    // Idle weave, resting tarv and gains on a stereo output: the tarv sum goes straight into the gains.
    const bool tarvIntoGains = weaveIdle && gainsRest && stereoOut && ! tarvSilent() && ! tarvRamp.isSmoothing();
    // Points at the weave's buffers unless nothing has to be added or processed, in which case it
    // is turned to work1 below and the copy is saved.
    const float* zL = xL;
    const float* zR = xR;
    if (tarvSilent())
    {
        if (weaveIdle)
        {
            zL = buf1L;
            zR = buf1R;
        }
        else
        {
            // A running weave writes its result over its input, so it gets a copy and work1 stays
            // as the main chorus left it.
            juce::FloatVectorOperations::copy (xL, buf1L, numSamples);
            juce::FloatVectorOperations::copy (xR, buf1R, numSamples);
        }
        // Keeps the ramp in step with time although its values are not used.
        tarvRamp.skip (numSamples);
    }
    else if (! tarvRamp.isSmoothing())
    {
        // Going into the gains' pass instead, the sum is not written out here.
        if (! tarvIntoGains)
        {
            addTarvChoruses (buf1L, buf2L, buf3L, tarvRamp.getTargetValue(), xL, numSamples);
            addTarvChoruses (buf1R, buf2R, buf3R, tarvRamp.getTargetValue(), xR, numSamples);
        }
    }
    else
    {
        for (int start = 0; start < numSamples; start += outputChunkLength)
        {
            const int length = std::min (outputChunkLength, numSamples - start);
            float tarv[outputChunkLength];
            // Also moves the ramp on, so it must be called once per chunk and serve both sides: a
            // second call for the right side would run the ramp at double speed.
            fillRampOrConstant (tarvRamp, tarv, length);
            addTarvChoruses (buf1L + start, buf2L + start, buf3L + start, tarv, xL + start, length);
            addTarvChoruses (buf1R + start, buf2R + start, buf3R + start, tarv, xR + start, length);
        }
    }

    if (weave.isRunning())
    {
        // The per-sample react values are needed only by a running weave. Filling them moves the
        // ramps on by the block, just as the skips in the other branch do.
        fillReact (reactFastRamp, fastReact, numSamples);
        fillReact (reactSlowRamp, slowReact, numSamples);
    }
    else
    {
        // Idle: the signal passes; the react and weave ramps move all the same.
        reactFastRamp.skip (numSamples);
        reactSlowRamp.skip (numSamples);
    }
    // Idle, in place, it only moves its ramps on.
    weave.process (xL, xR, fastReact, slowReact, xL, xR, numSamples);

    // On this path the sum was not written to xL and xR, so zL and zR hold nothing usable; the
    // main and tarv buffers are read directly.
    if (tarvIntoGains)
    {
        // The sign comes from the phase: a level gain of 0.5 with phase -1 and power 1 gives -0.5.
        const float g = blockLevel * phaseRamp.getTargetValue() * powerRamp.getTargetValue();
        if (g != 0.0f)
        {
            const float tarv = tarvRamp.getTargetValue();
            addTarvPanned (buf1L, buf2L, buf3L, tarv, blockPanLeft, g, wetLeft, numSamples);
            addTarvPanned (buf1R, buf2R, buf3R, tarv, blockPanRight, g, wetRight, numSamples);
        }
    }
    else if (gainsRest)
    {
        // Every gain rests: block constants. A section resting at power 0 adds nothing.
        const float g = blockLevel * phaseRamp.getTargetValue() * powerRamp.getTargetValue();
        if (g != 0.0f)
        {
            if (stereoOut)
            {
                addPanned (zL, blockPanLeft, g, wetLeft, numSamples);
                addPanned (zR, blockPanRight, g, wetRight, numSamples);
            }
            else
            {
                addPannedMono (zL, zR, blockPanLeft, blockPanRight, g, wetLeft, numSamples);
            }
        }
    }
    else
    {
        // Each ramp written out per chunk, with the same per-sample values and gain arithmetic.
        for (int start = 0; start < numSamples; start += outputChunkLength)
        {
            const int length = std::min (outputChunkLength, numSamples - start);
            float power[outputChunkLength], phase[outputChunkLength], gains[outputChunkLength];
            float panLeft[outputChunkLength], panRight[outputChunkLength];
            fillRampOrConstant (powerRamp, power, length);
            fillRampOrConstant (phaseRamp, phase, length);
            if (levelMoving)
            {
                // The ramp runs in decibels and is converted sample by sample, so a level change
                // is even in dB and not in gain.
                fillRampOrConstant (levelRamp, gains, length);
                for (int k = 0; k < length; ++k)
                    gains[k] = dbToGain (gains[k]);
            }
            else
            {
                std::fill (gains, gains + length, blockLevel);
            }
            if (panMoving)
            {
                // panLeft first holds the pan positions. Each is turned into its angle before the
                // left gain overwrites it, so the angle has to be computed first.
                fillRampOrConstant (panRamp, panLeft, length);
                for (int k = 0; k < length; ++k)
                {
                    const float theta = (panLeft[k] + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
                    panLeft[k] = std::cos (theta);
                    panRight[k] = std::sin (theta);
                }
            }
            else
            {
                std::fill (panLeft, panLeft + length, blockPanLeft);
                std::fill (panRight, panRight + length, blockPanRight);
            }
            // Multiplied in the same order as the block constant g, so a ramp coming to rest
            // passes to the resting path without a change in the arithmetic.
            for (int k = 0; k < length; ++k)
                gains[k] = gains[k] * phase[k] * power[k];

            if (stereoOut)
            {
                addPanned (zL + start, panLeft, gains, wetLeft + start, length);
                addPanned (zR + start, panRight, gains, wetRight + start, length);
            }
            else
            {
                addPannedMono (zL + start, zR + start, panLeft, panRight, gains, wetLeft + start, length);
            }
        }
    }

    // A moving level or pan has been moved on by the chunk loop, and skipping it again would count
    // the block twice. Power and phase need no such step: they rest, or the loop has moved them.
    if (! levelMoving)
        levelRamp.skip (numSamples);
    if (! panMoving)
        panRamp.skip (numSamples);
}
