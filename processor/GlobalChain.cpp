/*
 * Runs a block of wet audio through a fixed series of stages (depth shelf, tilt shelves, enhancer
 * with width, vintage echo and wow, saturation, high-pass and low-pass) in place, then blends it
 * into the output chunk. prepare comes first: it sizes the buffers and puts the ramps at the
 * control values. After that setRampTargets feeds new controls and process does the work. Stages
 * tend to have a block route for settled ramps and a per-sample route for moving ones, and both
 * share filter states and refresh counters so that a block can switch between them.
 */
#include "GlobalChain.h"

#include "BoundedTanh.h"
#include "DspUnits.h"
#include "EngineFunctions.h"
#include "JuceCompat.h"
#include "ParameterLayout.h"
#include "PhaseSine.h"
#include "PhaseSteps.h"
#include "ChainTanh.h"
#include "StereoFilterLanes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;
using chainTanh::tanhFast;
using chainTanh::tanhFastBlock;

constexpr float filterQ = 0.7071f;
// Filter frequencies stop at this share of the sample rate, just under Nyquist at 0.5. At 44.1 kHz
// the ceiling is 21168 Hz.
constexpr float cutoffShareOfSampleRate = 0.48f;
constexpr float lowestCutoff = FilterLimits::lowestHz;
constexpr float highestCutoff = FilterLimits::highestHz;
constexpr float hpfOff = FilterLimits::highPassOffHz;
constexpr float lpfOff = FilterLimits::lowPassOffHz;

// Samples between two looks at whether a stage's coefficients are out of date. Making a shelf or
// peak is far dearer than running it, so a moving ramp is followed in steps of 16 samples (8 for
// the tilt) instead of at each sample.
constexpr int depthRefreshPeriod = 16;
constexpr int tiltRefreshPeriod = 8;
constexpr int vintageRefreshPeriod = 16;
constexpr int satRefreshPeriod = 16;

// Where the vintage shelf gains ramp to while the stage is on, about 1.19 and 0.84. Off, both
// ramps head for 1.
const float vintageLowShelfGain = dbToGain (1.5f);
const float vintageHighShelfGain = dbToGain (-1.5f);

// The shelf and peak makers divide by the gain: never hand them 0.
float makerGain (float gain) noexcept
{
    return std::max (gain, 1.0e-6f);
}

// Puts the ramp at value with no glide left to run.
void settle (GlobalChain::Ramp& ramp, float value) noexcept
{
    ramp.setCurrentAndTargetValue (value);
}

// The refresh counter after numSamples samples in which no check would change anything.
int advanceRefreshCounter (int counter, int numSamples, int period) noexcept
{
    // C++ keeps the sign of the dividend in %, hence the correction below. With counter 5, 12
    // samples and period 16: -7 % 16 is -7, and adding 16 gives 9. The per-sample loop agrees: 5
    // steps down to 0, a reload to 16, then 7 more steps down.
    const int left = (counter - numSamples) % period;
    return left < 0 ? left + period : left;
}

constexpr float stateVariableResonance = 0.707f;

void setCutoff (InlineStateVariableFilter::Coefficients& coefficients, float cutoff, double sampleRate) noexcept
{
    // An exact compare lets callers ask at each sample and pay for new coefficients only when the
    // cut-off moves. The sample rate is not part of the compare, which is why prepare calls set
    // directly after a rate change.
    if (coefficients.cutoff != cutoff)
        coefficients.set (cutoff, stateVariableResonance, sampleRate);
}

// The wow LFO's sine for the next numSamples samples (at most wowChunk), advancing the phase as
// the per-sample loop does. The sine is taken at the chunk's two ends and drawn straight between
// them: over 64 samples at 22.05 kHz or above, the 0.11 Hz sine leaves that line by under 5e-7.
void wowSines (float& phase, float step, float* sines, int numSamples) noexcept
{
    // numSamples must be at least 1, as the slope below divides by it.
    float p = phase;
    const float first = sineOfPhase (p);
    // For a phase in [0, 1) and a step in [0, 1) the wrap is one subtraction of 1, which is
    // exact there: the same phases as wrapPhase gives.
    if (p >= 0.0f && p < 1.0f && step >= 0.0f && step < 1.0f)
        p = advancePhase (p, step, numSamples);
    else
    {
        // A phase or step outside that range, NaN included, is wrapped one step at a time.
        for (int i = 0; i < numSamples; ++i)
            p = wrapPhase (p + step);
    }
    phase = p;
    // The phase advances before a sample is taken, so sines[i] belongs to i + 1 steps: the first
    // output already lies one slope above the start, and the last lands on the sine of the stored
    // phase.
    const float slope = (sineOfPhase (p) - first) / (float) numSamples;
    for (int i = 0; i < numSamples; ++i)
        sines[i] = first + slope * (float) (i + 1);
}

// Sizes the local arrays of the vintage stage and is the run length prepareVintageRates tests the
// delay line for. Changing it also changes the error bound of the straight-line sine.
constexpr int wowChunk = 64;

// A low-pass at or above this cut-off forgets a cleared start within a few hundred samples at
// most, so it can rest and be woken by running it over that much of its recent input.
constexpr float lowPassRestingCutoff = 4000.0f;

// Samples until the state-variable filter's free response has fallen to 1e-7: its poles are
// the bilinear images of the analog ones, radius |1 + g p| / |1 - g p|, p = -R/2 +- j sqrt (1 - R^2/4).
int stateVariableWarmUpSamples (float cutoff, double sampleRate) noexcept
{
    // The tangent is the bilinear pre-warped frequency. With a resonance of 0.707, re is R/2,
    // about 0.707, and im about 0.707 too. For 4 kHz at 44.1 kHz, g is about 0.293 and the radius
    // about 0.669, so the response is gone after some 42 samples.
    const double g = std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
    const double re = 0.5 / stateVariableResonance;
    const double im = std::sqrt (std::max (0.0, 1.0 - re * re));
    const double radius = std::sqrt (((1.0 - g * re) * (1.0 - g * re) + g * im * g * im)
                                     / ((1.0 + g * re) * (1.0 + g * re) + g * im * g * im));
    // The cap of 0.9999 keeps the logarithm away from 0 when the radius comes near 1, and so
    // bounds the result at roughly 161,000 samples. Rounding up and adding 1 errs on the long
    // side.
    return (int) std::ceil (std::log (1.0e-7) / std::log (std::min (radius, 0.9999))) + 1;
}
} // namespace

//==============================================================================
void GlobalChain::FilterPair::reset() noexcept
{
    // Clears the filter memory of both channels. Coefficients and the unity flag stay, so the
    // filter goes on with the same response from silence.
    for (auto& state : channel)
        state.reset();
}

// Takes new coefficients without touching the states, so a running filter carries on through the
// change. atUnityGain tells the block routes that the filter is flat and may be bypassed once its
// state has died away; callers pass it from an exact compare of the gain with 1.
void GlobalChain::FilterPair::assign (const std::array<float, 6>& makerCoefficients, bool atUnityGain) noexcept
{
    coefficients = InlineBiquad::Coefficients::fromArray (makerCoefficients);
    unity = atUnityGain;
}

//==============================================================================
GlobalChain::GlobalChain()
{
    // Neutral values until prepare runs: vintage off, full width, fully wet, and the enhancer's
    // sign positive.
    settle (vintageRamp, 0.0f);
    settle (widthRamp, 1.0f);
    settle (mixRamp, 1.0f);
    enhancerSign.settle (1.0f);
    settle (vintageLowGainRamp, 1.0f);
    settle (vintageHighGainRamp, 1.0f);
}

// The ceiling is applied last, so at a very low sample rate, where it falls under lowestCutoff, it
// wins and the filter stays below Nyquist.
float GlobalChain::clampCutoff (float hz) const noexcept
{
    return std::min (maximumFilterCutoff, std::max (hz, lowestCutoff));
}

// Keeps a shelf or peak below Nyquist at low rates: the 5000 Hz shelf moves to 3840 Hz at a rate
// of 8 kHz, and stays at 5000 Hz at 44.1 kHz.
float GlobalChain::shelfFrequency (float hz) const noexcept
{
    return std::min (hz, cutoffShareOfSampleRate * sampleRateF);
}

