/*
 * Connects the host to the chorus engine, the preset slots and the saved state. The constructor
 * looks up each parameter's atomic once; readEngineControls then gathers those values into one
 * struct, which is handed to the engine before it prepares, resets or renders. A block passes
 * through the engine, the level gain, the output filters and the limiter, and is blended with the
 * dry copy last. prepareToPlay has to come before processing, since it sets the block size that
 * bounds the dry buffer and the chunks. Parameter changes reach the slots through
 * trackedParameterChanged, and the polled callback later does the dirty recompute and the change
 * message.
 */
#include "TarvoloAudioProcessor.h"

#include "ChorusEngine.h"
#include "EngineControls.h"
#include "DspUnits.h"
#include "JuceCompat.h"
#include "../editor/TarvoloAudioProcessorEditor.h"
#include "../state/PresetLibrary.h"

#include <cmath>
#include <tuple>
#include <utility>

// Its address marks a parameter the tree does not hold, and its value makes a plain load() read 0.
std::atomic<float> missingParameterValue { 0.0f };
const juce::Identifier olvAaxAutomationParameter { "olvAaxAutomationParameter" };

namespace
{
// A linear juce::SmoothedValue turns this into a whole number of steps: 0.020 s at 48000 Hz gives
// 960. reset also jumps to the target, so a ramp under way ends here.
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
      chorusEngine (std::make_unique<ChorusEngine>()),
      asyncPoller ([this] { onAsyncPoll(); }),
      slots (parameters, stateLock, [this] { asyncPoller.requestRun(); }, [this] { reportParameterValuesToHost(); }),
      hostState ({ parameters, stateLock, slots, developerRecord, uiShortcutsEnabled }),
      randomiser (parameters),
      trackedListeners (parameters, [this] (int index, float value) { trackedParameterChanged (index, value); })
{
    // The processor keeps the library, while the slots, host state and randomiser receive a raw
    // pointer to it.
    presetLibrary = std::make_unique<PresetLibrary> (parameters, "Tarvolo");
    slots.setPresetLibrary (presetLibrary.get());
    hostState.setPresetLibrary (presetLibrary.get());
    randomiser.setPresetLibrary (presetLibrary.get());

    // Looked up once here, so the audio callback loads through a pointer instead of searching by
    // id.
    bypassOnValue = rawValueOrMissing (ParamId::bypassOn);
    safeLimiterModeValue = rawValueOrMissing (ParamId::safeLimiterMode);
    levelValue = rawValueOrMissing (ParamId::level);
    mixValue = rawValueOrMissing (ParamId::mix);
    depthValue = rawValueOrMissing (ParamId::depth);
    tiltValue = rawValueOrMissing (ParamId::tilt);
    satValue = rawValueOrMissing (ParamId::sat);
    widthValue = rawValueOrMissing (ParamId::width);
    hpfValue = rawValueOrMissing (ParamId::hpf);
    lpfValue = rawValueOrMissing (ParamId::lpf);
    vintageValue = rawValueOrMissing (ParamId::vintage);

    // Binding a section calls readEngineControls, which goes through the global pointers as well,
    // so those are set first.
    bindSectionParameters (0, "One");
    bindSectionParameters (1, "Two");

    loadDefaultPresetIntoSlots();

    // Started last, so the polled callback meets bound parameters and initialised slots.
    asyncPoller.start();
}

TarvoloAudioProcessor::~TarvoloAudioProcessor()
{
    // Polling ends before the pending request is dropped, and before the members the callback uses
    // are destroyed.
    asyncPoller.stop();
    slots.clearChangeMessageRequest();
}

// Never returns null, which is why callers such as prepareToPlay can load without a check. A
// missing bypass parameter thus reads 0, meaning not bypassed.
const std::atomic<float>* TarvoloAudioProcessor::rawValueOrMissing (const juce::String& id)
{
    if (auto* value = parameters.getRawParameterValue (id))
        return value;
    return &missingParameterValue;
}

// Each id is a stem followed by the section name, and the pointers keep the order of
// sectionParameterStems, which readEngineControls relies on.
void TarvoloAudioProcessor::bindSectionParameters (int sectionIndex, const juce::String& sectionName)
{
    auto& values = sectionValues[(size_t) sectionIndex];
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = rawValueOrMissing (juce::String (sectionParameterStems[i]) + sectionName);

    // The engine gets its first shape from the current value here, without waiting for a parameter
    // change; later changes arrive through trackedParameterChanged.
    const float waveform = readEngineControls().sections[(size_t) sectionIndex].waveform;
    chorusEngine->requestShape (sectionIndex, juce::jlimit (0, 4, (int) std::lround (waveform)));
}

namespace
{
// The section control indices, each as its own compile-time constant.
template <size_t... I>
constexpr auto sectionControlIndices (std::index_sequence<I...>) noexcept
{
    // Each index lives in the type of its tuple element, so it stays a constant expression after
    // std::apply hands it on as an argument.
    return std::tuple<std::integral_constant<size_t, I>...> {};
}
} // namespace

// Takes a snapshot by value. Each load is atomic by itself, but the set is not: a change made
// during the reads may show in some members and not yet in others.
EngineControls TarvoloAudioProcessor::readEngineControls() const noexcept
{
    // A parameter the tree does not hold reads as the control's default.
    auto read = [] (const std::atomic<float>* value, float fallback) noexcept
    {
        // The address is compared, not the value, so a real parameter standing at 0 is still read
        // as 0. Null covers a pointer that is not bound yet.
        if (value == nullptr || value == &missingParameterValue)
            return fallback;
        return value->load (std::memory_order_relaxed);
    };

    // One index picks both the parameter pointer and the control member, so the two tables must
    // match in length; their order has to be kept in step by hand.
    static_assert (SectionControls::numControls == (int) sectionParameterStems.size());

    // Each member read at a place known to the compiler, without a loop over member pointers.
    auto readSection = [&read] (SectionControls& section, const auto& values, auto... i) noexcept
    {
        ((section.*SectionControls::members[i] = read (values[i], section.*SectionControls::members[i])), ...);
    };
    auto readSections = [&] (EngineControls& c, auto indices) noexcept
    {
        // Unpacks the indices into a parameter pack, which readSection folds over into one
        // assignment per control.
        std::apply ([&] (auto... i) {
            for (size_t s = 0; s < 2; ++s)
                readSection (c.sections[s], sectionValues[s], i...);
        }, indices);
    };

    // Starts from the struct's own defaults, which each read below passes in as its fallback.
    EngineControls controls;
    readSections (controls, sectionControlIndices (std::make_index_sequence<SectionControls::numControls>()));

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

    const auto file = presetLibrary->resolvePresetFile (factoryDefaultKey);
    // An empty juce::File means that no file was resolved; a directory is refused too.
    const bool found = file != juce::File() && ! file.isDirectory();

    if (found)
    {
        // Comes before the load, because loading changes parameters that the slots track.
        slots.suppressDirtyTracking (250);
        presetLibrary->loadPresetFile (file);
    }

    // Runs with or without a preset, so the slots are filled from the live parameters either way;
    // the flag tells which case it was.
    slots.initialiseFromLiveState (found);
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

    // Mono to mono, mono to stereo and stereo to stereo are accepted. Stereo to mono is refused,
    // as nothing here folds two channels into one.
    return (in == mono && out == mono) || (in == mono && out == stereo) || (in == stereo && out == stereo);
}

void TarvoloAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The same lock guards the dirty recompute in handleAsyncUpdate, so the two cannot overlap.
    const juce::ScopedLock lock (stateLock);

