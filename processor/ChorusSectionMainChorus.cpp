#include "ChorusSection.h"

#include "DspUnits.h"
#include "MainLineLanes.h"
#include "PhaseSine.h"
#include "RandomSpreadLanes.h"
#include "SimdLanes.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

namespace
{
// Samples between the points where the modulation is computed.
constexpr int controlInterval = 16;

// A followed ramp counts as settling while it is this far from an input that stands still to
// within this many float steps per sample.
constexpr float stillInputSteps = 8.0f;
constexpr float settlingDelay = 10.0f; // samples
constexpr float settlingSide = 0.02f;

constexpr float halfPi = juce::MathConstants<float>::halfPi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// -3 dB of the space duck.
const float duckGain = dbToGain (-3.0f);

// The crossfade gains cos and sin of chi pi/2 at chi = 1 (no swirl crossfade).
const float settledOldGain = std::cos (halfPi);
const float settledNewGain = std::sin (halfPi);

// The parts of the voice delays that follow from the controls alone.
struct VoiceDelayTerms
{
    float Dp, Wm, T, U, C;
};

// The values that follow from the controls, from one holder of them to another.
template <typename From, typename To>
void copyControls (const From& from, To& to) noexcept
{
    to.K = from.K;
    to.rate = from.rate;
    to.depth = from.depth;
    to.S = from.S;
    to.J = from.J;
    to.f = from.f;
    to.c = from.c;
    to.w = from.w;
    to.D = from.D;
    to.a = from.a;
    to.b = from.b;
    to.e = from.e;
}

// enforceMinimumSpread, with its first test inline: a pair already far enough apart is left alone.
inline void spreadPair (float& first, float& second, float minimum, float direction) noexcept
{
    if (! (std::abs (first - second) >= minimum))
        enforceMinimumSpread (first, second, minimum, direction);
}

} // namespace

// The main chorus. Its modulation (controls, LFOs, pair mixing, voice delays crossfaded while swirl
// jumps, stereo offset and the delay ramps) is computed for the last sample of each chunk of up to
// 16 samples, as a per-sample run would give it there; in between the read delays and feedback
// settings move in straight lines. Per sample run the LFO phase steps and smoothing, the delay
// reads, the space duck and the feedback write.

struct ChorusSection::MainChorusBlock
{
    float samplesPerMs;
    float minDelay;
    float maxDelay;
    bool isTwo;
    bool stereo;
    float vibratoOffset;
    float tarvAtStart;
    float dampingBase;
    bool spaceHeld;
    bool holdActive;
    const std::atomic<bool>* swirlKnobHeld;
    const LfoContext* lfo;

    // Pair-mixing weights; they depend only on the fixed phase pans.
    float lambda[numLfoPhases], rho[numLfoPhases], gain[numLfoPhases];
    float lambdaA, lambdaB, rhoA, rhoB;
    float offsetLeftA, offsetLeftB, offsetRightA, offsetRightB;

    // What the pair mixing gives for one pair weight beta, whatever the LFO outputs: the mixed
    // offsets and each phase's share of the two lines' difference and sum.
    struct PairShares
    {
        float beta = -1.0f;
        float OL = 0.0f, OR = 0.0f;
        float difference[numLfoPhases] {}, sum[numLfoPhases] {};
    };
    mutable PairShares pairShares;

    // What follows from the controls alone, kept while they rest (set by resting per chunk).
    struct RestingValues
    {
        bool resting = false;
        bool controls = false, mix = false, inputs = false, gradients = false, feedback = false;
        float K, rate, depth, S, J, f, c, D, a, b, e;
        BandWeights w;
        float beta, coefficient;
        float sideGradient[numLfoPhases], midGradient[numLfoPhases];
        float OL, OR;
        VoiceDelayTerms terms; // of swirlFrom
        float offsetScale;     // stereo offset per phase 2/3 difference, samples
        float gradient[7][numLfoPhases];
        float feedbackDamping, feedbackJump, thetaS, thetaC, G;

        void setResting (bool rest) noexcept
        {
            resting = rest;
            if (! rest)
                controls = mix = inputs = gradients = feedback = false;
        }
    };
    mutable RestingValues rest;

    float clampDelay (float d) const noexcept { return std::min (std::max (d, minDelay), maxDelay); }
};

// One chunk: its length, the events that end it and the per-sample values it needs.
struct ChorusSection::MainChorusChunk
{
    int length;
    bool shapeFadeEnds;
    bool swirlHeld;
    float hold; // transport-start hold factor of the feedback
    float shapeFade[maxControlChunk];
    float increments[maxControlChunk][numLfoPhases];
    float lfoOutputs[maxControlChunk][numLfoPhases];
    bool randomSpread; // the outputs are pushed apart (Random shape)
    // The rate spread and rate that the first steadyRows rows of increments were filled with,
    // while detune and rate rest (the chunks of a block reuse them).
    float steadySpread = -1.0f, steadyRate = -1.0f;
    int steadyRows = 0;
};

// Modulation inputs, crossfade gains and feedback settings at the last sample of a chunk.
// How each modulation input moves with each LFO output, for the outputs' own per-sample path.
constexpr int numModulationInputs = 7; // side, mid, stereo offset, from left and right, to left and right

// Which of phases 0 and 1 each row of gradients weighs; the other's entry is always zero. Every row
// weighs phases 2 and 3. A line's delay follows its own phase of the two, the stereo offset neither.
enum class FrontPhases { both, first, second, none };
constexpr FrontPhases frontPhasesOfRow[numModulationInputs] { FrontPhases::both,   FrontPhases::both,
                                                              FrontPhases::none,   FrontPhases::first,
                                                              FrontPhases::second, FrontPhases::first,
                                                              FrontPhases::second };

struct ChorusSection::MainChorusEnds
{
    MainChorusInputs in;
    float p[numLfoPhases]; // LFO outputs (after the Random spread)
    float oldGain, newGain;
    float feedback; // before the hold factor and the limit
    float thetaS, thetaC, G;
    // Last, so that the values before them copy in one piece.
    float gradient[numModulationInputs][numLfoPhases];

    // The end values of a chunk as the next one's start: all but the gradients, which the lines
    // take from a chunk's end only.
    void takeStartValues (const MainChorusEnds& from) noexcept
    {
        std::memcpy (this, &from, offsetof (MainChorusEnds, gradient));
    }
};

struct ChorusSection::MainChorusSample
{
    float K;     // detune spread 0..1
    float rate;  // LFO rate, Hz
    float depth;
    float S;     // space, samples
    float J;     // space jump ramp
    float f;     // depth damping
    float c;     // swirl 0..1
    BandWeights w;
    float D;     // modulation depth, samples
    float a, b, e;

    float p[numLfoPhases]; // LFO outputs
    float q;               // vibrato, samples
    int shape;

    float side, mid;         // mixed modulation: side part (before its ramp) and mid part
    float raw[numLfoPhases];  // LFO outputs before the Random spread
    float sideGradient[numLfoPhases], midGradient[numLfoPhases];
    float OL, OR;            // mixed phase offsets, ms
    float beta, coefficient; // pair weight and side coefficient of the mixing
};

// Band weights of the swirl values in play, recomputed only when their value moves.
struct ChorusSection::SwirlWeightCache
{
    BandWeights current;
    float currentSwirl;
    float fromSwirl, toSwirl;
    BandWeights from, to;
};

// What the main chorus keeps from one block to the next: the pair-mixing constants (from the
// fixed phase constants), the values of resting controls and the swirl band weights, and the
// chunk's rows of LFO steps, each still valid while its inputs are unchanged.
struct ChorusSection::MainChorusCarry
{
    MainChorusBlock block;
    MainChorusChunk chunk;
    SwirlWeightCache weights;
    bool constantsValid = false, weightsValid = false;

    // The inputs of the resting values at the end of the last block.
    struct Inputs
    {
        float detune, rate, depth, space, jump, swirl, swirlFrom, dampingBase, samplesPerMs, tarv;
        int shape;
        bool stereo;

        bool operator== (const Inputs& o) const noexcept
        {
            return detune == o.detune && rate == o.rate && depth == o.depth && space == o.space && jump == o.jump
                   && swirl == o.swirl && swirlFrom == o.swirlFrom && dampingBase == o.dampingBase
                   && samplesPerMs == o.samplesPerMs && tarv == o.tarv && shape == o.shape && stereo == o.stereo;
        }
    };
    Inputs restInputs {};
    bool restInputsValid = false;

