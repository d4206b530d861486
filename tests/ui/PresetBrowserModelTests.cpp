// The preset browser's listing rules: key splitting, grouping and order, rows, height, the
// previous/next walk and the display text.

#include "editor/PresetBrowserModel.h"

#include <gtest/gtest.h>

namespace
{
// Turns the keys into a StringArray so that a whole listing, order included, can be compared in
// one expectation.
juce::StringArray keysOf (const std::vector<juce::String>& keys)
{
    juce::StringArray result;
    for (const auto& key : keys)
        result.add (key);
    return result;
}

// Writes each row as kind, key and text, with "!" after a selected one, and joins them with "|". A
// header reads "0:Pads:PADS", the current preset "1:Pads/Wide 9:Wide 9!", and a row with neither
// key nor text "2::".
juce::String describeRows (const std::vector<PresetMenuRow>& rows)
{
    juce::StringArray parts;
    for (const auto& row : rows)
        parts.add (juce::String (row.kind) + ":" + row.key + ":" + row.text + (row.selected ? "!" : ""));
    return parts.joinIntoString ("|");
}
} // namespace

TEST (PresetBrowserModel, SplitsKeysIntoCategoryAndName)
{
    struct Case
    {
        const char* key;
        bool splits;
        const char* category;
        const char* name;
    };
    // The category ends at the first slash and the name starts after the last, so "User/Sub/Deep"
    // gives "User" and "Deep". A key with either part empty does not split, which is why "Cat//"
    // fails although it has a category.
    const Case cases[] = {
        { "Bass/Rubber Low End", true, "Bass", "Rubber Low End" },
        { "Factory/Default", true, "Factory", "Default" },
        { "User/Sub/Deep", true, "User", "Deep" },
        { "Bare Name", false, "", "" },
        { "/Leading", false, "", "" },
        { "Trailing/", false, "", "" },
        { "Cat//", false, "", "" },
        { "", false, "", "" },
    };
    for (const auto& c : cases)
    {
        juce::String category, name;
        EXPECT_EQ (splitPresetKey (c.key, category, name), c.splits) << c.key;
        // The two output strings are compared only after a successful split; their content after a
        // failed one is left open.
        if (c.splits)
        {
            EXPECT_EQ (category, c.category) << c.key;
            EXPECT_EQ (name, c.name) << c.key;
        }
        // A key that doesn't split is shown whole, so "Trailing/" keeps its slash.
        EXPECT_EQ (presetNamePart (c.key), c.splits ? juce::String (c.name) : juce::String (c.key)) << c.key;
    }
}

TEST (PresetBrowserModel, BrowserOrderPutsFactoryFirstUserAndUngroupedLast)
{
    const juce::StringArray keys { "User/zeta",   "Pads/Wide 10", "Factory/Default", "Pads/Wide 9", "Loose",
                                   "Bass/Rubber", "Factory/Air",  "User/Alpha",      "Another" };
    const auto cache = buildPresetCache (keys);
    ASSERT_EQ (cache.size(), (size_t) keys.size());
    for (const auto& entry : cache)
    {
        // For listed presets the cache holds the full key as the name; the short name appears only
        // in the menu rows.
        EXPECT_EQ (entry.name, entry.key);
        EXPECT_EQ (entry.isFactory, isFactoryPresetKey (entry.key)) << entry.key;
    }

    const auto groups = groupPresetsByCategory (cache);
    EXPECT_EQ (browserCategoryOrder (groups), (juce::StringArray { "Factory", "Bass", "Pads", "User" }));
    // Default comes before Air although the alphabet says otherwise, and "Wide 9" comes before
    // "Wide 10" because digits compare as numbers. Keys without a category follow User in their
    // own sorted run.
    EXPECT_EQ (keysOf (collectAllPresets (groups)),
               (juce::StringArray { "Factory/Default", "Factory/Air", "Bass/Rubber", "Pads/Wide 9", "Pads/Wide 10",
                                    "User/Alpha", "User/zeta", "Another", "Loose" }));

    // The ungrouped presets follow the User rows without a header of their own, and the three rows
    // without text close the list.
    EXPECT_EQ (describeRows (buildPresetMenuRows (groups, "Pads/Wide 9")),
               "0:Factory:FACTORY|1:Factory/Default:Default|1:Factory/Air:Air|0:Bass:BASS|1:Bass/Rubber:Rubber|"
               "0:Pads:PADS|1:Pads/Wide 9:Wide 9!|1:Pads/Wide 10:Wide 10|0:User:USER|1:User/Alpha:Alpha|"
               "1:User/zeta:zeta|1:Another:Another|1:Loose:Loose|2::|3::|4::");
}

