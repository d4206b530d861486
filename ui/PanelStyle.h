#pragma once

#include <juce_graphics/juce_graphics.h>

// How a dark panel is painted: two blurred shadows, a vertical gradient body, a top highlight,
// a bottom shade and a thin outline, all inside the panel's rounded outline.
struct PanelShadow
{
    juce::Colour colour;
    int blur;
    float spread;
    float yOffset;
};

struct PanelStyle
{
    PanelShadow shadow1 { juce::Colours::transparentBlack, 52, 8.0f, 16.0f };
    PanelShadow shadow2 { juce::Colours::transparentBlack, 28, 2.0f, 3.0f };
    juce::Colour gradientTop = juce::Colours::transparentBlack;
    juce::Colour gradientBottom = juce::Colours::transparentBlack;
    juce::Colour outline = juce::Colours::transparentBlack;
    juce::Colour highlight = juce::Colours::transparentBlack;
    juce::Colour shade = juce::Colours::transparentBlack;
    float cornerRadius = 18.0f;
    float outlineThickness = 1.0f;
};

PanelStyle defaultPanelStyle();
PanelStyle panelStyleFromColour (juce::Colour base);

// The one painter of panels, cards and call-outs.
void drawShadowedPanel (juce::Graphics& g, juce::Rectangle<float> area, const PanelStyle& style);

// One cached shadow of the rounded rectangle `area`, grown by `spread` and moved down by `yOffset`.
void drawCachedShadow (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, juce::Colour colour,
                       int blur, float spread, float yOffset);
