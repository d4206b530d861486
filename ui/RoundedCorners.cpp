/*
 * Fills or outlines a rectangle with a chosen set of rounded corners, falling back to plain
 * rectangle calls when nothing is to be rounded.
 */
#include "RoundedCorners.h"

juce::Path makeRoundedCornersPath (juce::Rectangle<float> area, float radius, CornerFlags corners)
{
    juce::Path path;
    path.addRoundedRectangle (area.getX(), area.getY(), area.getWidth(), area.getHeight(), radius, radius,
                              corners.topLeft, corners.topRight, corners.bottomLeft, corners.bottomRight);
    return path;
}

void fillRoundedRectangleWithCorners (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> area,
                                      float radius, CornerFlags corners)
{
    g.setColour (colour);
    // A zero or negative radius counts as square corners whatever the flags say. Only a mixed set
    // of corners needs a path built for it.
    if (radius <= 0.0f || ! corners.any())
        g.fillRect (area);
    else if (corners.all())
        g.fillRoundedRectangle (area, radius);
    else
        g.fillPath (makeRoundedCornersPath (area, radius, corners));
}

void drawRoundedRectangleWithCorners (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> area,
                                      float radius, CornerFlags corners, float thickness)
{
    g.setColour (colour);
    // The stroke is centred on the path, so at thickness 2 it reaches 1 px outside the area, while
    // drawRect keeps its line inside.
    if (radius > 0.0f && corners.any())
        g.strokePath (makeRoundedCornersPath (area, radius, corners),
                      juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    else
        g.drawRect (area, thickness);
}
