/*
 * Paints a dialog card as the default shadowed panel, non-opaque so that what lies behind shows at
 * its rounded corners.
 */
#include "OlvModalContent.h"

#include "PanelStyle.h"

namespace OlvDialog
{
OlvModalContent::OlvModalContent()
{
    setOpaque (false);
}

void OlvModalContent::paint (juce::Graphics& g)
{
    auto style = defaultPanelStyle();
    style.cornerRadius = cornerRadius;
    drawShadowedPanel (g, getLocalBounds().toFloat(), style);
}
} // namespace OlvDialog
