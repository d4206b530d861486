/*
 * Paints the background image stretched over the whole component, ignoring its proportions, or a
 * plain dark fill while there is no valid image.
 */
#include "SoftenBackgroundLayer.h"

#include "Palette.h"

SoftenBackgroundLayer::SoftenBackgroundLayer()
{
    // JUCE skips painting what lies behind an opaque component, so both branches of paint fill the
    // bounds.
    setOpaque (true);
    setInterceptsMouseClicks (false, false);
}

void SoftenBackgroundLayer::setImages (const juce::Image& backgroundImage)
{
    background = backgroundImage;
    repaint();
}

void SoftenBackgroundLayer::paint (juce::Graphics& g)
{
    if (! background.isValid())
    {
        g.fillAll (TarvoloPalette::backgroundDarkColour);
        return;
    }
    g.drawImage (background, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}

std::unique_ptr<SoftenBackgroundLayer> makeSoftenBackgroundLayer()
{
    return std::make_unique<SoftenBackgroundLayer>();
}
