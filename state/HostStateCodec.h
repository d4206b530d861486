#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class DeveloperRecord;
class PresetLibrary;
class SlotStore;

// Writes and reads the host state chunk: a TarvoloState element (both slots with their blocks,
// keys, baselines and masks, the current slot, the bypass, the controls lock, the shortcut
// switch and the developer record) in the framework's binary XML form. The reader also takes
// the older bare TarvoloParams form. A damaged piece falls back on its own; a chunk that cannot
// be read at all changes nothing.
//
// Message thread only; both calls hold stateLock throughout.
class HostStateCodec
{
public:
    struct Parts
    {
        juce::AudioProcessorValueTreeState& parameters;
        juce::CriticalSection& stateLock;
        SlotStore& slots;
        DeveloperRecord& developer;
        bool& uiShortcutsEnabled;
    };

    explicit HostStateCodec (Parts parts) : p (parts) {}

    // The library whose controls lock travels with the state; may be null.
    void setPresetLibrary (PresetLibrary* library) noexcept { presetLibrary = library; }

    void write (juce::MemoryBlock& destination);
    void read (const void* data, int sizeInBytes);

    // The 64-bit mask attribute, else the older 32-bit one, else 0.
    static juce::uint64 readDirtyMaskAttribute (const juce::XmlElement& element, const juce::String& name64,
                                                const juce::String& olderName);

private:
    Parts p;
    PresetLibrary* presetLibrary = nullptr;
};
