#include "TarvoloAudioProcessor.h"

#include "ChorusEngine.h"
#include "EngineControls.h"
#include "DspUnits.h"
#include "JuceCompat.h"
#include "../editor/TarvoloAudioProcessorEditor.h"
#include "../state/PresetLibrary.h"

#include <cmath>

std::atomic<float> missingParameterValue { 0.0f };
const juce::Identifier olvAaxAutomationParameter { "olvAaxAutomationParameter" };

namespace
{
template <typename Smoothed>
void setRampLength (Smoothed& smoothed, double sampleRate, double seconds)
{
    smoothed.reset (sampleRate, seconds);
}
} // namespace

//==============================================================================
TarvoloAudioProcessor::TarvoloAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "TarvoloParams", createParameterLayout()),
      asyncPoller ([this] { onAsyncPoll(); }),
      chorusEngine (std::make_unique<ChorusEngine>())
{
    presetLibrary = std::make_unique<PresetLibrary> (parameters, "Tarvolo");

    bypassOnValue = rawValueOrMissing ("bypassOn");
    safeLimiterModeValue = rawValueOrMissing ("safeLimiterMode");
    levelValue = rawValueOrMissing ("level");
    mixValue = rawValueOrMissing ("mix");
    depthValue = rawValueOrMissing ("depth");
    tiltValue = rawValueOrMissing ("tilt");
    satValue = rawValueOrMissing ("sat");
    widthValue = rawValueOrMissing ("width");
    hpfValue = rawValueOrMissing ("hpf");
    lpfValue = rawValueOrMissing ("lpf");
    vintageValue = rawValueOrMissing ("vintage");

    bindSectionParameters (0, "One");
    bindSectionParameters (1, "Two");

    for (auto* id : trackedParameterIds)
        parameters.addParameterListener (id, this);

    slotDirtyMasks[0].store (0);
    slotDirtyMasks[1].store (0);
    currentSlot.store (0);

    loadDefaultPresetIntoSlots();

    asyncPoller.start();
}

TarvoloAudioProcessor::~TarvoloAudioProcessor()
{
    asyncPoller.stop();
    cancelPendingUpdate();
    asyncUpdatePending.store (false);

    for (auto* id : trackedParameterIds)
        parameters.removeParameterListener (id, this);
}

const std::atomic<float>* TarvoloAudioProcessor::rawValueOrMissing (const juce::String& id)
{
    if (auto* value = parameters.getRawParameterValue (id))
        return value;
    return &missingParameterValue;
}

void TarvoloAudioProcessor::bindSectionParameters (int sectionIndex, const juce::String& sectionName)
{
    auto& values = sectionValues[(size_t) sectionIndex];
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = rawValueOrMissing (juce::String (sectionParameterStems[i]) + sectionName);

    const float waveform = readEngineControls().sections[(size_t) sectionIndex].waveform;
    chorusEngine->requestShape (sectionIndex, juce::jlimit (0, 4, (int) std::lround (waveform)));
}

EngineControls TarvoloAudioProcessor::readEngineControls() const noexcept
{
    // A parameter the tree does not hold reads as the control's default.
    auto read = [] (const std::atomic<float>* value, float fallback) noexcept
    {
        if (value == nullptr || value == &missingParameterValue)
            return fallback;
        return value->load (std::memory_order_relaxed);
    };

    static_assert (SectionControls::numControls == (int) sectionParameterStems.size());

    EngineControls controls;
    for (size_t s = 0; s < 2; ++s)
    {
        auto& section = controls.sections[s];
        for (size_t i = 0; i < SectionControls::members.size(); ++i)
        {
            auto member = SectionControls::members[i];
            section.*member = read (sectionValues[s][i], section.*member);
        }
    }

    auto& global = controls.global;
    global.mix = read (mixValue, global.mix);
    global.depth = read (depthValue, global.depth);
    global.tilt = read (tiltValue, global.tilt);
    global.sat = read (satValue, global.sat);
    global.width = read (widthValue, global.width);
    global.hpf = read (hpfValue, global.hpf);
    global.lpf = read (lpfValue, global.lpf);
    global.vintage = read (vintageValue, global.vintage);
    return controls;
}

