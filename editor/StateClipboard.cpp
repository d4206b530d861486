/*
 * Moves one slot's state and its preset details from a processor into a single shared copy, and
 * from there into a slot of the same or another processor. Slot numbers outside 0 and 1 are
 * clamped. Where both locks are held, the clipboard's is taken first; pasting and checking work on
 * local copies instead, so the clipboard is released before the processor is locked.
 */
#include "StateClipboard.h"

#include "../processor/TarvoloAudioProcessor.h"

StateClipboard& stateClipboard()
{
    static StateClipboard clipboard;
    return clipboard;
}

bool StateClipboard::copyFrom (TarvoloAudioProcessor& processor, int slot)
{
    const int s = juce::jlimit (0, 1, slot);
    juce::MemoryBlock block;
    // Fetched into a local block first, so a failure returns before the shared copy is touched.
    if (! processor.getSlotState (s, block))
        return false;

    const juce::ScopedLock clipboardLock (lock);
    stateBlock = std::move (block);

    const juce::ScopedLock slotLock (processor.stateLock);
    presetPath = processor.getSlotPresetPath (s).trim();
    if (presetPath.isEmpty())
        presetPath = "Factory/Default";
    // The mask is reduced to a yes or no: 0 gives false and 6 gives true, which pasteInto later
    // writes as 1.
    wasModified = processor.getSlotDirtyMask (s) != 0;
    hasBaseline = processor.slotHasBaseline (s);
    processor.getSlotBaseline (s, baseline);
    return true;
}

bool StateClipboard::pasteInto (TarvoloAudioProcessor& processor, int slot)
{
    const int s = juce::jlimit (0, 1, slot);
    juce::MemoryBlock block;
    juce::String key;
    bool modified = false, baselineHeld = false;
    std::vector<float> values;
    {
        const juce::ScopedLock clipboardLock (lock);
        // Not the framework's assignment, which hands a null pointer to memcpy for an empty block.
        block.replaceAll (stateBlock.getData(), stateBlock.getSize());
        key = presetPath;
        modified = wasModified;
        baselineHeld = hasBaseline;
        values = baseline;
    }

    const juce::ScopedLock slotLock (processor.stateLock);
    // The details follow only once the slot has taken the state, so a refused block never brings
    // its key and flags along.
    if (! processor.isValidSlotState (block) || ! processor.setSlotState (s, block))
        return false;

    processor.setSlotMetadata (s, key.isEmpty() ? juce::String ("Factory/Default") : key, modified ? 1u : 0u,
                               baselineHeld, values);
    return true;
}

bool StateClipboard::canPasteInto (TarvoloAudioProcessor& processor)
{
    juce::MemoryBlock block;
    {
        const juce::ScopedLock clipboardLock (lock);
        block.replaceAll (stateBlock.getData(), stateBlock.getSize());
    }
    const juce::ScopedLock slotLock (processor.stateLock);
    return processor.isValidSlotState (block);
}

void StateClipboard::clear()
{
    const juce::ScopedLock clipboardLock (lock);
    stateBlock.reset();
    presetPath.clear();
    wasModified = hasBaseline = false;
    baseline.clear();
}
