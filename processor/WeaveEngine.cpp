#include "WeaveEngine.h"

#include "DspUnits.h"

#include <cmath>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

struct VoiceRow
{
    float position[2];
    float lowMs[2];
    float highMs[2];
};

// Per voice: stereo position, base delay at no weave and at full weave; section One / Two.
constexpr VoiceRow voiceTable[WeaveEngine::numVoices] {
    { { -0.86f, 0.82f }, { 1.7f, 1.9f }, { 7.0f, 8.5f } },
    { { 0.74f, -0.69f }, { 2.4f, 2.8f }, { 10.5f, 12.0f } },
    { { -0.57f, 0.54f }, { 3.2f, 3.6f }, { 14.0f, 16.0f } },
    { { 0.48f, -0.46f }, { 4.1f, 4.8f }, { 19.0f, 21.0f } },
    { { -0.31f, 0.28f }, { 5.3f, 6.1f }, { 25.0f, 27.0f } },
    { { 0.24f, -0.22f }, { 6.7f, 7.4f }, { 32.0f, 34.0f } },
    { { -0.12f, 0.12f }, { 8.2f, 9.5f }, { 39.0f, 41.0f } },
    { { 0.08f, -0.08f }, { 10.5f, 11.8f }, { 46.0f, 48.0f } },
    { { 0.62f, -0.60f }, { 12.8f, 14.2f }, { 52.0f, 53.0f } },
    { { -0.71f, 0.73f }, { 15.4f, 17.0f }, { 56.0f, 55.0f } },
};

constexpr VoiceRow tapTable[WeaveEngine::numTaps] {
    { { -0.72f, 0.70f }, { 8.0f, 9.0f }, { 32.0f, 36.0f } },
    { { 0.66f, -0.64f }, { 11.5f, 13.0f }, { 46.0f, 51.0f } },
    { { -0.38f, 0.36f }, { 15.5f, 17.5f }, { 62.0f, 69.0f } },
    { { 0.32f, -0.30f }, { 20.0f, 22.5f }, { 82.0f, 90.0f } },
    { { -0.15f, 0.14f }, { 25.5f, 28.0f }, { 104.0f, 111.0f } },
    { { 0.12f, -0.10f }, { 31.0f, 34.0f }, { 126.0f, 130.0f } },
};

float frac (float x) noexcept
{
    return wrapPhase (x);
}

// The set-up shared by voices and taps: clear lines, a silent gain ramp and the table's row.
void prepareVoice (ChorusVoice& voice, const VoiceRow& row, int section, double rate, double gainRampMs,
                   const juce::dsp::ProcessSpec& monoSpec, int mainDelayLength)
{
    for (auto* line : { &voice.lineA, &voice.lineB })
    {
        line->setMaximumDelayInSamples (mainDelayLength);
        line->prepare (monoSpec);
        line->reset();
    }
    setRampLengthMs (voice.gainRamp, rate, gainRampMs);
    voice.gainRamp.setCurrentAndTargetValue (0.0f);
    voice.position = row.position[section];
    voice.delayLowMs = row.lowMs[section];
    voice.delayHighMs = row.highMs[section];
}

float clampTo (float x, float low, float high) noexcept
{
    return std::min (std::max (x, low), high);
}

struct WeaveCurves
{
    float ss10, ss40, ss72;
};

WeaveCurves weaveCurves (float w) noexcept
{
    return { smoothstep ((w - 0.1f) / 0.35f), smoothstep ((w - 0.4f) / 0.35f), smoothstep ((w - 0.72f) / 0.28f) };
}

float weaveGainFor (float fastReact) noexcept
{
    return dbToGain (-3.6f * clamp01 (fastReact));
}

constexpr float weaveOutputGain = 3.107361f;

