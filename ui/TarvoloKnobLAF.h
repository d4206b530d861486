#pragma once

#include "TarvoloLookAndFeel.h"

#include <memory>

// A rotary knob drawn as its image, rotated about the image's centre and scaled to fit.
class TarvoloKnobLAF : public TarvoloLookAndFeel
{
public:
    explicit TarvoloKnobLAF (juce::Image knobImage);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider& slider) override;

    const juce::Image& getImage() const noexcept { return image; }

private:
    juce::Image image;
};

// The small white knob; draws the framework's knob when its image is missing.
class TarvoloSmallWhiteKnobLAF : public TarvoloLookAndFeel
{
public:
    explicit TarvoloSmallWhiteKnobLAF (juce::Image knobImage);

    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                           float startAngle, float endAngle, juce::Slider& slider) override;

    const juce::Image& getImage() const noexcept { return image; }

private:
    juce::Image image;
};

// Draws `image` rotated by the angle and centred, scaled to fit, in the box; false without an image.
bool drawRotatedKnobImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> box, float angle);

std::unique_ptr<TarvoloKnobLAF> makeKnobLaf (juce::Image knobImage);
// Loads the embedded white knob itself.
std::unique_ptr<TarvoloSmallWhiteKnobLAF> makeSmallWhiteKnobLaf();
