/*
 * Fades a toggle button's fill and text colours whenever its hover, press or toggle state selects
 * another colour pair. The button stays registered with the shared ticker for its whole life, and
 * tick() polls the state, so state changes need no event handler here. When the wanted pair
 * differs from the target, a fade starts from the colours shown at that moment, and later ticks
 * blend towards the target and repaint.
 */
#include "AnimatedTarvoloTextButton.h"

#include "../processor/EngineFunctions.h"

AnimatedTarvoloTextButton::AnimatedTarvoloTextButton (const juce::String& name)
    : juce::TextButton (name)
{
    const auto pair = pairForState();
    currentText = targetText = startText = pair.text;
    currentFill = targetFill = startFill = pair.fill;
    OlvUiTicker::instance().addClient (this);
}

AnimatedTarvoloTextButton::~AnimatedTarvoloTextButton()
{
    // The button leaves the ticker before its members are destroyed, because tick() reads them.
    OlvUiTicker::instance().removeClient (this);
    onRightClick = nullptr;
}

AnimatedTarvoloTextButton::ColourPair AnimatedTarvoloTextButton::pairForState() const
{
    // The buttonDown test also covers a press by key while the mouse is elsewhere.
    const bool hot = isMouseOver (true) || getState() == juce::Button::buttonDown;
    const bool on = getToggleState();
    if (hot)
        return on ? hoverOn : hoverOff;
    return on ? normalOn : normalOff;
}

void AnimatedTarvoloTextButton::setColours (juce::Colour onText, juce::Colour onFill, juce::Colour offText,
                                            juce::Colour offFill)
{
    normalOn = { onText, onFill };
    normalOff = { offText, offFill };
    // Jumps to the pair of the present state and cancels a running fade. On a hovered button that
    // is still the hover pair, so the new colours show only once the pointer leaves.
    const auto pair = pairForState();
    currentText = targetText = pair.text;
    currentFill = targetFill = pair.fill;
    animating = false;
    repaint();
}

void AnimatedTarvoloTextButton::setHoverColours (juce::Colour onText, juce::Colour onFill, juce::Colour offText,
                                                 juce::Colour offFill)
{
    hoverOn = { onText, onFill };
    hoverOff = { offText, offFill };
    updateTargetColours();
    repaint();
}

void AnimatedTarvoloTextButton::setFontHeight (float height)
{
    fontHeight = height;
    repaint();
}

void AnimatedTarvoloTextButton::updateTargetColours()
{
    const auto pair = pairForState();
    // Compares with the target, not with the colours on screen. Otherwise each tick during a fade
    // would reset animationStart and the fade would never advance.
    if (pair == ColourPair { targetText, targetFill })
        return;
    startText = currentText;
    startFill = currentFill;
    targetText = pair.text;
    targetFill = pair.fill;
    animationStart = juce::Time::getMillisecondCounter();
    animating = true;
}

void AnimatedTarvoloTextButton::tick()
{
    updateTargetColours();
    if (! animating)
        return;
    // The subtraction is unsigned, so it stays right when the millisecond counter wraps. 125 ms
    // after the start, t is 0.5.
    const auto elapsed = juce::Time::getMillisecondCounter() - animationStart;
    const float t = juce::jlimit (0.0f, 1.0f, (float) elapsed / animationMs);
    const float e = smoothstep (t);
    currentFill = startFill.interpolatedWith (targetFill, e);
    currentText = startText.interpolatedWith (targetText, e);
    if (t >= 1.0f)
    {
        currentFill = targetFill;
        currentText = targetText;
        animating = false;
    }
    repaint();
}

void AnimatedTarvoloTextButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick (e);
        // The base class does not see a right press, so it cannot turn into a click or a toggle.
        return;
    }
    juce::TextButton::mouseDown (e);
}