// Limits and fixed amounts of the voice, tap and loop stages.
namespace WeaveTuning
{
constexpr float positionLimit = 0.94f;        // stereo position of a voice or tap
constexpr float spreadDetuneCents = 24.0f;    // detune in cents that gives the full spread
constexpr float fullPanWidthReact = 0.15f;    // react at which the voices reach their full pan width
constexpr float voiceShortestMs = 1.5f;
constexpr float voiceLongestMs = 56.0f;
constexpr float tapShortestMs = 8.0f;
constexpr float tapLongestMs = 130.0f;
constexpr float allPassGainLimit = 0.7f;
constexpr float driveLimit = 3.0f;            // softClip's input range
constexpr float feedbackMemory = 0.74f;       // share of the last feedback sample kept in the loop
} // namespace WeaveTuning
} // namespace

//==============================================================================
void SecondOrderFilter::setHighPass (double sampleRate, float frequency, float q) noexcept
{
    const double rate = std::max (sampleRate, 1.0);
    const double f = juce::jlimit (10.0, std::max (10.0, 0.45 * rate), (double) frequency);
    const double quality = std::max ((double) q, 0.1);
    const double w = juce::MathConstants<double>::twoPi * f / rate;
    const double alpha = std::sin (w) / (2.0 * quality);
    const double cosW = std::cos (w);
    const double a0 = 1.0 + alpha;
    b0 = (float) ((1.0 + cosW) / 2.0 / a0);
    b2 = b0;
    b1 = (float) (-(1.0 + cosW) / a0);
    a1 = (float) (-2.0 * cosW / a0);
    a2 = (float) ((1.0 - alpha) / a0);
}

//==============================================================================
void ChorusVoice::retarget (float newA, float newB, float threshold, int length) noexcept
{
    if (crossfadeCounter > 0)
        return;
    if (std::abs (newA - currentDelayA) > threshold || std::abs (newB - currentDelayB) > threshold)
    {
        targetDelayA = newA;
        targetDelayB = newB;
        crossfadeLength = std::max (1, length);
        crossfadeCounter = crossfadeLength;
    }
}

void ChorusVoice::start (float delayA, float delayB) noexcept
{
    lineA.reset();
    lineB.reset();
    gainRamp.setCurrentAndTargetValue (0.0f);
    crossfadeCounter = 0;
    crossfadeLength = 1;
    currentDelayA = targetDelayA = delayA;
    currentDelayB = targetDelayB = delayB;
}

VoiceSpread voiceSpread (int k, float c, float s) noexcept
{
    const float p = 2.0f * (float) k / 9.0f - 1.0f;
    const float magnitude = std::abs (p);
    const float g = magnitude <= 0.75f ? magnitude / 0.75f : 2.0f * (magnitude - 0.75f) + 1.0f;
    c = clamp01 (c);
    return { p, (3.0f - 2.0f * c) * c * c * 24.0f * p, clamp01 (s) * p,
             magnitude < 0.001f ? 1.0f : juce::jlimit (0.3f, 1.45f, g) };
}