    // The modulation at the block's last sample, for the next block's start while the controls rest
    // on the same inputs, with the LFO outputs and phase it was computed from.
    MainChorusEnds lastEnds;
    float lastOutputs[numLfoPhases] {}, lastPhase = 0.0f, lastMaxDelay = 0.0f;
    bool lastEndsValid = false;
};

ChorusSection::ChorusSection() : mainCarry (std::make_unique<MainChorusCarry>()) {}

ChorusSection::~ChorusSection() = default;

void ChorusSection::forgetMainChorusValues() noexcept
{
    auto& carry = *mainCarry;
    carry.constantsValid = carry.weightsValid = carry.restInputsValid = carry.lastEndsValid = false;
    carry.block.rest = {};
    carry.block.pairShares = {};
    carry.chunk.steadySpread = carry.chunk.steadyRate = -1.0f;
    carry.chunk.steadyRows = 0;
}

namespace
{
namespace MainChorusTuning
{
constexpr float minimumDelayMs = 0.1f;
constexpr float detuneSpreadCents = 24.0f; // detune in cents that gives the full spread
constexpr float minimumRateHz = 0.01f;
constexpr float maximumRateHz = 50.0f;
constexpr float depthDamping = 0.45f;
constexpr float depthMs = 20.0f;
constexpr float detuneSwayMs = 2.6f;
constexpr float detuneSplitMs = 1.6f;
constexpr float vibratoMs = 7.0f;
constexpr float vibratoOffsetOne = 0.25f;
constexpr float vibratoOffsetTwo = 0.75f;
constexpr float rateSpreadAtNoDetune = 0.15f;
constexpr float rateSpreadPerDetune = 0.85f;
constexpr float randomSpreadFront = 0.22f; // phases 0 and 1
constexpr float randomSpreadBack = 0.18f;  // phases 2 and 3
constexpr float minimumPairWeight = 0.001f;
constexpr float sideDirectionThreshold = 0.00001f;
constexpr float modulationLimit = 1.35f;
constexpr float duckReleaseSeconds = 0.01f;
constexpr float settledSwirl = 0.99f;
constexpr float transportHoldFeedback = 0.35f;
constexpr float maximumFeedback = 0.985f;
constexpr float feedbackDriveLimit = 3.0f;
constexpr float feedbackPeakLimit = 0.92f;
constexpr float directInputGain = 0.85f;
constexpr float crossInputGain = 0.075f;
} // namespace MainChorusTuning
} // namespace

void ChorusSection::processMainChorus (const SectionBlockContext& context, const float* inLeft,
                                       const float* inRight, int numSamples) noexcept
{
    using namespace MainChorusTuning;

    const float sr = context.sampleRate;
    if (! reuseUnchangedBlockWork)
        forgetMainChorusValues();
    auto& carry = *mainCarry;
    MainChorusBlock& block = carry.block;
    block.samplesPerMs = 0.001f * sr;
    block.minDelay = minimumDelayMs * block.samplesPerMs;
    block.maxDelay = std::max (0.0f, (float) (context.mainDelayLength - 1));
    block.isTwo = context.sectionIndex == 1;
    block.stereo = context.numChannels >= 2;
    block.vibratoOffset = block.isTwo ? vibratoOffsetTwo : vibratoOffsetOne;
    block.tarvAtStart = tarvRamp.getCurrentValue();
    block.dampingBase = 0.25f * block.tarvAtStart + 0.2f * context.vintageAmount + 0.1f * context.widthAmount;
    block.spaceHeld = context.spaceKnobHeld != nullptr && context.spaceKnobHeld->load (std::memory_order_relaxed);
    block.holdActive = context.transportHoldActive;
    block.swirlKnobHeld = context.swirlKnobHeld;
    block.lfo = &context.lfo;

    if (block.spaceHeld)
        spaceHoldCounter = std::max (1, juce::roundToInt (duckReleaseSeconds * sr));

    // The phase constants are set at preparation only.
    if (! carry.constantsValid)
    {
        float offsetMs[numLfoPhases];
        for (int i = 0; i < numLfoPhases; ++i)
        {
            block.lambda[i] = 0.5f * (1.0f - lfo[(size_t) i].pan);
            block.rho[i] = 0.5f * (1.0f + lfo[(size_t) i].pan);
            offsetMs[i] = lfo[(size_t) i].delayOffsetMs;
            block.gain[i] = lfo[(size_t) i].gain;
        }
        const float* lambda = block.lambda;
        const float* rho = block.rho;
        block.lambdaA = std::max (lambda[0] + lambda[1], minimumPairWeight);
        block.lambdaB = std::max (lambda[2] + lambda[3], minimumPairWeight);
        block.rhoA = std::max (rho[0] + rho[1], minimumPairWeight);
        block.rhoB = std::max (rho[2] + rho[3], minimumPairWeight);
        block.offsetLeftA = (lambda[0] * offsetMs[0] + lambda[1] * offsetMs[1]) / block.lambdaA;
        block.offsetLeftB = (lambda[3] * offsetMs[3] + lambda[2] * offsetMs[2]) / block.lambdaB;
        block.offsetRightA = (rho[0] * offsetMs[0] + rho[1] * offsetMs[1]) / block.rhoA;
        block.offsetRightB = (rho[3] * offsetMs[3] + rho[2] * offsetMs[2]) / block.rhoB;
        carry.constantsValid = true;
    }

    float* out1Left = work1.getWritePointer (0);
    float* out1Right = work1.getWritePointer (1);

    SwirlWeightCache& weights = carry.weights;
    const float currentSwirl = clamp01 (swirlRamp.getCurrentValue());
    if (! (carry.weightsValid && weights.currentSwirl == currentSwirl))
    {
        weights.current = macroBandWeights (currentSwirl);
        weights.currentSwirl = currentSwirl;
    }
    if (! (carry.weightsValid && weights.fromSwirl == swirlFrom))
    {
        weights.fromSwirl = swirlFrom;
        weights.from = macroBandWeights (swirlFrom);
    }
    if (! (carry.weightsValid && weights.toSwirl == swirlTo))
    {
        weights.toSwirl = swirlTo;
        weights.to = macroBandWeights (swirlTo);
    }
    carry.weightsValid = true;

    // The values of resting controls hold on while the controls still rest at the values and with
    // the block settings they were computed for, and the swirl knob is not held.
    const bool swirlHeldAtStart = block.swirlKnobHeld != nullptr && block.swirlKnobHeld->load (std::memory_order_relaxed);
    auto restInputs = [&]
    {
        return MainChorusCarry::Inputs { detuneRamp.getCurrentValue(), lfoRateRamp.getCurrentValue(),
                                         depthRamp.getCurrentValue(),  spaceRamp.getCurrentValue(),
                                         spaceJumpRamp.getCurrentValue(), swirlRamp.getCurrentValue(),
                                         swirlFrom,                     block.dampingBase,
                                         block.samplesPerMs,            block.tarvAtStart,
                                         shapes.effective(),            block.stereo };
    };
    const bool restsAsBefore = carry.restInputsValid && ! swirlHeldAtStart && mainControlsRest()
                               && restInputs() == carry.restInputs;
    if (! restsAsBefore)
        block.rest.setResting (false);
    block.rest.resting = false; // nothing is recorded before the first chunk

    // The values at the sample before the first chunk, with this block's settings: those the last
    // block ended on while nothing they follow from has moved since.
    MainChorusEnds before;
    if (restsAsBefore && carry.lastEndsValid && carry.lastMaxDelay == block.maxDelay && lfoOutputsAsLeft (carry))
    {
        before.takeStartValues (carry.lastEnds);
    }
    else
    {
        MainChorusSample s;
        s.K = clamp01 (detuneCents (clamp01 (detuneRamp.getCurrentValue())) / MainChorusTuning::detuneSpreadCents);
        setControls (block, weights, depthRamp.getCurrentValue(), spaceRamp.getCurrentValue(),
                     spaceJumpRamp.getCurrentValue(), swirlRamp.getCurrentValue(), false, s);
        setLfoOutputs (block, s);
        const float direction = randomSpreadDirection;
        mixLfoPairs (block, s);
        randomSpreadDirection = direction;
        modulationInputs (block, swirlHeldAtStart, s, weights, before, false);
        feedbackEnds (block, depthRamp.getCurrentValue(), feedbackMixRamp.getCurrentValue(),
                      spaceJumpRamp.getCurrentValue(), weights.current, before);
    }
    // Whether the block's last values can start the next one: they came from a usual chunk, with no
    // crossfade or held knob, and away from the Random shape (whose spread turns with the mixing).
    bool endsCarry = false;

    MainChorusChunk& chunk = carry.chunk;
    for (int start = 0; start < numSamples;)
    {
        if (sampleExactModulation && mainControlsRest())
        {
            start += block.stereo ? runExactSamples<true> (block, weights, chunk, before, inLeft + start, inRight + start,
                                                           out1Left + start, out1Right + start, numSamples - start)
                                  : runExactSamples<false> (block, weights, chunk, before, inLeft + start,
                                                            inRight + start, out1Left + start, out1Right + start,
                                                            numSamples - start);
            endsCarry = false;
            continue;
        }
        const int n = planMainChunk (block, std::min (sampleExactModulation ? 1 : controlInterval, numSamples - start),
                                     chunk);
        float targetsBefore[4];
        followedTargets (targetsBefore);
        block.rest.setResting (mainControlsRest() && ! chunk.swirlHeld);

        MainChorusSample s;
        advanceMainControls (block, weights, chunk, s);
        advanceMainLfos (block, chunk, s);
        mixLfoPairs (block, s);
        chunk.randomSpread = s.shape == LfoShapeIndex::random;

        MainChorusEnds after;
        const bool crossfading = swirlCrossfadeActive;
        if (crossfading)
            swirlCrossfadeRamp.skip (n);
        modulationInputs (block, chunk.swirlHeld, s, weights, after, n > 1);
        feedbackEnds (block, s.depth, feedbackMixRamp.skip (n), s.J, s.w, after);

        if (! block.stereo)
        {
            setRampTarget (stereoOffsetRamp, 0.0f);
            stereoOffsetRamp.skip (n);
        }
        const float* chunkInLeft = inLeft + start;
        const float* chunkInRight = inRight + start;
        if (crossfading)
        {
            if (block.stereo)
                runMainLines<true, true, 0> (block, chunk, before, after, chunkInLeft, chunkInRight, out1Left + start,
                                             out1Right + start);
            else
                runMainLines<true, false, 0> (block, chunk, before, after, chunkInLeft, chunkInRight, out1Left + start,
                                              out1Right + start);
        }
        else
        {
            // The usual chunk and the sample-exact one run with their lengths known to the compiler.
            const bool usual = n == controlInterval;
            if (block.stereo && usual)
                runMainLines<false, true, controlInterval> (block, chunk, before, after, chunkInLeft, chunkInRight,
                                                            out1Left + start, out1Right + start);
            else if (block.stereo && n == 1)
                runMainLines<false, true, 1> (block, chunk, before, after, chunkInLeft, chunkInRight, out1Left + start,
                                              out1Right + start);
            else if (block.stereo)
                runMainLines<false, true, 0> (block, chunk, before, after, chunkInLeft, chunkInRight, out1Left + start,
                                              out1Right + start);
            else if (usual)
                runMainLines<false, false, controlInterval> (block, chunk, before, after, chunkInLeft, chunkInRight,
                                                             out1Left + start, out1Right + start);
            else
                runMainLines<false, false, 0> (block, chunk, before, after, chunkInLeft, chunkInRight, out1Left + start,
                                               out1Right + start);
            setRampValue (delayToLeft, block.clampDelay (delayFromLeft.getCurrentValue()));
            setRampValue (delayToRight, block.clampDelay (delayFromRight.getCurrentValue()));
        }

        // The end of a swirl crossfade: the reads go on from the target delays.
        if (crossfading && ! swirlCrossfadeRamp.isSmoothing())
        {
            swirlFrom = swirlTo;
            swirlCrossfadeActive = false;
            const float tL = block.clampDelay (delayToLeft.getCurrentValue());
            const float tR = block.clampDelay (delayToRight.getCurrentValue());
            setRampValue (delayFromLeft, tL);
            setRampValue (delayToLeft, tL);
            setRampValue (delayFromRight, tR);
            setRampValue (delayToRight, tR);
            after.in.fromLeft = after.in.toLeft;
            after.in.fromRight = after.in.toRight;
            after.in.fromDepth = after.in.toDepth;
        }
        if (chunk.swirlHeld)
            swirlFrom = swirlTo = rawSwirl;

        sampleExactModulation = followedRampsSettle (targetsBefore, n);
        before.takeStartValues (after);
        start += n;
        endsCarry = ! crossfading && ! chunk.swirlHeld && ! chunk.randomSpread;
    }
    carry.restInputs = restInputs();
    carry.restInputsValid = true;
    carry.lastEndsValid = endsCarry && reuseUnchangedBlockWork && mainControlsRest();
    if (carry.lastEndsValid)
    {
        carry.lastEnds.takeStartValues (before);
        for (int i = 0; i < numLfoPhases; ++i)
            carry.lastOutputs[i] = lfo[(size_t) i].smoothedOutput;
        carry.lastPhase = lfo[0].phase;
        carry.lastMaxDelay = block.maxDelay;
    }
}

