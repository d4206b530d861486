#include "GlobalChain.h"

#include "DspUnits.h"
#include "EngineFunctions.h"
#include "JuceCompat.h"
#include "ParameterLayout.h"

#include <algorithm>
#include <cmath>

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

constexpr float filterQ = 0.7071f;
constexpr float cutoffShareOfSampleRate = 0.48f;
constexpr float lowestCutoff = FilterLimits::lowestHz;
constexpr float highestCutoff = FilterLimits::highestHz;
constexpr float hpfOff = FilterLimits::highPassOffHz;
constexpr float lpfOff = FilterLimits::lowPassOffHz;

constexpr int depthRefreshPeriod = 16;
constexpr int tiltRefreshPeriod = 8;
constexpr int vintageRefreshPeriod = 16;
constexpr int satRefreshPeriod = 16;

const float vintageLowShelfGain = dbToGain (1.5f);
const float vintageHighShelfGain = dbToGain (-1.5f);

// tanh to within about two float ulps, at a third of the library's cost: a [7/6] Pade
// approximant near zero, the exponential form beyond.
float tanhFast (float x) noexcept
{
    if (std::abs (x) < 0.75f)
    {
        const float x2 = x * x;
        return x * (135135.0f + x2 * (17325.0f + x2 * (378.0f + x2)))
             / (135135.0f + x2 * (62370.0f + x2 * (3150.0f + x2 * 28.0f)));
    }
    const float e = std::exp (2.0f * std::abs (x));
    return std::copysign (1.0f - 2.0f / (e + 1.0f), x);
}

// The shelf and peak makers divide by the gain: never hand them 0.
float makerGain (float gain) noexcept
{
    return std::max (gain, 1.0e-6f);
}

void settle (GlobalChain::Ramp& ramp, float value) noexcept
{
    ramp.setCurrentAndTargetValue (value);
}

// The refresh counter after numSamples samples in which no check would change anything.
int advanceRefreshCounter (int counter, int numSamples, int period) noexcept
{
    const int left = (counter - numSamples) % period;
    return left < 0 ? left + period : left;
}

void processBlockwise (juce::dsp::IIR::Filter<float>& filter, float* channel, int numSamples) noexcept
{
    float* channels[] { channel };
    juce::dsp::AudioBlock<float> block (channels, 1, (size_t) numSamples);
    filter.process (juce::dsp::ProcessContextReplacing<float> (block));
}

void setCutoff (juce::dsp::StateVariableTPTFilter<float>& filter, float cutoff) noexcept
{
    if (filter.getCutoffFrequency() != cutoff)
        filter.setCutoffFrequency (cutoff);
}
} // namespace

//==============================================================================
GlobalChain::FilterPair::FilterPair()
{
    channel[1].coefficients = channel[0].coefficients;
}

void GlobalChain::FilterPair::reset() noexcept
{
    for (auto& filter : channel)
        filter.reset();
}

void GlobalChain::FilterPair::assign (const std::array<float, 6>& coefficients) noexcept
{
    // Same order as before, so the coefficient storage is reused and nothing allocates.
    *channel[0].coefficients = coefficients;
}

//==============================================================================
GlobalChain::GlobalChain()
{
    settle (vintageRamp, 0.0f);
    settle (widthRamp, 1.0f);
    settle (mixRamp, 1.0f);
    settle (enhancerSignRamp, 1.0f);
    settle (vintageLowGainRamp, 1.0f);
    settle (vintageHighGainRamp, 1.0f);
}

float GlobalChain::clampCutoff (float hz) const noexcept
{
    return std::min (maximumFilterCutoff, std::max (hz, lowestCutoff));
}

float GlobalChain::shelfFrequency (float hz) const noexcept
{
    return std::min (hz, cutoffShareOfSampleRate * sampleRateF);
}

