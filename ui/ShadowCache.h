#pragma once

#include <juce_graphics/juce_graphics.h>

// Blurred rounded-rectangle shadows, rendered once per size, radius, blur and colour and kept
// for the life of the process. Message thread only.

// A shadow image: the shape at (pad, pad) with pad = max(2 * blur + 6, 6), blurred with the
// blur clamped to 2..254.
juce::Image renderShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur);

// The cached image for these values; sizes below 2 become 1 and blurs below 3 become 2.
juce::Image getCachedShadow (int width, int height, float cornerRadius, juce::Colour colour, int blur);

int getShadowCacheSize();

// Margin around the shape inside a shadow image.
int shadowImagePadding (int blur) noexcept;