//==============================================================================
void WeaveEngine::prepare (int sectionIndex, double rate, const juce::dsp::ProcessSpec& monoSpec, int mainDelayLength)
{
    rate = std::max (rate, 1.0);
    sampleRate = (float) rate;
    maxDelay = std::max (1.0f, (float) (mainDelayLength - 1));
    const int s = sectionIndex == 1 ? 1 : 0;

    for (int i = 0; i < numVoices; ++i)
    {
        auto& v = voices[(size_t) i];
        prepareVoice (v, voiceTable[i], s, rate, 30.0, monoSpec, mainDelayLength);
        v.mode = i % 3;
        switch (v.mode)
        {
            case 0:
                v.rate1 = 0.02f + 0.006f * (float) i;
                v.rate2 = 0.03f + 0.004f * (float) (10 - i);
                break;
            case 1:
                v.rate1 = 0.09f + 0.031f * (float) i;
                v.rate2 = 0.07f;
                break;
            default:
                v.rate1 = 0.43f + 0.08f * (float) i;
                v.rate2 = 0.32f + 0.046f * (float) i;
                break;
        }
    }

    for (int i = 0; i < numTaps; ++i)
    {
        auto& t = taps[(size_t) i];
        prepareVoice (t, tapTable[i], s, rate, 45.0, monoSpec, mainDelayLength);
        t.mode = 0;
        t.rate1 = 0.02f + 0.006f * (float) i;
        t.rate2 = 0.038f + 0.008f * (float) i;
    }

    for (int i = 0; i < 4; ++i)
    {
        auto& line = allPassLines[(size_t) i];
        line.setMaximumDelayInSamples (mainDelayLength);
        line.prepare (monoSpec);
        line.reset();
        allPassDelay[i] = clampTo (allPassMs[i] * 0.001f * sampleRate, 1.0f, maxDelay);
    }

    highPassLeft.setHighPass (rate, 80.0f, 0.707f);
    highPassRight.setHighPass (rate, 80.0f, 0.707f);
    highPassLeft.reset();
    highPassRight.reset();

    unit.prepare (rate);

    setRampLengthMs (voiceFadeRamp, rate, 60.0);
    setRampLengthMs (voiceNormalisationRamp, rate, 80.0);
    setRampLengthMs (diffusionRamp, rate, 85.0);
    setRampLengthMs (saturationBlendRamp, rate, 60.0);
    setRampLengthMs (driveRamp, rate, 60.0);
    setRampLengthMs (feedbackRamp, rate, 120.0);

    scratch.setSize (numScratchRows, (int) std::max<juce::uint32> (monoSpec.maximumBlockSize, 1), false, false, true);

    retargetThreshold = std::max (1.0f, 0.00025f * sampleRate);
    voiceCrossfadeLength = std::max (1, juce::roundToInt (0.045f * sampleRate));
    tapCrossfadeLength = std::max (1, juce::roundToInt (0.06f * sampleRate));

    clearRunningState();

    // Start phases and base delays at their low ends.
    setStartPhases (sectionIndex);
    for (auto& v : voices)
        v.start (v.delayLowMs * 0.001f * sampleRate, v.delayLowMs * 0.001f * sampleRate);
    for (auto& t : taps)
        t.start (t.delayLowMs * 0.001f * sampleRate, t.delayLowMs * 0.001f * sampleRate);
}

void WeaveEngine::clearRunningState() noexcept
{
    setRampValue (diffusionRamp, 0.0f);
    setRampValue (saturationBlendRamp, 0.0f);
    setRampValue (driveRamp, 1.0f);
    setRampValue (feedbackRamp, 0.0f);
    setRampValue (voiceFadeRamp, 0.0f);
    setRampValue (voiceNormalisationRamp, 1.0f);
    tapStateLeft = tapStateRight = 0.0f;
    feedbackLeft = feedbackRight = 0.0f;
    holdCounter = 0;
    voicesActive = false;
    running = active = false;
}

void WeaveEngine::setStartPhases (int sectionIndex) noexcept
{
    const float s = sectionIndex == 1 ? 1.0f : 0.0f;
    for (int i = 0; i < numVoices; ++i)
    {
        const float k = (float) (i + 1);
        voices[(size_t) i].phase1 = frac (0.173f * k + 0.219f * s);
        voices[(size_t) i].phase2 = frac (0.311f * k + 0.137f * s);
    }
    for (int i = 0; i < numTaps; ++i)
    {
        const float k = (float) (i + 1);
        taps[(size_t) i].phase1 = frac (0.097f * k + 0.263f * s);
        taps[(size_t) i].phase2 = frac (0.421f * k + 0.071f * s);
    }
    slowPhaseA = frac (0.19f + 0.31f * s);
    slowPhaseB = frac (0.61f + 0.17f * s);
}

void WeaveEngine::reset (int sectionIndex)
{
    for (auto& v : voices)
    {
        v.lineA.reset();
        v.lineB.reset();
    }
    for (auto& t : taps)
    {
        t.lineA.reset();
        t.lineB.reset();
    }
    for (auto& line : allPassLines)
        line.reset();
    highPassLeft.reset();
    highPassRight.reset();
    unit.reset();

    clearRunningState();

    setStartPhases (sectionIndex);
}

void WeaveEngine::setShapingTargets (float w) noexcept
{
    const auto curves = weaveCurves (clamp01 (w));
    setRampTarget (diffusionRamp, curves.ss40 * (0.46f + 0.28f * curves.ss72));
    setRampTarget (saturationBlendRamp, 0.12f * curves.ss10 + 0.26f * curves.ss72);
    setRampTarget (driveRamp, 1.0f + 0.26f * curves.ss10 + 0.72f * curves.ss72);
    setRampTarget (feedbackRamp, 0.115f * curves.ss72);
}