void GlobalChain::prepare (double newSampleRate, int blockSize, const Controls& newControls, juce::Random* random)
{
    controls = newControls;
    sampleRate = std::max (newSampleRate, 1.0);
    sampleRateF = (float) sampleRate;
    const float r = sampleRateF;

    enhancerAttack = std::exp (-1.0f / (0.006f * r));
    enhancerRelease = std::exp (-1.0f / (0.09f * r));

    const juce::dsp::ProcessSpec monoSpec { sampleRate, (juce::uint32) std::max (blockSize, 1), 1 };

    vintageDelayLength = std::max (1, (int) std::ceil (0.05f * r));
    for (auto& line : vintageLines)
    {
        line.prepare (monoSpec);
        line.setMaximumDelayInSamples (vintageDelayLength);
        line.reset();
    }
    wowPhase = random != nullptr ? std::min (random->nextFloat(), 0.9999999f) : 0.0f;

    // Unity coefficients; the first refresh of each stage replaces them.
    for (auto* pair : { &depthShelf, &tiltLowShelf, &tiltHighShelf, &vintageLowShelf, &vintageHighShelf, &satPeak })
        pair->reset();
    depthShelf.assign (ArrayCoefficients::makeLowShelf (sampleRate, shelfFrequency (95.0f), filterQ, 1.0f));
    tiltLowShelf.assign (ArrayCoefficients::makeLowShelf (sampleRate, shelfFrequency (800.0f), filterQ, 1.0f));
    tiltHighShelf.assign (ArrayCoefficients::makeHighShelf (sampleRate, shelfFrequency (800.0f), filterQ, 1.0f));
    vintageLowShelf.assign (ArrayCoefficients::makeLowShelf (sampleRate, shelfFrequency (90.0f), filterQ, 1.0f));
    vintageHighShelf.assign (ArrayCoefficients::makeHighShelf (sampleRate, shelfFrequency (5000.0f), filterQ, 1.0f));
    satPeak.assign (ArrayCoefficients::makePeakFilter (sampleRate, shelfFrequency (1500.0f), filterQ, 1.0f));
    for (auto* pair : { &depthShelf, &tiltLowShelf, &tiltHighShelf, &vintageLowShelf, &vintageHighShelf, &satPeak })
        pair->reset();

    // The state-variable filters diverge at or above Nyquist: their cut-offs stay below 0.48 of
    // the rate, which leaves the full 10 Hz..20 kHz range at 44.1 kHz and above.
    maximumFilterCutoff = std::min (highestCutoff, cutoffShareOfSampleRate * r);
    for (auto& filter : highPass)
        setupStateVariableFilter (filter, monoSpec, juce::dsp::StateVariableTPTFilterType::highpass,
                                  clampCutoff (lowestCutoff));
    for (auto& filter : lowPass)
        setupStateVariableFilter (filter, monoSpec, juce::dsp::StateVariableTPTFilterType::lowpass,
                                  clampCutoff (highestCutoff));

    appliedDepthDb = 999.0f;
    appliedTiltDb = 999.0f;
    appliedSatDriveDb = 999.0f;
    appliedVintageLowGain = -1.0f;
    appliedVintageHighGain = -1.0f;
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
    setRampLengthMs (enhancerSignRamp, sampleRate, 6.0);

    settle (vintageLowGainRamp, 1.0f);
    settle (vintageHighGainRamp, 1.0f);
    settle (widthRamp, controls.width);
    settle (mixRamp, controls.mix);
    settle (tiltRamp, controls.tilt);
    settle (depthRamp, controls.depth);
    settle (satRamp, clamp01 (controls.sat));
    enhancerEnvelope = 0.0f;
    enhancerState = 0.0f;
    settle (enhancerSignRamp, 1.0f);

    const float h = std::round (controls.hpf);
    const float l = std::round (controls.lpf);
    const bool hpfOn = h >= lowestCutoff;
    const bool lpfOn = l <= highestCutoff;
    settle (hpfFrequencyRamp, hpfOn ? std::min (h, highestCutoff) : lowestCutoff);
    settle (hpfOnRamp, hpfOn ? 1.0f : 0.0f);
    settle (lpfFrequencyRamp, lpfOn ? std::max (l, lowestCutoff) : highestCutoff);
    settle (lpfOnRamp, lpfOn ? 1.0f : 0.0f);
    for (auto& filter : highPass)
        setCutoff (filter, clampCutoff (hpfFrequencyRamp.getCurrentValue()));
    for (auto& filter : lowPass)
        setCutoff (filter, clampCutoff (lpfFrequencyRamp.getCurrentValue()));

    settle (vintageRamp, controls.vintage > 0.5f ? 1.0f : 0.0f);
}

