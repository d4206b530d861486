#pragma once

// Shared pieces of the menu tests: a window on the (virtual) display into which synthetic mouse
// events are fed through its peer, so hit-testing, enter/exit and enabled checks run as for a
// real mouse; a backdrop for screenshots; and preset browser rows from a PresetLibrary.

#include "GoldenImage.h"

#include "ui/PresetMenuRow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace menutest
{
// A borderless desktop window the size of an editor; children are the menus under test.
class TestWindow : public juce::Component
{
public:
    explicit TestWindow (int width = 400, int height = 480);
    ~TestWindow() override;

    void paint (juce::Graphics& g) override;

    // Synthetic mouse, positions in this window's coordinates.
    void moveTo (juce::Point<int> position);
    void click (juce::Point<int> position);
    void wheel (juce::Point<int> position, float deltaY, bool smooth = false);
    void moveOutside();

    // Centre of a child (any depth) in this window's coordinates.
    juce::Point<int> centreOf (juce::Component& child) const;

private:
    void send (juce::Point<int> position, juce::ModifierKeys mods);
    juce::int64 nextTime();
    juce::int64 time = 0;
};

// A dark stage behind a menu for screenshots, with room for the panel's edge to show.
juce::Image renderOnBackdrop (juce::Component& menu, int margin = 16);

// Rows as the editor builds them: categories in name order with "Factory" first and "User"
// last, the presets of each, then a separator, save and delete.
std::vector<PresetMenuRow> presetMenuRowsFromListing (const juce::StringArray& keys, const juce::String& currentKey);

// Keys of the presets a fresh library installs into the (temporary) HOME, plus the user
// presets named.
juce::StringArray installedPresetKeys (const juce::StringArray& userPresetNames = {});

// Lets the call-out boxes of the tests draw no bubble of their own.
juce::LookAndFeel& borderlessCalloutLook();
} // namespace menutest
