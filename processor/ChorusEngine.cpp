/*
 * Runs two chorus sections side by side on the same dry input, adds their outputs into one wet
 * buffer and hands that to the global chain, which mixes it into the host's buffer. Control values
 * are copied in by setControls and take effect at the next prepare, reset, rate update or block. A
 * block first re-targets the ramps and lets both sections set themselves up, then renders. One
 * random generator serves the chain and both sections, so the order of the preparation and reset
 * calls decides which start phase each of them draws.
 */
#include "ChorusEngine.h"

#include <cmath>

namespace
{
// Main delay lines hold 0.55 s, the vintage echo lines 0.05 s.
constexpr float mainDelaySeconds = 0.55f;
constexpr float vintageDelaySeconds = 0.05f;

constexpr float minimumPreparedLfoRateHz = 0.01f;
constexpr float rateRetargetThresholdHz = 0.001f;

// Guards the arrays of two against an index from a caller: anything but 0 or 1 is ignored.
bool isSectionIndex (int sectionIndex) noexcept
{
    return sectionIndex == 0 || sectionIndex == 1;
}
} // namespace

void ChorusEngine::setControls (const EngineControls& newControls) noexcept
{
    // The global chain reads its values from this copy and each section from its own, so both have
    // to be written together.
    controls = newControls;
    for (size_t s = 0; s < sections.size(); ++s)
        sections[s].controls = controls.sections[s];
}

void ChorusEngine::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    hostBpm = 120.0;

    const double rate = std::max (newSampleRate, 1.0);
    const float r = (float) rate;
    sampleRate = r;
    // Decay per sample of a one-pole smoother, e^(-1 / (time * rate)): a time of 10 ms at 48 kHz
    // is 480 samples and gives about 0.9979.
    for (int shape = 0; shape < numLfoShapes; ++shape)
        lfoOnePoleCoefficients[(size_t) shape] = std::exp (-1.0f / (lfoSmoothingMs (shape) * 0.001f * r));

    const int b = std::max (maximumBlockSize, 1);
    // The last argument keeps the existing memory when the new size fits in it. The contents are
    // not cleared here, as processBlock does that before the sections add to them.
    wetBuffer.setSize (juce::jlimit (1, 2, numChannels), b, false, false, true);

    // Single precision on purpose: 0.55 s at 44.1 kHz is exactly 24255 samples.
    const float mainProduct = mainDelaySeconds * r;
    const float vintageProduct = vintageDelaySeconds * r;
    // Rounded up so that a fractional length still holds the whole time: at 22.05 kHz 12127.5
    // becomes 12128 samples.
    mainDelayLength = std::max (1, (int) std::ceil (mainProduct));
    vintageDelayLength = std::max (1, (int) std::ceil (vintageProduct));

    // Vintage lines, wow phase (the first draw), global filters and ramps.
    chain.prepare (rate, b, controls.global, &random);

    for (int s = 0; s < 2; ++s)
    {
        auto& section = sections[(size_t) s];
        section.prepare (s, rate, b, mainDelayLength, random);
        // Forced, since the threshold could otherwise leave an older target in place. It follows
        // the section's prepare, which sets this ramp's length.
        updateSectionRate (s, true);
        // Jumps to the target so the first block starts at its rate instead of gliding there, and
        // at no less than 0.01 Hz.
        section.lfoRateRamp.setCurrentAndTargetValue (
            std::max (section.lfoRateRamp.getTargetValue(), minimumPreparedLfoRateHz));
    }
}

void ChorusEngine::reset()
{
    // Enhancer, refresh counters, filters, vintage lines and a new wow phase (the first draw).
    chain.reset (&random);
    // The LFO rate ramps are left alone here; the next block works out the rates for this tempo
    // and re-targets them.
    hostBpm = 120.0;
    for (auto& held : spaceKnobHeld)
        held.store (false, std::memory_order_relaxed);
    for (auto& held : swirlKnobHeld)
        held.store (false, std::memory_order_relaxed);

    for (int s = 0; s < 2; ++s)
        sections[(size_t) s].reset (s, sampleRate, random);
}

void ChorusEngine::setReuseUnchangedBlockWork (bool reuse) noexcept
{
    reuseUnchangedBlockWork = reuse;
    for (auto& section : sections)
        section.reuseUnchangedBlockWork = reuse;
}

float ChorusEngine::sectionRateHz (int sectionIndex) noexcept
{
    const auto& c = sections[(size_t) sectionIndex].controls;
    auto& memo = rateMemos[(size_t) sectionIndex];
    // The comparison has to cover whatever sectionLfoRateHz depends on. If it comes to read
    // another control, that control belongs in the memo and in this test, or a stale rate is
    // returned.
    if (! (reuseUnchangedBlockWork && memo.valid && c.time == memo.time && c.rate == memo.rate
           && c.rateBpm == memo.rateBpm && c.detune == memo.detune && hostBpm == memo.bpm))
    {
        memo = { true, c.time, c.rate, c.rateBpm, c.detune, hostBpm,
                 sectionLfoRateHz (c, hostBpm, sectionIndex == 1) };
    }
    return memo.hz;
}

void ChorusEngine::updateSectionRate (int sectionIndex, bool force) noexcept
{
    if (! isSectionIndex (sectionIndex))
        return;

    auto& section = sections[(size_t) sectionIndex];
    const float rate = sectionRateHz (sectionIndex);
    // Compared with the ramp's target, not with the last request, so small steps add up: from a
    // target of 0.5 Hz a rate of 0.5008 changes nothing, but 0.5016 does.
    if (force || std::abs (rate - section.lfoRateRamp.getTargetValue()) > rateRetargetThresholdHz)
        section.lfoRateRamp.setTargetValue (rate);
}