void GlobalChain::reset (juce::Random* random)
{
    settle (enhancerSignRamp, 1.0f);
    enhancerEnvelope = 0.0f;
    enhancerState = 0.0f;
    depthRefreshCounter = tiltRefreshCounter = vintageRefreshCounter = satRefreshCounter = 0;
    vintageColourResting = false;

    for (auto& line : vintageLines)
        line.reset();
    if (random != nullptr)
        wowPhase = std::min (random->nextFloat(), 0.9999999f);

    for (auto* pair : { &depthShelf, &tiltLowShelf, &tiltHighShelf, &vintageLowShelf, &vintageHighShelf, &satPeak })
        pair->reset();
    for (auto& filter : highPass)
        filter.reset();
    for (auto& filter : lowPass)
        filter.reset();
}

void GlobalChain::setRampTargets (const Controls& newControls)
{
    controls = newControls;

    olv::setTargetIfChanged (mixRamp, controls.mix);
    olv::setTargetIfChanged (tiltRamp, controls.tilt);
    olv::setTargetIfChanged (depthRamp, controls.depth);
    olv::setTargetIfChanged (satRamp, clamp01 (controls.sat));

    // Turning a filter off fades it out at its last frequency.
    const float h = snapHpfFrequency (controls.hpf);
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
    if (numSamples < 1 || numChannels < 1)
        return;

    const int outChannels = std::min (numChannels, chunk.getNumChannels());
    const int wetChannels = std::min (numChannels >= 2 ? 2 : 1, wet.getNumChannels());
    if (outChannels < 1 || wetChannels < 1 || wet.getNumSamples() < numSamples || chunk.getNumSamples() < numSamples)
        return;

    olv::setTargetIfChanged (widthRamp, monoLayout ? 0.0f : controls.width);

    auto* const* data = wet.getArrayOfWritePointers();
    const bool stereo = wetChannels == 2;

    processDepth (data, wetChannels, numSamples);
    processTilt (data, wetChannels, numSamples);
    if (stereo)
    {
        processEnhancer (data, numSamples, monoLayout);
        processWidth (data, wetChannels, numSamples);
    }
    else
    {
        widthRamp.skip (numSamples);
    }
    processVintage (data, wetChannels, numSamples, sectionValues);
    processSaturation (data, wetChannels, numSamples);
    processFilters (data, wetChannels, numSamples);

    // Dry/wet mix. A settled mix of 0 leaves the dry signal exactly as it came.
    if (! mixRamp.isSmoothing() && mixRamp.getCurrentValue() <= 0.0f)
    {
        mixRamp.skip (numSamples);
        return;
    }

    auto* const* out = chunk.getArrayOfWritePointers();

    for (int i = 0; i < numSamples; ++i)
    {
        const float m = clamp01 (mixRamp.getNextValue());
        for (int c = 0; c < outChannels; ++c)
            out[c][i] = m * data[std::min (c, wetChannels - 1)][i] + (1.0f - m) * out[c][i];
    }
}

void GlobalChain::processDepth (float* const* data, int channels, int numSamples) noexcept
{
    // Settled and applied: the coefficients stay, so the filters run block-wise.
    if (! depthRamp.isSmoothing()
        && std::abs (juce::jlimit (-12.0f, 12.0f, depthRamp.getCurrentValue()) - appliedDepthDb) <= 0.05f)
    {
        for (int c = 0; c < channels; ++c)
            processBlockwise (depthShelf.channel[(size_t) c], data[c], numSamples);
        depthRamp.skip (numSamples);
        depthRefreshCounter = advanceRefreshCounter (depthRefreshCounter, numSamples, depthRefreshPeriod);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float db = juce::jlimit (-12.0f, 12.0f, depthRamp.getNextValue());

        if (depthRefreshCounter <= 0)
        {
            depthRefreshCounter = depthRefreshPeriod;
            if (std::abs (db - appliedDepthDb) > 0.05f)
            {
                depthShelf.assign (ArrayCoefficients::makeLowShelf (sampleRate, shelfFrequency (95.0f), filterQ,
                                                                    makerGain (dbToGain (db))));
                appliedDepthDb = db;
            }
        }
        --depthRefreshCounter;

        for (int c = 0; c < channels; ++c)
            data[c][i] = depthShelf.channel[(size_t) c].processSample (data[c][i]);
    }
}

