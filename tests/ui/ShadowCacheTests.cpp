/*
 * Checks three things: the in-place stack blur, the cache of blurred shadow images, and the
 * colours of the panel styles. The blur is compared with a slow, exact model: a seeded pattern is
 * blurred by stackBlurPass and by referenceBlurLine, and the largest byte difference is the
 * result. The cache tests ask getCachedShadow for images and decide by pixel data identity whether
 * two requests shared an entry. The cache outlives a single test, so tests that count entries
 * compare against a count taken just before.
 */
#include "ui/PanelStyle.h"
#include "ui/ShadowCache.h"
#include "ui/StackBlur.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const juce::Colour shadowColour = juce::Colours::black.withAlpha ((juce::uint8) 0x7A);

// A juce::Image is a handle to shared pixel data, so equal pointers mean one cached picture, while
// two separate renderings with equal pixels still count as different. The null check keeps two
// invalid images from passing as the same one.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    return a.getPixelData() != nullptr && a.getPixelData() == b.getPixelData();
}

// A straightforward Stack Blur: each output is the triangle-weighted mean of the 2r + 1
// neighbours (weights 1..r+1..1, edges repeated), rows first, then columns, with exact division.
std::vector<int> referenceBlurLine (const std::vector<int>& in, int radius)
{
    const int n = (int) in.size();
    std::vector<int> out ((size_t) n);
    for (int x = 0; x < n; ++x)
    {
        juce::int64 sum = 0;
        for (int k = -radius; k <= radius; ++k)
            sum += (juce::int64) in[(size_t) juce::jlimit (0, n - 1, x + k)] * (radius + 1 - std::abs (k));
        // The weights add up to (radius + 1) squared. For radius 1 they are 1, 2, 1, so neighbours
        // 10, 20, 40 give (10 + 40 + 40) / 4 = 22, with the fraction dropped.
        out[(size_t) x] = (int) (sum / ((radius + 1) * (radius + 1)));
    }
    return out;
}

// Fills every byte of each pixel directly, without regard to premultiplied alpha, because the blur
// is checked channel by channel. The fixed seed gives the same picture on every run, and the
// software image type keeps the pixels in plain memory.
juce::Image makeTestPattern (juce::Image::PixelFormat format, int width, int height)
{
    juce::Image image (format, width, height, true, juce::SoftwareImageType());
    juce::Random random (1234);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            auto* p = data.getPixelPointer (x, y);
            // About one byte in seven is 255 and the others stay below 60, which gives hard peaks
            // where a wrong weight shows up clearly. At x 0, y 0, channel 0 the sum is 0, so that
            // byte is 255.
            for (int c = 0; c < data.pixelStride; ++c)
                p[c] = (juce::uint8) ((x * 37 + y * 11 + c * 53) % 7 == 0 ? 255 : random.nextInt (60));
        }
    return image;
}

int largestDifferenceFromReference (const juce::Image& original, int radius)
{
    // stackBlurPass works in place, so it gets a deep copy; the original must stay unblurred as
    // input for the reference.
    auto blurred = original.createCopy();
    stackBlurPass (blurred, radius);

    const juce::Image::BitmapData in (original, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData out (blurred, juce::Image::BitmapData::readOnly);
    const int w = in.width, h = in.height, channels = in.pixelStride;
    int worst = 0;
    for (int c = 0; c < channels; ++c)
    {
        // The row results are kept as whole numbers before the columns are blurred, so the
        // reference loses its fraction once per direction. Blurring both ways in floating point
        // would give a different expected value.
        std::vector<std::vector<int>> rows ((size_t) h);
        for (int y = 0; y < h; ++y)
        {
            std::vector<int> line ((size_t) w);
            for (int x = 0; x < w; ++x)
                line[(size_t) x] = in.getPixelPointer (x, y)[c];
            rows[(size_t) y] = referenceBlurLine (line, radius);
        }
        for (int x = 0; x < w; ++x)
        {
            std::vector<int> column ((size_t) h);
            for (int y = 0; y < h; ++y)
                column[(size_t) y] = rows[(size_t) y][(size_t) x];
            const auto expected = referenceBlurLine (column, radius);
            for (int y = 0; y < h; ++y)
                worst = std::max (worst, std::abs (expected[(size_t) y] - (int) out.getPixelPointer (x, y)[c]));
        }
    }
    return worst;
}
} // namespace

