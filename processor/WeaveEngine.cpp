#include "WeaveEngine.h"

#include "PhaseSine.h"
#include "RampRuns.h"
#include "RationalTanh.h"
#include "SimdLanes.h"
#include "WeaveModulatedSplit.h"

#include "DspUnits.h"

#include <cmath>

namespace
{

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

// Longest delay each kind of line is ever read at, with room to spare: voices reach 56.8 ms at
// their start plus 3.64 ms of modulation, taps 132.9 ms plus 4 ms, the all-passes 15 ms.
constexpr double voiceLineMs = 64.0;
constexpr double tapLineMs = 140.0;
constexpr double allPassLineMs = 16.0;

// A line length for the longest read, with the third-order reads' extra taps; never beyond the
// main line length.
int lineLengthFor (double ms, double rate, int mainDelayLength) noexcept
{
    return std::min (mainDelayLength, (int) std::ceil (ms * 0.001 * rate) + 4);
}

// The set-up shared by voices and taps: clear lines, a silent gain ramp and the table's row.
void prepareVoice (ChorusVoice& voice, const VoiceRow& row, int section, double rate, double gainRampMs,
                   const juce::dsp::ProcessSpec& monoSpec, int lineLength)
{
    for (auto* line : { &voice.lineA, &voice.lineB })
    {
        line->setMaximumDelayInSamples (lineLength);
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
        prepareVoice (v, voiceTable[i], s, rate, 30.0, monoSpec, lineLengthFor (voiceLineMs, rate, mainDelayLength));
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
        prepareVoice (t, tapTable[i], s, rate, 45.0, monoSpec, lineLengthFor (tapLineMs, rate, mainDelayLength));
        t.mode = 0;
        t.rate1 = 0.02f + 0.006f * (float) i;
        t.rate2 = 0.038f + 0.008f * (float) i;
    }

    for (int i = 0; i < 4; ++i)
    {
        auto& line = allPassLines[(size_t) i];
        line.setMaximumDelayInSamples (lineLengthFor (allPassLineMs, rate, mainDelayLength));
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

    scratch.setSize (2, (int) std::max<juce::uint32> (monoSpec.maximumBlockSize, 1), false, false, true);
    for (int i = 0; i < 4; ++i)
        allPassLines[(size_t) i].split (allPassDelay[i], allPassWhole[i], allPassFrac[i]);

    // The lanes' constants: how each voice and tap moves its position and its rates.
    for (int j = 0; j < numLanes; ++j)
    {
        const bool isTap = j >= numVoices;
        const int i = isTap ? j - numVoices : j;
        const auto& v = isTap ? taps[(size_t) i] : voices[(size_t) i];
        const bool followsA = isTap ? i % 2 == 1 : i % 2 == 0;
        lanes.position[j] = v.position;
        lanes.swing72[j] = isTap ? 0.095f : 0.105f;
        lanes.swing0[j] = isTap ? 0.035f : 0.045f;
        lanes.takeA[j] = followsA ? 1.0f : 0.0f;
        lanes.takeB[j] = followsA ? 0.0f : -1.0f;
        lanes.rate1[j] = v.rate1;
        lanes.rate2[j] = v.rate2;
        lanes.add72[j] = isTap ? 0.01f : (v.mode == 0 ? 0.012f : (v.mode == 2 ? 0.105f : 0.0f));
        lanes.add10[j] = ! isTap && v.mode == 1 ? 0.065f : 0.0f;
        lanes.addAbsX[j] = ! isTap && v.mode == 1 ? 0.13f : 0.0f;
    }

    for (int k = 0; k < numVoices; ++k)
        voiceSpreadGains[k] = voiceSpread (k, 0.0f, 1.0f).gain;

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

    auto& g = gainsForReact;
    if (! g.valid || g.w != w)
    {
        float energy = 0.0f;
        for (int k = 0; k < numVoices; ++k)
        {
            const float a = smoothstep (clamp01 ((w - voiceThresholds[k]) / 0.1f));
            g.voices[k] = a;
            const float spreadGain = voiceSpread (k, 0.0f, 1.0f).gain;
            energy += spreadGain * spreadGain * a * a;
        }
        g.normalisation = 1.0f / std::sqrt (std::max (1.0f, energy));
        for (int i = 0; i < numTaps; ++i)
            g.taps[i] = smoothstep (clamp01 ((w - (0.26f + 0.095f * (float) i)) / 0.16f));
        g.w = w;
        g.valid = true;
    }
    for (int k = 0; k < numVoices; ++k)
        setRampTarget (voices[(size_t) k].gainRamp, active ? g.voices[k] : 0.0f);
    setRampTarget (voiceNormalisationRamp, g.normalisation);
    for (int i = 0; i < numTaps; ++i)
        setRampTarget (taps[(size_t) i].gainRamp, active ? g.taps[i] : 0.0f);

    fastReactMoving = inputs.fastReactMoving;
    if (! g.weaveGainValid || g.fastReact != inputs.fastReact)
    {
        g.weaveGain = weaveGainFor (inputs.fastReact);
        g.fastReact = inputs.fastReact;
        g.weaveGainValid = true;
    }
    blockWeaveGain = g.weaveGain;
}

namespace
{
// Samples between the exact evaluations of the modulation shapes within a chunk; in between they
// are interpolated linearly (they move at a few hertz at most, so the error stays far below a
// sample of delay).
constexpr int modulationStep = 16;

// Phases jump over steps that round alike only where every step is one rounded sum; fused
// multiply-adds may round a step's increment into its sum, so there they step sample by sample.
#if defined(__FMA__)
constexpr bool phasesMayJump = false;
#else
constexpr bool phasesMayJump = true;
#endif
constexpr int chunkLength = WeaveEngine::chunkLength;

// Fills values[0..n) from exact values at every modulationStep-th sample and at the last one.
template <typename Shape>
void fillInterpolated (float* values, int n, Shape&& exact) noexcept
{
    if (n == chunkLength)
    {
        // A whole chunk: two segments of known lengths, so both loops vectorise.
        static_assert (chunkLength == 2 * modulationStep);
        constexpr int middle = modulationStep, last = chunkLength - 1;
        const float first = exact (0), centre = exact (middle), end = exact (last);
        const float step1 = (centre - first) / (float) middle;
        const float step2 = (end - centre) / (float) (last - middle);
        values[0] = first;
        for (int i = 1; i < middle; ++i)
            values[i] = first + step1 * (float) i;
        values[middle] = centre;
        for (int i = middle + 1; i < last; ++i)
            values[i] = centre + step2 * (float) (i - middle);
        values[last] = end;
        return;
    }
    int start = 0;
    float startValue = exact (0);
    values[0] = startValue;
    while (start < n - 1)
    {
        const int end = std::min (start + modulationStep, n - 1);
        const float endValue = exact (end);
        const float step = (endValue - startValue) / (float) (end - start);
        for (int i = start + 1; i < end; ++i)
            values[i] = startValue + step * (float) (i - start);
        values[end] = endValue;
        start = end;
        startValue = endValue;
    }
}

// The lines' run loop over a chunk's samples [start, end).
template <typename Body>
void forEachSample (int start, int end, Body&& body) noexcept
{
    WeaveDelayLine::forEachInRun (start, end, std::forward<Body> (body));
}

bool isExactSample (int i, int n) noexcept
{
    static_assert ((modulationStep & (modulationStep - 1)) == 0);
    return (i & (modulationStep - 1)) == 0 || i == n - 1; // i is never negative
}

// wrapPhase for phases in [0, 2^23) (the lanes' phases and steps are never negative), without a
// branch: truncation is floor there.
inline float wrapSmallPhase (float x) noexcept
{
    const float f = x - (float) (int) x;
    return f >= 1.0f ? 0.0f : f;
}

using WholeBounds = WeaveSplitBounds;

// The integer parts and fractions of the Lagrange reads at delays offset + d, clamped to the line
// (clampToLine) and to the ring.
template <int count>
void splitRun (float offset, float maxDelay, float longest, const float* __restrict d, int* __restrict whole,
               float* __restrict frac, int n) noexcept
{
    if (count > 0)
        n = count;
    for (int i = 0; i < n; ++i)
    {
        // clampToLine's lower end (1) covers the ring's (0), and every integer part is at least
        // one, so the taps always centre: one slot nearer, the fraction one more.
        const float delay = std::min (clampToLine (offset + d[i], maxDelay), longest);
        const int w = (int) delay;
        frac[i] = delay - (float) w + 1.0f;
        whole[i] = w - 1;
    }
}

// Bitwise ors of each integer part's step from the first one, and of that step plus one: the first
// is 1 exactly when every part is the first or one more, the second when every part is the first
// or one less.
template <int count>
void stepsFromFirst (const int* __restrict whole, int n, int& up, int& down) noexcept
{
    if (count > 0)
        n = count;
    const int first = whole[0];
    int a = 0, b = 0;
    for (int i = 0; i < n; ++i)
    {
        const int step = whole[i] - first;
        a |= step;
        b |= step + 1;
    }
    up = a;
    down = b;
}

// splitRun, and the range of the integer parts.
WholeBounds splitDelays (const WeaveDelayLine& line, float offset, float maxDelay, const float* __restrict d,
                         int* __restrict whole, float* __restrict frac, int n) noexcept
{
    const float longest = (float) (line.getRingSize() - 1);
    int up = 0, down = 0;
    if (n == chunkLength)
    {
        splitRun<chunkLength> (offset, maxDelay, longest, d, whole, frac, n);
        stepsFromFirst<chunkLength> (whole, n, up, down);
    }
    else
    {
        splitRun<0> (offset, maxDelay, longest, d, whole, frac, n);
        stepsFromFirst<0> (whole, n, up, down);
    }

    const int first = whole[0];
    if (up == 0)
        return { first, first };
    if (up == 1)
        return { first, first + 1 };
    if (down == 1)
        return { first - 1, first };
    int lowest = first, highest = first;
    for (int i = 1; i < n; ++i)
    {
        lowest = std::min (lowest, whole[i]);
        highest = std::max (highest, whole[i]);
    }
    return { lowest, highest };
}

// planReads' quiet chunk over a whole chunk (two modulation steps), with the modulation's line (its
// exact values y) scaled by scaleA and scaleB: no move starts and none runs.
void planModulatedChunk (const ChorusVoice& v, float scaleA, float scaleB, const float (&y)[3], float maxDelay,
                         WeaveEngine::VoiceReads& reads) noexcept
{
    // clampToLine's lower end (1) covers the ring's (0).
    auto longest = [maxDelay] (const WeaveDelayLine& line) noexcept
    { return std::min ((float) (line.getRingSize() - 1), maxDelay); };
    const auto boundsA = splitModulatedChunk<modulationStep> (v.currentDelayA, longest (v.lineA), scaleA, y, reads.wholeA,
                                                              reads.fracA);
    const auto boundsB = splitModulatedChunk<modulationStep> (v.currentDelayB, longest (v.lineB), scaleB, y, reads.wholeB,
                                                              reads.fracB);
    reads.lowest[0] = boundsA.lowest, reads.highest[0] = boundsA.highest;
    reads.lowest[1] = boundsB.lowest, reads.highest[1] = boundsB.highest;
    reads.count = chunkLength;
    reads.crossfading = false;
}

WholeBounds boundsOf (const int* whole, int start, int end) noexcept
{
    int lowest = whole[start], highest = whole[start];
    for (int i = start + 1; i < end; ++i)
    {
        lowest = std::min (lowest, whole[i]);
        highest = std::max (highest, whole[i]);
    }
    return { lowest, highest };
}

// The longest run (at most length samples) over which reads with integer parts in these bounds
// touch only samples pushed before the run, so that the run can read first, then push.
int readFirstLength (const WeaveDelayLine& line, WholeBounds bounds, int length) noexcept
{
    if (bounds.highest + 3 > line.getRingSize() - 1)
        return 1;
    return std::clamp (bounds.lowest, 1, length);
}

// Retargeting and crossfades of a voice or tap over a chunk, sample by sample as in
// ChorusVoice::read: the delays the reads use, split, and the blend gains.
template <int count>
void planReads (ChorusVoice& v, const float* newA, const float* newB, const float* modA, const float* modB,
                float threshold, int crossfadeLength, float maxDelay, WeaveEngine::VoiceReads& reads, int n) noexcept
{
    if (count > 0)
        n = count;
    alignas (16) float dA[chunkLength], dB[chunkLength], oldA[chunkLength], oldB[chunkLength];

    // No targets: the caller has shown that no move can start over the chunk.
    bool quiet = v.crossfadeCounter <= 0;
    if (quiet && newA != nullptr)
    {
        int moves = 0;
        for (int i = 0; i < n; ++i)
            moves |= (int) (std::abs (newA[i] - v.currentDelayA) > threshold)
                     | (int) (std::abs (newB[i] - v.currentDelayB) > threshold);
        quiet = moves == 0;
    }

    reads.crossfading = ! quiet;
    if (quiet)
    {
        // The split clamps the base positions plus modulation itself.
        const auto boundsA = splitDelays (v.lineA, v.currentDelayA, maxDelay, modA, reads.wholeA, reads.fracA, n);
        const auto boundsB = splitDelays (v.lineB, v.currentDelayB, maxDelay, modB, reads.wholeB, reads.fracB, n);
        reads.lowest[0] = boundsA.lowest, reads.highest[0] = boundsA.highest;
        reads.lowest[1] = boundsB.lowest, reads.highest[1] = boundsB.highest;
        reads.count = n;
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        v.retarget (newA[i], newB[i], threshold, crossfadeLength);
        if (v.crossfadeCounter <= 0)
        {
            dA[i] = oldA[i] = clampToLine (v.currentDelayA + modA[i], maxDelay);
            dB[i] = oldB[i] = clampToLine (v.currentDelayB + modB[i], maxDelay);
            reads.newGain[i] = 1.0f;
            reads.oldGain[i] = 0.0f;
            continue;
        }
        const float kappa = smoothstep (clamp01 (1.0f - (float) v.crossfadeCounter / (float) v.crossfadeLength))
                          * juce::MathConstants<float>::halfPi;
        reads.newGain[i] = std::sin (kappa);
        reads.oldGain[i] = std::cos (kappa);
        oldA[i] = clampToLine (v.currentDelayA + modA[i], maxDelay);
        dA[i] = clampToLine (v.targetDelayA + modA[i], maxDelay);
        oldB[i] = clampToLine (v.currentDelayB + modB[i], maxDelay);
        dB[i] = clampToLine (v.targetDelayB + modB[i], maxDelay);
        if (--v.crossfadeCounter == 0)
        {
            v.currentDelayA = v.targetDelayA;
            v.currentDelayB = v.targetDelayB;
        }
    }
    // Clamped already: clamping again leaves them as they are.
    const auto oldBoundsA = splitDelays (v.lineA, 0.0f, maxDelay, oldA, reads.oldWholeA, reads.oldFracA, n);
    const auto oldBoundsB = splitDelays (v.lineB, 0.0f, maxDelay, oldB, reads.oldWholeB, reads.oldFracB, n);
    reads.lowest[2] = oldBoundsA.lowest, reads.highest[2] = oldBoundsA.highest;
    reads.lowest[3] = oldBoundsB.lowest, reads.highest[3] = oldBoundsB.highest;
    const auto boundsA = splitDelays (v.lineA, 0.0f, maxDelay, dA, reads.wholeA, reads.fracA, n);
    const auto boundsB = splitDelays (v.lineB, 0.0f, maxDelay, dB, reads.wholeB, reads.fracB, n);
    reads.lowest[0] = boundsA.lowest, reads.highest[0] = boundsA.highest;
    reads.lowest[1] = boundsB.lowest, reads.highest[1] = boundsB.highest;
    reads.count = n;
}

// The rows of a voice's or tap's reads: line A, line B, and the old positions of each.
struct ReadRow
{
    const WeaveDelayLine& line;
    const int* whole;
    const float* frac;
    float* out;
};

std::array<ReadRow, 4> readRows (const ChorusVoice& v, WeaveEngine::VoiceReads& reads) noexcept
{
    return { ReadRow { v.lineA, reads.wholeA, reads.fracA, reads.ra }, ReadRow { v.lineB, reads.wholeB, reads.fracB, reads.rb },
             ReadRow { v.lineA, reads.oldWholeA, reads.oldFracA, reads.oldRa },
             ReadRow { v.lineB, reads.oldWholeB, reads.oldFracB, reads.oldRb } };
}

// The bounds of row k's integer parts over [start, end): kept from planReads for the whole chunk.
WholeBounds rowBounds (const WeaveEngine::VoiceReads& reads, const ReadRow& row, int k, int start, int end) noexcept
{
    if (start == 0 && end == reads.count)
        return { reads.lowest[k], reads.highest[k] };
    return boundsOf (row.whole, start, end);
}

// The longest read-first run from start for both lines of a voice or tap.
int readFirstLength (const ChorusVoice& v, WeaveEngine::VoiceReads& reads, int start, int end) noexcept
{
    if (start == 0 && end == reads.count)
    {
        // The whole chunk: the bounds kept from planReads, rows A, B, old A, old B.
        int length = end;
        for (int k = 0; k < (reads.crossfading ? 4 : 2); ++k)
            length = std::min (length, readFirstLength (k % 2 == 0 ? v.lineA : v.lineB, { reads.lowest[k], reads.highest[k] }, end));
        return length;
    }
    const auto rows = readRows (v, reads);
    int length = end - start;
    for (int k = 0; k < (reads.crossfading ? 4 : 2); ++k)
        length = std::min (length, readFirstLength (rows[(size_t) k].line, rowBounds (reads, rows[(size_t) k], k, start, end),
                                                    end - start));
    return length;
}

// Reads [start, end) of both lines, blended while crossfading.
void readVoice (const ChorusVoice& v, WeaveEngine::VoiceReads& reads, int start, int end) noexcept
{
    if (! reads.crossfading && start == 0 && end == reads.count)
    {
        v.lineA.readRun (reads.wholeA, reads.fracA, reads.ra, 0, end, reads.lowest[0], reads.highest[0]);
        v.lineB.readRun (reads.wholeB, reads.fracB, reads.rb, 0, end, reads.lowest[1], reads.highest[1]);
        return;
    }
    const auto rows = readRows (v, reads);
    for (int k = 0; k < (reads.crossfading ? 4 : 2); ++k)
    {
        const auto& row = rows[(size_t) k];
        const auto bounds = rowBounds (reads, row, k, start, end);
        row.line.readRun (row.whole, row.frac, row.out, start, end, bounds.lowest, bounds.highest);
    }
    if (! reads.crossfading)
        return;
    for (int i = start; i < end; ++i)
    {
        reads.ra[i] = reads.ra[i] * reads.newGain[i] + reads.oldRa[i] * reads.oldGain[i];
        reads.rb[i] = reads.rb[i] * reads.newGain[i] + reads.oldRb[i] * reads.oldGain[i];
    }
}

// A voice or tap whose gain rests at zero: what it reads is multiplied by zero.
bool isSilent (const ChorusVoice& v) noexcept
{
    return ! v.gainRamp.isSmoothing() && v.gainRamp.getTargetValue() == 0.0f;
}

void pushVoice (ChorusVoice& v, const WeaveEngine::VoiceReads& reads, int start, int end) noexcept
{
    v.lineA.pushRun (reads.pushA + start, end - start);
    v.lineB.pushRun (reads.pushB + start, end - start);
    v.lineA.skipReads (end - start);
    v.lineB.skipReads (end - start);
}
} // namespace

void WeaveEngine::process (const float* xL, const float* xR, const float* fastReact, const float* slowReact, float* zL,
                           float* zR, int numSamples) noexcept
{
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

    // The unit feeds on the input only: a block at a time, before z may overwrite x.
    float* const unitL = scratch.getWritePointer (0);
    float* const unitR = scratch.getWritePointer (1);
    unit.processBlock (xL, xR, unitL, unitR, numSamples);

    for (int i = 0; i < numVoices; ++i)
    {
        lanes.phase1[i] = voices[(size_t) i].phase1;
        lanes.phase2[i] = voices[(size_t) i].phase2;
    }
    for (int i = 0; i < numTaps; ++i)
    {
        lanes.phase1[numVoices + i] = taps[(size_t) i].phase1;
        lanes.phase2[numVoices + i] = taps[(size_t) i].phase2;
    }

    for (int start = 0; start < numSamples; start += chunkLength)
    {
        const int n = std::min (chunkLength, numSamples - start);
        // Whole chunks with their length fixed at compile time, so that the row loops need no remainders.
        if (n == chunkLength)
            processChunk<chunkLength> (xL + start, xR + start, fastReact + start, slowReact + start, unitL + start,
                                       unitR + start, zL + start, zR + start, n);
        else
            processChunk<0> (xL + start, xR + start, fastReact + start, slowReact + start, unitL + start, unitR + start,
                             zL + start, zR + start, n);
    }

    for (int i = 0; i < numVoices; ++i)
    {
        voices[(size_t) i].phase1 = lanes.phase1[i];
        voices[(size_t) i].phase2 = lanes.phase2[i];
    }
    for (int i = 0; i < numTaps; ++i)
    {
        taps[(size_t) i].phase1 = lanes.phase1[numVoices + i];
        taps[(size_t) i].phase2 = lanes.phase2[numVoices + i];
    }

    if (! active)
        holdCounter = std::max (0, holdCounter - numSamples);
}

namespace
{
using Lanes = FloatLanes4;
constexpr int laneGroups = WeaveEngine::numLanes / (int) Lanes::size;
static_assert (WeaveEngine::numLanes % (int) Lanes::size == 0);

// wrapSmallPhase for phases in [0, 2), four lanes at once: x - 1 is exact there.
inline Lanes wrapPhasesBelowTwo (Lanes x) noexcept
{
    return x - xsimd::select (x >= Lanes (1.0f), Lanes (1.0f), Lanes (0.0f));
}

// m steps p = wrapPhasesBelowTwo (p + increment) in one: while p and every step stay in p's binade
// (below one), each sum rounds by the same amount, so the steps are one rounded step each, and m of
// them are exact. False, p kept, where a lane would leave its binade, lies at zero or steps by half
// a unit in the last place (a tie that rounds by the parity of p).
// The same for increments that move monotonically from first to last over the m steps (monotone
// where monotone is true): where both round to the same step, so does every one between them.
inline bool jumpPhases (Lanes& p, Lanes first, Lanes last, xsimd::batch_bool<float, Lanes::arch_type> monotone, int m) noexcept
{
    using IntLanes = xsimd::batch<std::int32_t, Lanes::arch_type>;
    const Lanes step = (p + first) - p;
    const Lanes low = xsimd::bitwise_cast<Lanes> (xsimd::bitwise_cast<IntLanes> (p) & IntLanes (0x7f800000));
    const Lanes halfUnit = low * Lanes (0x1.0p-24f);
    const Lanes end = p + Lanes ((float) m) * step;
    if (! xsimd::all (monotone & (end < low + low) & (low > Lanes (0.0f)) & ((p + last) - p == step)
                      & (xsimd::abs (first - step) != halfUnit) & (xsimd::abs (last - step) != halfUnit)))
        return false;
    p = end;
    return true;
}

inline bool jumpPhases (Lanes& p, Lanes increment, int m) noexcept
{
    return jumpPhases (p, increment, increment, xsimd::batch_bool<float, Lanes::arch_type> (true), m);
}

inline Lanes lanesAt (const float* values, int group) noexcept
{
    return Lanes::load_unaligned (values + group * (int) Lanes::size);
}

inline Lanes lanesAt (const float* values) noexcept
{
    return Lanes::load_unaligned (values);
}

// Left and right in the first two lanes.
inline Lanes stereoLanes (float left, float right) noexcept
{
    alignas (16) const float lanes[Lanes::size] { left, right, 0.0f, 0.0f };
    return Lanes::load_aligned (lanes);
}

// Left and right in the first two lanes and again in the last two (no lane left at zero).
inline Lanes stereoLanesTwice (float left, float right) noexcept
{
    alignas (16) const float lanes[Lanes::size] { left, right, left, right };
    return Lanes::load_aligned (lanes);
}

inline void storeStereo (Lanes values, float& left, float& right) noexcept
{
    alignas (16) float lanes[Lanes::size];
    values.store_aligned (lanes);
    left = lanes[0];
    right = lanes[1];
}

// softClip of the input clamped to softClip's range, four lanes at once.
inline Lanes softClipLanes (Lanes x) noexcept
{
    constexpr float limit = WeaveTuning::driveLimit;
    x = xsimd::min (xsimd::max (x, Lanes (-limit)), Lanes (limit));
    const Lanes x2 = x * x;
    // 27 + 1e-6 as one constant: one add less on the feedback's chain.
    return x * (Lanes (27.0f) + x2) / (Lanes (9.0f) * x2 + Lanes (27.000001f));
}
} // namespace

template <int count>
void WeaveEngine::processChunk (const float* xL, const float* xR, const float* fastReact, const float* slowReact,
                                const float* unitL, const float* unitR, float* zL, float* zR, int n) noexcept
{
    if (count > 0)
        n = count;
    using namespace WeaveTuning;
    auto& c = chunk;

    // Fade and normalisation ramps, weave curves and the spread control.
    int moved = 0;
    for (int i = 0; i < n; ++i)
        moved |= (int) (slowReact[i] != slowReact[0]);
    chunkSteady = moved == 0;
    fillRampOrConstant (voiceFadeRamp, c.fade, n);
    fillRampOrConstant (voiceNormalisationRamp, c.norm, n);
    auto curvesAt = [this, &c] (int i, float m) noexcept
    {
        c.panWidth[i] = smoothstep (clamp01 (m / fullPanWidthReact));
        c.ss10[i] = smoothstep ((m - 0.1f) / 0.35f);
        c.ss40[i] = smoothstep ((m - 0.4f) / 0.35f);
        c.ss72[i] = smoothstep ((m - 0.72f) / 0.28f);
        c.spread[i] = clamp01 ((1.0f + 0.25f * c.ss10[i] + 0.65f * c.ss72[i]) * detune);
    };
    if (chunkSteady)
    {
        curvesAt (0, slowReact[0]);
        for (auto* row : { c.panWidth, c.ss10, c.ss40, c.ss72, c.spread })
            std::fill (row + 1, row + n, row[0]);
    }
    else
    {
        for (int i = 0; i < n; ++i)
            curvesAt (i, slowReact[i]);
    }
    std::fill (c.voicesLeft, c.voicesLeft + n, 0.0f);
    std::fill (c.voicesRight, c.voicesRight + n, 0.0f);

    // The two slow LFOs (under 0.05 Hz).
    const float inverseRate = 1.0f / sampleRate;
    alignas (16) float slowA[chunkLength], slowB[chunkLength];
    auto stepSlowPhases = [&] (int first, int end) noexcept
    {
        for (int i = first; i < end; ++i)
        {
            // Below one and stepping by far less: wrapPhase is one subtraction past one.
            const float nextA = slowPhaseA + (0.01f * c.ss72[i] + 0.019f) * inverseRate;
            const float nextB = slowPhaseB + (0.012f * c.ss72[i] + 0.03f) * inverseRate;
            slowPhaseA = nextA >= 1.0f ? nextA - 1.0f : nextA;
            slowPhaseB = nextB >= 1.0f ? nextB - 1.0f : nextB;
            slowA[i] = slowPhaseA;
            slowB[i] = slowPhaseB;
        }
    };
    bool jump = false;
    if constexpr (phasesMayJump)
        jump = count == chunkLength && chunkSteady && ! perSampleForms;
    if (jump)
    {
        // Only the exact samples' phases are read: jumps between them where they are exact.
        const float incrementA = (0.01f * c.ss72[0] + 0.019f) * inverseRate;
        const float incrementB = (0.012f * c.ss72[0] + 0.03f) * inverseRate;
        auto jumpTo = [&] (int first, int end) noexcept
        {
            // jumpPhases takes no lane at zero: the pair fills all four.
            Lanes phases = stereoLanesTwice (slowPhaseA, slowPhaseB);
            if (jumpPhases (phases, stereoLanesTwice (incrementA, incrementB), end - first))
            {
                storeStereo (phases, slowPhaseA, slowPhaseB);
                slowA[end - 1] = slowPhaseA;
                slowB[end - 1] = slowPhaseB;
            }
            else
            {
                stepSlowPhases (first, end);
            }
        };
        stepSlowPhases (0, 1);
        jumpTo (1, modulationStep + 1);
        jumpTo (modulationStep + 1, chunkLength);
    }
    else
    {
        stepSlowPhases (0, n);
    }
    fillInterpolated (c.muA, n, [&] (int i) noexcept { return sineOfPhase (slowA[i]); });
    fillInterpolated (c.muB, n, [&] (int i) noexcept { return sineOfPhase (slowB[i]); });

    advancePhases<count> (n);
    computeShapes (n);
    processVoices<count> (xL, xR, fastReact, n);
    prepareTapReads<count> (n);
    processTapsAndLoop<count> (xL, xR, fastReact, unitL, unitR, zL, zR, n);
}

template <int count>
void WeaveEngine::advancePhases (int n) noexcept
{
    if (count > 0)
        n = count;
    using namespace WeaveTuning;
    auto& p = lanes;
    const float inverseRate = 1.0f / sampleRate;

    // Across the voices and taps, four lanes at a time, sample by sample; at the exact samples the
    // voices keep their phases after the step, the taps (the last lanes) before it. The phases stay
    // in registers over the chunk; the curves' shares of the steps are computed once while the slow
    // react value holds.
    // Phases stay below one and step by far less than one. Only lanes whose second rate follows
    // their position compute it; the others step by a constant.
    Lanes phase1[laneGroups], phase2[laneGroups], increment1[laneGroups], swing[laneGroups];
    Lanes position[laneGroups], takeA[laneGroups], takeB[laneGroups], rate2[laneGroups], addAbsX[laneGroups];
    Lanes increment2[laneGroups];
    bool followsPosition[laneGroups];
    for (int g = 0; g < laneGroups; ++g)
    {
        phase1[g] = lanesAt (p.phase1, g);
        phase2[g] = lanesAt (p.phase2, g);
        position[g] = lanesAt (p.position, g);
        takeA[g] = lanesAt (p.takeA, g);
        takeB[g] = lanesAt (p.takeB, g);
        rate2[g] = lanesAt (p.rate2, g);
        addAbsX[g] = lanesAt (p.addAbsX, g);
        increment2[g] = rate2[g] * Lanes (inverseRate);
        followsPosition[g] = xsimd::any (addAbsX[g] != Lanes (0.0f));
    }
    auto curvesAt = [&] (int i) noexcept
    {
        const Lanes ss72 (chunk.ss72[i]), ss10 (chunk.ss10[i]);
        for (int g = 0; g < laneGroups; ++g)
        {
            increment1[g] = (lanesAt (p.rate1, g) + (lanesAt (p.add72, g) * ss72 + lanesAt (p.add10, g) * ss10))
                          * Lanes (inverseRate);
            swing[g] = lanesAt (p.swing72, g) * ss72 + lanesAt (p.swing0, g);
        }
    };
    auto store = [] (const Lanes* groups, float* out) noexcept
    {
        for (int g = 0; g < laneGroups; ++g)
            groups[g].store_unaligned (out + g * (int) Lanes::size);
    };
    if (chunkSteady)
        curvesAt (0);
    alignas (16) float before1[numLanes], before2[numLanes];
    // The lanes whose second rate follows their position: the position and the step at sample i.
    auto positionAt = [&] (int g, int i) noexcept
    {
        return xsimd::min (xsimd::max (position[g] + swing[g] * (takeA[g] * Lanes (chunk.muA[i]) + takeB[g] * Lanes (chunk.muB[i])),
                                       Lanes (-positionLimit)),
                           Lanes (positionLimit));
    };
    auto followingIncrement = [&] (int g, Lanes x) noexcept
    { return (rate2[g] + addAbsX[g] * xsimd::abs (x)) * Lanes (inverseRate); };
    auto followAt = [&] (int i) noexcept
    {
        for (int g = 0; g < laneGroups; ++g)
            if (followsPosition[g])
                phase2[g] = wrapPhasesBelowTwo (phase2[g] + followingIncrement (g, positionAt (g, i)));
    };
    auto stepAt = [&] (int i) noexcept
    {
        const bool exact = isExactSample (i, n);
        if (exact)
        {
            store (phase1, before1);
            store (phase2, before2);
        }
        for (int g = 0; g < laneGroups; ++g)
        {
            phase1[g] = wrapPhasesBelowTwo (phase1[g] + increment1[g]);
            if (! followsPosition[g])
                phase2[g] = wrapPhasesBelowTwo (phase2[g] + increment2[g]);
        }
        followAt (i);
        if (exact)
        {
            store (phase1, chunk.phase1[i]);
            store (phase2, chunk.phase2[i]);
            std::copy (before1 + numVoices, before1 + numLanes, chunk.phase1[i] + numVoices);
            std::copy (before2 + numVoices, before2 + numLanes, chunk.phase2[i] + numVoices);
        }
    };
    bool jump = false;
    if constexpr (phasesMayJump)
        jump = count == chunkLength && chunkSteady && ! perSampleForms;
    if (jump)
    {
        // The steps are constant between the exact samples: jumps over them where they are exact.
        auto jumpTo = [&] (int first, int end) noexcept
        {
            for (int g = 0; g < laneGroups; ++g)
            {
                if (! jumpPhases (phase1[g], increment1[g], end - first))
                    for (int i = first; i < end; ++i)
                        phase1[g] = wrapPhasesBelowTwo (phase1[g] + increment1[g]);
                if (! followsPosition[g])
                {
                    if (! jumpPhases (phase2[g], increment2[g], end - first))
                        for (int i = first; i < end; ++i)
                            phase2[g] = wrapPhasesBelowTwo (phase2[g] + increment2[g]);
                    continue;
                }
                // The slow LFOs' line moves the positions monotonically here; their magnitudes too
                // while they keep their signs.
                const Lanes x1 = positionAt (g, first), x2 = positionAt (g, end - 1);
                const auto sameSign = ((x1 >= Lanes (0.0f)) & (x2 >= Lanes (0.0f))) | ((x1 <= Lanes (0.0f)) & (x2 <= Lanes (0.0f)));
                if (! jumpPhases (phase2[g], followingIncrement (g, x1), followingIncrement (g, x2), sameSign, end - first))
                    for (int i = first; i < end; ++i)
                        phase2[g] = wrapPhasesBelowTwo (phase2[g] + followingIncrement (g, positionAt (g, i)));
            }
        };
        static_assert (chunkLength == 2 * modulationStep);
        stepAt (0);
        jumpTo (1, modulationStep);
        stepAt (modulationStep);
        jumpTo (modulationStep + 1, chunkLength - 1);
        stepAt (chunkLength - 1);
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            if (! chunkSteady)
                curvesAt (i);
            stepAt (i);
        }
    }
    store (phase1, p.phase1);
    store (phase2, p.phase2);
}

void WeaveEngine::computeShapes (int n) noexcept
{
    // The modulation shapes at the exact samples, across the lanes: voices, then taps.
    auto& c = chunk;
    for (int i = 0; i < n; ++i)
    {
        if (! isExactSample (i, n))
            continue;
        const float* __restrict phase1 = c.phase1[i];
        const float* __restrict phase2 = c.phase2[i];
        float* __restrict shape = c.shape[i];
        const float swell = 1.0f + 0.4f * c.ss72[i];
        // Both forms over every lane (loops of a fixed length that vectorise), each lane keeping
        // its own: the voices' and the taps'.
        alignas (16) float second[numLanes];
        for (int j = 0; j < numLanes; ++j)
            second[j] = j < numVoices ? phase2[j] : wrapSmallPhase (2.0f * phase2[j]);
        for (int j = 0; j < numLanes; ++j)
        {
            const float s1 = sineOfPhase (phase1[j]), s2 = sineOfPhase (second[j]);
            // The argument stays within +-1.4, where rationalTanh is tanh to a float.
            const float voiceShape = rationalTanh ((0.72f * s1 + 0.28f * s2) * swell);
            const float tapShape = 0.75f * s1 - 0.25f * s2;
            shape[j] = j < numVoices ? voiceShape : tapShape;
        }
    }
}

namespace
{
// A chunk's row of a weave curve, or its one value while the slow react value holds over the chunk.
struct ChunkRow
{
    const float* values;
    float operator[] (int i) const noexcept { return values[i]; }
};

struct SteadyRow
{
    float value;
    float operator[] (int) const noexcept { return value; }
};

// body (row) with the chunk's row of a curve, or its one value while the slow react value holds.
template <typename Body>
void withCurveRow (bool steady, const float* values, Body&& body) noexcept
{
    if (steady)
        body (SteadyRow { values[0] });
    else
        body (ChunkRow { values });
}

template <typename Row>
struct CurveRows
{
    Row ss10, ss40, ss72, spread, panWidth;
};

// A value exact at a chunk's exact samples (0, modulationStep and the last) and linear in between,
// for values that follow the slow LFOs alone; four samples at a time.
struct ChunkLine
{
    float start[2], step[2];

