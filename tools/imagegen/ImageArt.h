#pragma once

// Drawing of the editor's bitmaps: the background, the rotary knobs and the slider dots.

#include <juce_graphics/juce_graphics.h>

namespace tarvolo::imagegen
{
struct ArtFonts
{
    juce::Typeface::Ptr jostBlack, montserratBold, montserratMedium;

    bool isComplete() const
    {
        return jostBlack != nullptr && montserratBold != nullptr && montserratMedium != nullptr;
    }
};

struct KnobColours
{
    juce::Colour capCentre, capEdge, skirt, skirtEdge, pointer;
};

struct DotColours
{
    juce::Colour top, body, bottom, centre;
};

// Knobs are rotated whole by the look that draws them, so everything but the pointer is concentric.
juce::Image drawKnob (const KnobColours& colours, int size = 128);

// Slider dots are drawn unrotated: lit from above, with a soft shadow edge.
juce::Image drawDot (const DotColours& colours, int size = 80);

// The 848 x 640 editor face at the given scale (2 for the embedded image).
juce::Image drawBackground (const ArtFonts& fonts, int scale = 2);

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float extraKerning = 0.0f);

// Editor geometry the background is drawn to (window coordinates).
namespace layout
{
constexpr int width = 848, height = 640, headerHeight = 64;
const juce::Rectangle<int> sectionOnePanel { 8, 72, 324, 512 };
const juce::Rectangle<int> sectionTwoPanel { 516, 72, 324, 512 };
const juce::Rectangle<int> globalColumn { 340, 72, 168, 560 };
const juce::Rectangle<int> footerOne { 8, 592, 324, 40 };
const juce::Rectangle<int> footerTwo { 516, 592, 324, 40 };
const juce::Rectangle<int> logoArea { 32, 0, 128, 64 };

const juce::Rectangle<int> sectionKnobs[] = { { 96, 112, 64, 64 }, { 176, 112, 64, 64 },
                                              { 608, 112, 64, 64 }, { 688, 112, 64, 64 } };
const juce::Rectangle<int> globalKnobs[] = { { 352, 288, 64, 64 }, { 432, 288, 64, 64 },
                                             { 352, 400, 64, 64 }, { 432, 400, 64, 64 },
                                             { 352, 512, 64, 64 }, { 432, 512, 64, 64 } };
const juce::Rectangle<int> verticalSliders[] = { { 360, 96, 48, 168 }, { 440, 96, 48, 168 } };
constexpr int sectionSliderRows[] = { 203, 251, 299, 427, 475, 523 };
constexpr int sectionSliderX[] = { 96, 544 };
constexpr int sectionSliderWidth = 224, sectionSliderHeight = 48;
const juce::Rectangle<int> modeButtons[] = { { 112, 360, 176, 48 }, { 560, 360, 176, 48 } };
const juce::Rectangle<int> switchButtons[] = { { 48, 128, 32, 32 }, { 256, 128, 32, 32 },
                                               { 560, 128, 32, 32 }, { 768, 128, 32, 32 } };
const juce::Rectangle<int> filterLabels[] = { { 344, 587, 80, 24 }, { 424, 587, 80, 24 } };

constexpr int dotSize = 40, knobSize = 64;
} // namespace layout
} // namespace tarvolo::imagegen
