#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "../processor/ParameterTable.h"
#include "PresetEntry.h"

#include <array>
#include <atomic>
#include <functional>
#include <vector>

class PresetLibrary;

// The two A/B slots of one processor: slot state blocks, preset keys, baselines, dirty masks,
// the suppression window and the change notifications.
//
// Invariants: mask bits above 37 are never set; a slot without a baseline has mask 0; the
// suppression deadline only moves forward; the current slot's block is stale while it is
// current (it is refreshed on switching away, on saving and on getSlotState).
//
// Threads: parameterChanged runs on any thread and takes no lock, allocates nothing and looks the
// parameter up by its tracked index; everything else runs on the message thread under stateLock
// (recursive, owned by the processor). Lock order: stateLock, then slotStateSpinLock or the
// parameter tree's lock.
class SlotStore
{
public:
    // Raises the processor's poller; called from any thread.
    using RunRequest = std::function<void()>;

    // stateApplied runs (message thread) after a slot block became the live state.
    SlotStore (juce::AudioProcessorValueTreeState& parameters, juce::CriticalSection& stateLock,
               RunRequest requestPollerRun, std::function<void()> stateApplied = {});

    // The library consulted when a slot without preset key gets its baseline; may be null.
    void setPresetLibrary (PresetLibrary* library) noexcept { presetLibrary = library; }

    //==============================================================================
    // Current slot and what the editor reads without a lock.
    int getCurrentSlot() const noexcept { return currentSlot.load (std::memory_order_acquire); }
    bool isStateA() const noexcept { return getCurrentSlot() == 0; }
    juce::uint64 getDirtyMask (int slot) const noexcept;
    bool hasBaseline (int slot) const noexcept;
    int getStateChangeCounter() const noexcept { return stateChangeCounter.load(); }

    //==============================================================================
    // Modified tracking
    void parameterChanged (int trackedIndex, float newValue) noexcept;
    void recomputeDirtyMask (int slot);
    void captureBaseline (int slot);
    void suppressDirtyTracking (int milliseconds = 250) noexcept;
    bool isDirtyTrackingSuppressed() const noexcept;
    void notifyStateChanged() noexcept;

    // Flags the poller callback takes (exchanged with false): a recompute of the current mask,
    // a change message owed to the listeners.
    bool takeDirtyRecomputeRequest() noexcept { return dirtyRecomputeRequested.exchange (false); }
    bool takeChangeMessageRequest() noexcept { return asyncUpdatePending.exchange (false); }
    void clearChangeMessageRequest() noexcept { asyncUpdatePending.store (false); }

    //==============================================================================
    // Slot operations
    void switchToSlot (int slot);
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
    juce::MemoryBlock writeBaselineRecord (int slot) const;
    bool readBaselineRecord (std::array<float, numTrackedParameters>& stagingBaseline,
                             const juce::MemoryBlock& record) const;
    void initialiseSlotsIfNeeded();

    // The tree's binary XML; false (and an empty block) when it gives none.
    static bool serialiseSlotTree (const juce::ValueTree& tree, juce::MemoryBlock& destination);

    // The default preset's state in both slots, slot A current and both baselines equal
    // (construction); loaded is false when the preset file was missing.
    void initialiseFromLiveState (bool loaded);

    // The sanitised normalised value of tracked position i.
    float sanitiseTracked (int trackedIndex, float normalisedValue) const noexcept;

private:
    friend class HostStateCodec;
    friend struct SlotStoreTestAccess; // tests/SlotStoreTestAccess.h

    // The live tree as a slot block (bypass left out), and a block made the live state (the
    // suppression window opened, the live bypass kept).
    void captureSlotState (juce::MemoryBlock& destination);
    bool applySlotStateToParameters (const juce::MemoryBlock& block);
    // A baseline for a slot that has none (its key filled in when empty).
    void ensureSlotBaseline (int slot);

    // Both stored blocks after the current slot's block was refreshed from the live tree.
    std::array<juce::MemoryBlock, 2> refreshAndCopyBlocks();

    // What a restore commits for one slot.
    struct RestoredSlot
    {
        juce::MemoryBlock block;
        juce::String presetKey;
        std::array<float, numTrackedParameters> baseline {};
        juce::uint64 dirtyMask = 0;
    };

    // Swaps both blocks in and makes newCurrent the current slot; the current block is returned.
    juce::MemoryBlock swapInBlocks (std::array<RestoredSlot, 2>& slots, int newCurrent);
    // Keys, baselines and masks of both slots; both then have a baseline and are initialised.
    void commitMetadata (const std::array<RestoredSlot, 2>& slots);

    struct Tracked
    {
        juce::RangedAudioParameter* parameter = nullptr;
        DirtyGroup group = DirtyGroup::other;
    };

    juce::AudioProcessorValueTreeState& parameters;
    juce::CriticalSection& stateLock;
    RunRequest requestPollerRun;
    std::function<void()> stateApplied;
    PresetLibrary* presetLibrary = nullptr;
    std::array<Tracked, numTrackedParameters> tracked;

    std::atomic<bool> asyncUpdatePending { false };
    std::atomic<int> stateChangeCounter { 0 };
    std::atomic<bool> dirtyRecomputeRequested { false };
    juce::String slotPresetPaths[2] { factoryDefaultKey, factoryDefaultKey };
    std::array<std::array<std::atomic<float>, numTrackedParameters>, 2> slotBaselines {};
    std::array<std::atomic<bool>, 2> slotHasBaseline { { false, false } };
    std::array<std::atomic<juce::uint64>, 2> slotDirtyMasks { { 0, 0 } };
    std::atomic<juce::uint32> dirtySuppressedUntilMs { 0 };
    juce::MemoryBlock slotStates[2];
    juce::SpinLock slotStateSpinLock;
    bool slotsInitialised = false;
    std::atomic<int> currentSlot { 0 };

    void requestDirtyRecompute() noexcept;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotStore)
};
