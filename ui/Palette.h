/*
 * Defines the shared colours as 0xAARRGGBB values, all fully opaque, so code that needs a
 * translucent one derives it with withAlpha. Being inline, each colour is one object for the whole
 * program, however many sources include it.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's named colours.
namespace TarvoloPalette
{
inline const juce::Colour lightTextColour { 0xFFF2F0E9 };
inline const juce::Colour accentTealColour { 0xFF64C6B1 };
inline const juce::Colour accentPinkColour { 0xFFD368AC };
inline const juce::Colour warningRedColour { 0xFFB84444 };
inline const juce::Colour panelGreyColour { 0xFF4C4C4C };
inline const juce::Colour buttonDarkColour { 0xFF2D2D2D };
inline const juce::Colour buttonGreyColour { 0xFF383838 };
inline const juce::Colour backgroundDarkColour { 0xFF1C1C1C };
inline const juce::Colour disabledTextColour { 0xFF6D6E71 };
inline const juce::Colour listTextColour { 0xFF8E8E8E };
inline const juce::Colour inactiveTextColour { 0xFF717376 };
inline const juce::Colour inactiveFillColour { 0xFF414042 };
} // namespace TarvoloPalette
