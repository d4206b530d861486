/*
 * Paints a fixed table of seven shortcuts as rows, each a rounded key cap followed by its action
 * text. The enabled flag alone changes the look, and a real change of it is what asks for a
 * repaint.
 */
#include "ShortcutList.h"

#include "../ui/EmbeddedFonts.h"

const std::array<ShortcutList::Row, 7> ShortcutList::rows { {
    { "I", "Options panel" },
    { "A", "Switch A / B" },
    { "B", "Bypass" },
    { "C", "Copy to other slot" },
    { "P", "Preset browser" },
    { "N", "Randomise" },
    { "Shift < >", "Previous / next preset" },
} };

ShortcutList::ShortcutList()
{
    // Clicks fall through to whatever lies beneath, for this component and its children alike.
    setInterceptsMouseClicks (false, false);
}

void ShortcutList::setShortcutsEnabled (bool enabled)
{
    if (shortcutsEnabled == enabled)
        return;
    shortcutsEnabled = enabled;
    repaint();
}

void ShortcutList::paint (juce::Graphics& g)
{
    const float alpha = shortcutsEnabled ? 1.0f : 0.45f;
    // Integer division: a height of 150 gives rows of 21 px and leaves 3 px empty at the bottom.
    const int rowHeight = getHeight() / (int) rows.size();
    const auto keyFont = makeMontserratBoldFont (11.0f);
    const auto actionFont = makeMontserratMediumFont (13.0f);

    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto row = juce::Rectangle<int> (0, (int) i * rowHeight, getWidth(), rowHeight);
        const auto& entry = rows[i];
        const int capWidth = juce::jmax (22, keyFont.getStringWidth (entry.keys) + 12);
        auto cap = row.removeFromLeft (76).withSizeKeepingCentre (capWidth, rowHeight - 6).toFloat();
        // The cap's right edge sits at x = 76 whatever its width: a text 40 px wide makes a cap of
        // 52, moved to x = 24.
        cap.setX (76.0f - (float) capWidth);

        g.setColour (juce::Colour (0xFF3A3A3A).withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (cap, 4.0f);
        g.setColour (juce::Colour (0xFFA3C1E2).withMultipliedAlpha (alpha));
        g.setFont (keyFont);
        g.drawText (entry.keys, cap, juce::Justification::centred, false);

        row.removeFromLeft (10);
        g.setColour (juce::Colour (0xFFE6E6E6).withMultipliedAlpha (alpha));
        g.setFont (actionFont);
        g.drawText (entry.action, row, juce::Justification::centredLeft, true);
    }
}
