/*
 * Draws a flat button whose look depends on a hover level from 0 to 1. Mouse events call
 * animateHoverTo(), which records the start level, target and time and joins the shared ticker;
 * tick() then moves the level and leaves the ticker when the fade ends. paintButton() chooses
 * between a solid, a grey and a plain look, and the level drives a tint, a blend or an outline
 * respectively.
 */
#include "BarButton.h"

#include "Palette.h"

#include "../processor/EngineFunctions.h"

#include <cmath>

namespace
{
// Returns linear progress, 0.5 after 125 ms, and tick() adds the easing. The unsigned subtraction
// survives a wrap of the millisecond counter.
float hoverProgress (juce::uint32 startTime)
{
    const auto elapsed = juce::Time::getMillisecondCounter() - startTime;
    return juce::jlimit (0.0f, 1.0f, (float) elapsed / BarButton::animationMs);
}
} // namespace

BarButton::BarButton (const juce::String& buttonText, const juce::Font& initialFont)
    : juce::Button (buttonText), font (initialFont)
{
    setButtonText (buttonText);
}

BarButton::~BarButton()
{
    // A fade may still be running, so the button leaves the ticker before it goes away.
    OlvUiTicker::instance().removeClient (this);
    onRightClick = nullptr;
}

// In painting, only the grey look uses this flag, where it lightens the text just as the toggle
// state does.
void BarButton::setSelected (bool shouldBeSelected)
{
    if (selected == shouldBeSelected)
        return;
    selected = shouldBeSelected;
    repaint();
}

void BarButton::setForceLightText (bool shouldForce)
{
    forceLightText = shouldForce;
    repaint();
}

void BarButton::setFont (const juce::Font& newFont)
{
    font = newFont;
    repaint();
}

void BarButton::setTextJustification (int justificationFlags)
{
    textJustification = justificationFlags;
    repaint();
}

void BarButton::useGreyStyle()
{
    greyStyle = true;
    repaint();
}

// If both style flags are set, solid wins over grey. No method clears either flag.
void BarButton::useSolidStyle()
{
    solidStyle = true;
    repaint();
}

// Does not repaint. The tint shows only in the solid look, and only when customHoverColour is
// empty.
void BarButton::setRedHover (bool shouldTintRed)
{
    redHover = shouldTintRed;
}

// Rounds all four corners, or none for a radius of 0 or less, and so replaces an earlier
// setCorners() choice.
void BarButton::setCornerRadius (float radius)
{
    cornerRadius = radius;
    const bool rounded = radius > 0.0f;
    corners = { rounded, rounded, rounded, rounded };
    repaint();
}

void BarButton::setCorners (float radius, bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
{
    cornerRadius = radius;
    corners = { topLeft, topRight, bottomLeft, bottomRight };
    repaint();
}

// Only the solid look reads these colours, so useSolidStyle() is needed for them to show.
void BarButton::setColourScheme (juce::Colour fill, juce::Colour textColour, juce::Colour hover)
{
    customFillColour = fill;
    customTextColour = textColour;
    customHoverColour = hover;
    repaint();
}

void BarButton::animateHoverTo (float target)
{
    // Starting from the present level avoids a jump when the direction changes midway: leaving at
    // 0.6 fades from 0.6 to 0.
    hoverStart = hoverAmount;
    hoverTarget = juce::jlimit (0.0f, 1.0f, target);
    hoverStartTime = juce::Time::getMillisecondCounter();
    // During a fade the button is already a client of the ticker, so a new target must not add it
    // again.
    if (! hoverAnimating)
    {
        hoverAnimating = true;
        OlvUiTicker::instance().addClient (this);
    }
}

void BarButton::releaseHover()
{
    animateHoverTo (0.0f);
}

void BarButton::tick()
{
    if (! hoverAnimating)
        return;
    const auto t = hoverProgress (hoverStartTime);
    hoverAmount = hoverStart + smoothstep (t) * (hoverTarget - hoverStart);
    if (t >= 1.0f)
    {
        // The flag and the ticker membership change together, because animateHoverTo() uses the
        // flag to decide whether to join.
        hoverAnimating = false;
        OlvUiTicker::instance().removeClient (this);
    }
    repaint();
}

void BarButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    animateHoverTo (1.0f);
}