    ChunkLine (float first, float centre, float end) noexcept
        : start { first, centre },
          step { (centre - first) / (float) modulationStep, (end - centre) / (float) (chunkLength - 1 - modulationStep) }
    {
    }

    ChunkLine (float first, float centre, float step1, float step2) noexcept : start { first, centre }, step { step1, step2 } {}

    // The same lines in lanes: the starts and steps of both segments.
    static void inLanes (Lanes first, Lanes centre, Lanes end, Lanes (&out)[4]) noexcept
    {
        out[0] = first;
        out[1] = centre;
        out[2] = (centre - first) / Lanes ((float) modulationStep);
        out[3] = (end - centre) / Lanes ((float) (chunkLength - 1 - modulationStep));
    }

    Lanes at (int segment, Lanes t) const noexcept { return Lanes (start[segment]) + Lanes (step[segment]) * t; }
};

// body (i, segment, t) over a whole chunk four samples at a time: samples i..i+3, t samples into
// ChunkLine's segment.
template <typename Body>
void forEachLanesInSegments (Body&& body) noexcept
{
    static_assert (modulationStep % (int) Lanes::size == 0 && chunkLength % (int) Lanes::size == 0);
    alignas (16) const float offsets[Lanes::size] { 0.0f, 1.0f, 2.0f, 3.0f };
    const Lanes first = Lanes::load_aligned (offsets);
    for (int i = 0; i < modulationStep; i += (int) Lanes::size)
        body (i, 0, first + Lanes ((float) i));
    for (int i = modulationStep; i < chunkLength; i += (int) Lanes::size)
        body (i, 1, first + Lanes ((float) (i - modulationStep)));
}

constexpr int exactSamples[] { 0, modulationStep, chunkLength - 1 };

// The smallest and largest of n values.
void rangeOf (const float* values, int n, float& lowest, float& highest) noexcept
{
    if (n == chunkLength)
    {
        // A whole chunk: four lanes at a time, then across the lanes.
        Lanes low = lanesAt (values), high = low;
        for (int i = (int) Lanes::size; i < chunkLength; i += (int) Lanes::size)
        {
            low = xsimd::min (low, lanesAt (values + i));
            high = xsimd::max (high, lanesAt (values + i));
        }
        alignas (16) float lows[Lanes::size], highs[Lanes::size];
        low.store_aligned (lows);
        high.store_aligned (highs);
        lowest = std::min ({ lows[0], lows[1], lows[2], lows[3] });
        highest = std::max ({ highs[0], highs[1], highs[2], highs[3] });
        return;
    }
    lowest = highest = values[0];
    for (int i = 1; i < n; ++i)
    {
        lowest = values[i] < lowest ? values[i] : lowest;
        highest = values[i] > highest ? values[i] : highest;
    }
}
} // namespace

constexpr int voiceLaneGroups = (WeaveEngine::numVoices + (int) Lanes::size - 1) / (int) Lanes::size;
constexpr int voiceLanes = voiceLaneGroups * (int) Lanes::size;

// What a steady whole chunk sets up for each voice, all voices at once in lanes (the lanes past
// the last voice are spare): whether the targets at the ends of the slow LFO's range lie within
// the threshold, and the lines of the pushes' blend, the reads' crossing share and the output
// weights through the exact samples. The same arithmetic as each voice's own.
struct SteadyVoiceSetUp
{
    alignas (16) float position[voiceLanes] {}, spreadGain[voiceLanes] {}, low[voiceLanes] {}, range[voiceLanes] {};
    alignas (16) float currentA[voiceLanes] {}, currentB[voiceLanes] {};
    alignas (16) float withinThreshold[voiceLanes]; // 1 or 0
    alignas (16) float blend[4][voiceLanes], beta[4][voiceLanes], left[4][voiceLanes], right[4][voiceLanes];