// Sets up everything that depends on the rate, then starts the ramps at the controls so that
// playback begins without a glide. The order matters in places: the rate comes before whatever
// uses it, and maximumFilterCutoff before clampCutoff and the rest buffers. It allocates the rest
// histories, so it must not overlap with process.
void GlobalChain::prepare (double newSampleRate, int /*blockSize*/, const Controls& newControls, juce::Random* random)
{
    controls = newControls;
    // A rate of 0 or below becomes 1, which keeps the divisions by the rate finite.
    sampleRate = std::max (newSampleRate, 1.0);
    sampleRateF = (float) sampleRate;
    const float r = sampleRateF;

    // One-pole factors for the enhancer's level follower, with time constants of 6 ms up and 90 ms
    // down. At 48 kHz the attack spans 288 samples, giving exp (-1/288), about 0.9965: the
    // distance to the input shrinks by that factor per sample.
    enhancerAttack = std::exp (-1.0f / (0.006f * r));
    enhancerRelease = std::exp (-1.0f / (0.09f * r));

    // 50 ms of delay, 2400 samples at 48 kHz. The length and the lines must be set before
    // prepareVintageRates, which derives its clamps from the one and asks the other how far back a
    // run can read.
    vintageDelayLength = std::max (1, (int) std::ceil (0.05f * r));
    for (auto& line : vintageLines)
        line.setMaximumDelayInSamples (vintageDelayLength);
    prepareVintageRates();
    // A random start keeps separate instances from sweeping in step; without a generator the phase
    // starts at 0. The cap holds the phase below 1, as the single-subtraction wrap in wowSines
    // requires.
    wowPhase = random != nullptr ? std::min (random->nextFloat(), 0.9999999f) : 0.0f;

    // Unity coefficients; the first refresh of each stage replaces them.
    for (auto* pair : { &depthShelf, &tiltLowShelf, &tiltHighShelf, &vintageLowShelf, &vintageHighShelf, &satPeak })
        pair->reset();
    depthShelf.assign (ArrayCoefficients::makeLowShelf (sampleRate, shelfFrequency (95.0f), filterQ, 1.0f), true);
    tiltLowShelf.assign (ArrayCoefficients::makeLowShelf (sampleRate, shelfFrequency (800.0f), filterQ, 1.0f), true);
    tiltHighShelf.assign (ArrayCoefficients::makeHighShelf (sampleRate, shelfFrequency (800.0f), filterQ, 1.0f), true);
    vintageLowShelf.assign (ArrayCoefficients::makeLowShelf (sampleRate, shelfFrequency (90.0f), filterQ, 1.0f), true);
    vintageHighShelf.assign (ArrayCoefficients::makeHighShelf (sampleRate, shelfFrequency (5000.0f), filterQ, 1.0f),
                             true);
    satPeak.assign (ArrayCoefficients::makePeakFilter (sampleRate, shelfFrequency (1500.0f), filterQ, 1.0f), true);
    for (auto* pair : { &depthShelf, &tiltLowShelf, &tiltHighShelf, &vintageLowShelf, &vintageHighShelf, &satPeak })
        pair->reset();

    // The state-variable filters diverge at or above Nyquist: their cut-offs stay below 0.48 of
    // the rate, which leaves the full 10 Hz..20 kHz range at 44.1 kHz and above.
    maximumFilterCutoff = std::min (highestCutoff, cutoffShareOfSampleRate * r);
    for (auto& state : highPass)
        state.reset();
    for (auto& state : lowPass)
        state.reset();
    // The warm-up is long near both ends of the frequency range and shorter between them, so the
    // longest in a range is found at one of its ends. At 44.1 kHz a low-pass at 4 kHz needs about
    // 42 samples, one at 20 kHz about 80.
    lowPassRest.prepare (std::max (stateVariableWarmUpSamples (lowPassRestingCutoff, sampleRate),
                                   stateVariableWarmUpSamples (maximumFilterCutoff, sampleRate)));
    // The high-pass may rest at any cut-off, so its ring has to cover the lowest one as well: for
    // 10 Hz at 44.1 kHz that is about 16,000 samples.
    highPassRest.prepare (std::max (stateVariableWarmUpSamples (lowestCutoff, sampleRate),
                                    stateVariableWarmUpSamples (maximumFilterCutoff, sampleRate)));

    // Values no real setting reaches: the dB values are clamped to -12..12 or lie in 0..5, and the
    // gains are positive. The first comparison therefore fails, which steers the first block to
    // the refresh and replaces the unity coefficients.
    appliedDepthDb = 999.0f;
    appliedTiltDb = 999.0f;
    appliedSatDriveDb = 999.0f;
    appliedVintageLowGain = -1.0f;
    appliedVintageHighGain = -1.0f;
    // A counter at 0 makes the next sample a refresh point.
    depthRefreshCounter = tiltRefreshCounter = vintageRefreshCounter = satRefreshCounter = 0;
    vintageColourResting = false;

    setRampLengthMs (vintageLowGainRamp, sampleRate, 23.0);
    setRampLengthMs (vintageHighGainRamp, sampleRate, 23.0);
    setRampLengthMs (widthRamp, sampleRate, 20.0);
    setRampLengthMs (mixRamp, sampleRate, 20.0);
    setRampLengthMs (tiltRamp, sampleRate, 20.0);
    setRampLengthMs (depthRamp, sampleRate, 100.0);
    setRampLengthMs (satRamp, sampleRate, 20.0);
    setRampLengthMs (hpfFrequencyRamp, sampleRate, 20.0);
    setRampLengthMs (lpfFrequencyRamp, sampleRate, 20.0);
    setRampLengthMs (hpfOnRamp, sampleRate, 40.0);
    setRampLengthMs (lpfOnRamp, sampleRate, 40.0);
    setRampLengthMs (vintageRamp, sampleRate, 23.0);
    // Length of the enhancer's sign ramp, 6 ms in whole samples: 264 at 44.1 kHz. Below about 167
    // Hz it becomes 0, which processEnhancer handles as an instant change.
    enhancerSign.steps = (int) std::floor (sampleRate * 6.0 / 1000.0);

    // The ramp lengths are in place by now; settling after them leaves no glide pending from an
    // earlier run.
    settle (vintageLowGainRamp, 1.0f);
    settle (vintageHighGainRamp, 1.0f);
    settle (widthRamp, controls.width);
    settle (mixRamp, controls.mix);
    settle (tiltRamp, controls.tilt);
    settle (depthRamp, controls.depth);
    settle (satRamp, clamp01 (controls.sat));
    enhancerEnvelope = 0.0f;
    enhancerState = 0.0f;
    enhancerSign.settle (1.0f);

    const float h = std::round (controls.hpf);
    const float l = std::round (controls.lpf);
    const bool hpfOn = h >= lowestCutoff;
    const bool lpfOn = l <= highestCutoff;
    // A filter that is off waits at the open end of its range, so when it is turned on its
    // frequency glides in from where it cuts least.
    settle (hpfFrequencyRamp, hpfOn ? std::min (h, highestCutoff) : lowestCutoff);
    settle (hpfOnRamp, hpfOn ? 1.0f : 0.0f);
    settle (lpfFrequencyRamp, lpfOn ? std::max (l, lowestCutoff) : highestCutoff);
    settle (lpfOnRamp, lpfOn ? 1.0f : 0.0f);
    // Set without the compare in setCutoff: after a change of rate the cut-off may be the same
    // while its coefficients are not.
    highPassCoefficients.set (clampCutoff (hpfFrequencyRamp.getCurrentValue()), stateVariableResonance, sampleRate);
    lowPassCoefficients.set (clampCutoff (lpfFrequencyRamp.getCurrentValue()), stateVariableResonance, sampleRate);

    settle (vintageRamp, controls.vintage > 0.5f ? 1.0f : 0.0f);
}

// Clears what the chain remembers of past audio: delay lines, filter states, envelope and rest
// histories. Ramps and applied coefficients stay, so the next block goes on with the present
// settings. Without a generator the wow phase runs on from where it was.
void GlobalChain::reset (juce::Random* random)
{
    enhancerSign.settle (1.0f);
    enhancerEnvelope = 0.0f;
    enhancerState = 0.0f;
    depthRefreshCounter = tiltRefreshCounter = vintageRefreshCounter = satRefreshCounter = 0;
    // With the flag down, the next block that finds the vintage stage off clears its shelves
    // again.
    vintageColourResting = false;

    for (auto& line : vintageLines)
        line.reset();
    if (random != nullptr)
        wowPhase = std::min (random->nextFloat(), 0.9999999f);

    for (auto* pair : { &depthShelf, &tiltLowShelf, &tiltHighShelf, &vintageLowShelf, &vintageHighShelf, &satPeak })
        pair->reset();
    for (auto& state : highPass)
        state.reset();
    for (auto& state : lowPass)
        state.reset();
    // Ends a rest under way. The next block that finds the filter off starts a new one, counted
    // from the states cleared above.
    lowPassRest.clear();
    highPassRest.clear();
}

