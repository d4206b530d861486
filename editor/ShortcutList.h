#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// The help panel's list of keyboard shortcuts: a key cap and what it does, one row each. It is
// dimmed while the shortcuts are switched off.
class ShortcutList : public juce::Component
{
public:
    ShortcutList();

    void setShortcutsEnabled (bool enabled);
    void paint (juce::Graphics& g) override;

    struct Row
    {
        const char* keys;
        const char* action;
    };
    static const std::array<Row, 7> rows;

private:
    bool shortcutsEnabled = true;
};
