#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "DspUnits.h"
#include "EngineControls.h"
#include "EngineDelayLine.h"
#include "InlineBiquad.h"
#include "InlineStateVariableFilter.h"
#include "MirroredDelayLine.h"

#include <array>
#include <vector>

// The global chain on the sections' wet sum: depth shelf, tilt, enhancer, width, vintage,
// saturation, high-pass, low-pass and the dry/wet mix. setRampTargets, process and reset take
// no lock and allocate nothing; only prepare allocates.
class GlobalChain
{
public:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    // The global controls for a block (plain values).
    using Controls = GlobalControls;

    // What the vintage colour takes from the two sections once they have run this block:
    // the larger of their tarv ramp values and the sum of their depth ramp values.
    struct SectionValues
    {
        float tarvMax = 0.0f;
        float depthSum = 0.0f;
    };

    GlobalChain();

    // Sets every ramp length, coefficient and state for the rate. The ramps start settled at
    // the given controls; random (when given) draws the wow start phase (else 0).
    void prepare (double newSampleRate, int blockSize, const Controls& newControls, juce::Random* random);
    // The same with the controls last given.
    void prepare (double newSampleRate, int blockSize) { prepare (newSampleRate, blockSize, controls, nullptr); }

    // Clears audio memory (filters, echo lines, enhancer) without touching settings or ramps;
    // random (when given) draws a new wow phase.
    void reset (juce::Random* random);
    void reset() { reset (nullptr); }

    // Ramp targets, set at the start of each engine block before the sections run. The width
    // and vintage targets follow in process (they depend on the layout and are read by the
    // sections only as current values).
    void setRampTargets (const Controls& newControls);

    // Runs the chain on wet (two channels when numChannels >= 2 and wet has them, else channel 0
    // only) and writes the dry/wet mix into chunk's first numChannels channels; each output
    // channel i takes wet channel min(i, wet channels - 1).
    void process (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& chunk, int numChannels, int numSamples,
                  bool monoLayout, SectionValues sectionValues);
    void process (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& chunk, int numChannels, int numSamples,
                  bool monoLayout)
    {
        process (wet, chunk, numChannels, numSamples, monoLayout, SectionValues());
    }

    // Highest cut-off the high-pass and low-pass get at the prepared rate: 20 kHz, or 0.48 of
    // the sample rate when that is lower, so the filters never reach Nyquist.
    float getMaximumFilterCutoff() const noexcept { return maximumFilterCutoff; }
    int getVintageDelayLength() const noexcept { return vintageDelayLength; }

    // Read by the sections at the start of each block (current values).
    Ramp vintageRamp;
    Ramp widthRamp;
    Ramp mixRamp;

private:
    using EchoLine = MirroredDelayLine;
    using StateVariableFilter = InlineStateVariableFilter;

    // Left and right share one coefficient set, so one assignment updates both.
    struct FilterPair
    {
        InlineBiquad::Coefficients coefficients;
        std::array<InlineBiquad::State, 2> channel;
        // The last assignment was a shelf or peak at a gain of exactly 1.
        bool unity = true;
        static constexpr float quietState = 1.0e-7f;

        void reset() noexcept;
        // Every state of the first channels is at most quietState in size.
        bool isQuiet (int channels) const noexcept;
        void assign (const std::array<float, 6>& makerCoefficients, bool atUnityGain) noexcept;
        float processSample (int c, float x) noexcept
        {
            return InlineBiquad::processSample (coefficients, channel[(size_t) c], x);
        }
        void processBlock (int c, float* x, int numSamples) noexcept
        {
            InlineBiquad::processBlock (coefficients, channel[(size_t) c], x, numSamples);
        }
        // processBlock on both channels at once, in lanes.
        void processPairBlock (float* left, float* right, int numSamples) noexcept;
        // Each state snapped to 0 below 1e-8, as processBlock leaves it.
        void snapStates() noexcept;
    };