    ChunkLine line (const float (&rows)[4][voiceLanes], int k) const noexcept
    {
        return { rows[0][k], rows[1][k], rows[2][k], rows[3][k] };
    }
};

struct SteadyCurves
{
    float ss10, ss40, ss72, panWidth;
};

// muExact: the slow LFOs' values at the exact samples (A, B); muRange: their lowest and highest.
void setUpSteadyVoices (SteadyVoiceSetUp& set, const SteadyCurves& curves, const float (&muExact)[2][3],
                        const float (&muRange)[2][2], float sigma, float samplesPerMs, float maxDelay, float threshold) noexcept
{
    using namespace WeaveTuning;
    alignas (16) const float signs[Lanes::size] { 1.0f, -1.0f, 1.0f, -1.0f }; // even voices follow A, odd ones B
    alignas (16) const float offsets[Lanes::size] { 0.0f, 1.0f, 2.0f, 3.0f };
    const Lanes muSign = Lanes::load_aligned (signs);
    auto pairOf = [] (float a, float b) noexcept { return stereoLanesTwice (a, b); };
    const Lanes ss10 (curves.ss10), ss40 (curves.ss40), ss72 (curves.ss72);
    const Lanes swing = Lanes (0.105f) * ss72 + Lanes (0.045f);
    const Lanes limit (positionLimit);
    const Lanes share = Lanes (0.65f) * ss40 + Lanes (0.35f) * ss10;
    const Lanes panScale = Lanes (0.58f) + Lanes (0.28f) * Lanes (curves.panWidth);
    const Lanes swell = Lanes (1.0f) + Lanes (0.2f) * ss72;
    const Lanes blendBase = Lanes (0.07f) * ss40, betaBase = Lanes (0.03f) * ss40;
    for (int g = 0; g < voiceLaneGroups; ++g)
    {
        const int o = g * (int) Lanes::size;
        const Lanes position = lanesAt (set.position + o);
        const Lanes kf = Lanes::load_aligned (offsets) + Lanes ((float) o);
        auto positionAt = [&] (Lanes m) noexcept
        { return xsimd::min (xsimd::max (position + swing * (muSign * m), -limit), limit); };

        // Targets at both ends of the range.
        const Lanes base = lanesAt (set.low + o) + lanesAt (set.range + o) * share;
        auto target = [&] (Lanes offset) noexcept
        {
            const Lanes ms = xsimd::min (xsimd::max (offset, Lanes (voiceShortestMs)), Lanes (voiceLongestMs));
            return xsimd::min (xsimd::max (ms * Lanes (samplesPerMs), Lanes (1.0f)), Lanes (maxDelay));
        };
        const Lanes sideA = Lanes (0.08f) * kf * Lanes (sigma), sideB = Lanes (0.07f) * (Lanes (10.0f) - kf) * Lanes (sigma);
        const Lanes currentA = lanesAt (set.currentA + o), currentB = lanesAt (set.currentB + o);
        auto within = xsimd::batch_bool<float, Lanes::arch_type> (true);
        for (int e = 0; e < 2; ++e)
        {
            const Lanes x = positionAt (pairOf (muRange[0][e], muRange[1][e]));
            within = within & (xsimd::abs (target (base + Lanes (0.12f) * x + sideA) - currentA) <= Lanes (threshold))
                   & (xsimd::abs (target (base - Lanes (0.1f) * x + sideB) - currentB) <= Lanes (threshold));
        }
        xsimd::select (within, Lanes (1.0f), Lanes (0.0f)).store_aligned (set.withinThreshold + o);

        // The exact samples' blend, crossing share and weights.
        Lanes blend[3], beta[3], left[3], right[3];
        const Lanes spreadGain = lanesAt (set.spreadGain + o);
        for (int e = 0; e < 3; ++e)
        {
            const Lanes x = positionAt (pairOf (muExact[0][e], muExact[1][e]));
            const Lanes magnitude = xsimd::abs (x);
            blend[e] = Lanes (0.08f) * magnitude + Lanes (0.08f) + blendBase;
            beta[e] = Lanes (0.025f) * (Lanes (1.0f) - magnitude) + Lanes (0.035f) + betaBase;
            const Lanes pan = panScale * x;
            const Lanes gain = spreadGain * swell / (Lanes (1.0f) + beta[e]);
            left[e] = gain * xsimd::sqrt ((Lanes (1.0f) - pan) * Lanes (0.5f));
            right[e] = gain * xsimd::sqrt ((Lanes (1.0f) + pan) * Lanes (0.5f));
        }
        auto storeLine = [o] (const Lanes (&values)[3], float (&rows)[4][voiceLanes]) noexcept
        {
            Lanes line[4];
            ChunkLine::inLanes (values[0], values[1], values[2], line);
            for (int j = 0; j < 4; ++j)
                line[j].store_aligned (rows[j] + o);
        };
        storeLine (blend, set.blend);
        storeLine (beta, set.beta);
        storeLine (left, set.left);
        storeLine (right, set.right);
    }
}

template <int count>
void WeaveEngine::processVoices (const float* xL, const float* xR, const float* fastReact, int n) noexcept
{
    if (count > 0)
        n = count;
    const auto& c = chunk;
    if (chunkSteady)
        processVoiceRows<count> (CurveRows<SteadyRow> { { c.ss10[0] }, { c.ss40[0] }, { c.ss72[0] }, { c.spread[0] },
                                                        { c.panWidth[0] } },
                                 xL, xR, fastReact, n);
    else
        processVoiceRows<count> (CurveRows<ChunkRow> { { c.ss10 }, { c.ss40 }, { c.ss72 }, { c.spread }, { c.panWidth } },
                                 xL, xR, fastReact, n);
}

template <int count, typename Rows>
void WeaveEngine::processVoiceRows (const Rows& curves, const float* xL, const float* xR, const float* fastReact,
                                    int n) noexcept
{
    if (count > 0)
        n = count;
    using namespace WeaveTuning;
    const auto& c = chunk;
    auto& r = voiceReads;
    const auto& ss10 = curves.ss10;
    const auto& ss40 = curves.ss40;
    const auto& ss72 = curves.ss72;
    const float samplesPerMs = 0.001f * sampleRate;
    const float sigma = spaceFactor;

    // The slow LFOs' range over the chunk: while the curves hold, the base positions move only
    // with them, monotonically, so their ends show whether a move can start.
    float muRange[2][2];
    rangeOf (c.muA, n, muRange[0][0], muRange[0][1]);
    rangeOf (c.muB, n, muRange[1][0], muRange[1][1]);

    // The rows every voice shares: the inputs' difference, and the normalisation times the fast
    // react value.
    alignas (16) float across[chunkLength], shared[chunkLength];
    for (int i = 0; i < n; ++i)
    {
        across[i] = xR[i] - xL[i];
        shared[i] = c.norm[i] * fastReact[i];
    }

    // A steady whole chunk: every voice's set-up at once.
    constexpr bool steady = std::is_same_v<Rows, CurveRows<SteadyRow>>;
    const bool steadySetUp = steady && n == chunkLength;
    SteadyVoiceSetUp set;
    if (steadySetUp)
    {
        for (int k = 0; k < numVoices; ++k)
        {
            const auto& v = voices[(size_t) k];
            set.position[k] = v.position;
            set.spreadGain[k] = voiceSpreadGains[k];
            set.low[k] = v.delayLowMs;
            set.range[k] = v.delayHighMs - v.delayLowMs;
            set.currentA[k] = v.currentDelayA;
            set.currentB[k] = v.currentDelayB;
        }
        const float muExact[2][3] { { c.muA[exactSamples[0]], c.muA[exactSamples[1]], c.muA[exactSamples[2]] },
                                    { c.muB[exactSamples[0]], c.muB[exactSamples[1]], c.muB[exactSamples[2]] } };
        setUpSteadyVoices (set, { ss10[0], ss40[0], ss72[0], curves.panWidth[0] }, muExact, muRange, sigma, samplesPerMs,
                           maxDelay, retargetThreshold);
    }

    for (int k = 0; k < numVoices; ++k)
    {
        auto& v = voices[(size_t) k];
        const float kf = (float) k;
        const float p = 2.0f * kf / 9.0f - 1.0f;
        const float spreadGain = voiceSpreadGains[k];
        const float* mu = k % 2 == 0 ? c.muA : c.muB;
        const float muSign = k % 2 == 0 ? 1.0f : -1.0f;

        alignas (16) float depth[chunkLength], modA[chunkLength], modB[chunkLength], newA[chunkLength], newB[chunkLength];
        // The modulation depth of the voice's mode: one value while the curves hold.
        const int mode = v.mode;
        auto depthAt = [&] (int i) noexcept
        {
            if (mode == 0)
                return 0.7f * ss40[i] + 0.1f;
            if (mode == 1)
                return 1.35f * ss10[i] + 0.3f + 0.95f * ss72[i];
            return 0.35f * ss10[i] + 0.05f + 0.7f * ss72[i];
        };
        const float steadyDepth = depthAt (0);
        if constexpr (! steady)
            for (int i = 0; i < n; ++i)
                depth[i] = depthAt (i);

        auto positionAt = [&] (int i, float m) noexcept
        { return clampTo (v.position + (0.105f * ss72[i] + 0.045f) * (muSign * m), -positionLimit, positionLimit); };
        const float low = v.delayLowMs, range = v.delayHighMs - v.delayLowMs;
        auto targetA = [&] (int i, float x) noexcept
        {
            const float base = low + range * (0.65f * ss40[i] + 0.35f * ss10[i]);
            return clampTo (clampTo (base + 0.12f * x + 0.08f * kf * sigma, voiceShortestMs, voiceLongestMs) * samplesPerMs, 1.0f,
                            maxDelay);
        };
        auto targetB = [&] (int i, float x) noexcept
        {
            const float base = low + range * (0.65f * ss40[i] + 0.35f * ss10[i]);
            return clampTo (clampTo (base - 0.1f * x + 0.07f * (10.0f - kf) * sigma, voiceShortestMs, voiceLongestMs) * samplesPerMs,
                            1.0f, maxDelay);
        };

        // The targets only while a move can start: not while the curves hold and the targets at
        // the positions' ends lie within the threshold.
        bool quiet = false;
        if (steadySetUp && v.crossfadeCounter <= 0)
        {
            quiet = set.withinThreshold[k] != 0.0f;
        }
        else if (chunkSteady && v.crossfadeCounter <= 0)
        {
            const auto& m = muRange[k % 2 == 0 ? 0 : 1];
            const float x1 = positionAt (0, m[0]), x2 = positionAt (0, m[1]);
            const float ends[] { targetA (0, x1) - v.currentDelayA, targetA (0, x2) - v.currentDelayA,
                                 targetB (0, x1) - v.currentDelayB, targetB (0, x2) - v.currentDelayB };
            quiet = true;
            for (const float e : ends)
                quiet = quiet && std::abs (e) <= retargetThreshold;
        }
        // Quiet over a whole steady chunk: the modulation's line goes straight into the split.
        const bool modulationInSplit = steady && quiet && n == chunkLength;
        if (! modulationInSplit)
            fillInterpolated (r.modulation, n, [&] (int i) noexcept { return c.shape[i][k]; });

        auto deltaAt = [&] (int i) noexcept
        {
            const float s = curves.spread[i];
            const float cents = (3.0f - 2.0f * s) * s * s * 24.0f * p;
            const float spreadAmount = clamp01 (std::abs (cents) / spreadDetuneCents);
            return (0.95f * spreadAmount + 0.45f) * (steady ? steadyDepth : depth[i]);
        };
        auto readAndPush = [&] () noexcept
        {
            fillRampOrConstant (v.gainRamp, r.gain, n);
            for (int start = 0; start < n;)
            {
                const int end = start + readFirstLength (v, r, start, n);
                readVoice (v, r, start, end);
                pushVoice (v, r, start, end);
                start = end;
            }
        };

        if (modulationInSplit && ! perSampleForms)
        {
            // The position follows the slow LFO's line alone: the pushes' blend and the output
            // weights are exact at the exact samples and linear in between (set up above).
            const ChunkLine blendLine = set.line (set.blend, k), betaLine = set.line (set.beta, k);
            const ChunkLine leftLine = set.line (set.left, k), rightLine = set.line (set.right, k);
            forEachLanesInSegments ([&] (int i, int segment, Lanes t) noexcept
            {
                const Lanes a = lanesAt (across + i), epsilon = blendLine.at (segment, t);
                (lanesAt (xL + i) + epsilon * a).store_aligned (r.pushA + i);
                (lanesAt (xR + i) - epsilon * a).store_aligned (r.pushB + i);
            });
            if (isSilent (v))
            {
                // Nothing to read or add; the lines still take the pushes.
                pushVoice (v, r, 0, n);
                continue;
            }

            const float y[] { c.shape[0][k], c.shape[modulationStep][k], c.shape[chunkLength - 1][k] };
            const float delta = deltaAt (0);
            planModulatedChunk (v, delta * samplesPerMs, -0.82f * delta * samplesPerMs, y, maxDelay, r);
            readAndPush();

            forEachLanesInSegments ([&] (int i, int segment, Lanes t) noexcept
            {
                const Lanes ra = lanesAt (r.ra + i), rb = lanesAt (r.rb + i), b = betaLine.at (segment, t);
                const Lanes g = lanesAt (shared + i) * lanesAt (r.gain + i);
                (lanesAt (chunk.voicesLeft + i) + g * leftLine.at (segment, t) * (b * rb + ra)).store_aligned (chunk.voicesLeft + i);
                (lanesAt (chunk.voicesRight + i) + g * rightLine.at (segment, t) * (b * ra + rb)).store_aligned (chunk.voicesRight + i);
            });
            continue;
        }

        auto rowsAt = [&] (int i, auto withModulation) noexcept
        {
            const float x = positionAt (i, mu[i]);
            r.x[i] = x;
            if constexpr (decltype (withModulation)::value)
            {
                const float y = r.modulation[i];
                const float delta = deltaAt (i);
                modA[i] = delta * y * samplesPerMs;
                modB[i] = -0.82f * delta * y * samplesPerMs;
            }
            const float epsilon = 0.08f * std::abs (x) + 0.08f + 0.07f * ss40[i];
            r.pushA[i] = xL[i] + epsilon * across[i];
            r.pushB[i] = xR[i] - epsilon * across[i];
        };
        if (modulationInSplit)
            for (int i = 0; i < n; ++i)
                rowsAt (i, std::false_type {});
        else
            for (int i = 0; i < n; ++i)
                rowsAt (i, std::true_type {});

        if (! quiet)
        {
            for (int i = 0; i < n; ++i)
            {
                newA[i] = targetA (i, r.x[i]);
                newB[i] = targetB (i, r.x[i]);
            }
        }

        if (modulationInSplit)
        {
            const float y[] { c.shape[0][k], c.shape[modulationStep][k], c.shape[chunkLength - 1][k] };
            const float delta = deltaAt (0);
            planModulatedChunk (v, delta * samplesPerMs, -0.82f * delta * samplesPerMs, y, maxDelay, r);
        }
        else
        {
            planReads<count> (v, quiet ? nullptr : newA, newB, modA, modB, retargetThreshold, voiceCrossfadeLength, maxDelay, r,
                              n);
        }
        readAndPush();

        for (int i = 0; i < n; ++i)
        {
            const float x = r.x[i], ra = r.ra[i], rb = r.rb[i];
            const float beta = 0.025f * (1.0f - std::abs (x)) + 0.035f + 0.03f * ss40[i];
            const float pan = (0.58f + 0.28f * curves.panWidth[i]) * x;
            const float g = spreadGain * (1.0f + 0.2f * ss72[i]) * shared[i] * r.gain[i] / (1.0f + beta);
            chunk.voicesLeft[i] += g * std::sqrt ((1.0f - pan) * 0.5f) * (beta * rb + ra);
            chunk.voicesRight[i] += g * std::sqrt ((1.0f + pan) * 0.5f) * (beta * ra + rb);
        }
    }
}

template <int count>
void WeaveEngine::prepareTapReads (int n) noexcept
{
    if (count > 0)
        n = count;
    using namespace WeaveTuning;
    const auto& c = chunk;
    const float samplesPerMs = 0.001f * sampleRate;
    const float sigma = spaceFactor;

    for (int i = 0; i < numTaps; ++i)
    {
        auto& t = taps[(size_t) i];
        auto& r = tapReads[(size_t) i];
        const float fi = (float) i;
        const int lane = numVoices + i;
        const float* mu = i % 2 == 1 ? c.muA : c.muB;
        const float muSign = i % 2 == 1 ? 1.0f : -1.0f;

        alignas (16) float modA[chunkLength], modB[chunkLength], newA[chunkLength], newB[chunkLength];
        const float low = t.delayLowMs, range = t.delayHighMs - t.delayLowMs;
        auto targetA = [&] (float ss40) noexcept
        {
            const float base = low + range * ss40;
            return clampTo (clampTo (base + 0.55f * fi * sigma, tapShortestMs, tapLongestMs) * samplesPerMs, 1.0f, maxDelay);
        };
        auto targetB = [&] (float ss40) noexcept
        {
            const float base = low + range * ss40;
            return clampTo (clampTo (base + 0.48f * (6.0f - fi) * sigma, tapShortestMs, tapLongestMs) * samplesPerMs, 1.0f,
                            maxDelay);
        };
        auto depthsAt = [&] (float ss40, float ss72, float& depthA, float& depthB) noexcept
        {
            depthA = (2.2f * ss40 + 0.4f + 1.4f * ss72) * samplesPerMs;
            depthB = (2.0f * ss40 + 0.35f + 1.25f * ss72) * samplesPerMs;
        };

        // The taps' targets follow the curves alone: while those hold, one value settles whether a
        // move starts.
        const bool quiet = chunkSteady && t.crossfadeCounter <= 0
                        && std::abs (targetA (c.ss40[0]) - t.currentDelayA) <= retargetThreshold
                        && std::abs (targetB (c.ss40[0]) - t.currentDelayB) <= retargetThreshold;
        // Quiet over a whole steady chunk: the modulation's line goes straight into the split.
        const bool modulationInSplit = quiet && n == chunkLength;
        if (! modulationInSplit)
            fillInterpolated (r.modulation, n, [&] (int s) noexcept { return c.shape[s][lane]; });

        r.chunkWeights = modulationInSplit && ! perSampleForms;
        r.silent = r.chunkWeights && isSilent (t);
        if (r.silent)
            continue;
        if (r.chunkWeights)
        {
            // The position follows the slow LFO's line alone (the curves hold): the output weights
            // are exact at the exact samples and linear in between.
            const float eta = 0.08f * c.ss40[0] + 0.1f + 0.02f * fi;
            float left[3], right[3];
            for (int e = 0; e < 3; ++e)
            {
                const int s = exactSamples[e];
                const float x = clampTo (t.position + (0.095f * c.ss72[0] + 0.035f) * (muSign * mu[s]), -positionLimit,
                                         positionLimit);
                left[e] = std::sqrt ((1.0f - x) * 0.5f) / (1.0f + eta);
                right[e] = std::sqrt ((1.0f + x) * 0.5f) / (1.0f + eta);
            }
            const ChunkLine leftLine (left[0], left[1], left[2]), rightLine (right[0], right[1], right[2]);
            forEachLanesInSegments ([&] (int s, int segment, Lanes at) noexcept
            {
                leftLine.at (segment, at).store_aligned (r.weightLeft + s);
                rightLine.at (segment, at).store_aligned (r.weightRight + s);
            });
        }

        // Positions and modulation; the curves' shares are one value each while they hold.
        auto positionsAndModulation = [&] (auto ss40Row, auto ss72Row) noexcept
        {
            for (int s = 0; s < n; ++s)
            {
                const float ss40 = ss40Row[s], ss72 = ss72Row[s];
                r.x[s] = clampTo (t.position + (0.095f * ss72 + 0.035f) * (muSign * mu[s]), -positionLimit, positionLimit);
                if (modulationInSplit)
                    continue;
                const float mod = r.modulation[s];
                float tapDepthA, tapDepthB;
                depthsAt (ss40, ss72, tapDepthA, tapDepthB);
                modA[s] = mod * tapDepthA;
                modB[s] = -mod * tapDepthB;
            }
        };
        if (! r.chunkWeights)
        {
            if (chunkSteady)
                positionsAndModulation (SteadyRow { c.ss40[0] }, SteadyRow { c.ss72[0] });
            else
                positionsAndModulation (ChunkRow { c.ss40 }, ChunkRow { c.ss72 });
        }

        if (modulationInSplit)
        {
            const float y[] { c.shape[0][lane], c.shape[modulationStep][lane], c.shape[chunkLength - 1][lane] };
            float depthA, depthB;
            depthsAt (c.ss40[0], c.ss72[0], depthA, depthB);
            planModulatedChunk (t, depthA, -depthB, y, maxDelay, r);
            fillRampOrConstant (t.gainRamp, r.gain, n);
            continue;
        }
        if (! quiet)
        {
            for (int s = 0; s < n; ++s)
            {
                newA[s] = targetA (c.ss40[s]);
                newB[s] = targetB (c.ss40[s]);
            }
        }

        planReads<count> (t, quiet ? nullptr : newA, newB, modA, modB, retargetThreshold, tapCrossfadeLength, maxDelay, r, n);
        fillRampOrConstant (t.gainRamp, r.gain, n);
    }
}

namespace
{
// A left/right pair per sample of a chunk and one spare pair, for four-lane loads at every pair.
constexpr int stereoPairsLength = 2 * chunkLength + 2;

// The all-passes' gains at no swell and their rise with it: left on lines 0 then 2, right on 1 then 3.
constexpr float allPassGainBase[4] { 0.31f, 0.29f, 0.24f, 0.22f };
constexpr float allPassGain72[4] { 0.06f, 0.07f, 0.07f, 0.08f };

// body (s, V {}) over samples [start, end): four at a time in lanes (V = Lanes), the rest one by
// one (V = float), the same arithmetic in both.
template <typename Body>
void forEachFour (int start, int end, Body&& body) noexcept
{
    static_assert (chunkLength % (int) Lanes::size == 0);
    if (start == 0 && end == chunkLength)
    {
        for (int s = 0; s < chunkLength; s += (int) Lanes::size)
            body (s, Lanes {});
        return;
    }
    int s = start;
    for (; s + (int) Lanes::size <= end; s += (int) Lanes::size)
        body (s, Lanes {});
    for (; s < end; ++s)
        body (s, 0.0f);
}

template <typename V>
V loadAt (const float* p) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        return *p;
    else
        return V::load_unaligned (p);
}

// A curve's row at samples s.. (its one value while the curves hold).
template <typename V>
V rowAt (SteadyRow row, int) noexcept
{
    return V (row.value);
}

template <typename V>
V rowAt (ChunkRow row, int s) noexcept
{
    return loadAt<V> (row.values + s);
}

template <typename V>
void storeAt (float* p, V v) noexcept
{
    if constexpr (std::is_same_v<V, float>)
        *p = v;
    else
        v.store_unaligned (p);
}

// The loop's feed into the taps: the feedback gain times the loop's last output, given as pairs.
void splitFeeds (WeaveEngine::ChunkValues& c, const float* __restrict lastFeedbackPairs, int start, int end) noexcept
{
    forEachSample (start, end,
                   [&] (int n) noexcept
                   {
                       c.feedLeft[n] = c.feedbackGain[n] * lastFeedbackPairs[2 * n];
                       c.feedRight[n] = c.feedbackGain[n] * lastFeedbackPairs[2 * n + 1];
                   });
}
} // namespace

