#pragma once

#include "../state/PresetEntry.h"
#include "../ui/PresetMenuRow.h"

#include <map>
#include <vector>

// The editor's view of the preset listing: keys split into categories, the browser's order of
// categories and presets, its rows, and the walk of the previous and next buttons.

inline const juce::String defaultPresetKey { "Factory/Default" };

// "Category/.../Name" into the text before the first "/" and after the last; false when the key
// has no "/", starts or ends with it, or either part is empty.
bool splitPresetKey (const juce::String& key, juce::String& category, juce::String& name);

// The name part of a key, or the whole key when it does not split.
juce::String presetNamePart (const juce::String& key);

struct PresetGroups
{
    std::map<juce::String, std::vector<PresetEntry>> categories;
    std::vector<PresetEntry> ungrouped;
};

// One entry per key (name = key), sorted by key; the default preset alone when there is none.
std::vector<PresetEntry> buildPresetCache (const juce::StringArray& keys);

PresetGroups groupPresetsByCategory (const std::vector<PresetEntry>& cache);

// Category names in browser order: "Factory" first, the others by name, "User" last.
juce::StringArray browserCategoryOrder (const PresetGroups& groups);

// Every key in browser order: categories, then "User", then the ungrouped keys.
std::vector<juce::String> collectAllPresets (const PresetGroups& groups);

// Headers and presets in browser order with a "User" header always present, then the separator,
// save and delete rows. A preset row is selected when its key equals currentKey exactly.
std::vector<PresetMenuRow> buildPresetMenuRows (const PresetGroups& groups, const juce::String& currentKey);

// Rows the browser shows: everything but presets under a folded header.
int countVisibleRows (const std::vector<PresetMenuRow>& rows, const std::map<juce::String, bool>& expanded);

// The browser's height for a number of visible rows: 28 px a row up to 392, plus 8.
int presetBrowserHeight (int visibleRows) noexcept;

// The position previous (-1) or next (+1) lands on from currentKey (compared ignoring case; an
// unlisted key counts as the first), wrapping at both ends; -1 for an empty list.
int stepPresetIndex (const std::vector<juce::String>& keys, const juce::String& currentKey, int direction);

// The preset display's text: the key's name part between single spaces, " *" when modified.
juce::String presetDisplayText (const juce::String& key, bool modified);