TEST (StackBlur, MatchesTheReferenceInAllThreePixelFormats)
{
    struct Case
    {
        juce::Image::PixelFormat format;
        int width, height, radius;
    };
    // Several cases have a radius larger than the image, such as 9x12 with radius 20, so most of
    // the window falls on repeated edge pixels. The one-pixel-wide and one-pixel-high images leave
    // a direction with nothing but edges, and 254 is the largest radius tried.
    const Case cases[] = {
        { juce::Image::ARGB, 23, 17, 1 },  { juce::Image::ARGB, 40, 31, 6 },  { juce::Image::ARGB, 9, 12, 20 },
        { juce::Image::RGB, 23, 17, 2 },   { juce::Image::RGB, 33, 29, 9 },   { juce::Image::RGB, 1, 14, 3 },
        { juce::Image::SingleChannel, 23, 17, 3 }, { juce::Image::SingleChannel, 64, 5, 30 },
        { juce::Image::SingleChannel, 17, 1, 254 },
    };
    for (const auto& c : cases)
    {
        const auto pattern = makeTestPattern (c.format, c.width, c.height);
        // The table's multiplier rounds up, so a result may sit one step above the exact mean
        // after each of the two passes.
        EXPECT_LE (largestDifferenceFromReference (pattern, c.radius), 2)
            << "format " << (int) c.format << " " << c.width << "x" << c.height << " radius " << c.radius;
    }
}

// Multiplying by the multiplier and shifting right stands in for dividing by (radius + 1) squared.
// Radius 1 gives 512 / 2048, exactly 1/4; radius 2 gives 456 / 4096 = 0.1113, just above 1/9.
TEST (StackBlur, ScaleTableMatchesTheStandardEntries)
{
    struct Case
    {
        int radius;
        juce::uint32 multiplier;
        int shift;
    };
    const Case cases[] = { { 1, 512, 11 }, { 2, 456, 12 }, { 3, 512, 13 }, { 4, 328, 13 },  { 9, 328, 15 },
                           { 15, 512, 17 }, { 16, 454, 17 }, { 253, 261, 24 }, { 254, 259, 24 } };
    for (const auto& c : cases)
    {
        const auto scale = stackBlurScale (c.radius);
        EXPECT_EQ (scale.multiplier, c.multiplier) << "radius " << c.radius;
        EXPECT_EQ (scale.shift, c.shift) << "radius " << c.radius;
    }
}

TEST (StackBlur, FlatImageStaysFlat)
{
    for (auto format : { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel })
    {
        juce::Image image (format, 20, 10, false, juce::SoftwareImageType());
        image.clear (image.getBounds(), juce::Colour (0xC8C8C8C8));
        // Read back after clearing rather than taken from the constant, because the pixel format
        // may drop alpha or round premultiplied colours. The comparison then sees only what the
        // blur changed.
        const auto before = image.getPixelAt (5, 5);
        stackBlurPass (image, 5);
        // The two opposite corners depend on edge pixels being repeated; a blur that counted
        // outside pixels as zero would darken them while the middle stayed right.
        for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 19, 9 }, std::pair { 10, 5 } })
            EXPECT_EQ (image.getPixelAt (x, y).getARGB(), before.getARGB()) << "format " << (int) format;
    }
}