template <int count>
void WeaveEngine::processTapsAndLoop (const float* xL, const float* xR, const float* fastReact, const float* unitL,
                                      const float* unitR, float* zL, float* zR, int n) noexcept
{
    if (count > 0)
        n = count;
    auto& c = chunk;
    alignas (16) float outPairs[stereoPairsLength];

    for (int start = 0; start < n;)
    {
        int end = n;
        int heard[numTaps], numHeard = 0;
        for (int i = 0; i < numTaps; ++i)
            if (! tapReads[(size_t) i].silent)
            {
                heard[numHeard++] = i;
                end = std::min (end, start + readFirstLength (taps[(size_t) i], tapReads[(size_t) i], start, n));
            }

        // The taps' reads lie before the run; their pushes need the loop's feedback.
        for (int k = 0; k < numHeard; ++k)
            readVoice (taps[(size_t) heard[k]], tapReads[(size_t) heard[k]], start, end);

        for (int s = start; s < end; ++s)
            c.tapsLeft[s] = c.tapsRight[s] = 0.0f;
        for (int i = 0; i < numTaps; ++i)
        {
            auto& r = tapReads[(size_t) i];
            if (r.silent)
                continue;
            const float fi = (float) i;
            if (r.chunkWeights)
            {
                const float eta = 0.08f * c.ss40[0] + 0.1f + 0.02f * fi;
                forEachSample (start, end,
                               [&] (int s) noexcept
                               {
                                   const float weight = fastReact[s] * tapOutputWeights[i] * r.gain[s];
                                   c.tapsLeft[s] += (eta * r.rb[s] + r.ra[s]) * r.weightLeft[s] * weight;
                                   c.tapsRight[s] += (eta * r.ra[s] + r.rb[s]) * r.weightRight[s] * weight;
                               });
                continue;
            }
            withCurveRow (chunkSteady, c.ss40, [&] (auto ss40) noexcept
            {
                forEachSample (start, end,
                               [&] (int s) noexcept
                               {
                                   const float x = r.x[s];
                                   const float lambda = std::sqrt ((1.0f - x) * 0.5f);
                                   const float rho = std::sqrt ((1.0f + x) * 0.5f);
                                   const float eta = 0.08f * ss40[s] + 0.1f + 0.02f * fi;
                                   const float weight = fastReact[s] * tapOutputWeights[i] * r.gain[s];
                                   c.tapsLeft[s] += ((eta * r.rb[s] + r.ra[s]) / (1.0f + eta)) * lambda * weight;
                                   c.tapsRight[s] += ((eta * r.ra[s] + r.rb[s]) / (1.0f + eta)) * rho * weight;
                               });
            });
        }

        runLoop (fastReact, unitL, unitR, outPairs, start, end);

        // Every tap's pushes in one pass: the input's blend plus the loop's feed, the same for every tap.
        withCurveRow (chunkSteady, c.ss40, [&] (auto ss40Row) noexcept
        {
          forEachFour (start, end, [&] (int s, auto kind) noexcept
          {
            using V = decltype (kind);
            const V ss40 = rowAt<V> (ss40Row, s);
            const V left = loadAt<V> (xL + s), right = loadAt<V> (xR + s);
            const V feedLeft = loadAt<V> (c.feedLeft + s), feedRight = loadAt<V> (c.feedRight + s);
            for (int i = 0; i < numTaps; ++i)
            {
                auto& r = tapReads[(size_t) i];
                const V zeta = V (0.045f) * ss40 + V (0.1f) + V (0.02f * (float) i);
                storeAt (r.pushA + s, zeta * right + (V (1.0f) - zeta) * left + feedLeft);
                storeAt (r.pushB + s, zeta * left + (V (1.0f) - zeta) * right + feedRight);
            }
          });
        });
        for (int i = 0; i < numTaps; ++i)
            pushVoice (taps[(size_t) i], tapReads[(size_t) i], start, end);
        start = end;
    }

    // z may be x: written last.
    alignas (16) float outputGain[chunkLength];
    if (fastReactMoving)
        for (int s = 0; s < n; ++s)
            outputGain[s] = weaveOutputGain * weaveGainFor (fastReact[s]);
    else
        std::fill (outputGain, outputGain + n, weaveOutputGain * blockWeaveGain);
    for (int s = 0; s < n; ++s)
    {
        zL[s] = xL[s] + outputGain[s] * outPairs[2 * s];
        zR[s] = xR[s] + outputGain[s] * outPairs[2 * s + 1];
    }
}

