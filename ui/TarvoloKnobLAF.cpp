/*
 * Draws rotary sliders by turning a knob image to the angle that matches the slider position. Both
 * looks share one drawing helper and differ only when it reports that there is no usable image:
 * one draws nothing, the other uses the framework's knob.
 */
#include "TarvoloKnobLAF.h"

#include <BinaryData.h>

bool drawRotatedKnobImage (juce::Graphics& g, const juce::Image& image, juce::Rectangle<int> box, float angle)
{
    if (! image.isValid() || image.getWidth() < 1 || image.getHeight() < 1)
        return false;
    const auto iw = (float) image.getWidth(), ih = (float) image.getHeight();
    // The smaller ratio keeps the proportions: a 200 x 200 image in a 50 x 40 box scales by 0.2 to
    // 40 x 40 and is shifted 5 px right. The unrotated size is used, so turned corners can pass
    // the box edge.
    const float scale = std::min ((float) box.getHeight() / ih, (float) box.getWidth() / iw);
    // The rotation comes first because its pivot is in image pixels; scaling or moving earlier
    // would shift the centre.
    const auto transform = juce::AffineTransform::rotation (angle, iw / 2.0f, ih / 2.0f)
                               .scaled (scale)
                               .translated ((float) box.getX() + ((float) box.getWidth() - iw * scale) / 2.0f,
                                            (float) box.getY() + ((float) box.getHeight() - ih * scale) / 2.0f);
    g.drawImageTransformed (image, transform, false);
    return true;
}

TarvoloKnobLAF::TarvoloKnobLAF (juce::Image knobImage) : image (std::move (knobImage)) {}

void TarvoloKnobLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float position,
                                       float startAngle, float endAngle, juce::Slider&)
{
    drawRotatedKnobImage (g, image, { x, y, width, height }, startAngle + position * (endAngle - startAngle));
}

TarvoloSmallWhiteKnobLAF::TarvoloSmallWhiteKnobLAF (juce::Image knobImage) : image (std::move (knobImage)) {}

void TarvoloSmallWhiteKnobLAF::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                 float position, float startAngle, float endAngle,
                                                 juce::Slider& slider)
{
    if (! drawRotatedKnobImage (g, image, { x, y, width, height }, startAngle + position * (endAngle - startAngle)))
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, position, startAngle, endAngle, slider);
}

std::unique_ptr<TarvoloKnobLAF> makeKnobLaf (juce::Image knobImage)
{
    return std::make_unique<TarvoloKnobLAF> (std::move (knobImage));
}

std::unique_ptr<TarvoloSmallWhiteKnobLAF> makeSmallWhiteKnobLaf()
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("MORV_KNOB_WHITE_png", size);
    juce::Image image;
    // If the resource is not found, the image stays invalid and the look falls back to the
    // framework's knob.
    if (data != nullptr && size > 0)
        image = juce::ImageCache::getFromMemory (data, size);
    return std::make_unique<TarvoloSmallWhiteKnobLAF> (image);
}