    // A linear ramp with the framework smoother's arithmetic, kept in plain members so the
    // enhancer can move its target every sample inside one loop.
    struct SignRamp
    {
        float current = 1.0f, target = 1.0f, step = 0.0f;
        int countdown = 0, steps = 0;

        void settle (float value) noexcept
        {
            current = target = value;
            countdown = 0;
        }
    };

    void processDepth (float* const* data, int channels, int numSamples) noexcept;
    void processTilt (float* const* data, int channels, int numSamples) noexcept;
    void processEnhancer (float* const* data, int numSamples, bool monoLayout) noexcept;
    void processWidth (float* const* data, int channels, int numSamples) noexcept;
    void processVintage (float* const* data, int channels, int numSamples, SectionValues sectionValues) noexcept;
    void prepareVintageRates() noexcept;
    void refreshVintageShelves (float lowGain, float highGain) noexcept;
    void processSaturation (float* const* data, int channels, int numSamples) noexcept;
    void processFilters (float* const* data, int channels, int numSamples) noexcept;

    float clampCutoff (float hz) const noexcept;
    float shelfFrequency (float hz) const noexcept;

    Controls controls;

    double sampleRate = 44100.0;
    float sampleRateF = 44100.0f;
    float maximumFilterCutoff = FilterLimits::highestHz;
    int vintageDelayLength = 1;
    // The vintage stage's constants of the sample rate and line length, set in prepare.
    struct VintageRates
    {
        float samplesPerMs = 48.0f, longest = 1.0f, wowStep = 0.0f;
        float firstTap[2] { 1.0f, 1.0f }, secondTap[2] { 1.0f, 1.0f };
        bool chunksFit = false;
    };
    VintageRates vintageRates;

    Ramp depthRamp, tiltRamp, satRamp;
    Ramp hpfFrequencyRamp, lpfFrequencyRamp, hpfOnRamp, lpfOnRamp;
    Ramp vintageLowGainRamp, vintageHighGainRamp;
    SignRamp enhancerSign;

    float enhancerEnvelope = 0.0f;
    float enhancerState = 0.0f;
    float enhancerAttack = 0.0f;
    float enhancerRelease = 0.0f;

    float wowPhase = 0.0f;
    bool vintageColourResting = false;

    int depthRefreshCounter = 0;
    int tiltRefreshCounter = 0;
    int vintageRefreshCounter = 0;
    int satRefreshCounter = 0;

    float appliedDepthDb = 999.0f;
    float appliedTiltDb = 999.0f;
    float appliedTiltSampleRate = 0.0f;
    float appliedVintageLowGain = -1.0f;
    float appliedVintageHighGain = -1.0f;
    float appliedSatDriveDb = 999.0f;

    FilterPair depthShelf, tiltLowShelf, tiltHighShelf, vintageLowShelf, vintageHighShelf, satPeak;
    StateVariableFilter::Coefficients highPassCoefficients, lowPassCoefficients;
    std::array<StateVariableFilter::State, 2> highPass, lowPass;
    // A state-variable filter pair off and settled does not run; its input is kept in a short
    // ring. Coming back, it runs on from its state when the rest was shorter than the ring, else
    // from a cleared state over the ring, long enough for the cleared start to die away.
    struct FilterRest
    {
        bool resting = false;
        std::array<std::vector<float>, 2> history;
        int write = 0;
        int rested = 0;

        // Allocates: only while preparing.
        void prepare (int capacity);
        void clear() noexcept;
        // Keeps the block's input of the resting filters.
        void keep (const float* const* data, int channels, int numSamples) noexcept;
        // Brings the states up to date with what they missed.
        void wake (const StateVariableFilter::Coefficients& coefficients, std::array<StateVariableFilter::State, 2>& states,
                   int channels, double sampleRate) noexcept;
    };
    // The high-pass rests at any cut-off, the low-pass only at a high one, which forgets a cleared
    // start within a few hundred samples.
    FilterRest highPassRest, lowPassRest;
    std::array<EchoLine, 2> vintageLines;

    JUCE_DECLARE_NON_COPYABLE (GlobalChain)
};