void WeaveEngine::setUnitControls (float w, float rateHz, bool stereo) noexcept
{
    unit.setControls (w, rateHz, stereo);
}

void WeaveEngine::startVoices (float w, float spaceMs) noexcept
{
    const auto curves = weaveCurves (w);
    const float sigma = clamp01 (spaceMs / 150.0f);
    const float samplesPerMs = 0.001f * sampleRate;

    for (int k = 0; k < numVoices; ++k)
    {
        auto& v = voices[(size_t) k];
        const float base = v.delayLowMs + (v.delayHighMs - v.delayLowMs) * (0.35f * curves.ss10 + 0.65f * curves.ss40);
        const float a = base + 0.12f * v.position + 0.08f * (float) k * sigma;
        const float b = base - 0.1f * v.position + 0.07f * (float) (10 - k) * sigma;
        v.start (clampTo (a * samplesPerMs, 1.0f, maxDelay), clampTo (b * samplesPerMs, 1.0f, maxDelay));
    }
    for (int i = 0; i < numTaps; ++i)
    {
        auto& t = taps[(size_t) i];
        const float base = t.delayLowMs + (t.delayHighMs - t.delayLowMs) * curves.ss40;
        const float a = base + 0.55f * (float) i * sigma;
        const float b = base + 0.48f * (float) (6 - i) * sigma;
        t.start (clampTo (a * samplesPerMs, 1.0f, maxDelay), clampTo (b * samplesPerMs, 1.0f, maxDelay));
    }

    for (auto& line : allPassLines)
        line.reset();
    highPassLeft.reset();
    highPassRight.reset();
    unit.reset();
    tapStateLeft = tapStateRight = 0.0f;
    feedbackLeft = feedbackRight = 0.0f;
    voiceFadeRamp.setCurrentAndTargetValue (0.0f);
    voiceFadeRamp.setTargetValue (1.0f);
    voicesActive = true;
}

void WeaveEngine::beginBlock (const BlockInputs& inputs) noexcept
{
    const float w = clamp01 (inputs.reactAmount);
    sampleRate = inputs.sampleRate;
    maxDelay = std::max (1.0f, (float) (inputs.mainDelayLength - 1));
    spaceFactor = clamp01 (inputs.spaceMs / 150.0f);
    detune = inputs.detune;

    active = w > 0.0005f;
    if (active)
        holdCounter = std::max (1, juce::roundToInt (0.15f * sampleRate));
    running = active || holdCounter > 0;

    if (running && ! voicesActive)
        startVoices (w, inputs.spaceMs);

    if (! running)
    {
        voicesActive = false;
        voiceFadeRamp.setCurrentAndTargetValue (0.0f);
    }
    else
    {
        setRampTarget (voiceFadeRamp, active ? 1.0f : 0.0f);
    }

    float energy = 0.0f;
    for (int k = 0; k < numVoices; ++k)
    {
        const float a = smoothstep (clamp01 ((w - voiceThresholds[k]) / 0.1f));
        setRampTarget (voices[(size_t) k].gainRamp, active ? a : 0.0f);
        const float g = voiceSpread (k, 0.0f, 1.0f).gain;
        energy += g * g * a * a;
    }
    setRampTarget (voiceNormalisationRamp, 1.0f / std::sqrt (std::max (1.0f, energy)));
    for (int i = 0; i < numTaps; ++i)
    {
        const float a = smoothstep (clamp01 ((w - (0.26f + 0.095f * (float) i)) / 0.16f));
        setRampTarget (taps[(size_t) i].gainRamp, active ? a : 0.0f);
    }

    fastReactMoving = inputs.fastReactMoving;
    blockWeaveGain = weaveGainFor (inputs.fastReact);
}