TEST (ShadowCache, SameKeySameImageChangedKeyNewImage)
{
    // Holding base keeps its pixel data alive, so a later image cannot be given the same address
    // and pass for it by accident.
    const auto base = getCachedShadow (120, 80, 12.0f, shadowColour, 20);
    EXPECT_TRUE (sameImage (base, getCachedShadow (120, 80, 12.0f, shadowColour, 20)));
    EXPECT_TRUE (sameImage (base, getCachedShadow (120, 80, 12.004f, shadowColour, 20)))
        << "radii that round to the same hundredth share an entry";

    struct Case
    {
        const char* what;
        juce::Image image;
    };
    // Each entry differs from base in one part of the key by a small step: 12.01 rounds to 1201
    // hundredths against 1200, and the alpha goes from 0x7A to 0x7B.
    const Case changed[] = {
        { "width", getCachedShadow (121, 80, 12.0f, shadowColour, 20) },
        { "height", getCachedShadow (120, 81, 12.0f, shadowColour, 20) },
        { "radius", getCachedShadow (120, 80, 12.01f, shadowColour, 20) },
        { "blur", getCachedShadow (120, 80, 12.0f, shadowColour, 21) },
        { "colour", getCachedShadow (120, 80, 12.0f, shadowColour.withAlpha ((juce::uint8) 0x7B), 20) },
    };
    for (const auto& c : changed)
        EXPECT_FALSE (sameImage (base, c.image)) << c.what;
}

TEST (ShadowCache, SizeAndBlurClamps)
{
    const auto colour = juce::Colour (0x40102030);
    const auto tiny = getCachedShadow (1, 1, 4.0f, colour, 10);
    EXPECT_TRUE (sameImage (tiny, getCachedShadow (0, -3, 4.0f, colour, 10))) << "sizes below 2 become 1";
    // The margin on each side is twice the blur plus 6, here 26, so the image is 1 + 52 = 53
    // pixels wide.
    EXPECT_EQ (tiny.getWidth(), 1 + 2 * (2 * 10 + 6));

    const auto blurTwo = getCachedShadow (30, 20, 4.0f, colour, 2);
    // Blurs below 2 are raised to 2 before the lookup, so they return the very image of blur 2,
    // with its margin of 2 * 2 + 6 = 10. Blur 3 must already be an entry of its own.
    for (int blur : { -4, 0, 1 })
        EXPECT_TRUE (sameImage (blurTwo, getCachedShadow (30, 20, 4.0f, colour, blur))) << "blur " << blur;
    EXPECT_EQ (blurTwo.getWidth(), 30 + 2 * 10);
    EXPECT_FALSE (sameImage (blurTwo, getCachedShadow (30, 20, 4.0f, colour, 3)));

    // Blur 300 keeps its margin of 606 but blurs with radius 254, as a blur of 254 does.
    const auto huge = renderShadowImage (10, 10, 2.0f, colour, 300);
    EXPECT_EQ (huge.getWidth(), 10 + 2 * 606);
    EXPECT_EQ (huge.getHeight(), 10 + 2 * 606);
    auto same = juce::Image (juce::Image::ARGB, huge.getWidth(), huge.getHeight(), true, juce::NativeImageType());
    {
        // The inner scope ends the Graphics before stackBlurPass touches the pixels, so all
        // drawing has reached the image by then.
        juce::Graphics g (same);
        g.setColour (colour);
        g.fillRoundedRectangle (606.0f, 606.0f, 10.0f, 10.0f, 2.0f);
    }
    stackBlurPass (same, 254);
    // The row runs through the middle of the shape, which covers 606 to 616. The samples take in
    // its centre, the falloff on both sides, and x 300, which is beyond the reach of radius 254.
    for (int x : { 300, 500, 611, 700 })
        EXPECT_EQ (huge.getPixelAt (x, 611).getARGB(), same.getPixelAt (x, 611).getARGB()) << "x " << x;
}

