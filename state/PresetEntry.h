#pragma once

#include <juce_core/juce_core.h>

// One preset of a listing, and the orders in which preset lists are sorted.

// The preset loaded at construction, and the key of a slot that has no other.
inline constexpr const char* factoryDefaultKey = "Factory/Default";

// A key that, trimmed and with "\" read as "/", contains "/" and does not begin with "User/"
// (any letter case). A bare name is a user preset.
bool isFactoryPresetKey (const juce::String& key);

struct PresetEntry
{
    juce::String key;
    juce::String name;   // the text shown for the preset
    bool isFactory = false;

    static PresetEntry fromKey (const juce::String& key, const juce::String& name)
    {
        return { key, name, isFactoryPresetKey (key) };
    }
};

// Natural comparison of the lower-cased texts: digit runs compare by value.
bool lessNatural (const juce::String& a, const juce::String& b);

// Presets of one category: by name, with "Factory/Default" first when defaultFirst is set.
bool comparePresetEntries (const PresetEntry& a, const PresetEntry& b, bool defaultFirst);

// Category names.
bool comparePresetCategoryNames (const juce::String& a, const juce::String& b);

// The flat list and presets outside any category: by key.
bool comparePresetEntryKeys (const PresetEntry& a, const PresetEntry& b);

void sortPresetEntries (juce::Array<PresetEntry>& entries, bool defaultFirst);
void sortPresetEntriesByKey (juce::Array<PresetEntry>& entries);
void sortPresetCategoryNames (juce::StringArray& names);