void WeaveEngine::process (const float* xL, const float* xR, const float* fastReact, const float* slowReact, float* zL,
                           float* zR, int numSamples) noexcept
{
    using namespace WeaveTuning;

    numSamples = std::min (numSamples, scratch.getNumSamples());
    if (! running)
    {
        advanceIdle (numSamples);
        if (zL != xL)
            juce::FloatVectorOperations::copy (zL, xL, numSamples);
        if (zR != xR)
            juce::FloatVectorOperations::copy (zR, xR, numSamples);
        return;
    }

    float* const fade = scratch.getWritePointer (fadeRow);
    float* const norm = scratch.getWritePointer (normRow);
    float* const ampA = scratch.getWritePointer (panWidthRow);
    float* const s10 = scratch.getWritePointer (ss10Row);
    float* const s40 = scratch.getWritePointer (ss40Row);
    float* const s72 = scratch.getWritePointer (ss72Row);
    float* const lfoA = scratch.getWritePointer (muARow);
    float* const lfoB = scratch.getWritePointer (muBRow);
    float* const spreadControl = scratch.getWritePointer (spreadRow);
    float* const voicesL = scratch.getWritePointer (voicesLeftRow);
    float* const voicesR = scratch.getWritePointer (voicesRightRow);
    float* const unitL = scratch.getWritePointer (unitLeftRow);
    float* const unitR = scratch.getWritePointer (unitRightRow);

    // The unit feeds on the input only: a block at a time, before z may overwrite x.
    unit.processBlock (xL, xR, unitL, unitR, numSamples);

    const float samplesPerMs = 0.001f * sampleRate;
    const float inverseRate = 1.0f / sampleRate;
    const float sigma = spaceFactor;

    // Per sample: fade and normalisation ramps, weave curves and the two slow LFOs.
    for (int n = 0; n < numSamples; ++n)
    {
        fade[n] = voiceFadeRamp.getNextValue();
        norm[n] = voiceNormalisationRamp.getNextValue();
        const float m = slowReact[n];
        const auto curves = weaveCurves (m);
        ampA[n] = smoothstep (clamp01 (m / fullPanWidthReact));
        s10[n] = curves.ss10;
        s40[n] = curves.ss40;
        s72[n] = curves.ss72;
        slowPhaseA = wrapPhase (slowPhaseA + (0.01f * curves.ss72 + 0.019f) * inverseRate);
        slowPhaseB = wrapPhase (slowPhaseB + (0.012f * curves.ss72 + 0.03f) * inverseRate);
        lfoA[n] = std::sin (twoPi * slowPhaseA);
        lfoB[n] = std::sin (twoPi * slowPhaseB);
        spreadControl[n] = clamp01 ((1.0f + 0.25f * curves.ss10 + 0.65f * curves.ss72) * detune);
        voicesL[n] = 0.0f;
        voicesR[n] = 0.0f;
    }

    // Voices, one at a time over the block (they feed on the input only).
    for (int k = 0; k < numVoices; ++k)
    {
        auto& v = voices[(size_t) k];
        const float kf = (float) k;
        for (int n = 0; n < numSamples; ++n)
        {
            const float ss10 = s10[n], ss40 = s40[n], ss72 = s72[n];
            const auto spread = voiceSpread (k, spreadControl[n], 1.0f);
            const float M = clamp01 (std::abs (spread.detuneCents) / spreadDetuneCents);
            const float X = juce::jlimit (-positionLimit, positionLimit,
                                          v.position + (0.105f * ss72 + 0.045f) * ((k % 2 == 0) ? lfoA[n] : -lfoB[n]));

            float add1 = 0.0f, add2 = 0.0f, depthMs;
            switch (v.mode)
            {
                case 0:
                    add1 = 0.012f * ss72;
                    depthMs = 0.7f * ss40 + 0.1f;
                    break;
                case 1:
                    add1 = 0.065f * ss10;
                    add2 = 0.13f * std::abs (X);
                    depthMs = 1.35f * ss10 + 0.3f + 0.95f * ss72;
                    break;
                default:
                    add1 = 0.105f * ss72;
                    depthMs = 0.35f * ss10 + 0.05f + 0.7f * ss72;
                    break;
            }
            v.phase1 = wrapPhase (v.phase1 + (v.rate1 + add1) * inverseRate);
            v.phase2 = wrapPhase (v.phase2 + (v.rate2 + add2) * inverseRate);
            const float y = std::tanh ((0.72f * std::sin (twoPi * v.phase1) + 0.28f * std::sin (twoPi * v.phase2))
                                       * (1.0f + 0.4f * ss72));
            const float delta = (0.95f * M + 0.45f) * depthMs;
            const float modA = delta * y * samplesPerMs;
            const float modB = -0.82f * delta * y * samplesPerMs;

            const float base = v.delayLowMs + (v.delayHighMs - v.delayLowMs) * (0.65f * ss40 + 0.35f * ss10);
            const float newA = clampTo (clampTo (base + 0.12f * X + 0.08f * kf * sigma, voiceShortestMs, voiceLongestMs) * samplesPerMs, 1.0f,
                                        maxDelay);
            const float newB = clampTo (clampTo (base - 0.1f * X + 0.07f * (10.0f - kf) * sigma, voiceShortestMs, voiceLongestMs)
                                            * samplesPerMs,
                                        1.0f, maxDelay);
            v.retarget (newA, newB, retargetThreshold, voiceCrossfadeLength);

            float ra, rb;
            v.read (modA, modB, maxDelay, ra, rb);

            const float epsilon = 0.08f * std::abs (X) + 0.08f + 0.07f * ss40;
            v.lineA.pushSample (0, (1.0f - epsilon) * xL[n] + epsilon * xR[n]);
            v.lineB.pushSample (0, (1.0f - epsilon) * xR[n] + epsilon * xL[n]);

            const float beta = 0.025f * (1.0f - std::abs (X)) + 0.035f + 0.03f * ss40;
            const float pan = (0.58f + 0.28f * ampA[n]) * X;
            const float g = spread.gain * (1.0f + 0.2f * ss72) * norm[n] * fastReact[n] * v.gainRamp.getNextValue();
            voicesL[n] += g * std::sqrt ((1.0f - pan) * 0.5f) * (beta * rb + ra) / (1.0f + beta);
            voicesR[n] += g * std::sqrt ((1.0f + pan) * 0.5f) * (beta * ra + rb) / (1.0f + beta);
        }
    }

    // Taps, the unit and the loop that feeds back into the taps, sample by sample.
    for (int n = 0; n < numSamples; ++n)
    {
        const float r = fastReact[n];
        const float ss10 = s10[n], ss40 = s40[n], ss72 = s72[n];
        const float muA = lfoA[n], muB = lfoB[n];

        float tapsLeft = 0.0f, tapsRight = 0.0f;
        const float tapDepthA = (2.2f * ss40 + 0.4f + 1.4f * ss72) * samplesPerMs;
        const float tapDepthB = (2.0f * ss40 + 0.35f + 1.25f * ss72) * samplesPerMs;
        const float W4 = feedbackRamp.getCurrentValue();
        for (int i = 0; i < numTaps; ++i)
        {
            auto& t = taps[(size_t) i];
            const float fi = (float) i;
            const float X = juce::jlimit (-positionLimit, positionLimit,
                                          t.position + (0.095f * ss72 + 0.035f) * ((i % 2 == 1) ? muA : -muB));
            const float lambda = std::sqrt ((1.0f - X) * 0.5f);
            const float rho = std::sqrt ((1.0f + X) * 0.5f);

            const float mod = 0.75f * std::sin (twoPi * t.phase1) - 0.25f * std::sin (2.0f * twoPi * t.phase2);
            t.phase1 = wrapPhase (t.phase1 + (0.01f * ss72 + t.rate1) * inverseRate);
            t.phase2 = wrapPhase (t.phase2 + t.rate2 * inverseRate);

            const float base = t.delayLowMs + (t.delayHighMs - t.delayLowMs) * ss40;
            const float newA = clampTo (clampTo (base + 0.55f * fi * sigma, tapShortestMs, tapLongestMs) * samplesPerMs, 1.0f, maxDelay);
            const float newB = clampTo (clampTo (base + 0.48f * (6.0f - fi) * sigma, tapShortestMs, tapLongestMs) * samplesPerMs, 1.0f,
                                        maxDelay);
            t.retarget (newA, newB, retargetThreshold, tapCrossfadeLength);

            float ra, rb;
            t.read (mod * tapDepthA, -mod * tapDepthB, maxDelay, ra, rb);

            const float zeta = 0.045f * ss40 + 0.1f + 0.02f * fi;
            t.lineA.pushSample (0, zeta * xR[n] + (1.0f - zeta) * xL[n] + W4 * feedbackLeft);
            t.lineB.pushSample (0, zeta * xL[n] + (1.0f - zeta) * xR[n] + W4 * feedbackRight);

            const float eta = 0.08f * ss40 + 0.1f + 0.02f * fi;
            const float weight = r * tapOutputWeights[i] * t.gainRamp.getNextValue();
            tapsLeft += ((eta * rb + ra) / (1.0f + eta)) * lambda * weight;
            tapsRight += ((eta * ra + rb) / (1.0f + eta)) * rho * weight;
        }

        if (! active && holdCounter > 0)
            --holdCounter;

        const float uL = unitL[n], uR = unitR[n];

        const float k1 = 0.02f * ss40 + 0.025f;
        tapStateLeft += (tapsLeft - tapStateLeft) * k1;
        tapStateRight += (tapsRight - tapStateRight) * k1;

        const float send = (0.34f * ss10 + 0.24f + 0.42f * ss72) * r;
        const float tapGain = 0.4f * ss40 + 0.35f;
        const float hL = highPassLeft.process (tapStateLeft * tapGain + voicesL[n] + send * uL);
        const float hR = highPassRight.process (tapStateRight * tapGain + voicesR[n] + send * uR);

        // Schroeder all-passes: two in series per channel.
        auto allPass = [this] (int index, float x, float g) noexcept
        {
            auto& line = allPassLines[(size_t) index];
            const float d = line.popSample (0, allPassDelay[index], true);
            const float y = d - g * x;
            line.pushSample (0, x + g * y);
            return y;
        };
        const float aL = allPass (0, hL, juce::jlimit (0.0f, allPassGainLimit, 0.31f + 0.06f * ss72));
        const float aR = allPass (1, hR, juce::jlimit (0.0f, allPassGainLimit, 0.29f + 0.07f * ss72));
        const float bL = allPass (2, aL, juce::jlimit (0.0f, allPassGainLimit, 0.24f + 0.07f * ss72));
        const float bR = allPass (3, aR, juce::jlimit (0.0f, allPassGainLimit, 0.22f + 0.08f * ss72));
        const float W1 = diffusionRamp.getNextValue();
        const float dL = hL + (bL - hL) * W1;
        const float dR = hR + (bR - hR) * W1;

        // Drive
        const float W2 = saturationBlendRamp.getNextValue();
        const float W3 = driveRamp.getNextValue();
        const float driveNorm = std::max (0.96f * W3, 1.0f);
        const float cL = softClip (juce::jlimit (-driveLimit, driveLimit, W3 * dL)) / driveNorm;
        const float cR = softClip (juce::jlimit (-driveLimit, driveLimit, W3 * dR)) / driveNorm;
        const float eL = (dL + (cL - dL) * W2) * fade[n];
        const float eR = (dR + (cR - dR) * W2) * fade[n];

        // Feedback into the taps (next sample)
        const float W4next = feedbackRamp.getNextValue();
        feedbackLeft = softClip (juce::jlimit (-driveLimit, driveLimit, eL * W4next + feedbackMemory * feedbackLeft));
        feedbackRight = softClip (juce::jlimit (-driveLimit, driveLimit, eR * W4next + feedbackMemory * feedbackRight));

        const float G = weaveOutputGain * (fastReactMoving ? weaveGainFor (r) : blockWeaveGain);
        zL[n] = xL[n] + G * eL;
        zR[n] = xR[n] + G * eR;
    }
}

void WeaveEngine::advanceIdle (int numSamples) noexcept
{
    for (auto* ramp : { &voiceFadeRamp, &voiceNormalisationRamp, &diffusionRamp, &saturationBlendRamp, &driveRamp,
                        &feedbackRamp })
        ramp->skip (numSamples);
}
