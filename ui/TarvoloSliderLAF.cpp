/*
 * Draws a vertical fader and a horizontal dot from images. Both ignore the pixel positions JUCE
 * passes in and derive their own from the slider's value as a proportion of its length, keeping
 * half a thumb or dot free at either end. The factory functions give ownership to the caller, who
 * must keep the object alive while a slider uses it, since JUCE sliders do not own their
 * look-and-feel.
 */
#include "TarvoloSliderLAF.h"

#include <cmath>

TarvoloThumbLAF::TarvoloThumbLAF (juce::Image thumbImage, juce::Rectangle<int> thumbRectangle)
    : image (std::move (thumbImage)), thumb (thumbRectangle)
{
}

void TarvoloThumbLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float, float, float,
                                        juce::Slider::SliderStyle, juce::Slider& slider)
{
    if (! image.isValid())
        return;
    const int thumbWidth = thumb.getWidth(), thumbHeight = thumb.getHeight();
    const double p = slider.valueToProportionOfLength (slider.getValue());
    // The thumb's centre runs from bottom at proportion 0 up to topEnd at 1, as y grows downwards.
    // With y 0, height 200 and a thumb 40 high these are 180 and 20, so 0.25 puts the centre at
    // 140 and the top edge at 120.
    const double bottom = y + height - thumbHeight / 2.0;
    const double topEnd = y + thumbHeight / 2.0;
    const int thumbX = x + (width - thumbWidth) / 2;
    const int thumbY = (int) std::lround (bottom + p * (topEnd - bottom) - thumbHeight / 2.0);
    g.drawImageAt (image, thumbX, thumbY);
}

TarvoloHorizontalDotLAF::TarvoloHorizontalDotLAF (juce::Image dotImage) : image (std::move (dotImage)) {}

juce::Point<float> TarvoloHorizontalDotLAF::dotCentre (int x, int y, int width, int height, double proportion) const
{
    // Without an image the inset is half of the 48-wide ellipse drawn instead.
    const float inset = image.isValid() ? (float) image.getWidth() / 2.0f : 24.0f;
    // The floor of 1 keeps the travel from turning negative when the slider is narrower than the
    // dot.
    const float travel = std::max ((float) width - 2.0f * inset, 1.0f);
    const float p = (float) juce::jlimit (0.0, 1.0, proportion);
    return { (float) x + inset + p * travel, (float) y + (float) height / 2.0f };
}

void TarvoloHorizontalDotLAF::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float, float,
                                                float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const auto centre = dotCentre (x, y, width, height, slider.valueToProportionOfLength (slider.getValue()));
    if (image.isValid())
    {
        g.drawImageAt (image, juce::roundToInt (centre.x - (float) image.getWidth() / 2.0f),
                       juce::roundToInt (centre.y - (float) image.getHeight() / 2.0f));
        return;
    }
    g.setColour (juce::Colours::white);
    g.fillEllipse (juce::Rectangle<float> (48.0f, 48.0f).withCentre (centre));
}

std::unique_ptr<TarvoloThumbLAF> makeThumbLaf (juce::Image thumbImage, juce::Rectangle<int> thumbRectangle)
{
    return std::make_unique<TarvoloThumbLAF> (std::move (thumbImage), thumbRectangle);
}

std::unique_ptr<TarvoloHorizontalDotLAF> makeHorizontalDotLaf (juce::Image dotImage)
{
    return std::make_unique<TarvoloHorizontalDotLAF> (std::move (dotImage));
}
