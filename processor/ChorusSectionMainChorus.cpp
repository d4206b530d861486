#include "ChorusSection.h"

#include "DspUnits.h"

#include <cmath>

namespace
{
constexpr float halfPi = juce::MathConstants<float>::halfPi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

// -3 dB of the space duck.
const float duckGain = dbToGain (-3.0f);
} // namespace

// The main chorus, per sample: controls, LFOs, pair mixing, voice delays (crossfaded while swirl
// jumps), stereo offset, the delay reads, the space duck and the feedback write.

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

    float clampDelay (float d) const noexcept { return std::min (std::max (d, minDelay), maxDelay); }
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

    float leftLfo, rightLfo; // mixed modulation per line
    float OL, OR;            // mixed phase offsets, ms
};

// Band weights of the swirl values in play, recomputed only when their value moves.
struct ChorusSection::SwirlWeightCache
{
    BandWeights current;
    float fromSwirl, toSwirl;
    BandWeights from, to;
};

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
    MainChorusBlock block;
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

    float* out1Left = work1.getWritePointer (0);
    float* out1Right = work1.getWritePointer (1);

    SwirlWeightCache weights;
    weights.current = macroBandWeights (clamp01 (swirlRamp.getCurrentValue()));
    weights.fromSwirl = swirlFrom;
    weights.toSwirl = swirlTo;
    weights.from = macroBandWeights (swirlFrom);
    weights.to = macroBandWeights (swirlTo);

    for (int k = 0; k < numSamples; ++k)
    {
        const float inL = inLeft[k];
        const float inR = inRight[k];

        MainChorusSample s;
        advanceMainControls (block, weights, s);
        advanceMainLfos (block, s);
        mixLfoPairs (block, s);

        float yL, yR;
        readMainLines (block, s, weights, yL, yR);

        const float gamma = advanceSpaceDuck (block);
        out1Left[k] = yL * gamma;
        out1Right[k] = yR * gamma;

        writeMainFeedback (block, s, inL, inR, yL, yR);
    }
}

// Detune spread, rate, depth, space and swirl for one sample.
void ChorusSection::advanceMainControls (const MainChorusBlock& block, SwirlWeightCache& weights,
                                         MainChorusSample& s) noexcept
{
    using namespace MainChorusTuning;
    const float samplesPerMs = block.samplesPerMs;

    const float d = clamp01 (detuneRamp.getNextValue());
    s.K = clamp01 (detuneCents (d) / detuneSpreadCents);
    s.rate = juce::jlimit (minimumRateHz, maximumRateHz, lfoRateRamp.getNextValue());
    s.depth = depthRamp.getNextValue();
    s.S = spaceRamp.getNextValue() * samplesPerMs;
    s.J = spaceJumpRamp.getNextValue();

    s.f = clamp01 (depthDamping * s.depth + block.dampingBase);
    const bool swirlMoving = swirlRamp.isSmoothing();
    s.c = clamp01 (swirlRamp.getNextValue());
    if (swirlMoving)
        weights.current = macroBandWeights (s.c);
    s.w = weights.current;

    const float K = s.K;
    s.D = (1.0f - 0.18f * s.f) * (1.0f + 0.38f * K) * s.depth * depthMs * samplesPerMs;
    s.a = K * detuneSwayMs * samplesPerMs;
    s.b = K * detuneSplitMs * samplesPerMs;
    s.e = K * vibratoMs * samplesPerMs;
}

// The four LFO phases, the vibrato, the end of a shape crossfade and the Random shape's spread.
void ChorusSection::advanceMainLfos (const MainChorusBlock& block, MainChorusSample& s) noexcept
{
    using namespace MainChorusTuning;
    const bool isTwo = block.isTwo;

    const float x = shapes.crossfadeActive ? shapes.crossfade.getNextValue() : 1.0f;
    const float spread = rateSpreadAtNoDetune + rateSpreadPerDetune * s.K;
    for (int i = 0; i < numLfoPhases; ++i)
        s.p[i] = advanceLfo (lfo[(size_t) i], shapes, isTwo, i, s.rate, x, spread, *block.lfo);
    s.q = std::sin (twoPi * wrapPhase (lfo[0].phase + block.vibratoOffset)) * s.e;

    if (shapes.crossfadeActive && ! shapes.crossfade.isSmoothing())
    {
        shapes.current = shapes.from = shapes.to;
        shapes.crossfadeActive = false;
        for (int i = 0; i < numLfoPhases; ++i)
        {
            lfo[(size_t) i].offset = lfoPhaseOffset (shapes.current, isTwo, i);
            lfo[(size_t) i].polarity = lfoPhasePolarity (shapes.current, i);
        }
    }
    s.shape = shapes.effective();

    if (s.shape == LfoShapeIndex::random)
    {
        enforceMinimumSpread (s.p[0], s.p[1], randomSpreadFront, randomSpreadDirection);
        enforceMinimumSpread (s.p[2], s.p[3], randomSpreadBack, -randomSpreadDirection);
    }
}

