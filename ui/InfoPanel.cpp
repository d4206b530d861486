/*
 * Draws the default shadowed panel across its bounds, setting only the corner radius.
 */
#include "InfoPanel.h"

#include "PanelStyle.h"

void InfoPanel::paint (juce::Graphics& g)
{
    auto style = defaultPanelStyle();
    style.cornerRadius = 12.0f;
    drawShadowedPanel (g, getLocalBounds().toFloat(), style);
}