void GlobalChain::processTilt (float* const* data, int channels, int numSamples) noexcept
{
    if (! tiltRamp.isSmoothing() && std::abs (sampleRateF - appliedTiltSampleRate) <= 0.5f
        && std::abs (juce::jlimit (-12.0f, 12.0f, tiltRamp.getCurrentValue()) - appliedTiltDb) <= 0.01f)
    {
        for (int c = 0; c < channels; ++c)
        {
            processBlockwise (tiltLowShelf.channel[(size_t) c], data[c], numSamples);
            processBlockwise (tiltHighShelf.channel[(size_t) c], data[c], numSamples);
        }
        tiltRamp.skip (numSamples);
        tiltRefreshCounter = advanceRefreshCounter (tiltRefreshCounter, numSamples, tiltRefreshPeriod);
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float tilt = juce::jlimit (-12.0f, 12.0f, tiltRamp.getNextValue());
        const bool rateChanged = std::abs (sampleRateF - appliedTiltSampleRate) > 0.5f;

        if (tiltRefreshCounter <= 0 || rateChanged)
        {
            tiltRefreshCounter = tiltRefreshPeriod;
            if (rateChanged || std::abs (tilt - appliedTiltDb) > 0.01f)
            {
                tiltLowShelf.assign (ArrayCoefficients::makeLowShelf (sampleRate, shelfFrequency (800.0f), filterQ,
                                                                      makerGain (dbToGain (-tilt))));
                tiltHighShelf.assign (ArrayCoefficients::makeHighShelf (sampleRate, shelfFrequency (800.0f), filterQ,
                                                                        makerGain (dbToGain (tilt))));
                appliedTiltDb = tilt;
                appliedTiltSampleRate = sampleRateF;
            }
        }
        --tiltRefreshCounter;

        for (int c = 0; c < channels; ++c)
        {
            const float low = tiltLowShelf.channel[(size_t) c].processSample (data[c][i]);
            data[c][i] = tiltHighShelf.channel[(size_t) c].processSample (low);
        }
    }
}

void GlobalChain::processEnhancer (float* const* data, int numSamples, bool monoLayout) noexcept
{
    const float widthAmount = monoLayout ? 0.0f : clamp01 (controls.width);
    const float amount = 0.012f + 0.018f * widthAmount;
    auto* left = data[0];
    auto* right = data[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const float mid = (left[i] + right[i]) * 0.5f;
        const float side = (left[i] - right[i]) * 0.5f;

        if (std::abs (side) > 0.0000001f)
            enhancerSignRamp.setTargetValue (side >= 0.0f ? 1.0f : -1.0f);

        const float x = std::max (std::abs (mid) * amount - std::abs (side), 0.0f);
        const float k = x > enhancerEnvelope ? enhancerAttack : enhancerRelease;
        enhancerEnvelope = x + (enhancerEnvelope - x) * k;

        const float v = enhancerState - mid * 0.5f;
        enhancerState = v * 0.5f + mid;

        const float sign = enhancerSignRamp.getNextValue();
        const float enhancedSide = tanhFast (2.0f * v) * sign * enhancerEnvelope + side;

        left[i] = mid + enhancedSide;
        right[i] = mid - enhancedSide;
    }
}

void GlobalChain::processWidth (float* const* data, int, int numSamples) noexcept
{
    auto* left = data[0];
    auto* right = data[1];

    for (int i = 0; i < numSamples; ++i)
    {
        const float w = widthRamp.getNextValue();
        const float side = (left[i] - right[i]) * 0.5f * w;
        const float mid = (left[i] + right[i]) * 0.5f;
        left[i] = mid + side;
        right[i] = mid - side;
    }
}

