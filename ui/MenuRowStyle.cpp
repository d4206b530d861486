/*
 * Gives menu rows one look and stacks them in a column that reads as a single rounded block.
 */
#include "MenuRowStyle.h"

#include "EmbeddedFonts.h"

namespace OlvDialog
{
void styleMenuRow (BarButton& row)
{
    row.setForceLightText (true);
    row.setTextJustification (juce::Justification::centredLeft);
    row.textInset = 16;
    row.useGreyStyle();
    row.setCornerRadius (12.0f);
    row.setFont (makeMontserratMediumFont (18.0f));
}

void layoutMenuRows (juce::Array<BarButton*> rows, int width, int height)
{
    int y = 0;
    for (int i = 0; i < rows.size(); ++i)
    {
        // Rows shrink to the space left, down to zero: a height of 80 gives 32, 32, 16, then 0.
        const int rowHeight = juce::jmin (juce::jmax (height - y, 0), menuRowHeight);
        rows[i]->setBounds (0, y, width, rowHeight);
        // A single row is both first and last, so all its corners are rounded.
        const bool first = i == 0, last = i == rows.size() - 1;
        rows[i]->setCorners (12.0f, first, first, last, last);
        y += rowHeight;
    }
}
} // namespace OlvDialog