bool ChorusSection::lfoOutputsAsLeft (const MainChorusCarry& carry) const noexcept
{
    bool same = lfo[0].phase == carry.lastPhase;
    for (int i = 0; i < numLfoPhases; ++i)
        same = same && lfo[(size_t) i].smoothedOutput == carry.lastOutputs[i];
    return same;
}

void ChorusSection::followedTargets (float (&targets)[4]) const noexcept
{
    targets[0] = delayFromLeft.getTargetValue();
    targets[1] = delayFromRight.getTargetValue();
    targets[2] = sideModulationRamp.getTargetValue();
    targets[3] = stereoOffsetRamp.getTargetValue();
}

// A ramp still on its way while its input stands (within a few float steps) starts again at each
// tiny move of the input; there the modulation goes sample by sample.
bool ChorusSection::followedRampsSettle (const float (&targetsBefore)[4], int n) const noexcept
{
    const OpenRamp* ramps[] { &delayFromLeft, &delayFromRight, &sideModulationRamp, &stereoOffsetRamp };
    const float distances[] { settlingDelay, settlingDelay, settlingSide, settlingDelay };
    bool settles = false;
    for (int r = 0; r < 4; ++r)
    {
        const float target = ramps[r]->getTargetValue();
        const bool still = std::abs (target - targetsBefore[r])
                           <= stillInputSteps * std::numeric_limits<float>::epsilon() * std::abs (target) * (float) n;
        if (still && std::abs (target - ramps[r]->getCurrentValue()) > distances[r])
            settles = true;
    }
    return settles;
}

// Whether a phase could reach the end of its cycle within n steps of the given sizes (with room
// for the steps' roundings).
bool ChorusSection::lfoMayWrap (int n, const float (&increments)[numLfoPhases]) const noexcept
{
    for (int i = 0; i < numLfoPhases; ++i)
        if (lfo[(size_t) i].phase + increments[i] * (float) (n + 1) >= 0.999f)
            return true;
    return false;
}

// No control ramp moves and nothing crossfades: the controls are the same at every sample.
bool ChorusSection::mainControlsRest() const noexcept
{
    return ! (detuneRamp.isSmoothing() || lfoRateRamp.isSmoothing() || depthRamp.isSmoothing()
              || spaceRamp.isSmoothing() || spaceJumpRamp.isSmoothing() || swirlRamp.isSmoothing()
              || swirlCrossfadeActive || shapes.crossfadeActive);
}