    slots.initialiseSlotsIfNeeded();

    engineSampleRate = (float) std::max (sampleRate, 1.0);
    monoLayout = getMainBusNumInputChannels() == 1 && getMainBusNumOutputChannels() == 1;

    const double rate = std::max (sampleRate, 1.0);
    setRampLength (bypassMix, rate, 0.020);

    // The mix is the share of processed signal: 1 is fully processed, 0 fully dry. It is set
    // without a ramp, so playback does not open with a bypass fade.
    bypassMix.setCurrentAndTargetValue (bypassOnValue->load() > 0.5f ? 0.0f : 1.0f);

    const int channels = juce::jlimit (1, 2, getTotalNumOutputChannels());
    // At least 1, because processBlock takes 0 or less as not prepared and uses this as the step
    // of its chunk loop.
    preparedBlockSize = std::max (maximumExpectedSamplesPerBlock, 1);

    // Old contents are neither kept nor cleared, and memory that is large enough is reused. That
    // is fine because processBlock fills the part it reads.
    bypassDryBuffer.setSize (channels, preparedBlockSize, false, false, true);

    // Needs monoLayout from above, which it passes to the engine.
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
    // Controls and layout go in ahead of prepare, so the engine prepares with the current
    // settings.
    chorusEngine->setControls (readEngineControls());
    chorusEngine->setMonoLayout (monoLayout);
    chorusEngine->prepare (sampleRate, maximumBlockSize, juce::jlimit (1, 2, getTotalNumOutputChannels()));