void TarvoloAudioProcessor::loadDefaultPresetIntoSlots()
{
    if (presetLibrary == nullptr)
        return;

    const auto file = presetLibrary->resolvePresetFile ("Factory/Default");

    if (file != juce::File() && ! file.isDirectory())
    {
        suppressDirtyTracking (250);
        presetLibrary->loadPresetFile (file);
        juce::MemoryBlock captured;
        captureSlotState (captured);
        {
            const juce::SpinLock::ScopedLockType lock (slotStateSpinLock);
            slotStates[0].replaceAll (captured.getData(), captured.getSize());
            slotStates[1].replaceAll (captured.getData(), captured.getSize());
        }
        currentSlot.store (0);
        slotsInitialised = true;
        slotPresetPaths[0] = "Factory/Default";
        slotPresetPaths[1] = "Factory/Default";
    }

    captureBaseline (0);
    for (int i = 0; i < numTrackedParameters; ++i)
        slotBaselines[1][(size_t) i].store (slotBaselines[0][(size_t) i].load (std::memory_order_relaxed),
                                            std::memory_order_relaxed);
    slotHasBaseline[1].store (true);
    slotDirtyMasks[0].store (0);
    slotDirtyMasks[1].store (0);
}

//==============================================================================
bool TarvoloAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (in.isDisabled() || out.isDisabled())
        return false;

    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    return (in == mono && out == mono) || (in == mono && out == stereo) || (in == stereo && out == stereo);
}

void TarvoloAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const juce::ScopedLock lock (stateLock);

    initialiseSlotsIfNeeded();

    engineSampleRate = (float) std::max (sampleRate, 1.0);
    isMonoLayout = getMainBusNumInputChannels() == 1 && getMainBusNumOutputChannels() == 1;

    const double rate = std::max (sampleRate, 1.0);
    setRampLength (bypassMix, rate, 0.020);

    bypassMix.setCurrentAndTargetValue (bypassOnValue->load() > 0.5f ? 0.0f : 1.0f);

    const int channels = juce::jlimit (1, 2, getTotalNumOutputChannels());
    preparedBlockSize = std::max (maximumExpectedSamplesPerBlock, 1);

    bypassDryBuffer.setSize (channels, preparedBlockSize, false, false, true);

    prepareChorusEngine (rate, preparedBlockSize);
    updateLfoRates();

    setLatencySamples (0);

    safetyLimiter.prepare (sampleRate, juce::jlimit (0, 2, (int) std::lround (safeLimiterModeValue->load())));
}

void TarvoloAudioProcessor::reset()
{
    safetyLimiter.reset();
    outputFilters.reset();
    resetChorusEngine();
}

//==============================================================================
void TarvoloAudioProcessor::prepareChorusEngine (double sampleRate, int maximumBlockSize)
{
    chorusEngine->setControls (readEngineControls());
    chorusEngine->setMonoLayout (isMonoLayout);
    chorusEngine->prepare (sampleRate, maximumBlockSize, juce::jlimit (1, 2, getTotalNumOutputChannels()));

    levelSmoother.reset (std::max (sampleRate, 1.0), 0.020);
    levelSmoother.setCurrentAndTargetValue (levelValue->load());
    prepareOutputFilters (std::max (sampleRate, 1.0));
}

ChorusEngine& TarvoloAudioProcessor::getChorusEngine() noexcept
{
    return *chorusEngine;
}

void TarvoloAudioProcessor::requestSectionShape (int sectionIndex, int shape) noexcept
{
    chorusEngine->requestShape (sectionIndex, shape);
}

void TarvoloAudioProcessor::resetChorusEngine()
{
    chorusEngine->setControls (readEngineControls());
    chorusEngine->reset();
}

void TarvoloAudioProcessor::processChorusBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    chorusEngine->setControls (readEngineControls());
    chorusEngine->setMonoLayout (isMonoLayout);
    chorusEngine->processBlock (buffer, numChannels, numSamples);
}

void TarvoloAudioProcessor::updateSectionRate (int sectionIndex, bool force)
{
    chorusEngine->setControls (readEngineControls());
    chorusEngine->updateSectionRate (sectionIndex, force);
}

void TarvoloAudioProcessor::updateLfoRates()
{
    chorusEngine->setControls (readEngineControls());
    chorusEngine->updateLfoRates();
}

void TarvoloAudioProcessor::releaseResources()
{
    cancelPendingUpdate();
    asyncUpdatePending.store (false);
}

void TarvoloAudioProcessor::prepareOutputFilters (double sampleRate)
{
    outputFilters.prepare (sampleRate);
}