TEST (ShadowCache, TransparentShadowDrawsNothingAndCachesNothing)
{
    juce::Image canvas (juce::Image::ARGB, 100, 100, true);
    juce::Graphics g (canvas);
    // Other tests in the same process may already have filled the cache, so only the change from
    // this count means anything.
    const int before = getShadowCacheSize();
    drawCachedShadow (g, { 10.0f, 10.0f, 60.0f, 40.0f }, 8.0f, juce::Colours::transparentBlack, 20, 4.0f, 6.0f);
    EXPECT_EQ (getShadowCacheSize(), before);
    EXPECT_EQ (canvas.getPixelAt (40, 30).getAlpha(), 0);

    // No other test here asks for this combination of size, colour and blur 7, so the call has to
    // add an entry. A key already in use would leave the count unchanged.
    drawCachedShadow (g, { 10.0f, 10.0f, 60.0f, 40.0f }, 8.0f, juce::Colours::black, 7, 4.0f, 6.0f);
    EXPECT_EQ (getShadowCacheSize(), before + 1);
    EXPECT_GT (canvas.getPixelAt (40, 36).getAlpha(), 200) << "the shadow sits under the moved-down shape";
}

// Small blurs share the blur-2 image; the shadow must still sit where its shape is.
TEST (ShadowCache, SmallBlursAreDrawnInPlace)
{
    // The shared image has a margin of 10, while the raw blur 0 would give 6. Placing the image by
    // the raw value would shift the shape 4 pixels, from 20..60 to 24..64, and darken pixel 63.
    for (int blur : { 0, 1, 2 })
    {
        juce::Image canvas (juce::Image::ARGB, 80, 80, true);
        juce::Graphics g (canvas);
        drawCachedShadow (g, { 20.0f, 20.0f, 40.0f, 40.0f }, 0.0f, juce::Colours::black, blur, 0.0f, 0.0f);
        EXPECT_EQ (canvas.getPixelAt (40, 40).getAlpha(), 255) << "blur " << blur;
        EXPECT_LT (canvas.getPixelAt (16, 40).getAlpha(), 20) << "blur " << blur;
        EXPECT_LT (canvas.getPixelAt (63, 40).getAlpha(), 20) << "blur " << blur;
        // Pixels 19 and 60 are the first ones outside the left and right edges, so a centred
        // shadow gives them nearly equal alpha.
        EXPECT_NEAR ((int) canvas.getPixelAt (19, 40).getAlpha(), (int) canvas.getPixelAt (60, 40).getAlpha(), 2)
            << "blur " << blur << " is centred";
    }
}

TEST (PanelStyle, StyleMakersGiveTheDocumentedColours)
{
    const auto d = defaultPanelStyle();
    EXPECT_EQ (d.gradientTop.getARGB(), 0xDE0F0F12u);
    EXPECT_EQ (d.gradientBottom.getARGB(), 0xD1030305u);
    EXPECT_EQ (d.outline.getARGB(), 0x33FFFFFFu);
    EXPECT_EQ (d.highlight.getARGB(), 0x1AFFFFFFu);
    EXPECT_EQ (d.shade.getARGB(), 0x3D000000u);
    EXPECT_EQ (d.shadow1.colour.getARGB(), 0x7A000000u);
    EXPECT_EQ (d.shadow2.colour.getARGB(), 0x3B000000u);
    EXPECT_EQ (d.shadow2.blur, 32);

    // 0x4C is 76 in each channel. The results worked out below lose their fraction: 100.7 becomes
    // 100 (0x64), 61.3 becomes 61 (0x3D) and 110.6 becomes 110 (0x6E).
    const auto c = panelStyleFromColour (juce::Colour (0xFF4C4C4C));
    // brighter (0.16): 255 - 179 / 1.16 = 100.7; darker (0.24): 76 / 1.24 = 61.3; brighter (0.24): 110.6.
    EXPECT_EQ (c.gradientTop.getARGB(), 0xE6646464u);
    EXPECT_EQ (c.gradientBottom.getARGB(), 0xD63D3D3Du);
    EXPECT_EQ (c.shadow2.colour.getARGB(), 0x246E6E6Eu);
    EXPECT_EQ (c.outline.getARGB(), 0x2EFFFFFFu);
    EXPECT_FLOAT_EQ (c.cornerRadius, 18.0f);
}
