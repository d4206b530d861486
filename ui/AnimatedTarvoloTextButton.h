/*
 * Keeps three sets of colours for a text button: those shown now, those the fade began with and
 * those it ends on. The private tick() moves the first set from the second to the third, and
 * painting code reads only the first through the getters. The four state pairs have defaults, so
 * the button can be drawn before either colour setter is called.
 */
#pragma once

#include "OlvUiTicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's toggle text button: its fill and text colours slide over 250 ms to the pair of
// its state (on or off, hovered or not). TarvoloButtonLAF paints it with the current colours.
class AnimatedTarvoloTextButton : public juce::TextButton, private OlvUiTicker::Client
{
public:
    explicit AnimatedTarvoloTextButton (const juce::String& name);
    ~AnimatedTarvoloTextButton() override;

    std::function<void (const juce::MouseEvent&)> onRightClick;

    // Takes effect at once, whereas setHoverColours() lets a hovered button fade to its new pair.
    void setColours (juce::Colour onText, juce::Colour onFill, juce::Colour offText, juce::Colour offFill);
    void setHoverColours (juce::Colour onText, juce::Colour onFill, juce::Colour offText, juce::Colour offFill);
    void setFontHeight (float height);

    // Starts a fade if the state calls for a new target. tick() calls it too, so a direct call
    // only makes the fade begin sooner.
    void updateTargetColours();

    juce::Colour getCurrentFill() const noexcept { return currentFill; }
    juce::Colour getCurrentTextColour() const noexcept { return currentText; }
    float getFontHeight() const noexcept { return fontHeight; }
    bool isAnimating() const noexcept { return animating; }

    void mouseDown (const juce::MouseEvent& e) override;

    static constexpr float animationMs = 250.0f;

private:
    // The text colour comes first, and initialisers such as { onText, onFill } depend on that
    // order.
    struct ColourPair
    {
        juce::Colour text, fill;
        bool operator== (const ColourPair& other) const noexcept { return text == other.text && fill == other.fill; }
        bool operator!= (const ColourPair& other) const noexcept { return ! operator== (other); }
    };

    void tick() override;
    ColourPair pairForState() const;

    juce::Colour currentFill, currentText;
    juce::Colour startFill, startText;
    juce::Colour targetFill, targetText;
    // In milliseconds of juce::Time::getMillisecondCounter(), and meaningful only while animating
    // is true.
    juce::uint32 animationStart = 0;
    bool animating = false;
    ColourPair normalOn { juce::Colour (0xFFFFFFFF), juce::Colour (0xFF64C6B1) };
    ColourPair normalOff { juce::Colour (0xFF717376), juce::Colour (0xFF414042) };
    // With the defaults, hovering a button that is on swaps its text and fill colours.
    ColourPair hoverOn { juce::Colour (0xFF64C6B1), juce::Colour (0xFFFFFFFF) };
    ColourPair hoverOff { juce::Colour (0xFF1C1C1C), juce::Colour (0xFFFFFFFF) };
    float fontHeight = 18.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimatedTarvoloTextButton)
};