void WeaveEngine::fillLoopRamps (LoopRampRows& rows, float* feedbackGain, int start, int end) noexcept
{
    fillRampOrConstant (diffusionRamp, rows.diffusion + start, end - start);
    fillRampOrConstant (saturationBlendRamp, rows.blend + start, end - start);
    fillRampOrConstant (driveRamp, rows.drive + start, end - start);
    // Feedback into the taps (next sample); the taps' feeds take the ramp's value before its step.
    feedbackGain[start] = feedbackRamp.getCurrentValue();
    fillRampOrConstant (feedbackRamp, rows.feedbackNext + start, end - start);
    for (int n = start + 1; n < end; ++n)
        feedbackGain[n] = rows.feedbackNext[n - 1];
}

void WeaveEngine::runLoop (const float* fastReact, const float* unitL, const float* unitR, float* outPairs, int start,
                           int end) noexcept
{
    using namespace WeaveTuning;
    auto& c = chunk;
    alignas (16) float hL[chunkLength], hR[chunkLength], aL[chunkLength], aR[chunkLength], bL[chunkLength], bR[chunkLength];

    // Tap one-poles and high-passes, sample by sample, the channels side by side in lanes.
    SecondOrderFilter* const highPasses[] { &highPassLeft, &highPassRight };
    SecondOrderFilterLanes highPass (highPasses, 2);
    Lanes tapState = stereoLanes (tapStateLeft, tapStateRight);
    // What the recurrences take in, as a left/right pair per sample (and a spare pair at the end):
    // each sample loads its pair into the first two lanes at once. The curves' shares are one
    // value each while they hold.
    alignas (16) float tapPairs[stereoPairsLength], voicePairs[stereoPairsLength], sendPairs[stereoPairsLength];
    alignas (16) float k1Pairs[stereoPairsLength], tapGainPairs[stereoPairsLength], hPairs[stereoPairsLength];
    auto fillPairs = [&] (auto ss10Row, auto ss40Row, auto ss72Row) noexcept
    {
        forEachSample (start, end,
                       [&] (int n) noexcept
                       {
                           const float ss10 = ss10Row[n], ss40 = ss40Row[n], ss72 = ss72Row[n];
                           const float k1 = 0.02f * ss40 + 0.025f;
                           const float send = (0.34f * ss10 + 0.24f + 0.42f * ss72) * fastReact[n];
                           const float tapGain = 0.4f * ss40 + 0.35f;
                           tapPairs[2 * n] = c.tapsLeft[n];
                           tapPairs[2 * n + 1] = c.tapsRight[n];
                           voicePairs[2 * n] = c.voicesLeft[n];
                           voicePairs[2 * n + 1] = c.voicesRight[n];
                           sendPairs[2 * n] = send * unitL[n];
                           sendPairs[2 * n + 1] = send * unitR[n];
                           k1Pairs[2 * n] = k1Pairs[2 * n + 1] = k1;
                           tapGainPairs[2 * n] = tapGainPairs[2 * n + 1] = tapGain;
                       });
    };
    if (chunkSteady)
        fillPairs (SteadyRow { c.ss10[0] }, SteadyRow { c.ss40[0] }, SteadyRow { c.ss72[0] });
    else
        fillPairs (ChunkRow { c.ss10 }, ChunkRow { c.ss40 }, ChunkRow { c.ss72 });
    for (auto* pairs : { tapPairs, voicePairs, sendPairs, k1Pairs, tapGainPairs })
        pairs[2 * end] = pairs[2 * end + 1] = 0.0f;

    // Every all-pass line longer than the run: its reads all lie before the run's pushes, so the
    // whole loop runs in one pass, the high-pass's, the all-passes' and the feedback's
    // recurrences side by side.
    bool longLines = true;
    for (int i = 0; i < 4; ++i)
        longLines = longLines && allPassWhole[i] >= end - start && allPassWhole[i] + 3 <= allPassLines[(size_t) i].getRingSize() - 1;
    if (longLines)
    {
        runLoopInOnePass (tapPairs, voicePairs, sendPairs, k1Pairs, tapGainPairs, outPairs, start, end);
        return;
    }

    for (int n = start; n < end; ++n)
    {
        tapState += (lanesAt (tapPairs + 2 * n) - tapState) * lanesAt (k1Pairs + 2 * n);
        const Lanes h = highPass.process (tapState * lanesAt (tapGainPairs + 2 * n) + lanesAt (voicePairs + 2 * n)
                                          + lanesAt (sendPairs + 2 * n));
        h.store_unaligned (hPairs + 2 * n);
    }
    forEachSample (start, end,
                   [&] (int n) noexcept
                   {
                       hL[n] = hPairs[2 * n];
                       hR[n] = hPairs[2 * n + 1];
                   });
    highPass.storeState (highPasses, 2);
    storeStereo (tapState, tapStateLeft, tapStateRight);

    // Schroeder all-passes: two in series per channel, a stage at a time over the run.
    struct Stage
    {
        int line;
        const float* in;
        float* out;
        float gainBase, gain72;
    };
    const Stage stages[] { { 0, hL, aL, allPassGainBase[0], allPassGain72[0] },
                           { 1, hR, aR, allPassGainBase[1], allPassGain72[1] },
                           { 2, aL, bL, allPassGainBase[2], allPassGain72[2] },
                           { 3, aR, bR, allPassGainBase[3], allPassGain72[3] } };
    for (const auto& stage : stages)
        allPassRun (stage.line, stage.in, stage.out, stage.gainBase, stage.gain72, start, end);

    LoopRampRows ramps;
    fillLoopRamps (ramps, c.feedbackGain, start, end);
    // The loop's input, formed here in pairs: only the memory term is fed back.
    alignas (16) float loopInPairs[stereoPairsLength], lastFeedbackPairs[stereoPairsLength];
    forEachSample (start, end,
                   [&] (int n) noexcept
                   {
                       const float W1 = ramps.diffusion[n], W2 = ramps.blend[n], W3 = ramps.drive[n];
                       const float dL = hL[n] + (bL[n] - hL[n]) * W1;
                       const float dR = hR[n] + (bR[n] - hR[n]) * W1;
                       const float driveNorm = std::max (0.96f * W3, 1.0f);
                       const float cL = softClip (clampTo (W3 * dL, -driveLimit, driveLimit)) / driveNorm;
                       const float cR = softClip (clampTo (W3 * dR, -driveLimit, driveLimit)) / driveNorm;
                       const float outL = (dL + (cL - dL) * W2) * c.fade[n];
                       const float outR = (dR + (cR - dR) * W2) * c.fade[n];
                       outPairs[2 * n] = outL;
                       outPairs[2 * n + 1] = outR;
                       loopInPairs[2 * n] = outL * ramps.feedbackNext[n];
                       loopInPairs[2 * n + 1] = outR * ramps.feedbackNext[n];
                   });
    loopInPairs[2 * end] = loopInPairs[2 * end + 1] = 0.0f;

    Lanes feedback = stereoLanes (feedbackLeft, feedbackRight);
    for (int n = start; n < end; ++n)
    {
        feedback.store_unaligned (lastFeedbackPairs + 2 * n);
        feedback = softClipLanes (lanesAt (loopInPairs + 2 * n) + Lanes (feedbackMemory) * feedback);
    }
    splitFeeds (c, lastFeedbackPairs, start, end);
    storeStereo (feedback, feedbackLeft, feedbackRight);
}