// One-sample chunks as the loop above runs them, with the chunk plan and the controls computed once.
template <bool stereo>
int ChorusSection::runExactSamples (const MainChorusBlock& block, SwirlWeightCache& weights, MainChorusChunk& chunk,
                                    MainChorusEnds& before, const float* inL, const float* inR, float* outL,
                                    float* outR, int numSamples) noexcept
{
    // The hold cannot change while swirl rests, so the plan holds for every sample.
    const int length = planMainChunk (block, std::min (controlInterval, numSamples), chunk);
    block.rest.setResting (! chunk.swirlHeld);
    MainChorusSample s;
    advanceMainControls (block, weights, chunk, s);

    // Away from Sine the LFO's chunk gives its per-sample outputs, so once the stretch has lasted a
    // few samples the LFO runs once for the rest of it, from a copy of its state to go back to if
    // the stretch ends early. Only where no phase can wrap in the rest, so no random value is drawn
    // there. (The rows of LFO steps are all the same.)
    constexpr int samplesBeforeAhead = 2;
    const bool lfoMayGoAhead = shapes.current != LfoShapeIndex::sine && length > 2 * samplesBeforeAhead;
    bool lfoAhead = false;
    int aheadFrom = 0;
    std::array<LfoPhaseState, numLfoPhases> lfoAtStart;
    float phase = 0.0f;
    auto advanceLfos = [&] (int n)
    {
        LfoChunk lfoChunk;
        lfoChunk.length = n;
        lfoChunk.increments = chunk.increments;
        lfoChunk.outputs = chunk.lfoOutputs;
        advanceLfoChunk (lfo, shapes, block.isTwo, lfoChunk, *block.lfo);
    };
    chunk.length = 1;

    int done = 0;
    while (done < length)
    {
        float targetsBefore[4];
        followedTargets (targetsBefore);
        if (lfoMayGoAhead && done == samplesBeforeAhead && ! lfoMayWrap (length - done, chunk.increments[0]))
        {
            lfoAtStart = lfo;
            phase = lfo[0].phase;
            aheadFrom = done;
            lfoAhead = true;
            advanceLfos (length - done);
        }
        if (lfoAhead)
        {
            phase = wrapPhase (phase + chunk.increments[done][0]);
            setLfoOutputs (block, chunk.lfoOutputs[done - aheadFrom], phase, s);
        }
        else
        {
            advanceMainLfos (block, chunk, s);
        }
        mixLfoPairs (block, s);
        chunk.randomSpread = s.shape == LfoShapeIndex::random;

        MainChorusEnds after;
        modulationInputs (block, chunk.swirlHeld, s, weights, after, false);
        feedbackEnds (block, s.depth, feedbackMixRamp.skip (1), s.J, s.w, after);
        if (! stereo)
        {
            setRampTarget (stereoOffsetRamp, 0.0f);
            stereoOffsetRamp.skip (1);
        }
        runMainLines<false, stereo, 1> (block, chunk, before, after, inL + done, inR + done, outL + done, outR + done);
        setRampValue (delayToLeft, block.clampDelay (delayFromLeft.getCurrentValue()));
        setRampValue (delayToRight, block.clampDelay (delayFromRight.getCurrentValue()));
        if (chunk.swirlHeld)
            swirlFrom = swirlTo = rawSwirl;

        sampleExactModulation = followedRampsSettle (targetsBefore, 1);
        before.takeStartValues (after);
        ++done;
        if (! sampleExactModulation)
            break;
    }
    if (lfoAhead && done < length)
    {
        lfo = lfoAtStart;
        advanceLfos (done - aheadFrom);
    }
    return done;
}

// The chunk's length: at most maximumLength, cut where a crossfade ends or the transport-start
// hold lets go of the feedback. Advances the shape crossfade and fills the LFO steps.
int ChorusSection::planMainChunk (const MainChorusBlock& block, int maximumLength, MainChorusChunk& chunk) noexcept
{
    using namespace MainChorusTuning;
    int n = maximumLength;
    chunk.swirlHeld = block.swirlKnobHeld != nullptr && block.swirlKnobHeld->load (std::memory_order_relaxed);

    if (shapes.crossfadeActive)
    {
        auto fade = shapes.crossfade;
        for (int j = 0; j < n; ++j)
        {
            fade.getNextValue();
            if (! fade.isSmoothing())
            {
                n = j + 1;
                break;
            }
        }
    }
    if (swirlCrossfadeActive)
    {
        auto fade = swirlCrossfadeRamp;
        for (int j = 0; j < n; ++j)
        {
            fade.getNextValue();
            if (! fade.isSmoothing())
            {
                n = j + 1;
                break;
            }
        }
    }

    // The hold eases the feedback while swirl is below its settled value, per sample.
    chunk.hold = 1.0f;
    if (block.holdActive)
    {
        auto swirl = swirlRamp;
        const bool held = clamp01 (swirl.getNextValue()) < settledSwirl;
        chunk.hold = held ? transportHoldFeedback : 1.0f;
        for (int j = 1; j < n && swirl.isSmoothing(); ++j)
            if ((clamp01 (swirl.getNextValue()) < settledSwirl) != held)
            {
                n = j;
                break;
            }
    }

    chunk.length = n;
    chunk.shapeFadeEnds = false;
    if (shapes.crossfadeActive)
    {
        for (int j = 0; j < n; ++j)
            chunk.shapeFade[j] = shapes.crossfade.getNextValue();
        chunk.shapeFadeEnds = ! shapes.crossfade.isSmoothing();
    }
    return n;
}

// Detune spread, rate, depth, space and swirl at the chunk's last sample, and the LFO steps of
// each of its samples.
void ChorusSection::advanceMainControls (const MainChorusBlock& block, SwirlWeightCache& weights,
                                         MainChorusChunk& chunk, MainChorusSample& s) noexcept
{
    using namespace MainChorusTuning;
    const int n = chunk.length;
    auto& rest = block.rest;
    if (rest.controls)
    {
        // The rows were filled while the same controls rested.
        for (int j = chunk.steadyRows; j < n; ++j)
            for (int i = 0; i < numLfoPhases; ++i)
                chunk.increments[j][i] = chunk.increments[0][i];
        chunk.steadyRows = std::max (chunk.steadyRows, n);
        copyControls (rest, s);
        return;
    }

    const float sampleRate = block.lfo->sampleRate;

    float multiplier[numLfoPhases];
    for (int i = 0; i < numLfoPhases; ++i)
        multiplier[i] = lfo[(size_t) i].rateMultiplier - 1.0f;

    auto spreadAndRate = [&] (float d, float r)
    {
        s.K = clamp01 (detuneCents (clamp01 (d)) / detuneSpreadCents);
        s.rate = juce::jlimit (minimumRateHz, maximumRateHz, r);
    };
    auto fillIncrements = [&] (int j)
    {
        const float spread = rateSpreadAtNoDetune + rateSpreadPerDetune * s.K;
        for (int i = 0; i < numLfoPhases; ++i)
            chunk.increments[j][i] = (1.0f + multiplier[i] * spread) * s.rate / sampleRate;
    };


    if (detuneRamp.isSmoothing() || lfoRateRamp.isSmoothing())
    {
        chunk.steadyRows = 0;
        chunk.steadySpread = -1.0f;
        for (int j = 0; j < n; ++j)
        {
            const float d = detuneRamp.getNextValue();
            spreadAndRate (d, lfoRateRamp.getNextValue());
            fillIncrements (j);
        }
    }
    else
    {
        spreadAndRate (detuneRamp.getCurrentValue(), lfoRateRamp.getCurrentValue());
        const float spread = rateSpreadAtNoDetune + rateSpreadPerDetune * s.K;
        if (spread != chunk.steadySpread || s.rate != chunk.steadyRate)
        {
            fillIncrements (0);
            chunk.steadyRows = 1;
            chunk.steadySpread = spread;
            chunk.steadyRate = s.rate;
        }
        for (int j = chunk.steadyRows; j < n; ++j)
            for (int i = 0; i < numLfoPhases; ++i)
                chunk.increments[j][i] = chunk.increments[0][i];
        chunk.steadyRows = std::max (chunk.steadyRows, n);
    }

    const bool swirlMoving = swirlRamp.isSmoothing();
    const float depth = depthRamp.skip (n);
    const float space = spaceRamp.skip (n);
    const float jump = spaceJumpRamp.skip (n);
    setControls (block, weights, depth, space, jump, swirlRamp.skip (n), swirlMoving, s);
    if (rest.resting)
    {
        copyControls (s, rest);
        rest.controls = true;
    }
}

// The values that follow from detune spread, depth, space, jump and swirl.
void ChorusSection::setControls (const MainChorusBlock& block, SwirlWeightCache& weights, float depth, float space,
                                 float jump, float swirl, bool swirlMoved, MainChorusSample& s) const noexcept
{
    using namespace MainChorusTuning;
    const float samplesPerMs = block.samplesPerMs;
    s.depth = depth;
    s.S = space * samplesPerMs;
    s.J = jump;

    s.f = clamp01 (depthDamping * s.depth + block.dampingBase);
    s.c = clamp01 (swirl);
    if (swirlMoved)
    {
        weights.current = macroBandWeights (s.c);
        weights.currentSwirl = s.c;
    }
    s.w = weights.current;

    const float K = s.K;
    s.D = (1.0f - 0.18f * s.f) * (1.0f + 0.38f * K) * s.depth * depthMs * samplesPerMs;
    s.a = K * detuneSwayMs * samplesPerMs;
    s.b = K * detuneSplitMs * samplesPerMs;
    s.e = K * vibratoMs * samplesPerMs;
}

