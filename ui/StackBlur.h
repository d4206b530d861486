#pragma once

#include <juce_graphics/juce_graphics.h>

// Stack Blur in place, rows then columns, for ARGB, RGB and single-channel images. The radius is
// clamped to 1..254; edges repeat the first and last pixel.
void stackBlurPass (juce::Image& image, int radius);

// Multiplier and shift that stand in for dividing by (radius + 1)^2.
struct StackBlurScale
{
    juce::uint32 multiplier;
    int shift;
};
StackBlurScale stackBlurScale (int radius) noexcept;
