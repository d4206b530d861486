#pragma once

#include <juce_core/juce_core.h>

// One row of the preset browser.
struct PresetMenuRow
{
    enum Kind
    {
        categoryHeader = 0,
        preset = 1,
        separator = 2,
        saveAction = 3,
        deleteAction = 4
    };

    int kind = preset;
    juce::String key;   // preset key (presets) or category name (headers)
    juce::String text;  // what the row shows
    bool selected = false; // presets: this is the current preset

    // The category a header row stands for.
    juce::String categoryName() const { return key.isNotEmpty() ? key : text; }
};