// The four LFO phases over the chunk, the vibrato, the end of a shape crossfade and the Random
// shape's spread.
void ChorusSection::advanceMainLfos (const MainChorusBlock& block, MainChorusChunk& chunk,
                                     MainChorusSample& s) noexcept
{
    using namespace MainChorusTuning;
    const bool isTwo = block.isTwo;

    LfoChunk lfoChunk;
    lfoChunk.length = chunk.length;
    lfoChunk.increments = chunk.increments;
    lfoChunk.crossfade = shapes.crossfadeActive ? chunk.shapeFade : nullptr;
    lfoChunk.outputs = chunk.lfoOutputs;
    advanceLfoChunk (lfo, shapes, isTwo, lfoChunk, *block.lfo);

    if (chunk.shapeFadeEnds)
    {
        shapes.current = shapes.from = shapes.to;
        shapes.crossfadeActive = false;
        for (int i = 0; i < numLfoPhases; ++i)
        {
            lfo[(size_t) i].offset = lfoPhaseOffset (shapes.current, isTwo, i);
            lfo[(size_t) i].polarity = lfoPhasePolarity (shapes.current, i);
        }
    }
    setLfoOutputs (block, s);
}

// The phases' outputs, the vibrato and the Random shape's spread.
void ChorusSection::setLfoOutputs (const MainChorusBlock& block, MainChorusSample& s) const noexcept
{
    const float outputs[] { lfo[0].smoothedOutput, lfo[1].smoothedOutput, lfo[2].smoothedOutput,
                            lfo[3].smoothedOutput };
    setLfoOutputs (block, outputs, lfo[0].phase, s);
}

// The same for the given outputs and first phase.
void ChorusSection::setLfoOutputs (const MainChorusBlock& block, const float (&outputs)[numLfoPhases], float phase,
                                   MainChorusSample& s) const noexcept
{
    using namespace MainChorusTuning;
    for (int i = 0; i < numLfoPhases; ++i)
        s.p[i] = s.raw[i] = outputs[i];
    s.q = sineRoundedFromDouble (twoPi * wrapPhase (phase + block.vibratoOffset)) * s.e;
    s.shape = shapes.effective();

    if (s.shape == LfoShapeIndex::random)
    {
        spreadPair (s.p[0], s.p[1], randomSpreadFront, randomSpreadDirection);
        spreadPair (s.p[2], s.p[3], randomSpreadBack, -randomSpreadDirection);
    }
}

// The phases mixed into one modulation per delay line: its mid part and the side part's input.
void ChorusSection::mixLfoPairs (const MainChorusBlock& block, MainChorusSample& s) noexcept
{
    using namespace MainChorusTuning;
    const float* gain = block.gain;
    const float* lambda = block.lambda;
    const float* rho = block.rho;
    const auto& w = s.w;
    const float K = s.K;

    auto& rest = block.rest;
    if (rest.mix)
    {
        s.beta = rest.beta;
        s.coefficient = rest.coefficient;
        s.OL = rest.OL;
        s.OR = rest.OR;
        for (int i = 0; i < numLfoPhases; ++i)
        {
            s.sideGradient[i] = rest.sideGradient[i];
            s.midGradient[i] = rest.midGradient[i];
        }
        mixPhaseOutputs (block, s);
        return;
    }

    const float beta = juce::jlimit (0.25f, 0.48f, 0.25f + 0.14f * w[1] + juce::jlimit (0.0f, 0.35f, 0.28f * K));
    auto& shares = block.pairShares;
    if (beta != shares.beta)
    {
        shares.beta = beta;
        shares.OL = (1.0f - beta) * block.offsetLeftA + beta * block.offsetLeftB;
        shares.OR = (1.0f - beta) * block.offsetRightA + beta * block.offsetRightB;
        for (int i = 0; i < numLfoPhases; ++i)
        {
            const float pair = i < 2 ? (1.0f - beta) : beta;
            const float left = pair * gain[i] * lambda[i] / (i < 2 ? block.lambdaA : block.lambdaB);
            const float right = pair * gain[i] * rho[i] / (i < 2 ? block.rhoA : block.rhoB);
            shares.difference[i] = (left - right) * 0.5f;
            shares.sum[i] = (left + right) * 0.5f;
        }
    }
    s.OL = shares.OL;
    s.OR = shares.OR;

    const float coefficient = waveformCoefficient (s.shape) + 0.012f * w[0] + 0.024f * w[1] + 0.02f * K;
    s.beta = beta;
    s.coefficient = coefficient;
    const float sideWeight = coefficient * 0.5f;
    for (int i = 0; i < numLfoPhases; ++i)
    {
        s.sideGradient[i] = shares.difference[i] + (i == 2 ? sideWeight : (i == 3 ? -sideWeight : 0.0f));
        s.midGradient[i] = shares.sum[i];
    }
    if (rest.resting)
    {
        rest.beta = beta;
        rest.coefficient = coefficient;
        rest.OL = s.OL;
        rest.OR = s.OR;
        for (int i = 0; i < numLfoPhases; ++i)
        {
            rest.sideGradient[i] = s.sideGradient[i];
            rest.midGradient[i] = s.midGradient[i];
        }
        rest.mix = true;
    }
    mixPhaseOutputs (block, s);
}

// The side and mid modulation of the phases' outputs, for the mixing's pair weight and coefficient.
void ChorusSection::mixPhaseOutputs (const MainChorusBlock& block, MainChorusSample& s) noexcept
{
    using namespace MainChorusTuning;
    const float* p = s.p;
    const float* gain = block.gain;
    const float* lambda = block.lambda;
    const float* rho = block.rho;
    const float beta = s.beta;
    const float ML = beta * (p[2] * gain[2] * lambda[2] + p[3] * gain[3] * lambda[3]) / block.lambdaB
                   + (1.0f - beta) * (p[0] * gain[0] * lambda[0] + p[1] * gain[1] * lambda[1]) / block.lambdaA;
    const float MR = beta * (p[2] * gain[2] * rho[2] + p[3] * gain[3] * rho[3]) / block.rhoB
                   + (1.0f - beta) * (p[0] * gain[0] * rho[0] + p[1] * gain[1] * rho[1]) / block.rhoA;
    s.side = s.coefficient * (p[2] - p[3]) * 0.5f + (ML - MR) * 0.5f;
    s.mid = (ML + MR) * 0.5f;
    if (std::abs (s.side) > sideDirectionThreshold)
        randomSpreadDirection = s.side > 0.0f ? 1.0f : -1.0f;
}

namespace
{
// The two line delays (samples) for the band weights m of a swirl value, before the mixed LFO
// modulation of each line (depth times the line's modulation) is added.
struct VoiceDelays
{
    float left;
    float right;
    float depth;
    float phaseWeight; // of the phase outputs in the delays
};

template <typename Block, typename Sample>
VoiceDelayTerms voiceDelayTerms (const Block& block, const Sample& s, const BandWeights& m) noexcept
{
    const float samplesPerMs = block.samplesPerMs;
    const float K = s.K;
    const float Dp = s.D * (1.0f + 0.35f * m[2] + 0.35f * m[1] + 0.55f * m[3]);
    const float Wm = (5.0f * m[2] + 6.0f * m[1] + 9.0f * m[3]) * samplesPerMs;
    const float T = (0.25f * m[2] + 0.35f * m[1] + 0.3f * m[3]) * samplesPerMs;
    const float U = (0.04f * m[0] + 0.08f + 0.08f * m[1] + 0.16f * K) * (s.OL - s.OR) * samplesPerMs;
    const float C = std::max (std::abs (U) * 0.5f + 0.35f * samplesPerMs + 1.35f * Dp + Wm + T + s.a + s.b + s.e, s.S);
    return { Dp, Wm, T, U, C };
}

template <typename Sample>
VoiceDelays voiceDelaysOf (const VoiceDelayTerms& t, const Sample& s) noexcept
{
    const float* p = s.p;
    const float left = (0.2f * p[0] + 0.65f * p[2] + 0.15f * p[3]) * t.Wm - t.T + (p[2] - p[3]) * s.a - s.b + s.q
                     + t.C + t.U * 0.5f;
    const float right = t.C + (0.2f * p[1] + 0.65f * p[3] + 0.15f * p[2]) * t.Wm + t.T + (p[3] - p[2]) * s.a + s.b
                      - s.q - t.U * 0.5f;
    return VoiceDelays { left, right, t.Dp, t.Wm };
}

template <typename Block, typename Sample>
VoiceDelays computeVoiceDelays (const Block& block, const Sample& s, const BandWeights& m) noexcept
{
    return voiceDelaysOf (voiceDelayTerms (block, s, m), s);
}
} // namespace