void BarButton::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    // While the menuHoverLock property is set, the button stays lit after the pointer leaves.
    // releaseHover() fades it out without looking at that property.
    if (! (bool) getProperties().getWithDefault ("menuHoverLock", false))
        animateHoverTo (0.0f);
}

void BarButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        // The base class does not get this press, so mouseUp() must keep the matching release from
        // it too. The flag is set before the callback, and nothing here touches the button after
        // it.
        swallowNextMouseUp = true;
        animateHoverTo (1.0f);
        if (onRightClick)
            onRightClick (e);
        return;
    }
    juce::Button::mouseDown (e);
    animateHoverTo (1.0f);
}

void BarButton::mouseUp (const juce::MouseEvent& e)
{
    if (swallowNextMouseUp)
    {
        swallowNextMouseUp = false;
        return;
    }
    juce::Button::mouseUp (e);
}

void BarButton::paintButton (juce::Graphics& g, bool, bool)
{
    using namespace TarvoloPalette;
    const float h = juce::jlimit (0.0f, 1.0f, hoverAmount);
    const bool enabled = isEnabled();

    juce::Colour fill = buttonDarkColour;
    juce::Colour textColour = juce::Colours::white;
    if (solidStyle)
    {
        fill = customFillColour.value_or (buttonDarkColour);
        textColour = customTextColour.value_or (juce::Colours::white);
        // The disabled text colour applies only when neither a custom fill nor a custom text
        // colour is set.
        if (! enabled && ! customFillColour.has_value() && ! customTextColour.has_value())
            textColour = disabledTextColour;
        // customHoverColour takes precedence over the red tint. With neither, a solid button shows
        // no hover effect.
        std::optional<juce::Colour> tint = customHoverColour;
        if (! tint.has_value() && redHover)
            tint = warningRedColour;
        if (h > 0.001f && tint.has_value())
            fill = fill.interpolatedWith (*tint, h);
    }
    else if (greyStyle)
    {
        // A disabled grey button ignores the hover level and keeps its base fill and dark text.
        fill = buttonGreyColour.interpolatedWith (panelGreyColour, enabled ? h : 0.0f);
        textColour = enabled && (getToggleState() || selected) ? lightTextColour : backgroundDarkColour;
    }

    fillRoundedRectangleWithCorners (g, fill, getLocalBounds().toFloat(), cornerRadius, corners);

    // Overrides the text colour chosen above. Solid and plain buttons become white even when
    // disabled, while a disabled grey button keeps its dark text.
    if (forceLightText)
    {
        if (! greyStyle || solidStyle)
            textColour = juce::Colours::white;
        else if (enabled)
            textColour = lightTextColour;
    }

    g.setColour (textColour);
    g.setFont (font);
    int inset = textInset;
    int justification = textJustification;
    if ((bool) getProperties().getWithDefault ("isPresetDisplay", false))
    {
        // Text may exceed the width by 4 pixels before a larger inset is forced. At a width of
        // 100, text 104 wide keeps textInset, and text 105 wide gets an inset of at least 8.
        if (std::ceil (font.getStringWidthFloat (getButtonText())) > (float) (getWidth() + 4))
            inset = std::max (inset, 8);
        justification = juce::Justification::centred;
    }
    // Takes the inset off both sides and stops at 0. With an inset of 8, a width of 100 leaves 84
    // and a width of 10 leaves 0.
    const int textWidth = std::max (std::max (getWidth() - inset, 0) - inset, 0);
    g.drawText (getButtonText(), juce::Rectangle<int> (inset, 0, textWidth, getHeight()),
                juce::Justification (justification), true);

    if (! solidStyle && ! greyStyle && hoverOutline && hoverAmount > 0.001f)
    {
        // Maps the level to an alpha of 0 to 255, so 0.2 gives 51.
        const auto alpha = h <= 0.0f ? 0 : (h >= 1.0f ? 255 : juce::roundToInt (h * 255.0f));
        // For a width of 100 the edges lie at 0.5 and 99.5, so a one-pixel line centred on them
        // fills whole pixels. The corner radius shrinks by the same half pixel.
        const juce::Rectangle<float> outline (0.5f, 0.5f, (float) std::max (getWidth() - 1, 0),
                                              (float) std::max (getHeight() - 1, 0));
        drawRoundedRectangleWithCorners (g, juce::Colours::white.withAlpha ((juce::uint8) alpha), outline,
                                         std::max (cornerRadius - 0.5f, 0.0f), corners, 1.0f);
    }
}
