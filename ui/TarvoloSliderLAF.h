#pragma once

#include "TarvoloLookAndFeel.h"

#include <memory>

// A vertical fader whose thumb is an image drawn at its own size.
class TarvoloThumbLAF : public TarvoloLookAndFeel
{
public:
    TarvoloThumbLAF (juce::Image thumbImage, juce::Rectangle<int> thumbRectangle);

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

private:
    juce::Image image;
    juce::Rectangle<int> thumb;
};

// A horizontal slider shown as a dot travelling between half a dot from either end.
class TarvoloHorizontalDotLAF : public TarvoloLookAndFeel
{
public:
    explicit TarvoloHorizontalDotLAF (juce::Image dotImage);

    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    // The dot's centre for a slider of this size at proportion `proportion` (clamped to 0..1).
    juce::Point<float> dotCentre (int x, int y, int width, int height, double proportion) const;

private:
    juce::Image image;
};

std::unique_ptr<TarvoloThumbLAF> makeThumbLaf (juce::Image thumbImage, juce::Rectangle<int> thumbRectangle);
std::unique_ptr<TarvoloHorizontalDotLAF> makeHorizontalDotLaf (juce::Image dotImage);
