#pragma once

#include "EngineFunctions.h"
#include "EngineDelayLine.h"
#include "SecondOrderFilter.h"
#include "WeaveUnitChorus.h"

#include <array>

// The weave's stereo pair of framework choruses with tone, a short delay and drive.
class WeaveChorusUnit
{
public:
    using Ramp = EngineRamp;

    void prepare (double sampleRate);
    void reset();

    void setControls (float weaveAmount, float lfoRateHz, bool stereo) noexcept;
    void process (float inL, float inR, float& outL, float& outR) noexcept;
    // The same as process() sample by sample; any block length. out may not alias in.
    void processBlock (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

    bool isPrepared() const noexcept { return prepared; }
    double getSampleRate() const noexcept { return sampleRate; }

    // Fixed delay of the right channel's decorrelation line.
    static constexpr float delayLineMs = 9.0f;

    // The choruses take their settings every updatePeriod samples, so they run in pieces of at
    // most that length between updates.
    static constexpr int updatePeriod = 32;

    double sampleRate = 44100.0;
    WeaveUnitChorus chorus1, chorus2; // the framework chorus's arithmetic, inline
    SecondOrderFilter shelf1, shelf2; // the framework filter's arithmetic, inline
    UnitChorusLine delayLine; // the linear line's reads, from a doubled ring
    Ramp rateRamp { 0.25f }, depthRamp { 1.0f }, centreRamp { 12.0f }, feedbackRamp { 0.12f };
    Ramp enableRamp { 1.0f }, toneRamp { 0.55f }, driveRamp { 0.0f }, delayMixRamp { 0.2f };
    float shelfGainDb = 999.0f;
    std::array<float, 8> lastPushed { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, 999.0f, 999.0f };
    int updateCounter = 0;
    bool mixSet = false;
    bool prepared = false;
    bool stereo = false;

private:
    void updateChoruses (float rate, float depth, float centre, float feedback) noexcept;
    void updateShelf (float gainDb) noexcept;
    // One piece that holds no settings update after its first sample.
    void processPiece (const float* inL, const float* inR, float* outL, float* outR, int numSamples) noexcept;

    // The shelves over a piece's chorus outputs, in place.
    void processShelves (int numSamples) noexcept;

    // Per-sample values of a piece; the chorus buffers padded for four-lane loads from any sample.
    std::array<float, updatePeriod + 3> chorusIn1 {}, chorusIn2 {};
    std::array<float, updatePeriod> pieceEnable {}, pieceDrive {};

    double chorusRate = 0.0;
    float delayLineSamples = 1.0f;
};