namespace
{
// softClip of the input clamped to softClip's range, four lanes at once, in softClip's own order.
inline Lanes softClipAsScalarLanes (Lanes x) noexcept
{
    constexpr float limit = WeaveTuning::driveLimit;
    x = xsimd::min (xsimd::max (x, Lanes (-limit)), Lanes (limit));
    const Lanes x2 = x * x;
    return x * (Lanes (27.0f) + x2) / (Lanes (27.0f) + Lanes (9.0f) * x2 + Lanes (0.000001f));
}

// Two rows of a run as left/right pairs, and a spare pair at the end.
void interleavePairs (const float* __restrict left, const float* __restrict right, float* __restrict pairs, int start,
                      int end) noexcept
{
    forEachSample (start, end,
                   [&] (int n) noexcept
                   {
                       pairs[2 * n] = left[n];
                       pairs[2 * n + 1] = right[n];
                   });
    pairs[2 * end] = pairs[2 * end + 1] = 0.0f;
}

void splitPairs (const float* __restrict pairs, float* __restrict left, float* __restrict right, int start, int end) noexcept
{
    forEachSample (start, end,
                   [&] (int n) noexcept
                   {
                       left[n] = pairs[2 * n];
                       right[n] = pairs[2 * n + 1];
                   });
}
} // namespace