// Voice delay inputs (the swirl crossfade's from and to) and the stereo offset's at the chunk's
// last sample, and the crossfade gains there.
void ChorusSection::modulationInputs (const MainChorusBlock& block, bool swirlHeld, const MainChorusSample& s,
                                      SwirlWeightCache& weights, MainChorusEnds& ends, bool pathGradients) noexcept
{
    auto& rest = block.rest;
    if (rest.inputs && (rest.gradients || ! pathGradients))
    {
        // Resting controls (no swirl crossfade, the knob not held): only the LFO outputs moved.
        const VoiceDelays from = voiceDelaysOf (rest.terms, s);
        auto& in = ends.in;
        in.side = s.side;
        in.mid = s.mid;
        in.fromLeft = in.toLeft = from.left;
        in.fromRight = in.toRight = from.right;
        in.fromDepth = in.toDepth = from.depth;
        in.stereoOffset = block.stereo ? rest.offsetScale * (s.p[2] - s.p[3]) * 0.25f : 0.0f;
        for (int i = 0; i < numLfoPhases; ++i)
            ends.p[i] = s.p[i];
        if (pathGradients)
            std::copy (&rest.gradient[0][0], &rest.gradient[0][0] + numModulationInputs * numLfoPhases,
                       &ends.gradient[0][0]);
        ends.oldGain = settledOldGain;
        ends.newGain = settledNewGain;
        return;
    }

    const auto& w = s.w;
    VoiceDelays from, to;
    if (swirlHeld)
    {
        from = computeVoiceDelays (block, s, w);
        to = from;
    }
    else
    {
        if (swirlFrom != weights.fromSwirl)
        {
            weights.fromSwirl = swirlFrom;
            weights.from = macroBandWeights (swirlFrom);
        }
        const auto terms = voiceDelayTerms (block, s, weights.from);
        from = voiceDelaysOf (terms, s);
        if (rest.resting)
            rest.terms = terms;
        if (swirlCrossfadeActive)
        {
            if (swirlTo != weights.toSwirl)
            {
                weights.toSwirl = swirlTo;
                weights.to = macroBandWeights (swirlTo);
            }
            to = computeVoiceDelays (block, s, weights.to);
        }
        else
        {
            to = from;
        }
    }

    auto& in = ends.in;
    in.side = s.side;
    in.mid = s.mid;
    in.fromLeft = from.left;
    in.fromRight = from.right;
    in.fromDepth = from.depth;
    in.toLeft = to.left;
    in.toRight = to.right;
    in.toDepth = to.depth;
    const float offsetMs = block.stereo ? 0.1f * w[0] + waveformStereoOffsetMs (s.shape) + 0.22f * w[1] + 0.22f * s.K
                                              + 0.12f * block.tarvAtStart
                                        : 0.0f;
    in.stereoOffset = 0.0f;
    if (block.stereo)
    {
        const float* p = s.p;
        in.stereoOffset = offsetMs * block.samplesPerMs * (p[2] - p[3]) * 0.25f;
    }
    if (rest.resting)
    {
        rest.offsetScale = offsetMs * block.samplesPerMs;
        rest.inputs = ! swirlCrossfadeActive;
    }
    for (int i = 0; i < numLfoPhases; ++i)
        ends.p[i] = s.p[i];

    if (pathGradients)
    {
        // Gradients: rows in the order of numModulationInputs.
        const float offsetWeight = block.stereo ? offsetMs * block.samplesPerMs * 0.25f : 0.0f;
        auto lineRow = [&] (float* row, float phaseWeight, int near, int far, int own)
        {
            // 0.2 of the line's own phase, 0.65 of the near one of phases 2/3, 0.15 of the far one;
            // the other line's phase stays zero (frontPhasesOfRow)
            for (int i = 0; i < numLfoPhases; ++i)
                row[i] = 0.0f;
            row[own] = 0.2f * phaseWeight;
            row[near] = 0.65f * phaseWeight + s.a;
            row[far] = 0.15f * phaseWeight - s.a;
        };
        for (int i = 0; i < numLfoPhases; ++i)
        {
            ends.gradient[0][i] = s.sideGradient[i];
            ends.gradient[1][i] = s.midGradient[i];
            ends.gradient[2][i] = i == 2 ? offsetWeight : (i == 3 ? -offsetWeight : 0.0f);
        }
        lineRow (ends.gradient[3], from.phaseWeight, 2, 3, 0);
        lineRow (ends.gradient[4], from.phaseWeight, 3, 2, 1);
        lineRow (ends.gradient[5], to.phaseWeight, 2, 3, 0);
        lineRow (ends.gradient[6], to.phaseWeight, 3, 2, 1);
        if (rest.resting)
        {
            std::copy (&ends.gradient[0][0], &ends.gradient[0][0] + numModulationInputs * numLfoPhases,
                       &rest.gradient[0][0]);
            rest.gradients = true;
        }
    }

    if (swirlCrossfadeActive)
    {
        const float chi = smoothstep (swirlCrossfadeRamp.getCurrentValue());
        ends.oldGain = std::cos (chi * halfPi);
        ends.newGain = std::sin (chi * halfPi);
    }
    else
    {
        ends.oldGain = settledOldGain;
        ends.newGain = settledNewGain;
    }
}

// Feedback amount (before the hold and the limit), rotation and drive for a sample's controls.
void ChorusSection::feedbackEnds (const MainChorusBlock& block, float depth, float feedbackMix, float jump,
                                  const BandWeights& w, MainChorusEnds& ends) const noexcept
{
    using namespace MainChorusTuning;
    auto& rest = block.rest;
    if (! rest.feedback)
    {
        const float f = clamp01 (depthDamping * depth + block.dampingBase);
        rest.feedbackDamping = 1.0f - 0.12f * f;
        rest.feedbackJump = 1.0f - 0.65f * jump;
        rest.thetaS = juce::jlimit (0.1f, 0.22f, 0.12f + 0.04f * w[2] + 0.06f * w[3]);
        rest.thetaC = std::sqrt (std::max (1.0f - rest.thetaS * rest.thetaS, 0.0f));
        rest.G = 1.0f + 1.25f * w[2] + 2.75f * w[3];
        rest.feedback = rest.resting;
    }
    ends.feedback = rest.feedbackDamping * feedbackMix * rest.feedbackJump;
    ends.thetaS = rest.thetaS;
    ends.thetaC = rest.thetaC;
    ends.G = rest.G;
}

// Duck while the space knob is held and for 10 ms after; returns this sample's gain.
float ChorusSection::advanceSpaceDuck (const MainChorusBlock& block) noexcept
{
    bool ducked = block.spaceHeld;
    if (! block.spaceHeld)
    {
        if (spaceHoldCounter > 0)
            --spaceHoldCounter;
        ducked = spaceHoldCounter > 0;
    }
    setRampTarget (duckRamp, ducked ? duckGain : 1.0f);
    return duckRamp.getNextValue();
}

