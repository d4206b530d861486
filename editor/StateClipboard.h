#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class TarvoloAudioProcessor;

// The process-wide copy of one A/B slot, shared by every editor so a state can travel between
// plug-in instances. Lock order: this lock before the processor's stateLock.
struct StateClipboard
{
    juce::CriticalSection lock;
    juce::MemoryBlock stateBlock;
    juce::String presetPath;
    bool wasModified = false;
    bool hasBaseline = false;
    std::vector<float> baseline;

    // Copies the slot's state block, key, modified flag and baseline; false leaves it as it was.
    bool copyFrom (TarvoloAudioProcessor& processor, int slot);

    // Puts the copy into the slot (its mask becomes 1 when the copy was modified, else 0);
    // false when empty, of another tree type or refused by the slot.
    bool pasteInto (TarvoloAudioProcessor& processor, int slot);

    // A copy is held that the processor can take.
    bool canPasteInto (TarvoloAudioProcessor& processor);

    // Back to empty, as at the process's start.
    void clear();
};

StateClipboard& stateClipboard();
