#pragma once

#include "EngineFunctions.h"
#include "EngineDelayLine.h"
#include "WeaveChorusUnit.h"
#include "WeaveDelayLine.h"

#include <array>

// The weave engine of a section: ten short modulated delay voices and six longer taps, a pair of
// framework choruses, an 80 Hz high-pass, four all-pass diffusers, drive and a feedback loop into
// the taps, brought in by the section's react control.

//==============================================================================
// One weave voice or tap: two modulated delay lines whose base positions crossfade when they move.
struct ChorusVoice
{
    using Line = WeaveDelayLine;

    Line lineA, lineB;
    EngineRamp gainRamp;
    float currentDelayA = 1.0f, currentDelayB = 1.0f; // samples
    float targetDelayA = 1.0f, targetDelayB = 1.0f;
    int crossfadeCounter = 0;
    int crossfadeLength = 1;
    float phase1 = 0.0f, phase2 = 0.0f;
    float position = 0.0f;
    float delayLowMs = 0.0f, delayHighMs = 0.0f;
    float rate1 = 0.0f, rate2 = 0.0f;
    int mode = 0;

    // Starts a base-position crossfade when either position moved by more than threshold samples.
    void retarget (float newA, float newB, float threshold, int length) noexcept;
    // Reads both lines at the base positions plus modulation (crossfading while a move runs).
    // Inline: the voice and tap loops call it for every voice and tap on every sample.
    void read (float modulationA, float modulationB, float maxDelay, float& ra, float& rb) noexcept;
    // Starts afresh at the given base positions: cleared lines, gain 0, no crossfade.
    void start (float delayA, float delayB) noexcept;
};

// The delay in samples clamped to [1, maxDelay].
inline float clampToLine (float delay, float maxDelay) noexcept
{
    return std::min (std::max (delay, 1.0f), maxDelay);
}

inline void ChorusVoice::read (float modulationA, float modulationB, float maxDelay, float& ra, float& rb) noexcept
{
    if (crossfadeCounter <= 0)
    {
        ra = lineA.popSample (0, clampToLine (currentDelayA + modulationA, maxDelay), true);
        rb = lineB.popSample (0, clampToLine (currentDelayB + modulationB, maxDelay), true);
        return;
    }

    const float kappa = smoothstep (clamp01 (1.0f - (float) crossfadeCounter / (float) crossfadeLength))
                      * juce::MathConstants<float>::halfPi;
    const float newGain = std::sin (kappa);
    const float oldGain = std::cos (kappa);
    const float oldA = lineA.popSample (0, clampToLine (currentDelayA + modulationA, maxDelay), false);
    const float newA = lineA.popSample (0, clampToLine (targetDelayA + modulationA, maxDelay), true);
    const float oldB = lineB.popSample (0, clampToLine (currentDelayB + modulationB, maxDelay), false);
    const float newB = lineB.popSample (0, clampToLine (targetDelayB + modulationB, maxDelay), true);
    ra = newA * newGain + oldA * oldGain;
    rb = newB * newGain + oldB * oldGain;

    if (--crossfadeCounter == 0)
    {
        currentDelayA = targetDelayA;
        currentDelayB = targetDelayB;
    }
}

struct VoiceSpread
{
    float position;
    float detuneCents;
    float spread;
    float gain;
};

// Position, detune, spread and gain of voice k of 10 for a spread control c.
VoiceSpread voiceSpread (int k, float c, float s) noexcept;

//==============================================================================
class WeaveEngine
{
public:
    using Line = WeaveDelayLine;

    static constexpr int numVoices = 10;
    static constexpr int numTaps = 6;

    void prepare (int sectionIndex, double sampleRate, const juce::dsp::ProcessSpec& monoSpec, int mainDelayLength);
    void reset (int sectionIndex);

    // Section set-up: targets of the shaping ramps and the unit's controls from the slow react value.
    void setShapingTargets (float reactAmount) noexcept;
    void setUnitControls (float reactAmount, float rateHz, bool stereo) noexcept;