// The phases mixed into one modulation per delay line, with the side part smoothed.
void ChorusSection::mixLfoPairs (const MainChorusBlock& block, MainChorusSample& s) noexcept
{
    using namespace MainChorusTuning;
    const float* p = s.p;
    const float* gain = block.gain;
    const float* lambda = block.lambda;
    const float* rho = block.rho;
    const auto& w = s.w;
    const float K = s.K;

    const float beta = juce::jlimit (0.25f, 0.48f, 0.25f + 0.14f * w[1] + juce::jlimit (0.0f, 0.35f, 0.28f * K));
    const float ML = beta * (p[2] * gain[2] * lambda[2] + p[3] * gain[3] * lambda[3]) / block.lambdaB
                   + (1.0f - beta) * (p[0] * gain[0] * lambda[0] + p[1] * gain[1] * lambda[1]) / block.lambdaA;
    const float MR = beta * (p[2] * gain[2] * rho[2] + p[3] * gain[3] * rho[3]) / block.rhoB
                   + (1.0f - beta) * (p[0] * gain[0] * rho[0] + p[1] * gain[1] * rho[1]) / block.rhoA;
    s.OL = (1.0f - beta) * block.offsetLeftA + beta * block.offsetLeftB;
    s.OR = (1.0f - beta) * block.offsetRightA + beta * block.offsetRightB;

    const float side = (waveformCoefficient (s.shape) + 0.012f * w[0] + 0.024f * w[1] + 0.02f * K) * (p[2] - p[3]) * 0.5f
                     + (ML - MR) * 0.5f;
    const float mid = (ML + MR) * 0.5f;
    if (std::abs (side) > sideDirectionThreshold)
        randomSpreadDirection = side > 0.0f ? 1.0f : -1.0f;
    setRampTarget (sideModulationRamp, side);
    const float sigma = sideModulationRamp.getNextValue();
    s.leftLfo = juce::jlimit (-modulationLimit, modulationLimit, mid + sigma);
    s.rightLfo = juce::jlimit (-modulationLimit, modulationLimit, mid - sigma);
}

namespace
{
struct VoiceDelays
{
    float left;
    float right;
};

// The two line delays (samples) for the band weights m of a swirl value.
template <typename Block, typename Sample>
VoiceDelays computeVoiceDelays (const Block& block, const Sample& s, const BandWeights& m) noexcept
{
    const float samplesPerMs = block.samplesPerMs;
    const float* p = s.p;
    const float K = s.K;
    const float Dp = s.D * (1.0f + 0.35f * m[2] + 0.35f * m[1] + 0.55f * m[3]);
    const float Wm = (5.0f * m[2] + 6.0f * m[1] + 9.0f * m[3]) * samplesPerMs;
    const float T = (0.25f * m[2] + 0.35f * m[1] + 0.3f * m[3]) * samplesPerMs;
    const float U = (0.04f * m[0] + 0.08f + 0.08f * m[1] + 0.16f * K) * (s.OL - s.OR) * samplesPerMs;
    const float C = std::max (std::abs (U) * 0.5f + 0.35f * samplesPerMs + 1.35f * Dp + Wm + T + s.a + s.b + s.e, s.S);
    const float left = (0.2f * p[0] + 0.65f * p[2] + 0.15f * p[3]) * Wm - T + (p[2] - p[3]) * s.a - s.b + s.q
                     + Dp * s.leftLfo + C + U * 0.5f;
    const float right = Dp * s.rightLfo + C + (0.2f * p[1] + 0.65f * p[3] + 0.15f * p[2]) * Wm + T
                      + (p[3] - p[2]) * s.a + s.b - s.q - U * 0.5f;
    return VoiceDelays { block.clampDelay (left), block.clampDelay (right) };
}
} // namespace