// Stores the controls and starts ramps towards them. Width and vintage get no target here: process
// sets the width, since it depends on the layout, and processVintage sets its own three ramps from
// the stored controls.
void GlobalChain::setRampTargets (const Controls& newControls)
{
    controls = newControls;

    olv::setTargetIfChanged (mixRamp, controls.mix);
    olv::setTargetIfChanged (tiltRamp, controls.tilt);
    olv::setTargetIfChanged (depthRamp, controls.depth);
    olv::setTargetIfChanged (satRamp, clamp01 (controls.sat));

    // Turning a filter off fades it out at its last frequency.
    const float h = snapHpfFrequency (controls.hpf);
    // The frequency ramps get a new target only while the filter is on. Off, the frequency stays
    // put and the on-ramp alone fades the filter out, so the cut-off does not sweep during the
    // fade.
    const float l = snapLpfFrequency (controls.lpf);
    if (h > hpfOff)
        olv::setTargetIfChanged (hpfFrequencyRamp, h);
    if (l < lpfOff)
        olv::setTargetIfChanged (lpfFrequencyRamp, l);
    olv::setTargetIfChanged (hpfOnRamp, h > hpfOff ? 1.0f : 0.0f);
    olv::setTargetIfChanged (lpfOnRamp, l < lpfOff ? 1.0f : 0.0f);
}

