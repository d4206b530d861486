/*
 * Describes which corners of a rectangle are round and declares the path, fill and outline helpers
 * that take that choice.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// Which corners of a rectangle are rounded.
struct CornerFlags
{
    // The defaults round all four corners. Brace initialisers depend on this order.
    bool topLeft = true, topRight = true, bottomLeft = true, bottomRight = true;

    // With any(), this lets the fill choose between plain, fully rounded and path drawing.
    bool all() const noexcept { return topLeft && topRight && bottomLeft && bottomRight; }
    bool any() const noexcept { return topLeft || topRight || bottomLeft || bottomRight; }
};

// The rectangle with only the flagged corners rounded.
juce::Path makeRoundedCornersPath (juce::Rectangle<float> area, float radius, CornerFlags corners);

void fillRoundedRectangleWithCorners (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> area,
                                      float radius, CornerFlags corners);

void drawRoundedRectangleWithCorners (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> area,
                                      float radius, CornerFlags corners, float thickness);