void GlobalChain::processVintage (float* const* data, int channels, int numSamples,
                                  SectionValues sectionValues) noexcept
{
    const bool on = controls.vintage > 0.5f;
    olv::setTargetIfChanged (vintageRamp, on ? 1.0f : 0.0f);
    olv::setTargetIfChanged (vintageLowGainRamp, on ? vintageLowShelfGain : 1.0f);
    olv::setTargetIfChanged (vintageHighGainRamp, on ? vintageHighShelfGain : 1.0f);

    const float depthSum = sectionValues.depthSum;
    const float q = clamp01 ((depthSum * 0.5f - 0.4f) / 0.49999997f);
    const float base = 0.25f * sectionValues.tarvMax + 0.225f * depthSum;
    const float wowShare = smoothstep (q);
    const float widthValue = clamp01 (widthRamp.getCurrentValue());

    const bool vintageMoving = vintageRamp.isSmoothing();
    const float blockTrim = dbToGain (-2.0f * vintageRamp.getCurrentValue());

    const float samplesPerMs = sampleRateF / 1000.0f;
    const float longest = (float) std::max (1, vintageDelayLength - 1);
    auto clampDelay = [longest] (float samples) { return juce::jlimit (1.0f, longest, samples); };
    const float firstTap[2] { clampDelay (3.7f * samplesPerMs), clampDelay (4.4f * samplesPerMs) };
    const float secondTap[2] { clampDelay (7.9f * samplesPerMs), clampDelay (8.6f * samplesPerMs) };
    const float wowStep = 0.11f / sampleRateF;

    // Off and settled, the colour path is multiplied by 0: only the wow blend reaches the output.
    // Its shelves rest (cleared, at unity gain) until the stage comes on again.
    if (! vintageMoving && vintageRamp.getCurrentValue() == 0.0f && ! vintageLowGainRamp.isSmoothing()
        && ! vintageHighGainRamp.isSmoothing())
    {
        if (vintageRefreshCounter < numSamples)
            refreshVintageShelves (vintageLowGainRamp.getCurrentValue(), vintageHighGainRamp.getCurrentValue());
        vintageRefreshCounter = advanceRefreshCounter (vintageRefreshCounter, numSamples, vintageRefreshPeriod);
        vintageLowGainRamp.skip (numSamples);
        vintageHighGainRamp.skip (numSamples);
        vintageRamp.skip (numSamples);

        if (! vintageColourResting)
        {
            vintageLowShelf.reset();
            vintageHighShelf.reset();
            vintageColourResting = true;
        }

        const float blend = wowShare * (0.035f + 0.045f * clamp01 (base + 0.1f * widthValue));
        for (int i = 0; i < numSamples; ++i)
        {
            wowPhase = wrapPhase (wowPhase + wowStep);
            const float s = std::sin (juce::MathConstants<float>::twoPi * wowPhase);
            const float wowDelay[2] { clampDelay ((1.25f + 0.35f * s) * samplesPerMs),
                                      clampDelay ((1.35f - 0.35f * s) * samplesPerMs) };
            for (int c = 0; c < channels; ++c)
            {
                auto& line = vintageLines[(size_t) c];
                const float x = data[c][i];
                const float wow = line.popSample (0, wowDelay[c], true);
                line.pushSample (0, x);
                data[c][i] = x + (wow - x) * blend;
            }
        }
        return;
    }
    vintageColourResting = false;

    for (int i = 0; i < numSamples; ++i)
    {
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

        wowPhase = wrapPhase (wowPhase + wowStep);
        const float s = std::sin (juce::MathConstants<float>::twoPi * wowPhase);
        const float wowDelay[2] { clampDelay ((1.25f + 0.35f * s) * samplesPerMs),
                                  clampDelay ((1.35f - 0.35f * s) * samplesPerMs) };

        const float echoHeight = juce::jlimit (0.0f, 0.75f, 0.45f * colour + 0.3f);
        const float tapScale = 1.0f - 0.25f * colour;
        const float blend = wowShare * (0.035f + 0.045f * colour);
        const float trim = vintageMoving ? dbToGain (-2.0f * u) : blockTrim;

        for (int c = 0; c < channels; ++c)
        {
            auto& line = vintageLines[(size_t) c];
            const float x = data[c][i];
            const float tap1 = line.popSample (0, firstTap[c], false);
            const float tap2 = line.popSample (0, secondTap[c], false);
            const float wow = line.popSample (0, wowDelay[c], true);
            line.pushSample (0, x);

            const float echo = x + u * echoHeight * (tapScale * 0.1f * tap1 + tapScale * 0.06f * tap2);
            const float y = echo + (wow - echo) * blend;
            const float shaped = vintageHighShelf.channel[(size_t) c].processSample (
                vintageLowShelf.channel[(size_t) c].processSample (tanhFast (1.5f * y)));
            data[c][i] = y + u * (shaped * trim - y);
        }
    }
}

