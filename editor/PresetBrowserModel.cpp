/*
 * Turns plain preset keys such as "Bass/Deep" into the cache, the category groups, the menu rows
 * and the order used for stepping. Keys go through buildPresetCache() and
 * groupPresetsByCategory(), and the groups then feed both the rows and the stepping list. These
 * two share browserCategoryOrder(), so the arrows follow the order seen in the menu. Nothing here
 * keeps state or touches a component.
 */
#include "PresetBrowserModel.h"

#include <algorithm>

bool splitPresetKey (const juce::String& key, juce::String& category, juce::String& name)
{
    const int first = key.indexOfChar ('/');
    // Rejects a key with no slash, a leading slash, or a first slash at the very end.
    if (first <= 0 || first == key.length() - 1)
        return false;

    // The category ends at the first slash and the name starts after the last: "Bass/Old/Deep"
    // gives "Bass" and "Deep". "Bass/Old/" leaves an empty name and fails, with the outputs
    // already written.
    category = key.substring (0, first);
    name = key.substring (key.lastIndexOfChar ('/') + 1);
    return category.isNotEmpty() && name.isNotEmpty();
}

juce::String presetNamePart (const juce::String& key)
{
    juce::String category, name;
    return splitPresetKey (key, category, name) ? name : key;
}

std::vector<PresetEntry> buildPresetCache (const juce::StringArray& keys)
{
    std::vector<PresetEntry> cache;
    cache.reserve ((size_t) keys.size());
    // The name holds the whole key at this stage; grouping replaces it with the short name where
    // the key can be split.
    for (const auto& key : keys)
        cache.push_back ({ key, key, isFactoryPresetKey (key) });

    std::stable_sort (cache.begin(), cache.end(), comparePresetEntryKeys);
    // Never returns an empty list, so there is always something to show and step to.
    if (cache.empty())
        cache.push_back ({ defaultPresetKey, "Default", true });
    return cache;
}

PresetGroups groupPresetsByCategory (const std::vector<PresetEntry>& cache)
{
    PresetGroups groups;
    for (const auto& entry : cache)
    {
        juce::String category, name;
        if (splitPresetKey (entry.key, category, name))
            groups.categories[category].push_back ({ entry.key, name, entry.isFactory });
        else
            groups.ungrouped.push_back (entry);
    }

    for (auto& [category, entries] : groups.categories)
    {
        // Only the factory category, in any case, asks for the default preset to be put first.
        const bool defaultFirst = category.equalsIgnoreCase ("Factory");
        std::stable_sort (entries.begin(), entries.end(),
                          [defaultFirst] (const PresetEntry& a, const PresetEntry& b)
                          { return comparePresetEntries (a, b, defaultFirst); });
    }
    std::stable_sort (groups.ungrouped.begin(), groups.ungrouped.end(), comparePresetEntryKeys);

    if (groups.categories.empty() && groups.ungrouped.empty())
        groups.ungrouped.push_back ({ defaultPresetKey, "Default", true });
    return groups;
}

namespace
{
// The first category named "User" in any case, or an empty text.
juce::String findUserCategory (const PresetGroups& groups)
{
    for (const auto& [category, entries] : groups.categories)
        if (category.equalsIgnoreCase ("User"))
            return category;
    return {};
}
} // namespace

juce::StringArray browserCategoryOrder (const PresetGroups& groups)
{
    juce::StringArray names;
    for (const auto& [category, entries] : groups.categories)
        names.add (category);
    sortPresetCategoryNames (names);

    // The factory category moves to the front and the rest keep their sorted order. Ambient, Bass,
    // Factory, User becomes Factory, Ambient, Bass, User.
    for (int i = 0; i < names.size(); ++i)
    {
        if (names[i].equalsIgnoreCase ("Factory"))
        {
            names.move (i, 0);
            break;
        }
    }

    const auto user = findUserCategory (groups);
    if (user.isNotEmpty())
    {
        // Removed and added again to make it last, after the factory move so that nothing shifts
        // it.
        names.removeString (user);
        names.add (user);
    }
    return names;
}

std::vector<juce::String> collectAllPresets (const PresetGroups& groups)
{
    std::vector<juce::String> keys;
    // at() can't fail here, because the names come from the same map.
    for (const auto& category : browserCategoryOrder (groups))
        for (const auto& entry : groups.categories.at (category))
            keys.push_back (entry.key);
    for (const auto& entry : groups.ungrouped)
        keys.push_back (entry.key);
    return keys;
}

std::vector<PresetMenuRow> buildPresetMenuRows (const PresetGroups& groups, const juce::String& currentKey)
{
    std::vector<PresetMenuRow> rows;
    const auto addPresets = [&rows, &currentKey] (const std::vector<PresetEntry>& entries)
    {
        for (const auto& entry : entries)
            rows.push_back ({ PresetMenuRow::preset, entry.key, entry.name, entry.key == currentKey });
    };

    const auto user = findUserCategory (groups);
    for (const auto& category : browserCategoryOrder (groups))
    {
        if (category == user)
            continue;
        rows.push_back ({ PresetMenuRow::categoryHeader, category, category.toUpperCase(), false });
        addPresets (groups.categories.at (category));
    }

    // This header is added even when there are no user presets. Ungrouped presets follow it
    // directly and so fold away with it.
    rows.push_back ({ PresetMenuRow::categoryHeader, "User", "USER", false });
    if (user.isNotEmpty())
        addPresets (groups.categories.at (user));

    addPresets (groups.ungrouped);
    rows.push_back ({ PresetMenuRow::separator, {}, {}, false });
    rows.push_back ({ PresetMenuRow::saveAction, {}, {}, false });
    rows.push_back ({ PresetMenuRow::deleteAction, {}, {}, false });
    return rows;
}

int countVisibleRows (const std::vector<PresetMenuRow>& rows, const std::map<juce::String, bool>& expanded)
{
    int visible = 0;
    bool underFoldedHeader = false;
    for (const auto& row : rows)
    {
        if (row.kind == PresetMenuRow::categoryHeader)
        {
            // A category missing from the map counts as open; only a stored false folds it.
            const auto found = expanded.find (row.categoryName());
            underFoldedHeader = found != expanded.end() && ! found->second;
        }
        else if (row.kind != PresetMenuRow::preset)
        {
            underFoldedHeader = false;
        }
        else if (underFoldedHeader)
        {
            // A folded header still counts itself but not its presets: one header with three
            // presets gives 1 folded and 4 open.
            continue;
        }
        ++visible;
    }
    return visible;
}

int presetBrowserHeight (int visibleRows) noexcept
{
    // Each row takes 28 pixels, up to 14 rows, plus 8 in all: 10 rows give 288, while 14 or more
    // give 400.
    return std::min (28 * std::max (visibleRows, 0), 392) + 8;
}

int stepPresetIndex (const std::vector<juce::String>& keys, const juce::String& currentKey, int direction)
{
    const int n = (int) keys.size();
    if (n == 0)
        return -1;

    // A key that isn't found counts as index 0, so a step of +1 from it lands on index 1.
    int current = 0;
    for (int i = 0; i < n; ++i)
    {
        if (keys[(size_t) i].equalsIgnoreCase (currentKey))
        {
            current = i;
            break;
        }
    }
    // The remainder of a negative number is negative in C++, so n is added before the second one.
    // With 5 keys, a step of -1 from 0 gives -1, then 4.
    return ((current + direction) % n + n) % n;
}

juce::String presetDisplayText (const juce::String& key, bool modified)
{
    // "User/Warm" with changes is shown as " Warm * ".
    return " " + presetNamePart (key) + (modified ? " *" : "") + " ";
}