//==============================================================================
void TarvoloAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();
    if (n <= 0 || c <= 0)
        return;

    if (preparedBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();
    isMonoLayout = ins == 1 && outs == 1;
    const bool monoToStereo = ins == 1 && outs >= 2 && c >= 2;
    const int ch = std::min (c, 2);

    bypassMix.setTargetValue (bypassOnValue->load() > 0.5f ? 0.0f : 1.0f);
    const bool bypassInPlay = bypassMix.isSmoothing() || bypassMix.getCurrentValue() < 0.9999f
                           || bypassMix.getTargetValue() < 0.9999f;

    bool playing = wasPlaying;
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            playing = position->getIsPlaying();
            if (const auto bpm = position->getBpm();
                bpm.hasValue() && *bpm > 0.0 && ! olv::approximatelyEqual (*bpm, chorusEngine->getHostBpm()))
            {
                chorusEngine->setControls (readEngineControls());
                chorusEngine->setHostBpm (*bpm);
            }
        }
    }

    if (playing && ! wasPlaying)
        chorusEngine->holdTransportStart ((int) std::lround (engineSampleRate * 0.06f));
    wasPlaying = playing;

    olv::setTargetIfChanged (levelSmoother, levelValue->load());
    const bool levelRamping = levelSmoother.isSmoothing();
    const float blockGain = dbToGain (levelSmoother.getCurrentValue());

    auto* const* channelData = buffer.getArrayOfWritePointers();

    for (int offset = 0; offset < n; offset += preparedBlockSize)
    {
        const int m = std::min (n - offset, preparedBlockSize);
        juce::AudioBuffer<float> chunk (channelData, c, offset, m);

        if (monoToStereo)
            chunk.copyFrom (1, 0, chunk, 0, 0, m);

        for (int channel = ins; channel < std::min (outs, c); ++channel)
            if (! (monoToStereo && channel == 1))
                chunk.clear (channel, 0, m);

        if (bypassInPlay)
            for (int channel = 0; channel < ch; ++channel)
                bypassDryBuffer.copyFrom (channel, 0, chunk, channel, 0, m);

        processChorusBlock (chunk, ch, m);

        if (levelRamping)
        {
            for (int i = 0; i < m; ++i)
            {
                const float gain = dbToGain (levelSmoother.getNextValue());
                for (int channel = 0; channel < ch; ++channel)
                    chunk.getWritePointer (channel)[i] *= gain;
            }
        }
        else
        {
            for (int channel = 0; channel < ch; ++channel)
                chunk.applyGain (channel, 0, m, blockGain);
        }

        outputFilters.process (chunk, ch, m);

        applySafetyLimiter (chunk, ch, m);

        if (bypassInPlay)
        {
            auto* left = chunk.getWritePointer (0);
            auto* right = ch == 2 ? chunk.getWritePointer (1) : nullptr;
            const auto* dryLeft = bypassDryBuffer.getReadPointer (0);
            const auto* dryRight = ch == 2 ? bypassDryBuffer.getReadPointer (1) : nullptr;
            for (int i = 0; i < m; ++i)
            {
                const float b = bypassMix.getNextValue();
                left[i] = dryLeft[i] + (left[i] - dryLeft[i]) * b;
                if (right != nullptr)
                    right[i] = dryRight[i] + (right[i] - dryRight[i]) * b;
            }
        }
    }

    if (! levelRamping)
        levelSmoother.skip (n);
    if (! bypassInPlay)
        bypassMix.skip (n);
}

void TarvoloAudioProcessor::applySafetyLimiter (juce::AudioBuffer<float>& buffer, int numChannels,
                                                int numSamples) noexcept
{
    const int mode = juce::jlimit (0, 2, (int) std::lround (safeLimiterModeValue->load()));
    safetyLimiter.process (buffer, numChannels, numSamples, mode, engineSampleRate);
}

//==============================================================================
void TarvoloAudioProcessor::setSpaceKnobHeld (int sectionIndex, bool held) noexcept
{
    chorusEngine->setSpaceKnobHeld (sectionIndex, held);
}

void TarvoloAudioProcessor::setSwirlKnobHeld (int sectionIndex, bool held) noexcept
{
    chorusEngine->setSwirlKnobHeld (sectionIndex, held);
}

void TarvoloAudioProcessor::onAsyncPoll()
{
    handleAsyncUpdate();
}

void TarvoloAudioProcessor::handleAsyncUpdate()
{
    if (dirtyRecomputeRequested.exchange (false))
    {
        const juce::ScopedLock lock (stateLock);
        recomputeDirtyMask (currentSlot.load());
    }

    setLatencySamples (0);

    if (asyncUpdatePending.exchange (false))
        sendChangeMessage();
}

void TarvoloAudioProcessor::requestDirtyRecompute() noexcept
{
    dirtyRecomputeRequested.store (true, std::memory_order_release);
    asyncPoller.requestRun();
}

juce::AudioProcessorEditor* TarvoloAudioProcessor::createEditor()
{
    return new TarvoloAudioProcessorEditor (*this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarvoloAudioProcessor();
}
