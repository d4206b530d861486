// The editor's embedded images: found under their resource names, at the pixel sizes the editor
// rescales from, and shaped as the looks that draw them expect.

#include <BinaryData.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
enum class Shape
{
    opaqueFace, // fills the window behind everything
    knob,       // rotated whole around its centre
    dot         // drawn unrotated at its own size
};

struct ImageCase
{
    const char* resourceName;
    int width, height;
    Shape shape;
};

const ImageCase imageCases[] = {
    { "Tarvolo_BG_png", 1696, 1280, Shape::opaqueFace },
    { "Tarvolo_KNOB_BLUE_png", 128, 128, Shape::knob },
    { "Tarvolo_KNOB_AZZURRO_png", 128, 128, Shape::knob },
    { "Tarvolo_KNOB_SKYBLUE_png", 128, 128, Shape::knob },
    { "MORV_KNOB_WHITE_png", 128, 128, Shape::knob },
    { "Tarvolo_SLIDER_AZZURRO_png", 80, 80, Shape::dot },
    { "Tarvolo_SLIDER_SKYBLUE_png", 80, 80, Shape::dot },
};

juce::Image loadEmbedded (const char* resourceName)
{
    int size = 0;
    const auto* data = BinaryData::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return {};
    return juce::ImageFileFormat::loadFrom (data, (size_t) size).convertedToFormat (juce::Image::ARGB);
}

int channelDifference (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()), std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()), std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
}

struct RotationDifference
{
    int maxAlpha = 0;        // largest alpha change: the outline moves when the knob is off centre
    int changedPixels = 0;   // pixels that change clearly: the pointer
};

// Compares a square image with itself turned a quarter turn around its centre.
RotationDifference quarterTurnDifference (const juce::Image& image)
{
    RotationDifference result;
    const int n = image.getWidth();
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
        {
            const auto a = pixels.getPixelColour (x, y);
            const auto b = pixels.getPixelColour (n - 1 - y, x);
            result.maxAlpha = std::max (result.maxAlpha, std::abs ((int) a.getAlpha() - (int) b.getAlpha()));
            if (channelDifference (a, b) > 48)
                ++result.changedPixels;
        }
    return result;
}
} // namespace

TEST (EmbeddedImages, DecodeAtTheSizesTheEditorRescalesFrom)
{
    for (const auto& c : imageCases)
    {
        SCOPED_TRACE (c.resourceName);
        const auto image = loadEmbedded (c.resourceName);
        ASSERT_TRUE (image.isValid()) << "missing or not decodable";
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
    }
}

// The background layer is opaque: any transparent pixel would show stale content behind it.
TEST (EmbeddedImages, BackgroundCoversEveryPixel)
{
    const auto image = loadEmbedded ("Tarvolo_BG_png");
    ASSERT_TRUE (image.isValid());
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    int transparent = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 0xFF)
                ++transparent;
    EXPECT_EQ (transparent, 0);
}

// Knobs and dots are round on a transparent square, solid in the middle.
TEST (EmbeddedImages, RoundImagesHaveTransparentCornersAndASolidCentre)
{
    for (const auto& c : imageCases)
    {
        if (c.shape == Shape::opaqueFace)
            continue;
        SCOPED_TRACE (c.resourceName);
        const auto image = loadEmbedded (c.resourceName);
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getWidth(), image.getHeight());

        const int n = image.getWidth(), corner = n / 8;
        int visibleInCorners = 0;
        for (int y = 0; y < corner; ++y)
            for (int x = 0; x < corner; ++x)
                for (auto p : { juce::Point<int> (x, y), { n - 1 - x, y }, { x, n - 1 - y }, { n - 1 - x, n - 1 - y } })
                    if (image.getPixelAt (p.x, p.y).getAlpha() != 0)
                        ++visibleInCorners;
        EXPECT_EQ (visibleInCorners, 0);
        EXPECT_EQ (image.getPixelAt (n / 2, n / 2).getAlpha(), 0xFF);
        EXPECT_EQ (image.getPixelAt (n / 2, n / 4).getAlpha(), 0xFF);
    }
}

// A knob is turned by rotating its image: its outline must stay put (centred) while the
// pointer moves visibly.
TEST (EmbeddedImages, KnobsAreCentredAndShowTheirRotation)
{
    for (const auto& c : imageCases)
    {
        if (c.shape != Shape::knob)
            continue;
        SCOPED_TRACE (c.resourceName);
        const auto image = loadEmbedded (c.resourceName);
        ASSERT_TRUE (image.isValid());
        const auto difference = quarterTurnDifference (image);
        EXPECT_LE (difference.maxAlpha, 8) << "outline not centred";
        EXPECT_GE (difference.changedPixels, image.getWidth() * 2) << "no visible pointer";
    }
}