// Goes past both the memo and the threshold, so both ramps are re-targeted whatever was computed
// before.
void ChorusEngine::updateLfoRates() noexcept
{
    for (int s = 0; s < 2; ++s)
    {
        auto& section = sections[(size_t) s];
        section.lfoRateRamp.setTargetValue (sectionLfoRateHz (section.controls, hostBpm, s == 1));
    }
}

void ChorusEngine::setHostBpm (double bpm) noexcept
{
    hostBpm = bpm;
    for (int s = 0; s < 2; ++s)
        if (sections[(size_t) s].controls.time > 0.5f)
            updateSectionRate (s, true);
}

void ChorusEngine::holdTransportStart (int numSamples) noexcept
{
    // The longer hold wins: with 4800 samples left, a new request for 2400 keeps 4800.
    transportStartHoldSamples = std::max (transportStartHoldSamples, numSamples);
}

void ChorusEngine::setSpaceKnobHeld (int sectionIndex, bool held) noexcept
{
    if (isSectionIndex (sectionIndex))
        spaceKnobHeld[(size_t) sectionIndex].store (held, std::memory_order_relaxed);
}

void ChorusEngine::setSwirlKnobHeld (int sectionIndex, bool held) noexcept
{
    if (isSectionIndex (sectionIndex))
        swirlKnobHeld[(size_t) sectionIndex].store (held, std::memory_order_relaxed);
}

void ChorusEngine::requestShape (int sectionIndex, int shape) noexcept
{
    // Stored as given; the section clamps it to a valid shape when it reads it in setUpBlock.
    if (isSectionIndex (sectionIndex))
        sections[(size_t) sectionIndex].waveformIndex.store (shape, std::memory_order_relaxed);
}

SectionBlockContext ChorusEngine::makeSectionContext (int sectionIndex, int numChannels) noexcept
{
    SectionBlockContext context;
    context.sectionIndex = sectionIndex;
    context.sampleRate = sampleRate;
    context.mainDelayLength = mainDelayLength;
    context.numChannels = numChannels;
    context.monoLayout = monoLayout;
    context.hostBpm = hostBpm;
    context.transportHoldActive = transportStartHoldSamples > 0;
    context.vintageAmount = chain.vintageRamp.getCurrentValue();
    context.widthAmount = monoLayout ? 0.0f : clamp01 (controls.global.width);
    // The context points at the engine's own flags, so it must not outlive the engine. The section
    // reads them when it sets up the block.
    context.spaceKnobHeld = &spaceKnobHeld[(size_t) sectionIndex];
    context.swirlKnobHeld = &swirlKnobHeld[(size_t) sectionIndex];
    context.lfo.sampleRate = sampleRate;
    context.lfo.onePoleCoefficients = lfoOnePoleCoefficients.data();
    context.lfo.random = &random;
    return context;
}

void ChorusEngine::processBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (numSamples < 1 || numChannels < 1)
        return;

    chain.setRampTargets (controls.global);

    // Nothing a context holds changes before the sections have run.
    const SectionBlockContext contexts[2] { makeSectionContext (0, numChannels), makeSectionContext (1, numChannels) };
    // Both sections are set up before the size check below, so the targets follow the controls
    // even for a block that is then turned away.
    for (int s = 0; s < 2; ++s)
    {
        updateSectionRate (s, false);
        sections[(size_t) s].setUpBlock (contexts[s]);
    }

    const int wetChannels = numChannels < 2 ? 1 : 2;
    // A block larger than was prepared for leaves the host's buffer as it came in, and the hold
    // counter does not move.
    if (wetBuffer.getNumChannels() < wetChannels || wetBuffer.getNumSamples() < numSamples
        || buffer.getNumChannels() < wetChannels || buffer.getNumSamples() < numSamples)
        return;

    // The sections add to this buffer, so samples left from the last block would sound again. A
    // buffer flagged as cleared is zero already.
    if (! wetBuffer.hasBeenCleared())
        for (int ch = 0; ch < wetChannels; ++ch)
            juce::FloatVectorOperations::clear (wetBuffer.getWritePointer (ch), numSamples);
    wetBuffer.setNotClear();

    const float* inLeft = buffer.getReadPointer (0);
    const float* inRight = wetChannels > 1 ? buffer.getReadPointer (1) : inLeft;
    float* wetLeft = wetBuffer.getWritePointer (0);
    // A null right output tells the sections to fold both sides into the left one.
    float* wetRight = wetChannels > 1 ? wetBuffer.getWritePointer (1) : nullptr;

    for (int s = 0; s < 2; ++s)
        sections[(size_t) s].processBlock (contexts[s], inLeft, inRight, wetLeft, wetRight, numSamples);

    // Counted down after the sections, so a hold covers every block it reaches into: 1000 samples
    // with blocks of 512 go to 488, then 0, and two blocks run under the hold.
    transportStartHoldSamples = std::max (0, transportStartHoldSamples - numSamples);

    GlobalChain::SectionValues sectionValues;
    // Read once the sections have moved their tarv ramps over this block. One section with tarv on
    // is enough for a maximum of 1, while the depths add up.
    sectionValues.tarvMax = std::max (sections[0].tarvRamp.getCurrentValue(), sections[1].tarvRamp.getCurrentValue());
    sectionValues.depthSum = sections[0].depthRamp.getCurrentValue() + sections[1].depthRamp.getCurrentValue();
    chain.process (wetBuffer, buffer, numChannels, numSamples, monoLayout, sectionValues);
}