void WeaveEngine::runLoopInOnePass (const float* tapPairs, const float* voicePairs, const float* sendPairs,
                                    const float* k1Pairs, const float* tapGainPairs, float* outPairs, int start,
                                    int end) noexcept
{
    using namespace WeaveTuning;
    auto& c = chunk;

    // The all-passes' reads over the run and their gains (one value each while the curves hold);
    // left: lines 0 then 2, right: 1 then 3.
    alignas (16) float delayed[4][chunkLength], gains[4][chunkLength];
    auto gainOf = [] (int k, float ss72) noexcept { return clampTo (allPassGainBase[k] + allPassGain72[k] * ss72, 0.0f, allPassGainLimit); };
    for (int k = 0; k < 4; ++k)
    {
        const auto& line = allPassLines[(size_t) k];
        const float frac = allPassFrac[k];
        const float* __restrict history = line.data() + line.oldestTap (line.getReadIndex(), allPassWhole[k]) - start;
        float* __restrict d = delayed[k];
        forEachSample (start, end, [&] (int n) noexcept
                       { d[n] = WeaveDelayLine::interpolate (history[n + 3], history[n + 2], history[n + 1], history[n], frac); });
        if (! chunkSteady)
        {
            float* __restrict g = gains[k];
            forEachSample (start, end, [&] (int n) noexcept { g[n] = gainOf (k, c.ss72[n]); });
        }
    }
    alignas (16) float firstDelayed[stereoPairsLength], secondDelayed[stereoPairsLength];
    alignas (16) float firstGains[stereoPairsLength], secondGains[stereoPairsLength];
    interleavePairs (delayed[0], delayed[1], firstDelayed, start, end);
    interleavePairs (delayed[2], delayed[3], secondDelayed, start, end);
    if (! chunkSteady)
    {
        interleavePairs (gains[0], gains[1], firstGains, start, end);
        interleavePairs (gains[2], gains[3], secondGains, start, end);
    }
    const Lanes steadyFirstGains = stereoLanesTwice (gainOf (0, c.ss72[0]), gainOf (1, c.ss72[0]));
    const Lanes steadySecondGains = stereoLanesTwice (gainOf (2, c.ss72[0]), gainOf (3, c.ss72[0]));

    LoopRampRows ramps;
    fillLoopRamps (ramps, c.feedbackGain, start, end);

    SecondOrderFilter* const highPasses[] { &highPassLeft, &highPassRight };
    SecondOrderFilterLanes highPass (highPasses, 2);
    Lanes tapState = stereoLanes (tapStateLeft, tapStateRight);
    Lanes feedback = stereoLanes (feedbackLeft, feedbackRight);
    alignas (16) float firstPushes[stereoPairsLength], secondPushes[stereoPairsLength];
    alignas (16) float lastFeedbackPairs[stereoPairsLength];
    auto loop = [&] (auto steady) noexcept
    {
        for (int n = start; n < end; ++n)
        {
            const int at = 2 * n;
            tapState += (lanesAt (tapPairs + at) - tapState) * lanesAt (k1Pairs + at);
            const Lanes h = highPass.process (tapState * lanesAt (tapGainPairs + at) + lanesAt (voicePairs + at) + lanesAt (sendPairs + at));
            const Lanes g1 = steady ? steadyFirstGains : lanesAt (firstGains + at);
            const Lanes g2 = steady ? steadySecondGains : lanesAt (secondGains + at);
            const Lanes a = lanesAt (firstDelayed + at) - g1 * h;
            (h + g1 * a).store_unaligned (firstPushes + at);
            const Lanes b = lanesAt (secondDelayed + at) - g2 * a;
            (a + g2 * b).store_unaligned (secondPushes + at);

            const Lanes diffused = h + (b - h) * Lanes (ramps.diffusion[n]);
            const Lanes w3 (ramps.drive[n]);
            const Lanes driveNorm = xsimd::max (Lanes (0.96f) * w3, Lanes (1.0f));
            const Lanes clipped = softClipAsScalarLanes (w3 * diffused) / driveNorm;
            const Lanes out = (diffused + (clipped - diffused) * Lanes (ramps.blend[n])) * Lanes (c.fade[n]);
            out.store_unaligned (outPairs + at);
            feedback.store_unaligned (lastFeedbackPairs + at);
            feedback = softClipLanes (out * Lanes (ramps.feedbackNext[n]) + Lanes (feedbackMemory) * feedback);
        }
    };
    if (chunkSteady)
        loop (std::true_type {});
    else
        loop (std::false_type {});
    highPass.storeState (highPasses, 2);
    storeStereo (tapState, tapStateLeft, tapStateRight);
    storeStereo (feedback, feedbackLeft, feedbackRight);

    splitFeeds (c, lastFeedbackPairs, start, end);
    alignas (16) float pushes[4][chunkLength];
    splitPairs (firstPushes, pushes[0], pushes[1], start, end);
    splitPairs (secondPushes, pushes[2], pushes[3], start, end);
    for (int k = 0; k < 4; ++k)
    {
        auto& line = allPassLines[(size_t) k];
        line.pushRun (pushes[k] + start, end - start);
        line.skipReads (end - start);
    }
}

