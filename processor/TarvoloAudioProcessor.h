#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "HostValueReporter.h"
#include "MessageThreadPoller.h"
#include "OutputFilters.h"
#include "ParameterLayout.h"
#include "SafetyLimiter.h"
#include "TrackedParameterListeners.h"
#include "../state/DeveloperState.h"
#include "../state/HostStateCodec.h"
#include "../state/ParameterSanitising.h"
#include "../state/Randomiser.h"
#include "../state/SlotStore.h"

#include <array>
#include <atomic>
#include <memory>

class ChorusEngine;
struct EngineControls;
class PresetLibrary;

// Stands in for a parameter the tree does not hold, so value pointers are never null.
extern std::atomic<float> missingParameterValue;

// Component property key by which the automation hooks find a control's parameter.
extern const juce::Identifier olvAaxAutomationParameter;

// The plug-in's processor and the composition root of one instance: it owns the parameter
// tree, the engine, the A/B slots with their host-state codec, the developer record, the preset
// library and the message-thread poller, and forwards the slot, preset and randomise operations
// to them.
class TarvoloAudioProcessor : public juce::AudioProcessor,
                              public juce::ChangeBroadcaster,
                              public juce::AudioProcessorValueTreeState::Listener
{
public:
    TarvoloAudioProcessor();
    ~TarvoloAudioProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "Tarvolo"; }

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 2.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void reset() override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // A tracked parameter changed (any thread). The tree reaches the indexed listeners directly;
    // this entry looks the identifier up for other callers.
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    // The poller's callback (message thread): the owed mask recompute and change message.
    void handleAsyncUpdate();

    bool isStateA() const noexcept { return slots.isStateA(); }
    int getCurrentSlot() const noexcept { return slots.getCurrentSlot(); }
    void setSpaceKnobHeld (int sectionIndex, bool held) noexcept;
    void setSwirlKnobHeld (int sectionIndex, bool held) noexcept;
    bool isSpaceKnobHeld (int sectionIndex) const noexcept;
    bool isSwirlKnobHeld (int sectionIndex) const noexcept;
    PresetLibrary* getPresetLibrary() const noexcept { return presetLibrary.get(); }
    int getStateChangeCounter() const noexcept { return slots.getStateChangeCounter(); }
    int getPreparedBlockSize() const noexcept { return preparedBlockSize; }

    //==============================================================================
    // Chorus engine
    void prepareChorusEngine (double sampleRate, int blockSize);
    void resetChorusEngine();
    void processChorusBlock (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples);
    void updateSectionRate (int sectionIndex, bool force);
    void updateLfoRates();
    void prepareOutputFilters (double sampleRate);
    // The engine's controls from the parameters' current values.
    EngineControls readEngineControls() const noexcept;
    // The engine itself, for tests and tools that look inside it.
    ChorusEngine& getChorusEngine() noexcept;
    // The LFO shape a section should move to (the parameter listener's entry point).
    void requestSectionShape (int sectionIndex, int shape) noexcept;

    // Output stage
    void applySafetyLimiter (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept;

    //==============================================================================
    // A/B slots and modified tracking (message thread; each takes stateLock)
    void switchToStateA() { slots.switchToSlot (0); }
    void switchToStateB() { slots.switchToSlot (1); }
    bool copySlotState (int fromSlot, int toSlot) { return slots.copySlotState (fromSlot, toSlot); }
    bool resetSlotToDefaults (int slot) { return slots.resetSlotToDefaults (slot); }
    void setSlotPreset (int slot, const juce::String& presetKey) { slots.setSlotPreset (slot, presetKey); }
    juce::String getSlotPresetPath (int slot) const { return slots.getSlotPresetPath (slot); }
    bool getSlotState (int slot, juce::MemoryBlock& destination) { return slots.getSlotState (slot, destination); }
    bool setSlotState (int slot, const juce::MemoryBlock& block) { return slots.setSlotState (slot, block); }
    bool isValidSlotState (const juce::MemoryBlock& block) const { return slots.isValidSlotState (block); }
    void getSlotBaseline (int slot, std::vector<float>& destination) const { slots.getSlotBaseline (slot, destination); }
    void setSlotMetadata (int slot, const juce::String& presetKey, juce::uint64 dirtyMask, bool hasBaseline,
                          const std::vector<float>& baseline)
    {
        slots.setSlotMetadata (slot, presetKey, dirtyMask, hasBaseline, baseline);
    }
    void captureBaseline (int slot) { slots.captureBaseline (slot); }
    void recomputeDirtyMask (int slot) { slots.recomputeDirtyMask (slot); }
    juce::MemoryBlock writeBaselineRecord (int slot) const { return slots.writeBaselineRecord (slot); }
    bool readBaselineRecord (std::array<float, numTrackedParameters>& stagingBaseline,
                             const juce::MemoryBlock& record) const
    {
        return slots.readBaselineRecord (stagingBaseline, record);
    }
    void suppressDirtyTracking (int milliseconds = 250) noexcept { slots.suppressDirtyTracking (milliseconds); }
    bool isDirtyTrackingSuppressed() const noexcept { return slots.isDirtyTrackingSuppressed(); }
    // After a state apply or preset load: hosts that read values only from the wrapper learn them all.
    void reportParameterValuesToHost() noexcept { hostValueReporter.requestReport(); }

    // Read by the editor without a lock.
    juce::uint64 getSlotDirtyMask (int slot) const noexcept { return slots.getDirtyMask (slot); }
    bool slotHasBaseline (int slot) const noexcept { return slots.hasBaseline (slot); }

    SlotStore& getSlotStore() noexcept { return slots; }
    const SlotStore& getSlotStore() const noexcept { return slots; }
    TrackedParameterListeners& getTrackedParameterListeners() noexcept { return trackedListeners; }

    // Value sanitising and dirty comparison; an identifier the tree lacks is only clamped.
    float sanitiseParameterValue (const juce::String& parameterId, float normalisedValue) const noexcept;
    bool valuesMatchForDirty (const juce::String& parameterId, float a, float b) const noexcept;

    // Slot tree operations (direct PARAM children of the root)
    static bool findParamEntry (const juce::ValueTree& tree, const juce::String& parameterId)
    {
        return SlotTree::findParamEntry (tree, parameterId);
    }
    void ensureParamEntry (juce::ValueTree& tree, const juce::String& parameterId) const
    {
        SlotTree::ensureParamEntry (parameters, tree, parameterId);
    }
    void ensureTrackedParamEntries (juce::ValueTree& tree) const { SlotTree::ensureTrackedParamEntries (parameters, tree); }
    static void removeParamEntry (juce::ValueTree& tree, const juce::String& parameterId)
    {
        SlotTree::removeParamEntry (tree, parameterId);
    }
    static bool carryOverParamValue (const juce::ValueTree& liveTree, juce::ValueTree& newTree,
                                     const juce::String& parameterId)
    {
        return SlotTree::carryOverParamValue (liveTree, newTree, parameterId);
    }
    static void stripNonSlotProperties (juce::ValueTree& tree) { SlotTree::stripNonSlotProperties (tree); }
    void resetParamValuesToDefaults (juce::ValueTree& tree) const { SlotTree::resetParamValuesToDefaults (parameters, tree); }
    void sanitiseParamValues (juce::ValueTree& tree) const { SlotTree::sanitiseParamValues (parameters, tree); }

    // Developer record
    DeveloperState getDeveloperState() const { return developerRecord.get(); }
    void setDeveloperState (const DeveloperState& values) { developerRecord.set (values); }

    // Randomise (message thread), then the current slot's mask is recomputed.
    void randomiseParameters (juce::Random& generator);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

    // Read-only views of the output stage, for tests and the editor.
    bool isMonoLayout() const noexcept { return monoLayout; }
    const OutputFilters& getOutputFilters() const noexcept { return outputFilters; }
    const SafetyLimiter& getSafetyLimiter() const noexcept { return safetyLimiter; }
    const juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>& getLevelSmoother() const noexcept { return levelSmoother; }

private:
    const std::atomic<float>* bypassOnValue = nullptr;
    const std::atomic<float>* safeLimiterModeValue = nullptr;
    const std::atomic<float>* levelValue = nullptr;
    const std::atomic<float>* mixValue = nullptr;
    const std::atomic<float>* depthValue = nullptr;
    const std::atomic<float>* tiltValue = nullptr;
    const std::atomic<float>* satValue = nullptr;
    const std::atomic<float>* widthValue = nullptr;
    const std::atomic<float>* hpfValue = nullptr;
    const std::atomic<float>* lpfValue = nullptr;
    const std::atomic<float>* vintageValue = nullptr;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> levelSmoother;
    // The gain of the level the last block started at, kept while the level rests there (and the
    // engine reuses unchanged block work).
    bool levelGainSet = false;
    float levelGainDb = 0.0f, levelGain = 1.0f;

    OutputFilters outputFilters;
    SafetyLimiter safetyLimiter;

    bool wasPlaying = false;
    bool monoLayout = false;
    float engineSampleRate = 44100.0f;

    juce::AudioBuffer<float> bypassDryBuffer;
    int preparedBlockSize = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassMix { 1.0f };

public:
    //==============================================================================
    // Guards the slots, their keys, baselines and mask recomputation, and preparation.
    juce::CriticalSection stateLock;
    // The editor's keyboard shortcuts are on; saved with the host state.
    bool uiShortcutsEnabled = true;

private:
    // Live values of each section's controls, in layout order; never null.
    std::array<std::array<const std::atomic<float>*, sectionParameterStems.size()>, 2> sectionValues {};
    std::unique_ptr<ChorusEngine> chorusEngine;
    std::unique_ptr<PresetLibrary> presetLibrary;
    Olvrin::rt::MessageThreadPoller asyncPoller;
    DeveloperRecord developerRecord;
    SlotStore slots;
    HostStateCodec hostState;
    Randomiser randomiser;
    TrackedParameterListeners trackedListeners;
    // Last, so its timer stops before anything it reads goes.
    HostValueReporter hostValueReporter { *this };

    void onAsyncPoll();
    void trackedParameterChanged (int trackedIndex, float newValue) noexcept;
    void bindSectionParameters (int sectionIndex, const juce::String& sectionName);
    const std::atomic<float>* rawValueOrMissing (const juce::String& id);
    void loadDefaultPresetIntoSlots();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvoloAudioProcessor)
};