    struct BlockInputs
    {
        float reactAmount = 0.0f; // slow react ramp, 0..1
        float fastReact = 0.0f;   // fast react ramp, 0..1
        bool fastReactMoving = false;
        float spaceMs = 0.0f;     // section space ramp
        float detune = 0.0f;      // section detune ramp
        float sampleRate = 44100.0f;
        int mainDelayLength = 1;
    };

    // Once per block, after the tarv choruses: activation, gain targets, block constants.
    void beginBlock (const BlockInputs& inputs) noexcept;
    bool isRunning() const noexcept { return running; }

    // A block with the fast and slow react values per sample (0..1); while idle z = x. The
    // voices run one after another over the block, the taps and the loop sample by sample.
    // z may be x. At most the prepared block size.
    void process (const float* xL, const float* xR, const float* fastReact, const float* slowReact, float* zL,
                  float* zR, int numSamples) noexcept;
    // What numSamples idle samples do: the ramps move, the signal passes.
    void advanceIdle (int numSamples) noexcept;

    std::array<ChorusVoice, numVoices> voices;
    std::array<ChorusVoice, numTaps> taps;
    std::array<Line, 4> allPassLines;
    SecondOrderFilter highPassLeft, highPassRight;
    WeaveChorusUnit unit;

    EngineRamp voiceFadeRamp, voiceNormalisationRamp;
    EngineRamp diffusionRamp, saturationBlendRamp, driveRamp, feedbackRamp;
    float tapStateLeft = 0.0f, tapStateRight = 0.0f;
    float feedbackLeft = 0.0f, feedbackRight = 0.0f;
    float slowPhaseA = 0.0f, slowPhaseB = 0.0f;
    int holdCounter = 0;
    bool voicesActive = false;

    static constexpr float allPassMs[4] { 6.0f, 8.0f, 11.5f, 15.0f };
    static constexpr float voiceThresholds[numVoices] { 0.02f, 0.05f, 0.10f, 0.16f, 0.23f,
                                                        0.31f, 0.42f, 0.55f, 0.70f, 0.84f };
    static constexpr float tapOutputWeights[numTaps] { 0.24f, 0.19f, 0.15f, 0.12f, 0.095f, 0.075f };

    // Every sample computed on its own: no chunk lines for what follows the slow LFOs, no phase
    // jumps (the forms the chunked ones are compared with).
    bool perSampleForms = false;

private:
    void clearRunningState() noexcept;
    void setStartPhases (int sectionIndex) noexcept;
    void startVoices (float w, float spaceMs) noexcept;

    float sampleRate = 44100.0f;
    float maxDelay = 1.0f;          // L - 1 samples
    float allPassDelay[4] { 1.0f, 1.0f, 1.0f, 1.0f };
    float retargetThreshold = 1.0f; // samples
    float voiceSpreadGains[numVoices] {}; // voiceSpread (k, 0, 1).gain
    int voiceCrossfadeLength = 1;
    int tapCrossfadeLength = 1;

public:
    // The block runs in chunks of at most chunkLength samples; within a chunk the modulation shapes
    // are exact at samples 0, 16 and the last, and interpolated linearly in between.
    static constexpr int chunkLength = Line::maxRun;
    static constexpr int numLanes = numVoices + numTaps;

    // The voices' and taps' LFO phases, one lane each (voices first), for loops across them.
    struct alignas (16) PhaseLanes
    {
        float phase1[numLanes], phase2[numLanes];
        float rate1[numLanes], rate2[numLanes];
        float add72[numLanes], add10[numLanes], addAbsX[numLanes]; // rate additions
        float position[numLanes], swing72[numLanes], swing0[numLanes], takeA[numLanes], takeB[numLanes];
    };
    PhaseLanes lanes;

    // Per-sample values of one chunk.
    struct alignas (16) ChunkValues
    {
        float fade[chunkLength], norm[chunkLength], panWidth[chunkLength];
        float ss10[chunkLength], ss40[chunkLength], ss72[chunkLength], spread[chunkLength];
        float muA[chunkLength], muB[chunkLength];
        float voicesLeft[chunkLength], voicesRight[chunkLength];
        float tapsLeft[chunkLength], tapsRight[chunkLength];
        float feedbackGain[chunkLength];
        float feedLeft[chunkLength], feedRight[chunkLength]; // into the taps: the feedback gain times the loop's last output
        float phase1[chunkLength][numLanes], phase2[chunkLength][numLanes]; // at the exact samples
        float shape[chunkLength][numLanes]; // the lanes' modulation shapes at the exact samples
    };
    ChunkValues chunk;