//==============================================================================
void GlobalChain::process (juce::AudioBuffer<float>& wet, juce::AudioBuffer<float>& chunk, int numChannels,
                           int numSamples, bool monoLayout, SectionValues sectionValues)
{
    // wet is processed in place and chunk holds the dry signal on entry and the mix on return. The
    // stages rely on at least one sample and on buffers long enough, so both are checked before
    // any ramp or state moves.
    if (numSamples < 1 || numChannels < 1)
        return;

    // The wet side is one or two channels wide, whatever the output has. An output beyond the last
    // wet channel repeats that channel: with 2 wet and 4 output channels, outputs 1, 2 and 3 take
    // wet channel 1.
    const int outChannels = std::min (numChannels, chunk.getNumChannels());
    const int wetChannels = std::min (numChannels >= 2 ? 2 : 1, wet.getNumChannels());
    if (outChannels < 1 || wetChannels < 1 || wet.getNumSamples() < numSamples || chunk.getNumSamples() < numSamples)
        return;

    // Set ahead of the stages because the enhancer applies the width and the vintage stage reads
    // it afterwards. A mono layout heads for 0, which leaves both channels holding the mid.
    olv::setTargetIfChanged (widthRamp, monoLayout ? 0.0f : controls.width);

    auto* const* data = wet.getArrayOfWritePointers();
    const bool stereo = wetChannels == 2;

    processDepth (data, wetChannels, numSamples);
    processTilt (data, wetChannels, numSamples);
    if (stereo)
    {
        // The width stage runs inside the enhancer's last pass.
        processEnhancer (data, numSamples, monoLayout);
    }
    else
    {
        // With one channel there is no side to scale, but the ramp keeps time so that its value is
        // current for the vintage stage and for a later stereo block.
        widthRamp.skip (numSamples);
    }
    processVintage (data, wetChannels, numSamples, sectionValues);
    processSaturation (data, wetChannels, numSamples);
    processFilters (data, wetChannels, numSamples);

    // Dry/wet mix. A settled mix of 0 leaves the dry signal exactly as it came.
    if (! mixRamp.isSmoothing() && mixRamp.getCurrentValue() <= 0.0f)
    {
        // The stages have run by this point even though nothing is heard of them, so their states
        // and delay lines are up to date when the mix comes up again.
        mixRamp.skip (numSamples);
        return;
    }

    auto* const* out = chunk.getArrayOfWritePointers();

    // Settled fully wet, the chunk takes the wet signal as it is.
    if (! mixRamp.isSmoothing() && mixRamp.getCurrentValue() >= 1.0f)
    {
        // The pointer test covers a wet and an output channel that are the same memory, where a
        // copy is needless and memcpy does not allow the overlap.
        for (int c = 0; c < outChannels; ++c)
            if (out[c] != data[std::min (c, wetChannels - 1)])
                std::memcpy (out[c], data[std::min (c, wetChannels - 1)], (size_t) numSamples * sizeof (float));
        mixRamp.skip (numSamples);
        return;
    }

    if (! mixRamp.isSmoothing())
    {
        const float m = clamp01 (mixRamp.getCurrentValue());
        const float dryShare = 1.0f - m;
        for (int c = 0; c < outChannels; ++c)
        {
            // The restrict qualifiers promise that wet and output do not overlap in this branch.
            const float* __restrict w = data[std::min (c, wetChannels - 1)];
            float* __restrict o = out[c];
            for (int i = 0; i < numSamples; ++i)
                o[i] = m * w[i] + dryShare * o[i];
        }
        mixRamp.skip (numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // One ramp step per sample, taken outside the channel loop so that the channels share the
        // same mix and the ramp runs at its proper speed.
        const float m = clamp01 (mixRamp.getNextValue());
        for (int c = 0; c < outChannels; ++c)
            out[c][i] = m * data[std::min (c, wetChannels - 1)][i] + (1.0f - m) * out[c][i];
    }
}


// Called after a block rather than after each sample; the lane routines, which work straight on
// the channel states, depend on their caller for it.
void GlobalChain::FilterPair::snapStates() noexcept
{
    for (auto& state : channel)
        state = { InlineBiquad::snapToZero (state.s1), InlineBiquad::snapToZero (state.s2) };
}

// Input and output are the same two buffers, so the filtering is in place. Needs both channels; a
// single channel goes through processBlock.
void GlobalChain::FilterPair::processPairBlock (float* left, float* right, int numSamples) noexcept
{
    processBiquadPair (coefficients, channel.data(), left, right, left, right, numSamples);
    snapStates();
}

// True once both state values of the channels in use lie within quietState. Together with the
// unity flag this lets a caller clear and bypass the filter without an audible cut in its tail.
bool GlobalChain::FilterPair::isQuiet (int channels) const noexcept
{
    for (int c = 0; c < channels; ++c)
        if (std::abs (channel[(size_t) c].s1) > quietState || std::abs (channel[(size_t) c].s2) > quietState)
            return false;
    return true;
}

// A single low shelf at 95 Hz whose gain follows the depth ramp, limited to -12..12 dB. The first
// block after prepare takes the per-sample loop even with a settled ramp, because the applied
// value is still out of range; its first sample then makes the real shelf.
void GlobalChain::processDepth (float* const* data, int channels, int numSamples) noexcept
{
    // Settled and applied: the coefficients stay, so the filters run block-wise. A shelf at unity
    // whose state has died away passes the signal through and rests with its state cleared.
    if (! depthRamp.isSmoothing()
        && std::abs (juce::jlimit (-12.0f, 12.0f, depthRamp.getCurrentValue()) - appliedDepthDb) <= 0.05f)
    {
        if (depthShelf.unity && depthShelf.isQuiet (channels))
            depthShelf.reset();
        else if (channels == 2)
            depthShelf.processPairBlock (data[0], data[1], numSamples);
        else
            depthShelf.processBlock (0, data[0], numSamples);
        depthRamp.skip (numSamples);
        // Moves the counter as the per-sample loop would have, so the refresh points stay on the
        // same 16-sample grid whatever the block sizes.
        depthRefreshCounter = advanceRefreshCounter (depthRefreshCounter, numSamples, depthRefreshPeriod);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float db = juce::jlimit (-12.0f, 12.0f, depthRamp.getNextValue());

        if (depthRefreshCounter <= 0)
        {
            depthRefreshCounter = depthRefreshPeriod;
            // Changes of up to 0.05 dB are not worth a new shelf. A straight 12 dB ramp over 100
            // ms at 48 kHz moves 0.04 dB between two checks, so every second check makes one.
            if (std::abs (db - appliedDepthDb) > 0.05f)
            {
                const float gain = makerGain (dbToGain (db));
                depthShelf.assign (ArrayCoefficients::makeLowShelf (sampleRate, shelfFrequency (95.0f), filterQ, gain),
                                   gain == 1.0f);
                // Stored as the limited dB value, the same quantity the settled test above
                // compares against.
                appliedDepthDb = db;
            }
        }
        --depthRefreshCounter;

        for (int c = 0; c < channels; ++c)
            data[c][i] = depthShelf.processSample (c, data[c][i]);
    }
}

// Two shelves in series, both at 800 Hz with opposite gains, lean the spectrum around that point:
// a tilt of 6 dB gives about 0.5 below and 2.0 above. The block route requires an unchanged sample
// rate as well as a settled ramp.
void GlobalChain::processTilt (float* const* data, int channels, int numSamples) noexcept
{
    if (! tiltRamp.isSmoothing() && std::abs (sampleRateF - appliedTiltSampleRate) <= 0.5f
        && std::abs (juce::jlimit (-12.0f, 12.0f, tiltRamp.getCurrentValue()) - appliedTiltDb) <= 0.01f)
    {
        // Both shelves must be flat and quiet before either is bypassed, since they run as one
        // series.
        if (tiltLowShelf.unity && tiltHighShelf.unity && tiltLowShelf.isQuiet (channels)
            && tiltHighShelf.isQuiet (channels))
        {
            tiltLowShelf.reset();
            tiltHighShelf.reset();
        }
        else if (channels == 2)
        {
            // Both shelves on both channels in one lane step, each state snapped at the end as
            // the block form snaps it.
            processBiquadSeries (tiltLowShelf.coefficients, tiltHighShelf.coefficients, tiltLowShelf.channel.data(),
                                 tiltHighShelf.channel.data(), data[0], data[1], numSamples);
            tiltLowShelf.snapStates();
            tiltHighShelf.snapStates();
        }
        else
        {
            tiltLowShelf.processBlock (0, data[0], numSamples);
            tiltHighShelf.processBlock (0, data[0], numSamples);
        }
        tiltRamp.skip (numSamples);
        // Same grid-keeping as in processDepth, here with the tilt's shorter period.
        tiltRefreshCounter = advanceRefreshCounter (tiltRefreshCounter, numSamples, tiltRefreshPeriod);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float tilt = juce::jlimit (-12.0f, 12.0f, tiltRamp.getNextValue());
        const bool rateChanged = std::abs (sampleRateF - appliedTiltSampleRate) > 0.5f;

        // A new rate does not wait for the counter: shelves made for the old rate would sit at the
        // wrong frequency until the next check.
        if (tiltRefreshCounter <= 0 || rateChanged)
        {
            tiltRefreshCounter = tiltRefreshPeriod;
            if (rateChanged || std::abs (tilt - appliedTiltDb) > 0.01f)
            {
                const float lowGain = makerGain (dbToGain (-tilt));
                const float highGain = makerGain (dbToGain (tilt));
                tiltLowShelf.assign (ArrayCoefficients::makeLowShelf (sampleRate, shelfFrequency (800.0f), filterQ,
                                                                      lowGain),
                                     lowGain == 1.0f);
                tiltHighShelf.assign (ArrayCoefficients::makeHighShelf (sampleRate, shelfFrequency (800.0f), filterQ,
                                                                        highGain),
                                      highGain == 1.0f);
                appliedTiltDb = tilt;
                // Recorded here and not in prepare, so the change of rate is noticed by the first
                // block that runs after it.
                appliedTiltSampleRate = sampleRateF;
            }
        }
        --tiltRefreshCounter;

        for (int c = 0; c < channels; ++c)
        {
            const float low = tiltLowShelf.processSample (c, data[c][i]);
            data[c][i] = tiltHighShelf.processSample (c, low);
        }
    }
}

// Adds side signal to material that is nearly mono. The mid, turned in phase and shaped by tanh,
// is scaled by a level follower and a slow sign, then added to the side. Reads and writes both
// data[0] and data[1], so it is for stereo only.
void GlobalChain::processEnhancer (float* const* data, int numSamples, bool monoLayout) noexcept
{
    // The share of the mid that the side is measured against: 0.012 at no width, 0.03 at full
    // width.
    const float widthAmount = monoLayout ? 0.0f : clamp01 (controls.width);
    const float amount = 0.012f + 0.018f * widthAmount;

    // The sign ramp and the two one-pole states live in locals for the loop.
    float signCurrent = enhancerSign.current, signTarget = enhancerSign.target, signStep = enhancerSign.step;
    int countdown = enhancerSign.countdown;
    const int steps = enhancerSign.steps;
    float envelope = enhancerEnvelope;
    float state = enhancerState;
    const float attack = enhancerAttack, release = enhancerRelease;

    // While the vintage colour rests, tanh takes its exponential in lanes. With the colour on, its
    // low shelf would carry the last bits that exponential moves far up, so it keeps the library's.
    const bool lanesTanh = controls.vintage <= 0.5f && ! vintageRamp.isSmoothing() && vintageRamp.getCurrentValue() == 0.0f;

    // A settled width runs in the enhancer's last pass, with the width stage's arithmetic.
    const bool widthSettled = ! widthRamp.isSmoothing();
    // The width for the whole block when the ramp is settled; while it moves, processWidth steps
    // the ramp instead and this value goes unused.
    const float w = widthRamp.getCurrentValue();

    // Mid and side with what the recursions take from them, then the recursions, then tanh,
    // then the sum: all but the recursions vectorise; the arithmetic is the per-sample loop's.
    constexpr int chunk = 64;
    // Scratch for one chunk. Splitting the work into passes over these arrays keeps the recursive
    // part apart from the loops that can vectorise.
    float mid[chunk], side[chunk], halfMid[chunk], follow[chunk];
    int wanted[chunk];
    float drive[chunk], sign[chunk], level[chunk];
    // The ramp's target as a whole number, so the loop compares integers. Between ramps the
    // current value is the target (settle, and the last step of each ramp, make it so).
    int target = signTarget >= 0.0f ? 1 : -1;
    const float stepCount = (float) steps;

    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min (chunk, numSamples - start);
        float* __restrict left = data[0] + start;
        float* __restrict right = data[1] + start;

        for (int i = 0; i < n; ++i)
        {
            const float m = (left[i] + right[i]) * 0.5f;
            const float s = (left[i] - right[i]) * 0.5f;
            mid[i] = m;
            side[i] = s;
            halfMid[i] = m * 0.5f;
            // Positive only where the side is smaller than its share of the mid. At full width
            // with a mid of 0.5 the threshold is 0.015: a side of 0.005 gives 0.01, a side of 0.02
            // gives 0. Material that is already wide thus gets nothing more once the envelope has
            // fallen.
            const float x = std::abs (m) * amount - std::abs (s);
            follow[i] = x > 0.0f ? x : 0.0f;
            // The sign the ramp heads for, 0 where the side is too small to tell.
            wanted[i] = (s > 0.0000001f ? 1 : 0) - (s < -0.0000001f ? 1 : 0);
        }

        for (int i = 0; i < n; ++i)
        {
            // target is 1 or -1, so a wanted value of 0 does not match: a vanishing side keeps the
            // last sign instead of making it flutter.
            if (wanted[i] == -target)
            {
                target = -target;
                signTarget = (float) target;
                if (steps <= 0)
                {
                    // Without steps the sign jumps at once, which also avoids a division by zero
                    // below.
                    signCurrent = signTarget;
                    countdown = 0;
                }
                else
                {
                    countdown = steps;
                    // Measured from the present value, so a reversal in mid-ramp has no jump. At
                    // 0.5 with 264 steps, heading for -1, the step is -1.5 / 264, about -0.0057.
                    signStep = (signTarget - signCurrent) / stepCount;
                }
            }
            if (countdown > 0)
            {
                // The last step lands on the target itself.
                signCurrent += signStep;
                if (--countdown == 0)
                    signCurrent = signTarget;
            }
            sign[i] = signCurrent;

            const float x = follow[i];
            // Rises with the 6 ms factor and falls with the 90 ms one. Because the follower's
            // input is never negative, the envelope stays at or above 0 as well.
            const float k = x > envelope ? attack : release;
            envelope = x + (envelope - x) * k;
            level[i] = envelope;

            // These lines form a first-order all-pass: v has the mid's level at all frequencies
            // but a shifted phase, so the added side is no mere copy of the mid. For a constant
            // mid of 1 the state settles at 1.5 and v at 1, which makes drive 2. The factors
            // belong together; changing one alone breaks the flat response.
            const float v = state - halfMid[i];
            state = v * 0.5f + mid[i];
            drive[i] = 2.0f * v;
        }

        if (lanesTanh)
            chainTanh::tanhFastLanesBlock (drive, n);
        else
            tanhFastBlock (drive, n);

        if (widthSettled)
        {
            for (int i = 0; i < n; ++i)
            {
                // Goes by way of left and right, as processWidth does, although mid and side are
                // at hand: a shortened form could round differently, and the sound would shift
                // slightly as the width ramp starts or stops.
                const float enhancedSide = drive[i] * sign[i] * level[i] + side[i];
                const float l = mid[i] + enhancedSide;
                const float r = mid[i] - enhancedSide;
                const float widened = (l - r) * 0.5f * w;
                const float centre = (l + r) * 0.5f;
                left[i] = centre + widened;
                right[i] = centre - widened;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const float enhancedSide = drive[i] * sign[i] * level[i] + side[i];
                left[i] = mid[i] + enhancedSide;
                right[i] = mid[i] - enhancedSide;
            }
        }
    }

    // The locals go back so that the next block carries on with the ramp, envelope and all-pass
    // where this one stopped.
    enhancerSign.current = signCurrent;
    enhancerSign.target = signTarget;
    enhancerSign.step = signStep;
    enhancerSign.countdown = countdown;
    enhancerEnvelope = envelope;
    enhancerState = state;

    // The width ramp must move by numSamples exactly once per block: skipped here if the loop has
    // applied the width, stepped by processWidth if not.
    if (widthSettled)
        widthRamp.skip (numSamples);
    else
        processWidth (data, 2, numSamples);
}

