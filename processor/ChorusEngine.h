#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "ChorusSection.h"
#include "EngineControls.h"
#include "GlobalChain.h"

#include <array>
#include <atomic>

// Both chorus sections and the global chain on their wet sum: preparation, reset and the run
// of one chunk. It takes plain control values; the processor fills them from its parameters.
// Its state is public for the processor's forwarding members and the engine tests.
class ChorusEngine
{
public:
    ChorusEngine() = default;

    // Buffers, lengths, coefficients and ramps for a rate and block size; the ramps start at the
    // controls last set. Resets the tempo to 120 BPM. Allocates.
    void prepare (double sampleRate, int maximumBlockSize, int numChannels);
    // Clears audio memory, knob-held flags and the tempo; draws new LFO and wow phases.
    void reset();

    // The controls the next preparation, reset, rate update or block reads.
    void setControls (const EngineControls& newControls) noexcept;
    const EngineControls& getControls() const noexcept { return controls; }

    // Runs both sections on the chunk's dry input, then the global chain and the dry/wet mix into
    // the chunk. At most two channels and the prepared block size.
    void processBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    // Re-targets a section's LFO rate ramp when the rate moved by more than 0.001 Hz, or always.
    void updateSectionRate (int sectionIndex, bool force) noexcept;
    void updateLfoRates() noexcept;

    // Tempo from the host; re-targets the rate of every section in tempo sync.
    void setHostBpm (double bpm) noexcept;
    double getHostBpm() const noexcept { return hostBpm; }

    // Starts the transport-start hold (feedback eased) for at least the given samples.
    void holdTransportStart (int numSamples) noexcept;

    void setMonoLayout (bool mono) noexcept { monoLayout = mono; }
    bool isMonoLayout() const noexcept { return monoLayout; }

    void setSpaceKnobHeld (int sectionIndex, bool held) noexcept;
    void setSwirlKnobHeld (int sectionIndex, bool held) noexcept;
    // The LFO shape a section should move to, from any thread.
    void requestShape (int sectionIndex, int shape) noexcept;

    SectionBlockContext makeSectionContext (int sectionIndex, int numChannels) noexcept;

    //==============================================================================
    std::array<ChorusSection, 2> sections;
    GlobalChain chain;
    juce::Random random;
    std::array<std::atomic<bool>, 2> spaceKnobHeld { { false, false } };
    std::array<std::atomic<bool>, 2> swirlKnobHeld { { false, false } };
    std::array<float, numLfoShapes> lfoOnePoleCoefficients {}; // per LFO shape, set at preparation
    juce::AudioBuffer<float> wetBuffer;
    double hostBpm = 120.0;
    int transportStartHoldSamples = 0;
    int mainDelayLength = 1;
    int vintageDelayLength = 1;
    float sampleRate = 44100.0f;

    // Block work whose inputs are unchanged is skipped (see ChorusSection, and the processor's
    // level gain); off only in tests.
    void setReuseUnchangedBlockWork (bool reuse) noexcept;
    bool reusesUnchangedBlockWork() const noexcept { return reuseUnchangedBlockWork; }

private:
    // A section's LFO rate, kept with the controls and tempo it came from.
    struct RateMemo
    {
        bool valid = false;
        float time = 0.0f, rate = 0.0f, rateBpm = 0.0f, detune = 0.0f;
        double bpm = 0.0;
        float hz = 0.0f;
    };
    float sectionRateHz (int sectionIndex) noexcept;

    std::array<RateMemo, 2> rateMemos;
    bool reuseUnchangedBlockWork = true;
    EngineControls controls;
    bool monoLayout = false;

    JUCE_DECLARE_NON_COPYABLE (ChorusEngine)
};
