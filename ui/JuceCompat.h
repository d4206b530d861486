#pragma once

#include <juce_graphics/juce_graphics.h>

#include "../processor/JuceCompat.h"

// What the editor code needs from newer JUCE versions, in the smallest form this one allows.
namespace olv
{
// Stands in for juce::FontOptions: a Font made from a typeface keeps that typeface. This JUCE
// has no per-font fallback switch, so the fallback flag of the font makers has no effect here.
inline juce::Font fontWithTypeface (const juce::Typeface::Ptr& typeface, float height,
                                    const juce::String& family, int styleFlags)
{
    if (typeface != nullptr)
        return juce::Font (typeface).withHeight (height);
    return juce::Font (family, height, styleFlags);
}
} // namespace olv