    // Level changes ramp over 20 ms, but the first value is taken at once, so there is no fade in
    // from an old level.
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
    // Handed over first, so the engine resets to the present parameter values.
    chorusEngine->setControls (readEngineControls());
    chorusEngine->reset();
}

void TarvoloAudioProcessor::processChorusBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples)
{
    // Runs once per chunk, so a block longer than the prepared size can pick up a parameter change
    // at a chunk border.
    chorusEngine->setControls (readEngineControls());
    chorusEngine->setMonoLayout (monoLayout);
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
    slots.clearChangeMessageRequest();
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

    // Before prepareToPlay the dry buffer has no size and the chunk loop below would step by 0, so
    // the block is silenced instead.
    if (preparedBlockSize <= 0)
    {
        buffer.clear();
        return;
    }

    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();
    monoLayout = ins == 1 && outs == 1;
    // Needs a second channel in the buffer itself, not just in the layout, because the copy below
    // writes to channel 1.
    const bool monoToStereo = ins == 1 && outs >= 2 && c >= 2;
    const int ch = std::min (c, 2);

    bypassMix.setTargetValue (bypassOnValue->load() > 0.5f ? 0.0f : 1.0f);
    // True while the mix is moving, resting below full, or about to leave it. Fixed for the whole
    // block, so every chunk that blends has also stored its dry copy.
    const bool bypassInPlay = bypassMix.isSmoothing() || bypassMix.getCurrentValue() < 0.9999f
                           || bypassMix.getTargetValue() < 0.9999f;

    // Without a play head or position the last state stands, so a gap in the host's information is
    // not mistaken for a stop followed by a start.
    bool playing = wasPlaying;
    if (auto* hostPlayHead = getPlayHead())
    {
        if (const auto position = hostPlayHead->getPosition())
        {
            playing = position->getIsPlaying();
            // The tempo is passed on when it is present, positive and different from the engine's,
            // which spares the engine repeated updates at a steady tempo.
            if (const auto bpm = position->getBpm();
                bpm.hasValue() && *bpm > 0.0 && ! olv::approximatelyEqual (*bpm, chorusEngine->getHostBpm()))
            {
                chorusEngine->setControls (readEngineControls());
                chorusEngine->setHostBpm (*bpm);
            }
        }
    }

    // Acts on the change from stopped to playing, not on every playing block. At 48000 Hz the hold
    // is 2880 samples.
    if (playing && ! wasPlaying)
        chorusEngine->holdTransportStart ((int) std::lround (engineSampleRate * 0.06f));
    wasPlaying = playing;

    // The target is set before isSmoothing is asked, so a level change ramps from this very block
    // on.
    olv::setTargetIfChanged (levelSmoother, levelValue->load());
    const bool levelRamping = levelSmoother.isSmoothing();
    // The decibel conversion is skipped when the engine reports that it reuses unchanged work, a
    // gain has been stored and the level is exactly the same.
    if (const float db = levelSmoother.getCurrentValue();
        ! (chorusEngine->reusesUnchangedBlockWork() && levelGainSet && db == levelGainDb))
    {
        levelGainDb = db;
        levelGain = dbToGain (db);
        levelGainSet = true;
    }
    const float blockGain = levelGain;

    auto* const* channelData = buffer.getArrayOfWritePointers();

    // One chunk of at most the prepared size, in place.
    auto processChunk = [&] (juce::AudioBuffer<float>& chunk, const int m)
    {
        // The engine then gets the mono input on both channels.
        if (monoToStereo)
            chunk.copyFrom (1, 0, chunk, 0, 0, m);

        // Output channels with no input may hold leftovers from the host, so they are cleared. In
        // mono to stereo, channel 1 has just received the copy and is left alone.
        for (int channel = ins; channel < std::min (outs, c); ++channel)
            if (! (monoToStereo && channel == 1))
                chunk.clear (channel, 0, m);

        // Taken after the mono copy and before the engine overwrites the chunk in place, so the
        // dry side has both channels. The buffer holds preparedBlockSize samples, hence the limit
        // on m.
        if (bypassInPlay)
            for (int channel = 0; channel < ch; ++channel)
                bypassDryBuffer.copyFrom (channel, 0, chunk, channel, 0, m);

        processChorusBlock (chunk, ch, m);

        if (levelRamping)
        {
            for (int i = 0; i < m; ++i)
            {
                // One step per sample frame, shared by the channels; stepping inside the channel
                // loop would run the ramp twice as fast in stereo and give the sides different
                // gains.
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

        // Placed after the gain and filters, so it acts on the level they produce. The bypass
        // blend follows, so the dry signal does not pass through the limiter.
        applySafetyLimiter (chunk, ch, m);

        // With dry 0.2, processed 0.6 and a mix of 0.25 the blend gives 0.2 + 0.4 * 0.25 = 0.3. A
        // ramp that ends within one chunk brings the next chunk here.
        if (bypassInPlay && ! bypassMix.isSmoothing())
        {
            // Settled (bypassed): one mix amount for the block.
            const float b = bypassMix.getCurrentValue();
            for (int channel = 0; channel < ch; ++channel)
            {
                float* __restrict wetOut = chunk.getWritePointer (channel);
                const float* __restrict dry = bypassDryBuffer.getReadPointer (channel);
                for (int i = 0; i < m; ++i)
                    wetOut[i] = dry[i] + (wetOut[i] - dry[i]) * b;
            }
        }
        else if (bypassInPlay)
        {
            auto* left = chunk.getWritePointer (0);
            auto* right = ch == 2 ? chunk.getWritePointer (1) : nullptr;
            const auto* dryLeft = bypassDryBuffer.getReadPointer (0);
            const auto* dryRight = ch == 2 ? bypassDryBuffer.getReadPointer (1) : nullptr;
            for (int i = 0; i < m; ++i)
            {
                // Advanced once per frame for both channels, so the sides fade together.
                const float b = bypassMix.getNextValue();
                left[i] = dryLeft[i] + (left[i] - dryLeft[i]) * b;
                if (right != nullptr)
                    right[i] = dryRight[i] + (right[i] - dryRight[i]) * b;
            }
        }
    };

    // A block that fits is its own chunk; a longer one goes through in chunks that refer to it.
    if (n <= preparedBlockSize)
    {
        processChunk (buffer, n);
    }
    else
    {
        // With 1200 samples and a prepared size of 512, the chunks are 512, 512 and 176.
        for (int offset = 0; offset < n; offset += preparedBlockSize)
        {
            const int m = std::min (n - offset, preparedBlockSize);
            // Refers to the host's samples from offset on without copying, so the in-place work
            // lands directly in the caller's buffer.
            juce::AudioBuffer<float> chunk (channelData, c, offset, m);
            processChunk (chunk, m);
        }
    }

    // A smoother used in the loops above has already moved sample by sample; skipping is for the
    // one they left untouched, so neither is advanced twice.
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

bool TarvoloAudioProcessor::isSpaceKnobHeld (int sectionIndex) const noexcept
{
    // The range check comes first and short-circuits, so an index other than 0 or 1 gives false
    // without touching the array.
    return (sectionIndex == 0 || sectionIndex == 1)
        && chorusEngine->spaceKnobHeld[(size_t) sectionIndex].load (std::memory_order_relaxed);
}

bool TarvoloAudioProcessor::isSwirlKnobHeld (int sectionIndex) const noexcept
{
    return (sectionIndex == 0 || sectionIndex == 1)
        && chorusEngine->swirlKnobHeld[(size_t) sectionIndex].load (std::memory_order_relaxed);
}

void TarvoloAudioProcessor::onAsyncPoll()
{
    handleAsyncUpdate();
}

void TarvoloAudioProcessor::handleAsyncUpdate()
{
    // The mask is brought up to date before the change message goes out, so listeners that query
    // it see the new state.
    if (slots.takeDirtyRecomputeRequest())
    {
        const juce::ScopedLock lock (stateLock);
        slots.recomputeDirtyMask (slots.getCurrentSlot());
    }

    if (slots.takeChangeMessageRequest())
        sendChangeMessage();
}

//==============================================================================
void TarvoloAudioProcessor::trackedParameterChanged (int trackedIndex, float newValue) noexcept
{
    // Positions are worked out at compile time, so a callback compares integers rather than id
    // strings.
    static constexpr int waveformPositions[2] = { trackedIndexOf (ParamId::waveformOne),
                                                  trackedIndexOf (ParamId::waveformTwo) };

    for (size_t s = 0; s < 2; ++s)
    {
        if (trackedIndex == waveformPositions[s])
        {
            // Fractions are cut off, so 2.9 gives shape 2, and values outside 0 to 4 are clamped.
            // NaN and infinity become 0, which keeps the cast to int defined.
            const float shape = std::isfinite (newValue) ? juce::jlimit (0.0f, 4.0f, std::trunc (newValue)) : 0.0f;
            requestSectionShape ((int) s, (int) shape);
        }
    }

    // Waveform changes go on to the slots as well, like those of the other tracked parameters.
    slots.parameterChanged (trackedIndex, newValue);
}

void TarvoloAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // A negative index means the id is not tracked, and the change is ignored.
    const int index = trackedIndexOf (parameterID.toRawUTF8());
    if (index >= 0)
        trackedParameterChanged (index, newValue);
}

float TarvoloAudioProcessor::sanitiseParameterValue (const juce::String& parameterId,
                                                     float normalisedValue) const noexcept
{
    // The parameter and its dirty group are both looked up by id, and the rule itself lives in
    // ParameterValues, as it does for valuesMatchForDirty.
    return ParameterValues::sanitise (parameters.getParameter (parameterId), dirtyGroupOf (parameterId),
                                      normalisedValue);
}

bool TarvoloAudioProcessor::valuesMatchForDirty (const juce::String& parameterId, float a, float b) const noexcept
{
    return ParameterValues::matchForDirty (parameters.getParameter (parameterId), dirtyGroupOf (parameterId), a, b);
}

//==============================================================================
void TarvoloAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    hostState.write (destData);
}

void TarvoloAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    hostState.read (data, sizeInBytes);
}

void TarvoloAudioProcessor::randomiseParameters (juce::Random& generator)
{
    randomiser.randomise (generator, getTotalNumOutputChannels());
    // The random values differ from what the slot held, so its dirty mask is computed afresh at
    // once instead of at the next poll.
    slots.recomputeDirtyMask (slots.getCurrentSlot());
}

juce::AudioProcessorEditor* TarvoloAudioProcessor::createEditor()
{
    // Ownership passes to the caller, and the editor keeps to this processor, which must outlive
    // it.
    return new TarvoloAudioProcessorEditor (*this);
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TarvoloAudioProcessor();
}
