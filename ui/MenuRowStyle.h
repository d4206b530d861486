#pragma once

#include "BarButton.h"

namespace OlvDialog
{
// Row height of the A/B and waveform menus.
inline constexpr int menuRowHeight = 32;

// The shared look of a row of the small call-out menus: grey, light text, left-aligned.
void styleMenuRow (BarButton& row);

// Stacks the rows from the top, each full width and at most one row high; the first row rounds
// its top corners, the last its bottom corners.
void layoutMenuRows (juce::Array<BarButton*> rows, int width, int height);
} // namespace OlvDialog