void GlobalChain::refreshVintageShelves (float lowGain, float highGain) noexcept
{
    if (std::abs (lowGain - appliedVintageLowGain) > 0.0005f)
    {
        vintageLowShelf.assign (ArrayCoefficients::makeLowShelf (sampleRate, shelfFrequency (90.0f), filterQ,
                                                                 makerGain (lowGain)));
        appliedVintageLowGain = lowGain;
    }
    if (std::abs (highGain - appliedVintageHighGain) > 0.0005f)
    {
        vintageHighShelf.assign (ArrayCoefficients::makeHighShelf (sampleRate, shelfFrequency (5000.0f), filterQ,
                                                                   makerGain (highGain)));
        appliedVintageHighGain = highGain;
    }
}

void GlobalChain::processSaturation (float* const* data, int channels, int numSamples) noexcept
{
    const bool moving = satRamp.isSmoothing();
    float t = satRamp.getCurrentValue();
    float makeUp = dbToGain (-11.0f * t);

    for (int i = 0; i < numSamples; ++i)
    {
        if (moving)
        {
            t = clamp01 (satRamp.getNextValue());
            makeUp = dbToGain (-11.0f * t);
        }

        if (t > 0.0001f)
        {
            if (satRefreshCounter <= 0)
            {
                satRefreshCounter = satRefreshPeriod;
                const float driveDb = 5.0f * t;
                if (std::abs (driveDb - appliedSatDriveDb) > 0.05f)
                {
                    satPeak.assign (ArrayCoefficients::makePeakFilter (sampleRate, shelfFrequency (1500.0f), filterQ,
                                                                       makerGain (dbToGain (driveDb))));
                    appliedSatDriveDb = driveDb;
                }
            }
            --satRefreshCounter;

            const float drive = 1.0f + 10.0f * t;
            for (int c = 0; c < channels; ++c)
            {
                const float x = data[c][i];
                const float peaked = satPeak.channel[(size_t) c].processSample (x);
                data[c][i] = (x + (tanhFast (peaked * drive) - x) * t) * makeUp;
            }
        }
        else
        {
            for (int c = 0; c < channels; ++c)
                data[c][i] *= makeUp;
        }
    }

    if (! moving)
        satRamp.skip (numSamples);
}

void GlobalChain::processFilters (float* const* data, int channels, int numSamples) noexcept
{
    const bool hpfMoving = hpfFrequencyRamp.isSmoothing();
    const bool lpfMoving = lpfFrequencyRamp.isSmoothing();

    if (! hpfMoving)
        for (int c = 0; c < channels; ++c)
            setCutoff (highPass[(size_t) c], clampCutoff (hpfFrequencyRamp.getCurrentValue()));
    if (! lpfMoving)
        for (int c = 0; c < channels; ++c)
            setCutoff (lowPass[(size_t) c], clampCutoff (lpfFrequencyRamp.getCurrentValue()));

    for (int i = 0; i < numSamples; ++i)
    {
        if (hpfMoving)
        {
            const float cutoff = clampCutoff (hpfFrequencyRamp.getNextValue());
            for (int c = 0; c < channels; ++c)
                setCutoff (highPass[(size_t) c], cutoff);
        }
        if (lpfMoving)
        {
            const float cutoff = clampCutoff (lpfFrequencyRamp.getNextValue());
            for (int c = 0; c < channels; ++c)
                setCutoff (lowPass[(size_t) c], cutoff);
        }

        const float a = hpfOnRamp.getNextValue();
        const float b = lpfOnRamp.getNextValue();

        for (int c = 0; c < channels; ++c)
        {
            float x = data[c][i];
            x = x + (highPass[(size_t) c].processSample (0, x) - x) * a;
            x = x + (lowPass[(size_t) c].processSample (0, x) - x) * b;
            data[c][i] = x;
        }
    }

    if (! hpfMoving)
        hpfFrequencyRamp.skip (numSamples);
    if (! lpfMoving)
        lpfFrequencyRamp.skip (numSamples);
}
