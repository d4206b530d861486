/*
 * Builds panel styles and paints panels from them, back to front. The two style functions only
 * fill in a PanelStyle, whose corner radius and outline thickness keep their defaults until the
 * caller changes them. drawShadowedPanel does the painting and gets its shadows from
 * drawCachedShadow, which places a ready-made blurred image.
 */
#include "PanelStyle.h"

#include "ShadowCache.h"

PanelStyle defaultPanelStyle()
{
    PanelStyle style;
    // The values are colour, blur, spread and downward offset: black at 122 of 255, grown by 8 on
    // each side and moved down by 16.
    style.shadow1 = { juce::Colours::black.withAlpha ((juce::uint8) 0x7A), 52, 8.0f, 16.0f };
    style.shadow2 = { juce::Colours::black.withAlpha ((juce::uint8) 0x3B), 32, 4.0f, 5.0f };
    style.gradientTop = juce::Colour::fromFloatRGBA (0.06f, 0.06f, 0.07f, 0.87f);
    style.gradientBottom = juce::Colour::fromFloatRGBA (0.01f, 0.01f, 0.02f, 0.82f);
    style.outline = juce::Colours::white.withAlpha (0.2f);
    style.highlight = juce::Colours::white.withAlpha (0.1f);
    style.shade = juce::Colours::black.withAlpha ((juce::uint8) 0x3D);
    return style;
}

PanelStyle panelStyleFromColour (juce::Colour base)
{
    PanelStyle style;
    style.shadow1 = { juce::Colours::black.withAlpha ((juce::uint8) 0x4C), 36, 5.0f, 10.0f };
    // This shadow and the gradient are tinted from base; withAlpha replaces whatever alpha base
    // had.
    style.shadow2 = { base.brighter (0.24f).withAlpha ((juce::uint8) 0x24), 24, 2.0f, 2.0f };
    style.gradientTop = base.brighter (0.16f).withAlpha ((juce::uint8) 0xE6);
    style.gradientBottom = base.darker (0.24f).withAlpha ((juce::uint8) 0xD6);
    style.outline = juce::Colours::white.withAlpha ((juce::uint8) 0x2E);
    style.highlight = juce::Colours::white.withAlpha ((juce::uint8) 0x08);
    style.shade = juce::Colours::black.withAlpha ((juce::uint8) 0x2E);
    return style;
}

void drawCachedShadow (juce::Graphics& g, juce::Rectangle<float> area, float cornerRadius, juce::Colour colour,
                       int blur, float spread, float yOffset)
{
    // An invisible shadow returns before the cache is asked for an image.
    if (colour.getAlpha() == 0)
        return;
    // Spread counts on both sides, so an area 200 wide with spread 8 needs 216. The floor of 1
    // covers empty areas and large negative spreads.
    const int width = std::max (1, juce::roundToInt (std::max (area.getWidth() + 2.0f * spread, 0.0f)));
    const int height = std::max (1, juce::roundToInt (std::max (area.getHeight() + 2.0f * spread, 0.0f)));
    const auto image = getCachedShadow (width, height, cornerRadius, colour, blur);
    // The margin the image was rendered with (small blurs share the blur-2 image and its margin).
    const int pad = (image.getWidth() - width) / 2;
    juce::Graphics::ScopedSaveState saved (g);
    // JUCE draws images with the current fill's opacity, so an earlier translucent colour would
    // fade the shadow.
    g.setOpacity (1.0f);
    // Subtracting pad puts the shape inside the image, not its blurred margin, on the grown area:
    // with x 0, spread 8 and pad 20 the image starts at -28.
    g.drawImageAt (image, juce::roundToInt (area.getX() - spread) - pad,
                   juce::roundToInt (area.getY() - spread + yOffset) - pad);
}

void drawShadowedPanel (juce::Graphics& g, juce::Rectangle<float> area, const PanelStyle& style)
{
    const float x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const float radius = style.cornerRadius;
    juce::Path outline;
    outline.addRoundedRectangle (area, radius);

    juce::Graphics::ScopedSaveState saved (g);
    // The clip keeps the shadows from spilling outside the panel; they show only through its
    // translucent body.
    g.reduceClipRegion (outline);

    for (const auto* shadow : { &style.shadow1, &style.shadow2 })
        drawCachedShadow (g, area, radius, shadow->colour, shadow->blur, shadow->spread, shadow->yOffset);

    g.setGradientFill (juce::ColourGradient (style.gradientTop, x, y, style.gradientBottom, x, y + h, false));
    g.fillRoundedRectangle (area, radius);

    // The inset of 1.5 keeps the highlight and shade clear of the default outline, which covers
    // the outermost pixel.
    const float left = x + 1.5f, top = y + 1.5f;
    const float innerWidth = std::max (w - 3.0f, 0.0f), innerHeight = std::max (h - 3.0f, 0.0f);
    const float centreX = left + innerWidth / 2.0f;

    // For a height of 100 the highlight spans 1.5 to 47.5 and the shade 46.5 to 98.5, so they
    // overlap by one pixel. The min keeps both bands inside very low panels.
    const float highlightHeight = std::min (innerHeight, 0.46f * h);
    g.setGradientFill (juce::ColourGradient (style.highlight, centreX, top, style.highlight.withAlpha ((juce::uint8) 0),
                                             centreX, top + highlightHeight, false));
    g.fillRect (juce::Rectangle<float> (left, top, innerWidth, highlightHeight));

    const float shadeHeight = std::min (innerHeight, 0.52f * h);
    const float shadeTop = top + innerHeight - shadeHeight;
    g.setGradientFill (juce::ColourGradient (style.shade.withAlpha ((juce::uint8) 0), centreX, shadeTop, style.shade,
                                             centreX, shadeTop + shadeHeight, false));
    g.fillRect (juce::Rectangle<float> (left, shadeTop, innerWidth, shadeHeight));

    g.setColour (style.outline);
    // The half-pixel inset keeps a 1-pixel line wholly inside the area, where the clip cannot cut
    // it.
    g.drawRoundedRectangle (x + 0.5f, y + 0.5f, std::max (w - 1.0f, 0.0f), std::max (h - 1.0f, 0.0f), radius,
                            style.outlineThickness);
}
