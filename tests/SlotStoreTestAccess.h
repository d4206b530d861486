#pragma once

// The one way tests reach a slot store's internals: the stored blocks, the suppression deadline
// and the flags the poller takes. Everything else is tested through the public faces.

#include "state/SlotStore.h"

struct SlotStoreTestAccess
{
    static juce::MemoryBlock storedBlock (SlotStore& store, int slot)
    {
        const juce::SpinLock::ScopedLockType lock (store.slotStateSpinLock);
        return store.slotStates[slot];
    }

    static void setStoredBlock (SlotStore& store, int slot, const juce::MemoryBlock& block)
    {
        const juce::SpinLock::ScopedLockType lock (store.slotStateSpinLock);
        store.slotStates[slot].replaceAll (block.getData(), block.getSize());
    }

    // The raw key, as a host chunk may leave it (setSlotPreset trims it and takes a baseline).
    static void setPresetPath (SlotStore& store, int slot, const juce::String& key)
    {
        const juce::ScopedLock lock (store.stateLock);
        store.slotPresetPaths[slot] = key;
    }

    static juce::uint32 suppressedUntil (const SlotStore& store) { return store.dirtySuppressedUntilMs.load(); }
    static void closeSuppressionWindow (SlotStore& store) { store.dirtySuppressedUntilMs.store (0); }

    static bool slotsInitialised (const SlotStore& store) { return store.slotsInitialised; }
    static void setSlotsInitialised (SlotStore& store, bool initialised) { store.slotsInitialised = initialised; }

    static bool dirtyRecomputeRequested (const SlotStore& store) { return store.dirtyRecomputeRequested.load(); }
    static void setHasBaseline (SlotStore& store, int slot, bool has) { store.slotHasBaseline[(size_t) slot].store (has); }
};
