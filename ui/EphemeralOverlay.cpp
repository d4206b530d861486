/*
 * Animates the alpha of a painted layer from a timer. flash, fadeTo and fadeOut set the mode, the
 * levels and the elapsed time, and timerCallback turns these into linear ramps: rising from
 * startLevel to peakAlpha, or falling from startLevel to zero. A flash rises and falls until its
 * count is used up, fadeTo stops at its level and stays visible, and a finished fall leaves the
 * component hidden.
 */
#include "EphemeralOverlay.h"

#include "PanelStyle.h"

EphemeralOverlay::EphemeralOverlay()
{
    setInterceptsMouseClicks (false, false);
    setOpaque (false);
    setAlpha (0.0f);
    setVisible (false);
}

EphemeralOverlay::~EphemeralOverlay()
{
    stopTimer();
}

void EphemeralOverlay::setFillColour (juce::Colour colour)
{
    fillColour = colour;
    repaint();
}

void EphemeralOverlay::setCornerRadius (float radius)
{
    cornerRadius = radius;
    const bool rounded = radius > 0.0f;
    // A radius of zero clears all four corner flags, which also rules out the panel style in
    // paint.
    corners = { rounded, rounded, rounded, rounded };
    repaint();
}

void EphemeralOverlay::setCorners (float radius, bool topLeft, bool topRight, bool bottomLeft, bool bottomRight)
{
    cornerRadius = radius;
    corners = { topLeft, topRight, bottomLeft, bottomRight };
    repaint();
}

void EphemeralOverlay::usePanelStyle()
{
    panelStyle = true;
    repaint();
}

void EphemeralOverlay::show()
{
    setVisible (true);
    // False keeps the overlay from taking the keyboard focus.
    toFront (false);
    startTimer (tickMs);
}

void EphemeralOverlay::flash (int fadeIn, int fadeOutTime, float peak, int count)
{
    mode = Mode::flash;
    fadeInMs = fadeIn;
    fadeOutMs = fadeOutTime;
    peakAlpha = peak;
    startLevel = 0.0f;
    elapsed = 0.0f;
    falling = false;
    remainingCount = count;
    setAlpha (0.0f);
    show();
}

void EphemeralOverlay::fadeTo (float alpha)
{
    const float target = juce::jlimit (0.0f, 1.0f, alpha);
    // A repeated request for the same level leaves a running ramp or a held level undisturbed.
    if (isVisible() && mode == Mode::fadeToLevel && peakAlpha == target)
        return;
    mode = Mode::fadeToLevel;
    fadeInMs = 250;
    fadeOutMs = 0;
    peakAlpha = target;
    elapsed = 0.0f;
    falling = false;
    // Starting from the present alpha avoids a jump when the target changes halfway through a
    // fade.
    startLevel = getAlpha();
    show();
}

void EphemeralOverlay::fadeOut()
{
    fadeOutMs = 250;
    startLevel = getAlpha();
    // Nothing is left to fade, so the end state is set at once.
    if (! isVisible() || getAlpha() <= 0.001f)
    {
        stopTimer();
        setAlpha (0.0f);
        setVisible (false);
        return;
    }
    mode = Mode::fadeOut;
    elapsed = 0.0f;
    falling = true;
    startTimer (tickMs);
}

void EphemeralOverlay::applyAlpha (float alpha)
{
    // The component keeps its alpha in 1/255 steps; setAlpha only calls alphaChanged on a change.
    setAlpha (alpha);
    repaint();
}

void EphemeralOverlay::timerCallback()
{
    // Time advances by a fixed step per tick, not by the clock, so a 250 ms ramp takes about 15
    // ticks.
    elapsed += 1.0f / 60.0f;
    if (! falling)
    {
        // The lower bound of 1 ms avoids a division by zero.
        const float t = juce::jlimit (0.0f, 1.0f, elapsed / ((float) std::max (fadeInMs, 1) / 1000.0f));
        // From 0.2 to 0.8, a t of 0.5 gives 0.5.
        applyAlpha (startLevel + (peakAlpha - startLevel) * t);
        if (t >= 1.0f)
        {
            if (mode == Mode::flash)
            {
                // The fall scales startLevel, so it has to begin at the peak just reached.
                startLevel = peakAlpha;
                falling = true;
                elapsed = 0.0f;
            }
            else
            {
                stopTimer();
            }
        }
        return;
    }

    const float t = juce::jlimit (0.0f, 1.0f, elapsed / ((float) std::max (fadeOutMs, 1) / 1000.0f));
    applyAlpha ((1.0f - t) * startLevel);
    if (t < 1.0f)
        return;
    // The count includes the flash just finished: with 2, the first fall sees 2 and repeats, and
    // the second sees 1 and stops.
    const bool anotherFlash = mode == Mode::flash && remainingCount >= 2;
    --remainingCount;
    if (anotherFlash)
    {
        elapsed = 0.0f;
        falling = false;
        startLevel = 0.0f;
        applyAlpha (0.0f);
        setVisible (true);
    }
    else
    {
        stopTimer();
        setVisible (false);
    }
}

void EphemeralOverlay::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    if (panelStyle && cornerRadius > 0.0f && corners.all())
    {
        auto style = defaultPanelStyle();
        style.cornerRadius = cornerRadius;
        drawShadowedPanel (g, bounds, style);
        return;
    }
    fillRoundedRectangleWithCorners (g, fillColour, bounds, cornerRadius, corners);
}
