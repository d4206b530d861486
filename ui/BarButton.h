#pragma once

#include "OlvUiTicker.h"
#include "RoundedCorners.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

// The flat, rounded push button of the menus, dialogs and editor bars. It paints itself and
// eases a hover level over 250 ms on the shared ticker, which it joins only while animating.
class BarButton : public juce::Button, private OlvUiTicker::Client
{
public:
    BarButton (const juce::String& buttonText, const juce::Font& initialFont);
    ~BarButton() override;

    std::function<void (const juce::MouseEvent&)> onRightClick;

    // Set directly by the dialogs, menus and the editor.
    std::optional<juce::Colour> customHoverColour;
    std::optional<juce::Colour> customFillColour;
    std::optional<juce::Colour> customTextColour;
    bool hoverOutline = true;
    int textInset = 0;

    void setSelected (bool shouldBeSelected);
    bool isSelected() const noexcept { return selected; }
    void setForceLightText (bool shouldForce);
    void setFont (const juce::Font& newFont);
    const juce::Font& getFont() const noexcept { return font; }
    void setTextJustification (int justificationFlags);
    void useGreyStyle();
    void useSolidStyle();
    void setRedHover (bool shouldTintRed);
    void setCornerRadius (float radius);
    void setCorners (float radius, bool topLeft, bool topRight, bool bottomLeft, bool bottomRight);
    // Custom fill, text and hover colours in one call.
    void setColourScheme (juce::Colour fill, juce::Colour textColour, juce::Colour hover);

    void animateHoverTo (float target);
    void releaseHover();

    float getHoverAmount() const noexcept { return hoverAmount; }
    bool isHoverAnimating() const noexcept { return hoverAnimating; }
    float getCornerRadius() const noexcept { return cornerRadius; }
    CornerFlags getCorners() const noexcept { return corners; }

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool highlighted, bool down) override;

    static constexpr float animationMs = 250.0f;

private:
    void tick() override;

    juce::Font font;
    bool selected = false;
    bool forceLightText = false;
    float cornerRadius = 12.0f;
    CornerFlags corners;
    bool solidStyle = false;
    bool greyStyle = false;
    bool redHover = false;
    bool hoverAnimating = false;
    float hoverAmount = 0.0f;
    float hoverStart = 0.0f;
    float hoverTarget = 0.0f;
    juce::uint32 hoverStartTime = 0;
    int textJustification = juce::Justification::centred;
    bool swallowNextMouseUp = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BarButton)
};
