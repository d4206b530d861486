#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "EngineControls.h"
#include "EngineFunctions.h"
#include "EngineDelayLine.h"
#include "SectionLfo.h"
#include "TarvChorus.h"
#include "WeaveEngine.h"

#include <array>
#include <atomic>
#include <memory>

// What a section needs from the engine around it for one block.
struct SectionBlockContext
{
    int sectionIndex = 0;
    float sampleRate = 44100.0f;
    int mainDelayLength = 1;
    int numChannels = 2;
    bool monoLayout = false;
    double hostBpm = 120.0;
    bool transportHoldActive = false;  // the transport-start hold was running at block start
    float vintageAmount = 0.0f;        // global vintage ramp at block start
    float widthAmount = 0.0f;          // 0..1, 0 in a mono layout
    const std::atomic<bool>* spaceKnobHeld = nullptr;
    const std::atomic<bool>* swirlKnobHeld = nullptr;
    LfoContext lfo;
};

// The engine of one chorus section ("One" or "Two"), held by value in the chorus engine.
// Its state is public: the chorus engine and the global chain read it.
class ChorusSection
{
public:
    using MainDelayLine = LagrangeDelayLine;

    ChorusSection();
    ~ChorusSection();

    // Lengths, tables and all state for a sample rate; draws the LFO start phases from random.
    void prepare (int sectionIndex, double sampleRate, int blockSize, int mainDelayLength, juce::Random& random);
    // Clears audio memory and returns the smoothers to the current controls; draws new LFO phases.
    void reset (int sectionIndex, float sampleRate, juce::Random& random);

    // Block-rate set-up: control targets, shape and swirl crossfades, weave shaping.
    void setUpBlock (const SectionBlockContext& context);
    // Runs the section on the dry input and sums its output into wet (wetRight null when mono).
    void processBlock (const SectionBlockContext& context, const float* inLeft, const float* inRight,
                       float* wetLeft, float* wetRight, int numSamples) noexcept;

    // The control that sets the LFO rate: rateBpm in tempo sync, else rate; 0..1.
    float rateControl() const noexcept { return sectionRateControl (controls); }

    //==============================================================================
    // The section's controls, set by the chorus engine before preparation, reset and each block.
    SectionControls controls;

    // Requested LFO shape, written by the parameter listener from any thread.
    std::atomic<int> waveformIndex { 0 };

    // LFO
    LfoShapeState shapes;
    std::array<LfoPhaseState, numLfoPhases> lfo;
    EngineRamp lfoRateRamp; // Hz

    // Main chorus
    MainDelayLine mainLineLeft, mainLineRight;

    // Tarv choruses; work 1 holds the main chorus output, 2 and 3 the copies they process.
    TarvChorus chorusA, chorusB;
    juce::AudioBuffer<float> work1, work2, work3;

    // Weave, and its input (the section signal so far) and react values per sample
    WeaveEngine weave;
    juce::AudioBuffer<float> weaveBuffer;

    // Control ramps
    EngineRamp depthRamp, detuneRamp, reactFastRamp, reactSlowRamp, spaceRamp, swirlRamp, panRamp, levelRamp;
    EngineRamp powerRamp, phaseRamp, tarvRamp;

    // Swirl crossfade
    EngineRamp swirlCrossfadeRamp;
    float swirlFrom = 0.0f, swirlTo = 0.0f, rawSwirl = 0.0f;
    bool swirlCrossfadeActive = false;

    // Space
    float lastRawSpace = 5.0f;
    EngineRamp spaceJumpRamp;
    int spaceHoldCounter = 0;
    EngineRamp duckRamp;

    // Delays (samples)
    OpenRamp delayFromLeft, delayFromRight, delayToLeft, delayToRight;
    OpenRamp sideModulationRamp;
    OpenRamp stereoOffsetRamp;
    float randomSpreadDirection = 1.0f;

    // Tarv chorus settings (advanced in 32-sample steps) and the main feedback mix
    EngineRamp rateARamp, rateBRamp, depthARamp, depthBRamp, centreARamp, centreBRamp, feedbackARamp, feedbackBRamp;
    EngineRamp feedbackMixRamp;

    // Block set-up work whose inputs match the last block's is skipped (its result is already in
    // place); off, every block does all of it. Only the tests turn it off, to compare.
    bool reuseUnchangedBlockWork = true;

private:
    // The inputs of the last block's set-up calls, for skipping the ones that would repeat.
    struct LastBlockWork
    {
        bool valid = false;
        std::array<float, 8> plain {}; // detune, depth, react, pan, level, power, phase, tarv
        float settingSwirl = 0.0f;     // of the tarv settings and the feedback mix
        float shapingReact = 0.0f, time = 0.0f, rate = 0.0f, rateBpm = 0.0f;
        double bpm = 0.0;
        bool unitStereo = false;
        bool weaveLeftIdle = false; // the last weave block start left it idle
        WeaveEngine::BlockInputs weaveInputs;
        bool tarvSettingsSet = false;         // the tarv choruses hold the ramps' resting values
        bool outputGainsSet = false;          // level and pan gains computed for these values
        float outputLevel = 0.0f, outputPan = 0.0f;
        float outputGain = 1.0f, outputPanLeft = 1.0f, outputPanRight = 0.0f;
    };
    bool unchangedPlainControls() noexcept;
    bool unchangedSettingSwirl (float swirl) noexcept;
    bool unchangedWeaveControls (const SectionBlockContext&, float react, bool stereo) noexcept;
    void beginWeaveBlock (const WeaveEngine::BlockInputs&) noexcept;
    LastBlockWork lastBlockWork;
    // What the main chorus keeps from block to block (values of resting controls, constants).
    struct MainChorusCarry;
    std::unique_ptr<MainChorusCarry> mainCarry;
    void forgetMainChorusValues() noexcept;

