#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "MessageThreadPoller.h"
#include "OutputFilters.h"
#include "ParameterLayout.h"
#include "SafetyLimiter.h"
#include "../state/DeveloperState.h"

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

class TarvoloAudioProcessor : public juce::AudioProcessor,
                              public juce::ChangeBroadcaster,
                              public juce::AudioProcessorValueTreeState::Listener,
                              public juce::AsyncUpdater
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
    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    bool isStateA() const noexcept { return currentSlot.load() == 0; }
    void setSpaceKnobHeld (int sectionIndex, bool held) noexcept;
    void setSwirlKnobHeld (int sectionIndex, bool held) noexcept;
    PresetLibrary* getPresetLibrary() const noexcept { return presetLibrary.get(); }
    int getStateChangeCounter() const noexcept { return stateChangeCounter.load(); }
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
    // A/B slots and modified tracking
    void switchToStateA();
    void switchToStateB();
    bool copySlotState (int fromSlot, int toSlot);
    bool resetSlotToDefaults (int slot);
    void setSlotPreset (int slot, const juce::String& presetKey);
    juce::String getSlotPresetPath (int slot) const;
    bool getSlotState (int slot, juce::MemoryBlock& destination);
    bool setSlotState (int slot, const juce::MemoryBlock& block);
    bool isValidSlotState (const juce::MemoryBlock& block) const;
    void getSlotBaseline (int slot, std::vector<float>& destination) const;
    void setSlotMetadata (int slot, const juce::String& presetKey, juce::uint64 dirtyMask, bool hasBaseline,
                          const std::vector<float>& baseline);
    void captureSlotState (juce::MemoryBlock& destination);
    bool applySlotStateToParameters (const juce::MemoryBlock& block);
    void captureBaseline (int slot);
    void ensureSlotBaseline (int slot);
    void recomputeDirtyMask (int slot);
    juce::MemoryBlock writeBaselineRecord (int slot) const;
    bool readBaselineRecord (std::array<float, numTrackedParameters>& stagingBaseline,
                             const juce::MemoryBlock& record) const;
    void initialiseSlotsIfNeeded();
    void suppressDirtyTracking (int milliseconds = 250) noexcept;
    bool isDirtyTrackingSuppressed() const noexcept;
    void requestDirtyRecompute() noexcept;
    void notifyStateChanged() noexcept;

    // Value sanitising, dirty comparison and slot tree operations
    float sanitiseParameterValue (const juce::String& parameterId, float normalisedValue) const noexcept;
    bool valuesMatchForDirty (const juce::String& parameterId, float a, float b) const noexcept;
    static bool findParamEntry (const juce::ValueTree& tree, const juce::String& parameterId);
    void ensureParamEntry (juce::ValueTree& tree, const juce::String& parameterId) const;
    void ensureTrackedParamEntries (juce::ValueTree& tree) const;
    static void removeParamEntry (juce::ValueTree& tree, const juce::String& parameterId);
    static bool carryOverParamValue (const juce::ValueTree& liveTree, juce::ValueTree& newTree,
                                     const juce::String& parameterId);
    static void stripNonSlotProperties (juce::ValueTree& tree);
    void resetParamValuesToDefaults (juce::ValueTree& tree) const;
    void sanitiseParamValues (juce::ValueTree& tree) const;

    // Host state chunk and developer record
    void writeDeveloperState (juce::XmlElement& stateElement);
    void restoreDeveloperState (const juce::XmlElement& stateElement);
    void readDeveloperState (const juce::XmlElement& stateElement);
    DeveloperState getDeveloperState() const;
    bool serialiseSlotTree (const juce::ValueTree& tree, juce::MemoryBlock& destination) const;
    static juce::uint64 readDirtyMaskAttribute (const juce::XmlElement& element, const juce::String& name64,
                                                const juce::String& olderName);

    // Randomise
    void randomiseParameters (juce::Random& generator);
    void randomiseParameter (const juce::String& parameterId, juce::Random& generator);
    void setParameterWithGesture (const juce::String& parameterId, float valueInUnits);

    //==============================================================================
    juce::AudioProcessorValueTreeState parameters;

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

    DeveloperState developerState;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> levelSmoother;

    OutputFilters outputFilters;
    SafetyLimiter safetyLimiter;

    bool wasPlaying = false;
    bool isMonoLayout = false;
    float engineSampleRate = 44100.0f;

    juce::AudioBuffer<float> bypassDryBuffer;
    int preparedBlockSize = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> bypassMix { 1.0f };

    juce::CriticalSection developerStateLock;

    //==============================================================================
    // Slot state
    std::atomic<bool> asyncUpdatePending { false };
    std::atomic<int> stateChangeCounter { 0 };
    std::unique_ptr<PresetLibrary> presetLibrary;
    std::atomic<bool> dirtyRecomputeRequested { false };
    Olvrin::rt::MessageThreadPoller asyncPoller;
    juce::String slotPresetPaths[2] { "Factory/Default", "Factory/Default" };
    std::array<std::array<std::atomic<float>, numTrackedParameters>, 2> slotBaselines {};
    std::array<std::atomic<bool>, 2> slotHasBaseline { { false, false } };
    std::array<std::atomic<juce::uint64>, 2> slotDirtyMasks { { 0, 0 } };
    std::atomic<juce::uint32> dirtySuppressedUntilMs { 0 };
    juce::MemoryBlock slotStates[2];
    juce::CriticalSection stateLock;
    juce::SpinLock slotStateSpinLock;
    bool slotsInitialised = false;
    bool uiShortcutsEnabled = true;
    std::atomic<int> currentSlot { 0 };

private:
    // Live values of each section's controls, in layout order; never null.
    std::array<std::array<const std::atomic<float>*, sectionParameterStems.size()>, 2> sectionValues {};
    std::unique_ptr<ChorusEngine> chorusEngine;

    void onAsyncPoll();
    void bindSectionParameters (int sectionIndex, const juce::String& sectionName);
    const std::atomic<float>* rawValueOrMissing (const juce::String& id);
    void loadDefaultPresetIntoSlots();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvoloAudioProcessor)
};