// Voice delays (the swirl crossfade's from and to), stereo offset and the reads of both lines.
void ChorusSection::readMainLines (const MainChorusBlock& block, const MainChorusSample& s,
                                   SwirlWeightCache& weights, float& yL, float& yR) noexcept
{
    const auto& w = s.w;
    const bool swirlHeld = block.swirlKnobHeld != nullptr && block.swirlKnobHeld->load (std::memory_order_relaxed);
    VoiceDelays from, to;
    float chi = 1.0f;
    if (swirlHeld)
    {
        from = computeVoiceDelays (block, s, w);
        to = from;
        if (swirlCrossfadeActive)
            chi = smoothstep (swirlCrossfadeRamp.getNextValue());
    }
    else
    {
        if (swirlFrom != weights.fromSwirl)
        {
            weights.fromSwirl = swirlFrom;
            weights.from = macroBandWeights (swirlFrom);
        }
        from = computeVoiceDelays (block, s, weights.from);
        if (swirlCrossfadeActive)
        {
            if (swirlTo != weights.toSwirl)
            {
                weights.toSwirl = swirlTo;
                weights.to = macroBandWeights (swirlTo);
            }
            to = computeVoiceDelays (block, s, weights.to);
            chi = smoothstep (swirlCrossfadeRamp.getNextValue());
        }
        else
        {
            to = from;
        }
    }

    // Stereo offset
    if (block.stereo)
    {
        const float* p = s.p;
        const float target = (0.1f * w[0] + waveformStereoOffsetMs (s.shape) + 0.22f * w[1] + 0.22f * s.K
                              + 0.12f * block.tarvAtStart)
                           * block.samplesPerMs * (p[2] - p[3]) * 0.25f;
        setRampTarget (stereoOffsetRamp, target);
        const float delta = stereoOffsetRamp.getNextValue();
        from.left = block.clampDelay (from.left + delta);
        from.right = block.clampDelay (from.right - delta);
        to.left = block.clampDelay (to.left + delta);
        to.right = block.clampDelay (to.right - delta);
    }
    else
    {
        setRampTarget (stereoOffsetRamp, 0.0f);
        stereoOffsetRamp.getNextValue();
    }

    // Delay ramps and reads
    setRampTarget (delayFromLeft, from.left);
    setRampTarget (delayFromRight, from.right);
    const float dL = block.clampDelay (delayFromLeft.getNextValue());
    const float dR = block.clampDelay (delayFromRight.getNextValue());
    if (! swirlCrossfadeActive)
    {
        yL = mainLineLeft.popSample (0, dL, true);
        yR = mainLineRight.popSample (0, dR, true);
        setRampValue (delayToLeft, dL);
        setRampValue (delayToRight, dR);
    }
    else
    {
        setRampTarget (delayToLeft, to.left);
        setRampTarget (delayToRight, to.right);
        const float tL = block.clampDelay (delayToLeft.getNextValue());
        const float tR = block.clampDelay (delayToRight.getNextValue());
        const float oldGain = std::cos (chi * halfPi);
        const float newGain = std::sin (chi * halfPi);
        yL = mainLineLeft.popSample (0, dL, false) * oldGain + mainLineLeft.popSample (0, tL, true) * newGain;
        yR = mainLineRight.popSample (0, dR, false) * oldGain + mainLineRight.popSample (0, tR, true) * newGain;

        if (! swirlCrossfadeRamp.isSmoothing())
        {
            swirlFrom = swirlTo;
            swirlCrossfadeActive = false;
            setRampValue (delayFromLeft, tL);
            setRampValue (delayToLeft, tL);
            setRampValue (delayFromRight, tR);
            setRampValue (delayToRight, tR);
        }
    }
    if (swirlHeld)
        swirlFrom = swirlTo = rawSwirl;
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

// Cross-rotated, soft-clipped feedback and the dry input into both lines.
void ChorusSection::writeMainFeedback (const MainChorusBlock& block, const MainChorusSample& s, float inL, float inR,
                                       float yL, float yR) noexcept
{
    using namespace MainChorusTuning;
    const auto& w = s.w;

    const float h = (block.holdActive && s.c < settledSwirl) ? transportHoldFeedback : 1.0f;
    const float phi = juce::jlimit (0.0f, maximumFeedback, (1.0f - 0.12f * s.f) * feedbackMixRamp.getNextValue()
                                                               * (1.0f - 0.65f * s.J) * h);
    const float thetaS = juce::jlimit (0.1f, 0.22f, 0.12f + 0.04f * w[2] + 0.06f * w[3]);
    const float thetaC = std::sqrt (std::max (1.0f - thetaS * thetaS, 0.0f));
    const float G = 1.0f + 1.25f * w[2] + 2.75f * w[3];
    const float uL = juce::jlimit (-feedbackDriveLimit, feedbackDriveLimit, (yR * thetaS + yL * thetaC) * G);
    const float uR = juce::jlimit (-feedbackDriveLimit, feedbackDriveLimit, (thetaC * yR - yL * thetaS) * G);
    float fL = softClip (uL);
    float fR = softClip (uR);
    const float peak = std::max (std::abs (fL), std::abs (fR)) * phi;
    if (peak > feedbackPeakLimit)
    {
        const float scale = feedbackPeakLimit / std::max (peak, 0.000001f);
        fL *= scale;
        fR *= scale;
    }

    const float common = crossInputGain * (inL + inR);
    mainLineLeft.pushSample (0, directInputGain * inL + common + phi * fL);
    mainLineRight.pushSample (0, directInputGain * inR + common + phi * fR);
}