    // Reads of one voice or tap over a chunk: both lines at their base positions plus modulation,
    // and while a crossfade runs also at the old positions, with the blend gains.
    struct alignas (16) VoiceReads
    {
        int wholeA[chunkLength], wholeB[chunkLength], oldWholeA[chunkLength], oldWholeB[chunkLength];
        float fracA[chunkLength], fracB[chunkLength], oldFracA[chunkLength], oldFracB[chunkLength];
        float newGain[chunkLength], oldGain[chunkLength];
        float ra[chunkLength], rb[chunkLength], oldRa[chunkLength], oldRb[chunkLength];
        float pushA[chunkLength], pushB[chunkLength], gain[chunkLength];
        float x[chunkLength], modulation[chunkLength];
        float weightLeft[chunkLength], weightRight[chunkLength]; // a tap's output weights, with chunkWeights
        bool chunkWeights = false; // a tap's weights over a quiet steady chunk follow the slow LFO's line
        bool silent = false;       // with chunkWeights: a tap whose gain rests at zero, neither planned nor read
        int lowest[4] {}, highest[4] {}; // integer parts over the chunk: A, B, old A, old B
        int count = 0;                   // samples in the chunk
        bool crossfading = false;        // at some sample of the chunk
    };

private:
    std::array<VoiceReads, numTaps> tapReads;
    VoiceReads voiceReads;

    template <int count>
    void processChunk (const float* xL, const float* xR, const float* fastReact, const float* slowReact,
                       const float* unitL, const float* unitR, float* zL, float* zR, int numSamples) noexcept;
    template <int count>
    void advancePhases (int numSamples) noexcept;
    void computeShapes (int numSamples) noexcept;
    template <int count>
    void processVoices (const float* xL, const float* xR, const float* fastReact, int numSamples) noexcept;
    template <int count, typename Rows>
    void processVoiceRows (const Rows& curves, const float* xL, const float* xR, const float* fastReact,
                           int numSamples) noexcept;
    template <int count>
    void prepareTapReads (int numSamples) noexcept;
    template <int count>
    void processTapsAndLoop (const float* xL, const float* xR, const float* fastReact, const float* unitL,
                             const float* unitR, float* zL, float* zR, int numSamples) noexcept;
    // The loop over a run; its output as a left/right pair per sample.
    void runLoop (const float* fastReact, const float* unitL, const float* unitR, float* outPairs, int start,
                  int end) noexcept;
    // The loop's ramps over a run: diffusion blend, drive and the feedback into the taps.
    struct alignas (16) LoopRampRows
    {
        float diffusion[chunkLength], blend[chunkLength], drive[chunkLength], feedbackNext[chunkLength];
    };
    void fillLoopRamps (LoopRampRows& rows, float* feedbackGain, int start, int end) noexcept;
    void runLoopInOnePass (const float* tapPairs, const float* voicePairs, const float* sendPairs, const float* k1Pairs,
                           const float* tapGainPairs, float* outPairs, int start, int end) noexcept;
    void allPassRun (int index, const float* in, float* out, float gainBase, float gain72, int start, int end) noexcept;

    // The unit's output over a block.
    juce::AudioBuffer<float> scratch;
    int allPassWhole[4] {};
    float allPassFrac[4] {};

    // Block values
    bool running = false;
    bool active = false;
    bool fastReactMoving = false;
    bool chunkSteady = false; // the slow react value holds over the chunk
    float blockWeaveGain = 1.0f;

    // The block start's gain targets for the last react values it saw (they depend on nothing else).
    struct GainsForReact
    {
        float w = 0.0f, fastReact = 0.0f;
        bool valid = false, weaveGainValid = false;
        float voices[numVoices] {}, taps[numTaps] {};
        float normalisation = 1.0f, weaveGain = 1.0f;
    };
    GainsForReact gainsForReact;
    float spaceFactor = 0.0f; // clamp01 (space / 150)
    float detune = 0.0f;
};