// Scales the side and leaves the mid alone: 0 gives mono and 1 leaves the signal as it is. With
// left 0.8, right 0.2 and width 0.5, the mid is 0.5 and the side 0.15, giving 0.65 and 0.35.
void GlobalChain::processWidth (float* const* data, int, int numSamples) noexcept
{
    float* __restrict left = data[0];
    float* __restrict right = data[1];

    if (! widthRamp.isSmoothing())
    {
        const float w = widthRamp.getCurrentValue();
        for (int i = 0; i < numSamples; ++i)
        {
            const float side = (left[i] - right[i]) * 0.5f * w;
            const float mid = (left[i] + right[i]) * 0.5f;
            left[i] = mid + side;
            right[i] = mid - side;
        }
        widthRamp.skip (numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float w = widthRamp.getNextValue();
        const float side = (left[i] - right[i]) * 0.5f * w;
        const float mid = (left[i] + right[i]) * 0.5f;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

// Works out the delays and the LFO step that depend only on the rate, so processVintage need not
// repeat it per block. Needs sampleRateF, vintageDelayLength and sized delay lines.
void GlobalChain::prepareVintageRates() noexcept
{
    auto& rates = vintageRates;
    rates.samplesPerMs = sampleRateF / 1000.0f;
    // One sample short of the line's length, and at least 1 so that the limits of the clamp stay
    // in order.
    rates.longest = (float) std::max (1, vintageDelayLength - 1);
    auto clampDelay = [&rates] (float samples) { return juce::jlimit (1.0f, rates.longest, samples); };
    // Fixed echo taps, slightly later on the second channel to spread them. At 48 kHz the earliest
    // is 177.6 samples and the latest 412.8, well within the 2400 of the line.
    rates.firstTap[0] = clampDelay (3.7f * rates.samplesPerMs);
    rates.firstTap[1] = clampDelay (4.4f * rates.samplesPerMs);
    rates.secondTap[0] = clampDelay (7.9f * rates.samplesPerMs);
    rates.secondTap[1] = clampDelay (8.6f * rates.samplesPerMs);
    // Cycles per sample of the 0.11 Hz wow.
    rates.wowStep = 0.11f / sampleRateF;

    // The chunk loops read at most the second tap or the longest wow delay back; a line too short
    // for that and a chunk takes the per-sample loop.
    const float furthestRead = std::max ({ rates.secondTap[0], rates.secondTap[1],
                                           std::min (rates.longest, 1.7f * rates.samplesPerMs) });
    // The 1.7 ms above is the longest wow delay, 1.35 + 0.35 from the tables in processVintage,
    // and has to follow if those change. The extra 1 rounds the cut-off fraction up to the older
    // neighbour that an interpolated read needs.
    rates.chunksFit = vintageLines[0].canReadRun ((int) furthestRead + 1, wowChunk);
}

// Adds two echo taps, a slowly swept short delay and a driven, shelved colour path faded in by
// vintageRamp. There are three routes: off and settled, on and settled, and a per-sample loop for
// the rest. The delay lines are fed in all of them, so switching the stage does not bring up stale
// audio. The wow blend depends on the section values and is present even with the stage off.
void GlobalChain::processVintage (float* const* data, int channels, int numSamples,
                                  SectionValues sectionValues) noexcept
{
    const bool on = controls.vintage > 0.5f;
    olv::setTargetIfChanged (vintageRamp, on ? 1.0f : 0.0f);
    olv::setTargetIfChanged (vintageLowGainRamp, on ? vintageLowShelfGain : 1.0f);
    olv::setTargetIfChanged (vintageHighGainRamp, on ? vintageHighShelfGain : 1.0f);

    const float depthSum = sectionValues.depthSum;
    // 0 up to a depthSum of 0.8, 1 from 1.8, and 0.5 at 1.3. At 0 the wow blend vanishes.
    const float q = clamp01 ((depthSum * 0.5f - 0.4f) / 0.49999997f);
    const float base = 0.25f * sectionValues.tarvMax + 0.225f * depthSum;
    const float wowShare = smoothstep (q);
    // Read once, after the enhancer or the skip in process has moved the ramp, so it is the width
    // at the end of the block and holds for all its samples.
    const float widthValue = clamp01 (widthRamp.getCurrentValue());

    // Taken after the targets are set, so a switch that arrives with this block already counts as
    // moving.
    const bool vintageMoving = vintageRamp.isSmoothing();

    const auto& rates = vintageRates;
    const float samplesPerMs = rates.samplesPerMs;
    const float longest = rates.longest;
    auto clampDelay = [longest] (float samples) { return juce::jlimit (1.0f, longest, samples); };
    const float* firstTap = rates.firstTap;
    const float* secondTap = rates.secondTap;
    const float wowStep = rates.wowStep;
    // In milliseconds. The opposite swings let one channel's delay grow while the other's shrinks:
    // the first runs between 0.9 and 1.6 ms, the second between 1.0 and 1.7 ms.
    const float wowCentre[2] { 1.25f, 1.35f };
    const float wowSwing[2] { 0.35f, -0.35f };

    // The wow read's delay for each sample of a chunk, clamped to 1..longest (inside the line, so
    // its own clamp leaves it) and split as the line reads it; the loop vectorises.
    auto splitWowDelays = [samplesPerMs, longest] (float centre, float swing, const float* __restrict sines,
                                                   int* __restrict whole, float* __restrict fraction, int n) {
        for (int i = 0; i < n; ++i)
        {
            const float raw = (centre + swing * sines[i]) * samplesPerMs;
            const float below = raw < longest ? raw : longest;
            const float delay = 1.0f > below ? 1.0f : below;
            // The cast drops the fraction, which equals rounding down because the delay is at
            // least 1.
            whole[i] = (int) delay;
            fraction[i] = delay - (float) whole[i];
        }
    };

    // Runs body (channel, line, samples, wow reads, length) on each chunk of each channel, after
    // stepping the wow LFO through the chunk and pushing the chunk into the line, which leaves
    // every read of the chunk where it was: the reads come after the pushes.
    auto forEachWowChunk = [&] (auto&& body) {
        float sines[wowChunk];
        int whole[wowChunk];
        float fraction[wowChunk];
        float wow[wowChunk];
        for (int start = 0; start < numSamples; start += wowChunk)
        {
            const int n = std::min (wowChunk, numSamples - start);
            wowSines (wowPhase, wowStep, sines, n);
            for (int c = 0; c < channels; ++c)
            {
                auto& line = vintageLines[(size_t) c];
                float* x = data[c] + start;
                const float centre = wowCentre[c], swing = wowSwing[c];
                // The delay runs straight through a chunk (its sines do, up to rounding far below
                // the margin): with both ends inside the line and clear of a whole sample, every
                // delay of the chunk has the same whole part and needs no clamp.
                constexpr float margin = 0.001f;
                // The sweep is slow: at 48 kHz a chunk shifts the delay by no more than about
                // 0.016 samples, so the two ends nearly always share a whole part and the cheaper
                // single-offset read applies.
                const float firstDelay = (centre + swing * sines[0]) * samplesPerMs;
                const float lastDelay = (centre + swing * sines[n - 1]) * samplesPerMs;
                const float lowest = std::min (firstDelay, lastDelay), highest = std::max (firstDelay, lastDelay);
                const bool inside = lowest >= 1.0f + margin && highest <= longest - margin;
                // The 0 is a placeholder; the test below looks at inside first.
                const int commonWhole = inside ? (int) lowest : 0;
                // The line takes the untouched input here. From this point x may be overwritten,
                // and body does so.
                line.pushBlock (x, n);
                if (inside && lowest - (float) commonWhole >= margin && (float) (commonWhole + 1) - highest >= margin)
                {
                    const float w = (float) commonWhole;
                    for (int i = 0; i < n; ++i)
                        fraction[i] = (centre + swing * sines[i]) * samplesPerMs - w;
                    line.readRun (commonWhole, fraction, wow, n);
                }
                else
                {
                    // Taken near the limits of the line or where the delay crosses a whole sample.
                    // Even then the offsets may agree, and the count picks the simpler read if
                    // they do; counting without an early exit keeps the loop free of branches.
                    splitWowDelays (centre, swing, sines, whole, fraction, n);
                    int others = 0;
                    for (int i = 0; i < n; ++i)
                        others += whole[i] != whole[0] ? 1 : 0;
                    if (others == 0)
                        line.readRun (whole[0], fraction, wow, n);
                    else
                        line.readRun (whole, fraction, wow, n);
                }
                body (c, line, x, wow, n);
            }
        }
    };

    const bool chunksFit = rates.chunksFit;

    const bool gainsSettled = ! vintageLowGainRamp.isSmoothing() && ! vintageHighGainRamp.isSmoothing();

    // Off and settled, the colour path is multiplied by 0: only the wow blend reaches the output.
    // Its shelves rest (cleared, at unity gain) until the stage comes on again.
    if (chunksFit && ! vintageMoving && vintageRamp.getCurrentValue() == 0.0f && gainsSettled)
    {
        // A counter below numSamples means that a refresh point falls inside this block: with
        // counter 5, a block of 5 samples has none and one of 6 has one. The gains are settled, so
        // one refresh does for all such points in the block.
        if (vintageRefreshCounter < numSamples)
            refreshVintageShelves (vintageLowGainRamp.getCurrentValue(), vintageHighGainRamp.getCurrentValue());
        vintageRefreshCounter = advanceRefreshCounter (vintageRefreshCounter, numSamples, vintageRefreshPeriod);
        vintageLowGainRamp.skip (numSamples);
        vintageHighGainRamp.skip (numSamples);
        vintageRamp.skip (numSamples);

        if (! vintageColourResting)
        {
            // Done on entry to the rest and not per block, as nothing runs the shelves while the
            // flag is up.
            vintageLowShelf.reset();
            vintageHighShelf.reset();
            vintageColourResting = true;
        }

        // The blend formula of the other routes with the ramp at 0, so its 0.2 * u term drops out.
        // It lies between 3.5 and 8 percent before wowShare scales it.
        const float blend = wowShare * (0.035f + 0.045f * clamp01 (base + 0.1f * widthValue));
        forEachWowChunk ([blend] (int, EchoLine&, float* __restrict x, const float* __restrict wow, int n) {
            for (int i = 0; i < n; ++i)
                x[i] = x[i] + (wow[i] - x[i]) * blend;
        });
        return;
    }
    // The shelves are about to run, so the next rest has to clear them again.
    vintageColourResting = false;
    // Takes back part of the level the drive adds, 2 dB (about 0.79) with the stage fully on. It
    // holds for the block when the ramp is still; the per-sample loop works out its own while the
    // ramp moves.
    const float blockTrim = dbToGain (-2.0f * vintageRamp.getCurrentValue());

    // On and settled with the shelves applied: every factor is a block constant.
    if (chunksFit && ! vintageMoving && gainsSettled
        && std::abs (vintageLowGainRamp.getCurrentValue() - appliedVintageLowGain) <= 0.0005f
        && std::abs (vintageHighGainRamp.getCurrentValue() - appliedVintageHighGain) <= 0.0005f)
    {
        // When the shelf gains have settled but are not applied yet, the per-sample loop below
        // does the refresh, and a later block gets here.
        vintageRefreshCounter = advanceRefreshCounter (vintageRefreshCounter, numSamples, vintageRefreshPeriod);
        vintageLowGainRamp.skip (numSamples);
        vintageHighGainRamp.skip (numSamples);
        vintageRamp.skip (numSamples);

        const float u = vintageRamp.getCurrentValue();
        // One amount steers echo, taps and wow. At a colour of 1, echoHeight is 0.75 and tapScale
        // 0.75, so the taps enter at 0.075 and 0.045 before echoGain scales them.
        const float colour = clamp01 (0.2f * u + base + 0.1f * widthValue);
        const float echoHeight = juce::jlimit (0.0f, 0.75f, 0.45f * colour + 0.3f);
        const float tapScale = 1.0f - 0.25f * colour;
        const float blend = wowShare * (0.035f + 0.045f * colour);
        const float trim = blockTrim;
        const float echoGain = u * echoHeight;
        const float firstTapGain = tapScale * 0.1f, secondTapGain = tapScale * 0.06f;

        // The shelves run on both channels at once: the first channel's chunk waits for the second's.
        float y[2][wowChunk], shaped[2][wowChunk];
        // Remembers where each channel's chunk lies, because the first channel's output is written
        // during the second channel's call.
        float* outputs[2] {};
        forEachWowChunk ([&] (int c, EchoLine& line, float* __restrict x, const float* __restrict wow, int n) {
            // Clamped and split once per chunk: the taps do not move, so whole part and fraction
            // hold for the whole run.
            const float tapDelay1 = line.clampDelay (firstTap[c]);
            const float tapDelay2 = line.clampDelay (secondTap[c]);
            const int tapWhole1 = (int) tapDelay1, tapWhole2 = (int) tapDelay2;
            float tap1[wowChunk], tap2[wowChunk];
            line.readRun (tapWhole1, tapDelay1 - (float) tapWhole1, tap1, n);
            line.readRun (tapWhole2, tapDelay2 - (float) tapWhole2, tap2, n);
            float* __restrict yc = y[c];
            float* __restrict shapedc = shaped[c];
            for (int i = 0; i < n; ++i)
            {
                const float echo = x[i] + echoGain * (firstTapGain * tap1[i] + secondTapGain * tap2[i]);
                yc[i] = echo + (wow[i] - echo) * blend;
                shapedc[i] = 1.5f * yc[i];
            }
            tanhFastBlock (shapedc, n);
            // Channels come in rising order within a chunk and with the same length, so when the
            // second arrives the first one's y, shaped and output pointer are ready. The first
            // channel's samples stay unprocessed until then.
            outputs[c] = x;
            if (channels == 2 && c == 0)
                return;
            const auto lowCoefficients = vintageLowShelf.coefficients;
            const auto highCoefficients = vintageHighShelf.coefficients;
            if (channels == 2)
                processBiquadSeries (lowCoefficients, highCoefficients, vintageLowShelf.channel.data(),
                                     vintageHighShelf.channel.data(), shaped[0], shaped[1], n);
            else
            {
                // The state is worked on in a copy and stored back after the loop, or the next
                // chunk would start from an old one.
                auto low = vintageLowShelf.channel[0];
                auto high = vintageHighShelf.channel[0];
                for (int i = 0; i < n; ++i)
                    shapedc[i] = InlineBiquad::processSample (highCoefficients, high,
                                                              InlineBiquad::processSample (lowCoefficients, low, shapedc[i]));
                vintageLowShelf.channel[0] = low;
                vintageHighShelf.channel[0] = high;
            }
            for (int channel = 0; channel < channels; ++channel)
            {
                // Fades from the echo signal to the coloured one by u. The trim applies to the
                // coloured side alone, so at a small u the level stays near that of the plain
                // signal.
                float* __restrict out = outputs[channel];
                const float* __restrict yo = y[channel];
                const float* __restrict shelved = shaped[channel];
                for (int i = 0; i < n; ++i)
                    out[i] = yo[i] + u * (shelved[i] * trim - yo[i]);
            }
        });
        return;
    }

    // Handles moving ramps, shelves not yet applied and lines too short for chunk reads. The sines
    // still come by the chunk, so the wow follows the same curve as on the block routes.
    float sines[wowChunk];
    for (int start = 0; start < numSamples; start += wowChunk)
    {
        const int n = std::min (wowChunk, numSamples - start);
        wowSines (wowPhase, wowStep, sines, n);

        for (int j = 0; j < n; ++j)
        {
            const int i = start + j;
            // The ramps step once per sample, outside the channel loop, so both channels see equal
            // values.
            const float lowGain = vintageLowGainRamp.getNextValue();
            const float highGain = vintageHighGainRamp.getNextValue();

            if (vintageRefreshCounter <= 0)
            {
                vintageRefreshCounter = vintageRefreshPeriod;
                refreshVintageShelves (lowGain, highGain);
            }
            --vintageRefreshCounter;

            const float u = vintageRamp.getNextValue();
            const float colour = clamp01 (0.2f * u + base + 0.1f * widthValue);

            const float echoHeight = juce::jlimit (0.0f, 0.75f, 0.45f * colour + 0.3f);
            const float tapScale = 1.0f - 0.25f * colour;
            const float blend = wowShare * (0.035f + 0.045f * colour);
            const float trim = vintageMoving ? dbToGain (-2.0f * u) : blockTrim;

            for (int c = 0; c < channels; ++c)
            {
                auto& line = vintageLines[(size_t) c];
                const float x = data[c][i];
                // The reads come before the push, so none of them can return the present sample.
                const float tap1 = line.read (firstTap[c]);
                const float tap2 = line.read (secondTap[c]);
                const float wow = line.read (clampDelay ((wowCentre[c] + wowSwing[c] * sines[j]) * samplesPerMs));
                line.push (x);

                const float echo = x + u * echoHeight * (tapScale * 0.1f * tap1 + tapScale * 0.06f * tap2);
                const float y = echo + (wow - echo) * blend;
                const float shaped = vintageHighShelf.processSample (c, vintageLowShelf.processSample (c, tanhFast (1.5f * y)));
                data[c][i] = y + u * (shaped * trim - y);
            }
        }
    }
}

// Makes each shelf anew only if its own gain has moved by more than 0.0005 since it was last made.
// The gain is remembered as passed in, before makerGain limits it, so that callers can compare it
// with their ramp directly.
void GlobalChain::refreshVintageShelves (float lowGain, float highGain) noexcept
{
    if (std::abs (lowGain - appliedVintageLowGain) > 0.0005f)
    {
        const float gain = makerGain (lowGain);
        vintageLowShelf.assign (ArrayCoefficients::makeLowShelf (sampleRate, shelfFrequency (90.0f), filterQ, gain),
                                gain == 1.0f);
        appliedVintageLowGain = lowGain;
    }
    if (std::abs (highGain - appliedVintageHighGain) > 0.0005f)
    {
        const float gain = makerGain (highGain);
        vintageHighShelf.assign (ArrayCoefficients::makeHighShelf (sampleRate, shelfFrequency (5000.0f), filterQ, gain),
                                 gain == 1.0f);
        appliedVintageHighGain = highGain;
    }
}

// Blends the signal with a driven copy (a peak at 1500 Hz, gain, then a bounded tanh) by the
// amount t and lowers the level by 11 dB times t. At 0.5 the peak is 2.5 dB, the drive 6 and the
// make-up about 0.53.
void GlobalChain::processSaturation (float* const* data, int channels, int numSamples) noexcept
{
    const bool moving = satRamp.isSmoothing();
    float t = satRamp.getCurrentValue();
    float makeUp = dbToGain (-11.0f * t);

    if (! moving)
    {
        satRamp.skip (numSamples);

        // Practically no drive: the peak filter is left out and what remains is the make-up gain,
        // which at 0 is exactly 1 and needs no pass over the data.
        if (! (t > 0.0001f))
        {
            if (makeUp != 1.0f)
                for (int c = 0; c < channels; ++c)
                    juce::FloatVectorOperations::multiply (data[c], makeUp, numSamples);
            return;
        }

        // Settled with the peak filter applied: no refresh in the block would change it.
        if (std::abs (5.0f * t - appliedSatDriveDb) <= 0.05f)
        {
            // Runs from 1 to 11 as t goes from 0 to 1.
            const float drive = 1.0f + 10.0f * t;
            constexpr int chunk = 64;
            float driven[chunk];
            // The peak filter's coefficients and state in locals: the stores could otherwise alias them.
            const auto peakCoefficients = satPeak.coefficients;
            if (channels == 2)
            {
                // Both channels' peak filters in one lane step, then the drive, tanh and blend.
                float drivenRight[chunk];
                for (int start = 0; start < numSamples; start += chunk)
                {
                    const int n = std::min (chunk, numSamples - start);
                    float* const x[2] { data[0] + start, data[1] + start };
                    float* const out[2] { driven, drivenRight };
                    // The filter writes to scratch, not in place, because the blend below still
                    // needs the undriven samples.
                    processBiquadPair (peakCoefficients, satPeak.channel.data(), x[0], x[1], driven, drivenRight, n);
                    for (int c = 0; c < 2; ++c)
                    {
                        float* __restrict d = out[c];
                        float* __restrict v = x[c];
                        for (int i = 0; i < n; ++i)
                            d[i] *= drive;
                        boundedTanhBlock (d, n);
                        for (int i = 0; i < n; ++i)
                            v[i] = (v[i] + (d[i] - v[i]) * t) * makeUp;
                    }
                }
                // The return comes before the single-channel code, so the counter is moved in both
                // places.
                satRefreshCounter = advanceRefreshCounter (satRefreshCounter, numSamples, satRefreshPeriod);
                return;
            }
            for (int c = 0; c < channels; ++c)
            {
                // A copy for the duration of the block, stored back after the last chunk.
                auto peakState = satPeak.channel[(size_t) c];
                for (int start = 0; start < numSamples; start += chunk)
                {
                    const int n = std::min (chunk, numSamples - start);
                    float* __restrict x = data[c] + start;
                    for (int i = 0; i < n; ++i)
                        driven[i] = InlineBiquad::processSample (peakCoefficients, peakState, x[i]) * drive;
                    boundedTanhBlock (driven, n);
                    for (int i = 0; i < n; ++i)
                        x[i] = (x[i] + (driven[i] - x[i]) * t) * makeUp;
                }
                satPeak.channel[(size_t) c] = peakState;
            }
            satRefreshCounter = advanceRefreshCounter (satRefreshCounter, numSamples, satRefreshPeriod);
            return;
        }
    }

    for (int i = 0; i < numSamples; ++i)
    {
        if (moving)
        {
            // Amount and make-up follow the ramp together; with the ramp still, both keep the
            // values taken at the top and the costly dB conversion is saved.
            t = clamp01 (satRamp.getNextValue());
            makeUp = dbToGain (-11.0f * t);
        }

        if (t > 0.0001f)
        {
            // The counter runs only while the drive is active. Samples below the threshold leave
            // it, the peak filter's state and its coefficients as they are.
            if (satRefreshCounter <= 0)
            {
                satRefreshCounter = satRefreshPeriod;
                const float driveDb = 5.0f * t;
                if (std::abs (driveDb - appliedSatDriveDb) > 0.05f)
                {
                    const float gain = makerGain (dbToGain (driveDb));
                    satPeak.assign (ArrayCoefficients::makePeakFilter (sampleRate, shelfFrequency (1500.0f), filterQ,
                                                                       gain),
                                    gain == 1.0f);
                    appliedSatDriveDb = driveDb;
                }
            }
            --satRefreshCounter;

            const float drive = 1.0f + 10.0f * t;
            for (int c = 0; c < channels; ++c)
            {
                const float x = data[c][i];
                const float peaked = satPeak.processSample (c, x);
                data[c][i] = (x + (boundedTanh (peaked * drive) - x) * t) * makeUp;
            }
        }
        else
        {
            for (int c = 0; c < channels; ++c)
                data[c][i] *= makeUp;
        }
    }
}

// High-pass, then low-pass, each faded in by its on-ramp. A filter that is off and settled stops
// running and records its input instead; wake later rebuilds its state from that record. Waking
// has to happen before this block is filtered or recorded, because the record must end exactly
// where the block begins.
void GlobalChain::processFilters (float* const* data, int channels, int numSamples) noexcept
{
    const bool hpfMoving = hpfFrequencyRamp.isSmoothing();
    const bool lpfMoving = lpfFrequencyRamp.isSmoothing();

    if (! hpfMoving)
        setCutoff (highPassCoefficients, clampCutoff (hpfFrequencyRamp.getCurrentValue()), sampleRate);
    if (! lpfMoving)
        setCutoff (lowPassCoefficients, clampCutoff (lpfFrequencyRamp.getCurrentValue()), sampleRate);

    // Off and settled, a filter rests (its output is multiplied by 0) and its input is kept, so it
    // comes back with the state it would have had.
    const bool highPassOff = ! hpfMoving && ! hpfOnRamp.isSmoothing() && hpfOnRamp.getCurrentValue() == 0.0f;
    // Unlike the high-pass, the low-pass rests only at or above lowPassRestingCutoff: its ring is
    // sized for the warm-up from there upwards, and a lower cut-off could need more samples than
    // it holds.
    const bool lowPassOff = ! lpfMoving && ! lpfOnRamp.isSmoothing() && lpfOnRamp.getCurrentValue() == 0.0f
                         && lowPassCoefficients.cutoff >= lowPassRestingCutoff;
    // Tested before the flags are renewed below: it is the change from resting to running that
    // calls for a wake.
    if (highPassRest.resting && ! highPassOff)
        highPassRest.wake (highPassCoefficients, highPass, channels, sampleRate);
    if (lowPassRest.resting && ! lowPassOff)
        lowPassRest.wake (lowPassCoefficients, lowPass, channels, sampleRate);
    highPassRest.resting = highPassOff;
    lowPassRest.resting = lowPassOff;

    // References and not copies, so the per-sample loop sees the coefficients that setCutoff
    // changes on the way.
    const auto& hpc = highPassCoefficients;
    const auto& lpc = lowPassCoefficients;

    // A resting high-pass leaves its input as it is: what it keeps is also the low-pass's input.
    if (highPassOff)
        highPassRest.keep (data, channels, numSamples);

    if (! hpfMoving && ! lpfMoving && ! hpfOnRamp.isSmoothing() && ! lpfOnRamp.isSmoothing())
    {
        // Shares of the filtered signal: 0 passes the input and 1 gives the filter alone.
        const float a = hpfOnRamp.getCurrentValue();
        const float b = lpfOnRamp.getCurrentValue();
        // Coefficients and states in locals: the output stores could otherwise alias them.
        const auto hpcLocal = hpc;
        const auto lpcLocal = lpc;
        // On a stereo pair both channels step in lanes, through both filters in one step.
        const bool inLanes = ! (highPassOff && lowPassOff) && channels == 2;
        // A resting filter is left out of the lane step altogether, so its states keep the values
        // from the start of its rest, which a short rest continues from.
        if (inLanes && highPassOff)
            processStateVariablePair<false> (lpcLocal, lowPass.data(), b, data[0], data[1], numSamples);
        else if (inLanes && lowPassOff)
            processStateVariablePair<true> (hpcLocal, highPass.data(), a, data[0], data[1], numSamples);
        else if (inLanes)
        {
            StateVariableSeriesStages stages (hpcLocal, lpcLocal, highPass.data(), lowPass.data(), a, b);
            processSeriesInLanes (stages, data[0], data[1], numSamples);
        }
        // No channel is left for the loop below if both filters rest or the lanes have done the
        // work.
        const int perChannel = (highPassOff && lowPassOff) || inLanes ? 0 : channels;
        for (int c = 0; c < perChannel; ++c)
        {
            auto hp = highPass[(size_t) c];
            auto lp = lowPass[(size_t) c];
            float* x = data[c];
            if (highPassOff)
            {
                for (int i = 0; i < numSamples; ++i)
                    x[i] = x[i] + (StateVariableFilter::lowPass (lpcLocal, lp, x[i]) - x[i]) * b;
            }
            else if (lowPassOff)
            {
                for (int i = 0; i < numSamples; ++i)
                    x[i] = x[i] + (StateVariableFilter::highPass (hpcLocal, hp, x[i]) - x[i]) * a;
            }
            else
            {
                for (int i = 0; i < numSamples; ++i)
                {
                    float y = x[i];
                    y = y + (StateVariableFilter::highPass (hpcLocal, hp, y) - y) * a;
                    x[i] = y + (StateVariableFilter::lowPass (lpcLocal, lp, y) - y) * b;
                }
            }
            // Stores both states. That of a resting filter was not touched in the loop, so it goes
            // back as it came.
            highPass[(size_t) c] = hp;
            lowPass[(size_t) c] = lp;
        }
        // After the high-pass has run, data holds the low-pass's input, and a resting low-pass
        // leaves it unchanged. Kept any earlier, the record would miss the high-pass's effect.
        if (lowPassOff)
            lowPassRest.keep (data, channels, numSamples);
        hpfFrequencyRamp.skip (numSamples);
        lpfFrequencyRamp.skip (numSamples);
        hpfOnRamp.skip (numSamples);
        lpfOnRamp.skip (numSamples);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // While a frequency glides, its coefficients are renewed for each sample, ahead of the
        // channel loop, so both channels use the same ones.
        if (hpfMoving)
            setCutoff (highPassCoefficients, clampCutoff (hpfFrequencyRamp.getNextValue()), sampleRate);
        if (lpfMoving)
            setCutoff (lowPassCoefficients, clampCutoff (lpfFrequencyRamp.getNextValue()), sampleRate);

        // Both on-ramps step here in every case, which is why only the still frequency ramps are
        // skipped after the loop.
        const float a = hpfOnRamp.getNextValue();
        const float b = lpfOnRamp.getNextValue();

        for (int c = 0; c < channels; ++c)
        {
            float x = data[c][i];
            if (! highPassOff)
                x = x + (StateVariableFilter::highPass (hpc, highPass[(size_t) c], x) - x) * a;
            if (! lowPassOff)
                x = x + (StateVariableFilter::lowPass (lpc, lowPass[(size_t) c], x) - x) * b;
            data[c][i] = x;
        }
    }

    if (lowPassOff)
        lowPassRest.keep (data, channels, numSamples);

    if (! hpfMoving)
        hpfFrequencyRamp.skip (numSamples);
    if (! lpfMoving)
        lpfFrequencyRamp.skip (numSamples);
}

// Allocates one ring per channel, at least one sample long so that the modulo by its size is
// defined.
void GlobalChain::FilterRest::prepare (int capacity)
{
    for (auto& h : history)
        h.assign ((size_t) std::max (1, capacity), 0.0f);
    clear();
}

// Forgets the rest without wiping the samples: with rested at 0 a wake replays none of them.
void GlobalChain::FilterRest::clear() noexcept
{
    resting = false;
    write = rested = 0;
}

// Appends a block to the ring, or just its last samples when the block is longer than the ring.
void GlobalChain::FilterRest::keep (const float* const* data, int channels, int numSamples) noexcept
{
    const int capacity = (int) history[0].size();
    const int kept = std::min (numSamples, capacity);
    for (int c = 0; c < channels; ++c)
    {
        const float* x = data[c] + numSamples - kept;
        // The block may run over the end of the ring and is then copied in two parts. With
        // capacity 100, write at 90 and 30 samples, 10 go to the end, 20 to the start, and write
        // becomes 20.
        const int first = std::min (kept, capacity - write);
        std::memcpy (history[(size_t) c].data() + write, x, (size_t) first * sizeof (float));
        std::memcpy (history[(size_t) c].data(), x + first, (size_t) (kept - first) * sizeof (float));
    }
    write = (write + kept) % capacity;
    // Stops at one past the capacity. That is enough to mark a rest as longer than the ring, and
    // the count cannot overflow in a long silence.
    rested = std::min (rested + numSamples, capacity + 1);
}

// Brings the states to where they would be had the filter kept running, by playing the recorded
// input through it and dropping the output. The replay uses the coefficients given for its whole
// length. The resting flag is left to the caller.
void GlobalChain::FilterRest::wake (const StateVariableFilter::Coefficients& coefficients,
                                    std::array<StateVariableFilter::State, 2>& states, int channels,
                                    double sampleRate) noexcept
{
    const int capacity = (int) history[0].size();
    // A rest no longer than the ring continues from the state it left; a longer one restarts
    // cleared over the last samples, enough for the cut-off to forget the cleared start.
    const bool continues = rested <= capacity;
    // The replay must begin at the sample where the state stopped, so a continued rest replays all
    // of it. After a cleared start, only the warm-up for this cut-off is needed, and no more than
    // the ring holds.
    const int length = continues ? rested
                                 : std::min (capacity, stateVariableWarmUpSamples (coefficients.cutoff, sampleRate));
    const auto c = coefficients;
    for (int channel = 0; channel < channels; ++channel)
    {
        auto state = states[(size_t) channel];
        if (! continues)
            state.reset();
        const auto* h = history[(size_t) channel].data();
        // Start of the replay, counted back from the write position. The double modulo handles a
        // negative difference: with capacity 100, write at 20 and length 30, -10 becomes 90. With
        // a length equal to the capacity it starts at write, the oldest sample.
        int r = ((write - length) % capacity + capacity) % capacity;
        for (int i = 0; i < length; ++i)
        {
            StateVariableFilter::process (c, state, h[r]);
            r = r + 1 == capacity ? 0 : r + 1;
        }
        states[(size_t) channel] = state;
    }
    // Used up, so that a new rest counts from the state just restored.
    rested = 0;
}