    struct MainChorusBlock;
    struct MainChorusSample;
    struct SwirlWeightCache;
    struct MainChorusChunk;
    struct MainChorusEnds;

    // Modulation inputs at one sample: what the side, stereo offset and delay ramps follow.
    struct MainChorusInputs
    {
        float side, mid, stereoOffset;
        float fromLeft, fromRight, fromDepth; // line delays before the LFO mix, and its depth
        float toLeft, toRight, toDepth;       // the same for a swirl crossfade's target
    };

    void setChorusSettingTargets (float swirl, bool jump) noexcept;
    void processMainChorus (const SectionBlockContext& context, const float* inLeft, const float* inRight,
                            int numSamples) noexcept;
    int planMainChunk (const MainChorusBlock&, int maximumLength, MainChorusChunk&) noexcept;
    void advanceMainControls (const MainChorusBlock&, SwirlWeightCache&, MainChorusChunk&, MainChorusSample&) noexcept;
    void advanceMainLfos (const MainChorusBlock&, MainChorusChunk&, MainChorusSample&) noexcept;
    void mixLfoPairs (const MainChorusBlock&, MainChorusSample&) noexcept;
    void mixPhaseOutputs (const MainChorusBlock&, MainChorusSample&) noexcept;
    void setControls (const MainChorusBlock&, SwirlWeightCache&, float depth, float space, float jump, float swirl,
                      bool swirlMoved, MainChorusSample&) const noexcept;
    void setLfoOutputs (const MainChorusBlock&, MainChorusSample&) const noexcept;
    void setLfoOutputs (const MainChorusBlock&, const float (&outputs)[numLfoPhases], float phase,
                        MainChorusSample&) const noexcept;
    // pathGradients: the inputs' gradients for the LFO path within a chunk (none for one sample).
    void modulationInputs (const MainChorusBlock&, bool swirlHeld, const MainChorusSample&, SwirlWeightCache&,
                           MainChorusEnds&, bool pathGradients) noexcept;
    void feedbackEnds (const MainChorusBlock&, float depth, float feedbackMix, float jump, const BandWeights&,
                       MainChorusEnds&) const noexcept;
    float advanceSpaceDuck (const MainChorusBlock&) noexcept;
    // Sample-exact modulation while no control moves: the controls once, the rest per sample, until
    // the followed ramps no longer need it or the samples run out. Returns the samples done.
    template <bool stereo>
    int runExactSamples (const MainChorusBlock&, SwirlWeightCache&, MainChorusChunk&, MainChorusEnds& before,
                         const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;
    bool mainControlsRest() const noexcept;
    bool lfoOutputsAsLeft (const MainChorusCarry&) const noexcept;
    bool lfoMayWrap (int n, const float (&increments)[numLfoPhases]) const noexcept;
    // The targets of the followed ramps (delay from left and right, side, stereo offset).
    void followedTargets (float (&targets)[4]) const noexcept;
    // Whether a followed ramp is far from an input that stood still over the last n samples.
    bool followedRampsSettle (const float (&targetsBefore)[4], int n) const noexcept;
    // fixedLength: the chunk's length when known at compile time (the usual chunk), else 0.
    template <bool crossfading, bool stereo, int fixedLength>
    void runMainLines (const MainChorusBlock&, MainChorusChunk&, const MainChorusEnds& before, const MainChorusEnds& after,
                       const float* inL, const float* inR, float* outL, float* outR) noexcept;
    void processTarvChoruses (int numSamples) noexcept;
    // True while the tarv ramp rests at 0 for the whole block (its choruses are not heard).
    bool tarvSilent() const noexcept { return ! tarvRamp.isSmoothing() && tarvRamp.getCurrentValue() == 0.0f; }
    void processOutputStage (const SectionBlockContext& context, float* wetLeft, float* wetRight,
                             int numSamples) noexcept;

    bool spaceJumpDetected = false;
    bool sampleExactModulation = false; // the next chunk is one sample long
    juce::dsp::ProcessSpec chorusSpec { 0.0, 0, 0 };
    bool chorusesPrepared = false;

    JUCE_DECLARE_NON_COPYABLE (ChorusSection)
};