// The chunk's audio. Per sample: the side, stereo offset and delay ramps on their inputs (moving
// in straight lines between the chunk's ends), the reads (two per line while swirl crossfades), the
// space duck, and the cross-rotated, soft-clipped feedback with the dry input into both lines.
template <bool crossfading, bool stereo, int fixedLength>
void ChorusSection::runMainLines (const MainChorusBlock& block, MainChorusChunk& chunk, const MainChorusEnds& a,
                                  const MainChorusEnds& b, const float* inL, const float* inR, float* outL,
                                  float* outR) noexcept
{
    using namespace MainChorusTuning;
    using namespace mainLines;
    const int n = fixedLength > 0 ? fixedLength : chunk.length;
    const float perSample = 1.0f / (float) n;

    // The duck's gains only while it moves or holds; a gain of 1 leaves the reads as they are.
    float gamma[maxControlChunk];
    const bool ducking = block.spaceHeld || spaceHoldCounter > 0 || duckRamp.isSmoothing()
                      || duckRamp.getCurrentValue() != 1.0f;
    if (ducking)
        for (int k = 0; k < n; ++k)
            gamma[k] = advanceSpaceDuck (block);

    auto stepOf = [perSample] (float from, float to) { return (to - from) * perSample; };
    const auto& x = a.in;
    const auto& y = b.in;
    const float sideStep = stepOf (x.side, y.side), midStep = stepOf (x.mid, y.mid);
    const float offsetStep = stepOf (x.stereoOffset, y.stereoOffset);
    const float fromLeftStep = stepOf (x.fromLeft, y.fromLeft), fromRightStep = stepOf (x.fromRight, y.fromRight);
    const float fromDepthStep = stepOf (x.fromDepth, y.fromDepth);
    const float toLeftStep = stepOf (x.toLeft, y.toLeft), toRightStep = stepOf (x.toRight, y.toRight);
    const float toDepthStep = stepOf (x.toDepth, y.toDepth);
    const float oldGainStep = stepOf (a.oldGain, b.oldGain), newGainStep = stepOf (a.newGain, b.newGain);
    const float feedbackA = a.feedback * chunk.hold;
    const float feedbackStep = stepOf (feedbackA, b.feedback * chunk.hold);
    const float thetaSStep = stepOf (a.thetaS, b.thetaS), thetaCStep = stepOf (a.thetaC, b.thetaC);
    const float driveStep = stepOf (a.G, b.G);

    // The chunk's ends as locals: the lines' writes could alias the members, so the loops would
    // load them at every sample. The ramps run in their own (out-of-line) loops.
    const MainChorusInputs x0 = x;
    const float minDelay = block.minDelay, maxDelay = block.maxDelay;

    // Read delays, in passes: the side and stereo offset ramps' inputs, their ramps (recurrences,
    // sample by sample), the line delays before their ramps, then those ramps. The line delays'
    // inputs are formed in their own pass after the first ramps, where they need no ramp's result
    // and so can run while its recurrence does.
    float sideIn[maxControlChunk], offsetIn[maxControlChunk];

    // The inputs that follow the LFO outputs: each a straight line between the chunk's ends plus
    // the LFO outputs' own path away from theirs (a kink after a Saw, Square or Random step),
    // carried in by the input's gradients. The target delays' rows (the last two) only while
    // swirl crossfades, the stereo offset's only in stereo. A one-sample chunk ends on its own
    // sample: there is no path between the ends to follow (no gradients, no path away).
    const float starts[numModulationInputs] { x0.side, x0.mid, x0.stereoOffset, x0.fromLeft,
                                              x0.fromRight, x0.toLeft, x0.toRight };
    const float steps[numModulationInputs] { sideStep, midStep, offsetStep, fromLeftStep,
                                             fromRightStep, toLeftStep, toRightStep };
    static constexpr float noGradients[numModulationInputs][numLfoPhases] {};
    const float (*const gradients)[numLfoPhases] = n == 1 ? noGradients : b.gradient;
    using SideRow = std::integral_constant<int, 0>;
    using MidRow = std::integral_constant<int, 1>;
    using OffsetRow = std::integral_constant<int, 2>;
    using FromLeftRow = std::integral_constant<int, 3>;
    using ToLeftRow = std::integral_constant<int, 5>;
    // Row r at samples t, for the LFO outputs' path away d; the entries that are always zero left
    // out (adding their zero products changes no sum).
    auto modulatedAt = [&] (auto row, auto t, const auto& d)
    {
        using V = decltype (t);
        constexpr int r = decltype (row)::value;
        constexpr FrontPhases front = frontPhasesOfRow[r];
        const float* g = gradients[r];
        auto term = [&] (int i) { return V (g[i]) * d[i]; };
        V correction;
        if constexpr (front == FrontPhases::both)
            correction = term (0) + term (1) + term (2) + term (3);
        else if constexpr (front == FrontPhases::first)
            correction = term (0) + term (2) + term (3);
        else if constexpr (front == FrontPhases::second)
            correction = term (1) + term (2) + term (3);
        else
            correction = term (2) + term (3);
        return V (starts[r]) + V (steps[r]) * t + correction;
    };

    // The LFO outputs' path away from their line, a row per phase, and the first ramps' inputs.
    float away[numLfoPhases][maxControlChunk];
    if (n == 1)
    {
        const float d[numLfoPhases] {};
        for (int i = 0; i < numLfoPhases; ++i)
            away[i][0] = 0.0f;
        sideIn[0] = modulatedAt (SideRow {}, 1.0f, d);
        if constexpr (stereo)
            offsetIn[0] = modulatedAt (OffsetRow {}, 1.0f, d);
    }
    else
    {
        float pStart[numLfoPhases], pStep[numLfoPhases];
        for (int i = 0; i < numLfoPhases; ++i)
        {
            pStart[i] = a.p[i];
            pStep[i] = stepOf (a.p[i], b.p[i]);
        }
        // The Random shape's outputs pushed apart as they are read (the steps of spreadPhaseRows),
        // in a pass of its own: the spread's registers would crowd the plain pass.
        auto pathPass = [&] (auto spreadTag)
        {
            constexpr bool spread = decltype (spreadTag)::value;
            // Four samples at a time: their LFO outputs turned into one lane row per phase.
            int k = 0;
            const float firstSteps[4] { 1.0f, 2.0f, 3.0f, 4.0f };
            FloatLanes4 t = FloatLanes4::load_unaligned (firstSteps);
            for (; k + 4 <= n; k += 4, t += FloatLanes4 (4.0f))
            {
                FloatLanes4 d[numLfoPhases];
                for (int j = 0; j < 4; ++j)
                    d[j] = FloatLanes4::load_unaligned (chunk.lfoOutputs[k + j]);
                transposeLanes (d[0], d[1], d[2], d[3]);
                if constexpr (spread)
                {
                    enforceMinimumSpreadInLanes (d[0], d[1], randomSpreadFront, randomSpreadDirection);
                    enforceMinimumSpreadInLanes (d[2], d[3], randomSpreadBack, -randomSpreadDirection);
                }
                for (int i = 0; i < numLfoPhases; ++i)
                {
                    d[i] = d[i] - (FloatLanes4 (pStart[i]) + FloatLanes4 (pStep[i]) * t);
                    d[i].store_unaligned (away[i] + k);
                }
                modulatedAt (SideRow {}, t, d).store_unaligned (sideIn + k);
                if constexpr (stereo)
                    modulatedAt (OffsetRow {}, t, d).store_unaligned (offsetIn + k);
            }
            // The last samples of a chunk whose length is not a multiple of four, one by one.
            for (; (fixedLength == 0 || fixedLength % 4 != 0) && k < n; ++k)
            {
                const float tk = (float) (k + 1);
                float d[numLfoPhases];
                for (int i = 0; i < numLfoPhases; ++i)
                    d[i] = chunk.lfoOutputs[k][i];
                if constexpr (spread)
                {
                    enforceMinimumSpread (d[0], d[1], randomSpreadFront, randomSpreadDirection);
                    enforceMinimumSpread (d[2], d[3], randomSpreadBack, -randomSpreadDirection);
                }
                for (int i = 0; i < numLfoPhases; ++i)
                {
                    d[i] = d[i] - (pStart[i] + pStep[i] * tk);
                    away[i][k] = d[i];
                }
                sideIn[k] = modulatedAt (SideRow {}, tk, d);
                if constexpr (stereo)
                    offsetIn[k] = modulatedAt (OffsetRow {}, tk, d);
            }
        };
        if (chunk.randomSpread)
            pathPass (std::true_type {});
        else
            pathPass (std::false_type {});
    }

    float sigma[maxControlChunk], delta[maxControlChunk];
    if constexpr (stereo)
        OpenRamp::followRuns (sideModulationRamp, sideIn, sigma, stereoOffsetRamp, offsetIn, delta, n);
    else
        sideModulationRamp.followRun (sideIn, sigma, n);

    // Samples k.. (four at a time in lanes, the last n % 4 one by one) through one operation of
    // float or lanes each.
    auto eachSample = [&] (auto&& step)
    {
        int k = 0;
        for (; k + 4 <= n; k += 4)
            step (FloatLanes4 {}, k);
        for (; (fixedLength == 0 || fixedLength % 4 != 0) && k < n; ++k)
            step (0.0f, k);
    };

    // The line delays before their ramps: their inputs and the mid modulation formed from the
    // path away, the mixed LFO modulation limited, times each delay's depth, then the stereo
    // offset, each step clamped to the lines' range.
    float fromL[maxControlChunk], fromR[maxControlChunk], toL[maxControlChunk], toR[maxControlChunk];
    eachSample ([&] (auto value, int k)
    {
        using V = decltype (value);
        const V t = sampleNumbersFrom<V> (k);
        const V d[numLfoPhases] { loadOf<V> (away[0] + k), loadOf<V> (away[1] + k), loadOf<V> (away[2] + k),
                                  loadOf<V> (away[3] + k) };
        const V low (minDelay), high (maxDelay), limit (modulationLimit);
        const V mid = modulatedAt (MidRow {}, t, d), sideValue = loadOf<V> (sigma + k);
        const V leftLfo = clampLanes (mid + sideValue, -limit, limit);
        const V rightLfo = clampLanes (mid - sideValue, -limit, limit);
        // One pair of delays (from or to) of depth depth + depthStep * t into rows left and right.
        auto delayPair = [&] (float depth, float depthStep, auto leftRow, float* left, float* right)
        {
            using RightRow = std::integral_constant<int, decltype (leftRow)::value + 1>;
            const V pairDepth = V (depth) + V (depthStep) * t;
            V l = clampLanes (modulatedAt (leftRow, t, d) + pairDepth * leftLfo, low, high);
            V r = clampLanes (modulatedAt (RightRow {}, t, d) + pairDepth * rightLfo, low, high);
            if constexpr (stereo)
            {
                const V offsetValue = loadOf<V> (delta + k);
                l = clampLanes (l + offsetValue, low, high);
                r = clampLanes (r - offsetValue, low, high);
            }
            storeOf (l, left + k);
            storeOf (r, right + k);
        };
        delayPair (x0.fromDepth, fromDepthStep, FromLeftRow {}, fromL, fromR);
        if constexpr (crossfading)
            delayPair (x0.toDepth, toDepthStep, ToLeftRow {}, toL, toR);
    });
    float readLeft[maxControlChunk], readRight[maxControlChunk];
    float targetLeft[maxControlChunk], targetRight[maxControlChunk];
    OpenRamp::followRuns (delayFromLeft, fromL, readLeft, delayFromRight, fromR, readRight, n);
    if constexpr (crossfading)
        OpenRamp::followRuns (delayToLeft, toL, targetLeft, delayToRight, toR, targetRight, n);

    // The ramped delays clamped to the lines' range. No read within a sample's index of the chunk
    // start reaches a sample this chunk writes, so all reads can come before all writes.
    const float nearestSafe = (float) (n + 1);
    bool near = false;
    eachSample ([&] (auto value, int k)
    {
        using V = decltype (value);
        const V low (minDelay), high (maxDelay), safe (nearestSafe);
        auto clampRow = [&] (float* row)
        {
            const V d = clampLanes (loadOf<V> (row + k), low, high);
            storeOf (d, row + k);
            return d < safe;
        };
        auto nearOf = [] (auto mask)
        {
            if constexpr (std::is_same_v<V, float>)
                return mask;
            else
                return xsimd::any (mask);
        };
        // Every row clamped: no short-circuit.
        const auto closeLeft = clampRow (readLeft);
        const auto closeRight = clampRow (readRight);
        auto close = closeLeft | closeRight;
        if constexpr (crossfading)
        {
            const auto closeTargetLeft = clampRow (targetLeft);
            const auto closeTargetRight = clampRow (targetRight);
            close = close | closeTargetLeft | closeTargetRight;
        }
        near = near || nearOf (close);
    });

    static constexpr MainFeedbackTuning tuning { maximumFeedback, feedbackDriveLimit, feedbackPeakLimit,
                                                 directInputGain, crossInputGain };
    const MainFeedbackRun feedback { feedbackA, feedbackStep, a.thetaS, thetaSStep, a.thetaC, thetaCStep, a.G, driveStep };
    const float oldGainA = a.oldGain, newGainA = a.newGain;

    if (! near)
    {
        float yL[maxControlChunk], yR[maxControlChunk];
        float toYL[maxControlChunk], toYR[maxControlChunk];
        if constexpr (crossfading)
        {
            MainDelayLine::popPairInLanes<true> (mainLineLeft, readLeft, yL, mainLineRight, readRight, yR, n, false);
            MainDelayLine::popPairInLanes<true> (mainLineLeft, targetLeft, toYL, mainLineRight, targetRight, toYR, n, true);
        }
        else
        {
            MainDelayLine::popPairInLanes<true> (mainLineLeft, readLeft, yL, mainLineRight, readRight, yR, n, true);
        }

        // The crossfade of the reads, the outputs (ducked) and the feedback into the lines' inputs,
        // written straight into the lines where their pushes do not wrap round the ring.
        float lineL[maxControlChunk], lineR[maxControlChunk];
        float* const slotsLeft = mainLineLeft.pushRun (n);
        float* const slotsRight = mainLineRight.pushRun (n);
        const bool direct = slotsLeft != nullptr && slotsRight != nullptr;
        auto feedbackPass = [&] (auto limitPeaks)
        {
            eachSample ([&] (auto value, int k)
            {
                using V = decltype (value);
                const V t = sampleNumbersFrom<V> (k);
                V left = loadOf<V> (yL + k), right = loadOf<V> (yR + k);
                if constexpr (crossfading)
                {
                    const V oldGain = V (oldGainA) + V (oldGainStep) * t;
                    const V newGain = V (newGainA) + V (newGainStep) * t;
                    left = left * oldGain + loadOf<V> (toYL + k) * newGain;
                    right = right * oldGain + loadOf<V> (toYR + k) * newGain;
                }
                if (ducking)
                {
                    const V g = loadOf<V> (gamma + k);
                    storeOf (left * g, outL + k);
                    storeOf (right * g, outR + k);
                }
                else
                {
                    storeOf (left, outL + k);
                    storeOf (right, outR + k);
                }
                V toLeftLine, toRightLine;
                mainLineInputs<decltype (limitPeaks)::value> (feedback, tuning, t, left, right, loadOf<V> (inL + k),
                                                              loadOf<V> (inR + k), toLeftLine, toRightLine);
                if (! direct)
                {
                    storeOf (toLeftLine, lineL + k);
                    storeOf (toRightLine, lineR + k);
                }
                else if constexpr (std::is_same_v<V, float>)
                {
                    slotsLeft[-k] = toLeftLine;
                    slotsRight[-k] = toRightLine;
                }
                else
                {
                    LagrangeDelayLine::pushLanes (slotsLeft, k, toLeftLine);
                    LagrangeDelayLine::pushLanes (slotsRight, k, toRightLine);
                }
            });
        };
        if (feedback.staysBelowPeakLimit (tuning, n))
            feedbackPass (std::false_type {});
        else
            feedbackPass (std::true_type {});
        if (direct)
        {
            mainLineLeft.endPushRun (n);
            mainLineRight.endPushRun (n);
        }
        else
        {
            mainLineLeft.pushBlock (lineL, n);
            mainLineRight.pushBlock (lineR, n);
        }
        return;
    }

    // Short delays: each sample's reads see the writes before it.
    for (int k = 0; k < n; ++k)
    {
        const float t = (float) (k + 1);
        float yL, yR;
        if constexpr (crossfading)
        {
            const float oldGain = oldGainA + oldGainStep * t;
            const float newGain = newGainA + newGainStep * t;
            yL = mainLineLeft.popSample (0, readLeft[k], false) * oldGain
               + mainLineLeft.popSample (0, targetLeft[k], true) * newGain;
            yR = mainLineRight.popSample (0, readRight[k], false) * oldGain
               + mainLineRight.popSample (0, targetRight[k], true) * newGain;
        }
        else
        {
            yL = mainLineLeft.popSample (0, readLeft[k], true);
            yR = mainLineRight.popSample (0, readRight[k], true);
        }
        outL[k] = ducking ? yL * gamma[k] : yL;
        outR[k] = ducking ? yR * gamma[k] : yR;

        float lineL, lineR;
        mainLineInputs<true> (feedback, tuning, t, yL, yR, inL[k], inR[k], lineL, lineR);
        mainLineLeft.pushSample (0, lineL);
        mainLineRight.pushSample (0, lineR);
    }
}