TEST (PresetBrowserModel, EmptyListingGivesTheDefaultAloneAndAnEmptyUserHeader)
{
    const auto cache = buildPresetCache ({});
    ASSERT_EQ (cache.size(), 1u);
    EXPECT_EQ (cache[0].key, "Factory/Default");
    EXPECT_EQ (cache[0].name, "Default");
    EXPECT_TRUE (cache[0].isFactory);

    // The current key differs from the listed one only in case, and no row carries the "!" mark:
    // selection here compares exactly, unlike stepPresetIndex below.
    const auto rows = buildPresetMenuRows (groupPresetsByCategory (cache), "factory/default");
    EXPECT_EQ (describeRows (rows), "0:Factory:FACTORY|1:Factory/Default:Default|0:User:USER|2::|3::|4::");
    // Even with no groups at all the Default preset is offered, this time below the User header.
    EXPECT_EQ (describeRows (buildPresetMenuRows (groupPresetsByCategory ({}), {})),
               "0:User:USER|1:Factory/Default:Default|2::|3::|4::");
}

TEST (PresetBrowserModel, FoldedCategoriesHidePresetRowsAndSetTheHeight)
{
    const auto rows = buildPresetMenuRows (
        groupPresetsByCategory (buildPresetCache ({ "Factory/Default", "Bass/A", "Bass/B", "User/Mine" })), {});
    struct Case
    {
        std::map<juce::String, bool> expanded;
        int visible;
    };
    // The full list has three headers, four presets and three closing rows, so 10. Folding Bass
    // hides two, folding User hides one, and folding all three leaves 6. A category missing from
    // the map counts as expanded.
    const Case cases[] = {
        { {}, 10 },
        { { { "Bass", false } }, 8 },
        { { { "Bass", true }, { "User", false } }, 9 },
        { { { "Factory", false }, { "Bass", false }, { "User", false } }, 6 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (countVisibleRows (rows, c.expanded), c.visible);

    // Each row adds 28 to a fixed 8: 13 rows give 13 * 28 + 8 = 372. The height stops growing at
    // 14 rows, so 60 rows also give 400.
    EXPECT_EQ (presetBrowserHeight (13), 372);
    EXPECT_EQ (presetBrowserHeight (14), 400);
    EXPECT_EQ (presetBrowserHeight (60), 400);
    EXPECT_EQ (presetBrowserHeight (1), 36);
}

TEST (PresetBrowserModel, StepWrapsAndMatchesIgnoringCase)
{
    const std::vector<juce::String> keys { "Factory/Default", "Bass/Rubber", "User/Mine" };
    struct Case
    {
        const char* current;
        int direction;
        int expected;
    };
    // An unlisted key steps as if the first entry were current: forward gives 1, and backward
    // wraps from 0 to 2.
    const Case cases[] = {
        { "Factory/Default", 1, 1 }, { "Factory/Default", -1, 2 }, { "User/Mine", 1, 0 },
        { "bass/RUBBER", 1, 2 },     { "bass/rubber", -1, 0 },     { "Not/Listed", 1, 1 },
        { "Not/Listed", -1, 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (stepPresetIndex (keys, c.current, c.direction), c.expected) << c.current << " " << c.direction;

    // With one entry both directions wrap back to it; with none there is no index to return, hence
    // -1.
    EXPECT_EQ (stepPresetIndex ({ "Factory/Default" }, "Factory/Default", 1), 0);
    EXPECT_EQ (stepPresetIndex ({ "Factory/Default" }, "Factory/Default", -1), 0);
    EXPECT_EQ (stepPresetIndex ({}, "Factory/Default", 1), -1);
}

TEST (PresetBrowserModel, DisplayTextShowsTheNameAndTheModifiedMark)
{
    // The name gets a space on each side, and the modified mark goes between the name and the
    // closing space. A key without a category is shown as it is.
    EXPECT_EQ (presetDisplayText ("Factory/Default", false), " Default ");
    EXPECT_EQ (presetDisplayText ("Factory/Default", true), " Default * ");
    EXPECT_EQ (presetDisplayText ("Bare", false), " Bare ");
    EXPECT_EQ (presetDisplayText ("Bass/Rubber Low End", true), " Rubber Low End * ");
}
