#include "PresetEntry.h"

#include <algorithm>

// The natural comparison is not guaranteed to be a strict weak order for every text a user can
// type, so the lists are merge-sorted, which stays in bounds whatever the comparison answers.

bool isFactoryPresetKey (const juce::String& key)
{
    const auto text = key.trim().replaceCharacter ('\\', '/');
    return text.containsChar ('/') && ! text.startsWithIgnoreCase ("User/");
}

bool lessNatural (const juce::String& a, const juce::String& b)
{
    return a.toLowerCase().compareNatural (b.toLowerCase(), false) < 0;
}

bool comparePresetEntries (const PresetEntry& a, const PresetEntry& b, bool defaultFirst)
{
    if (defaultFirst)
    {
        const bool aIsDefault = a.key.equalsIgnoreCase (factoryDefaultKey);
        const bool bIsDefault = b.key.equalsIgnoreCase (factoryDefaultKey);
        if (aIsDefault != bIsDefault)
            return aIsDefault;
    }
    return lessNatural (a.name, b.name);
}

bool comparePresetCategoryNames (const juce::String& a, const juce::String& b)
{
    return lessNatural (a, b);
}

bool comparePresetEntryKeys (const PresetEntry& a, const PresetEntry& b)
{
    return lessNatural (a.key, b.key);
}

void sortPresetEntries (juce::Array<PresetEntry>& entries, bool defaultFirst)
{
    std::stable_sort (entries.begin(), entries.end(),
                      [defaultFirst] (const PresetEntry& a, const PresetEntry& b) { return comparePresetEntries (a, b, defaultFirst); });
}

void sortPresetEntriesByKey (juce::Array<PresetEntry>& entries)
{
    std::stable_sort (entries.begin(), entries.end(), comparePresetEntryKeys);
}

void sortPresetCategoryNames (juce::StringArray& names)
{
    std::stable_sort (names.begin(), names.end(), comparePresetCategoryNames);
}