void WeaveEngine::allPassRun (int index, const float* in, float* out, float gainBase, float gain72, int start,
                              int end) noexcept
{
    using namespace WeaveTuning;
    auto& line = allPassLines[(size_t) index];
    const int whole = allPassWhole[index];
    const float frac = allPassFrac[index];
    alignas (16) float pushes[chunkLength];
    auto gainAt = [gainBase, gain72] (float ss72) noexcept { return clampTo (gainBase + gain72 * ss72, 0.0f, allPassGainLimit); };

    if (whole < end - start || whole + 3 > line.getRingSize() - 1)
    {
        // Too short a line for the run to read first: sample by sample.
        for (int n = start; n < end; ++n)
        {
            const float gain = gainAt (chunk.ss72[n]);
            const float d = line.popSplit (whole, frac);
            out[n] = d - gain * in[n];
            line.pushSample (0, in[n] + gain * out[n]);
        }
        return;
    }

    // The delay is fixed: the four taps of each sample lie one slot on from the last one's. The
    // gain is one value while the curves hold.
    const float* __restrict history = line.data() + line.oldestTap (line.getReadIndex(), whole) - start;
    withCurveRow (chunkSteady, chunk.ss72, [&] (auto ss72) noexcept
    {
        forEachSample (start, end,
                       [&] (int n) noexcept
                       {
                           const float gain = gainAt (ss72[n]);
                           const float d = WeaveDelayLine::interpolate (history[n + 3], history[n + 2], history[n + 1], history[n], frac);
                           out[n] = d - gain * in[n];
                           pushes[n] = in[n] + gain * out[n];
                       });
    });
    line.pushRun (pushes + start, end - start);
    line.skipReads (end - start);
}

void WeaveEngine::advanceIdle (int numSamples) noexcept
{
    for (auto* ramp : { &voiceFadeRamp, &voiceNormalisationRamp, &diffusionRamp, &saturationBlendRamp, &driveRamp,
                        &feedbackRamp })
        ramp->skip (numSamples);
}
