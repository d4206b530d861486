/*
 * Checks the comparison itself with flat swatches. One test feeds compareImages pairs whose
 * verdict is known, the other asks compareWithGolden for a name without a golden.
 */
#include "GoldenImage.h"

#include <gtest/gtest.h>

namespace
{
juce::Image makeSwatch (juce::Colour colour, int width = 24, int height = 16)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (colour);
    return image;
}
} // namespace

// The comparison must fail on a real difference, or every golden test is hollow.
TEST (GoldenImage, ComparisonCatchesSmallAndLargeDifferences)
{
    const auto grey = makeSwatch (juce::Colour (0xFF808080));

    struct Case
    {
        const char* what;
        juce::Image other;
        bool matches;
    };
    // Image objects share their pixels when copied, so the white pixel needs a real copy or it
    // would land in grey too.
    auto oneWhitePixel = grey.createCopy();
    // From 128 to 255 is 127 steps, above the limit of 48. The mean, 381 / 1536 or about 0.25, and
    // the share, 1 / 384, would both pass.
    oneWhitePixel.setPixelAt (3, 3, juce::Colours::white);
    auto slightlyLighter = makeSwatch (juce::Colour (0xFF818181));

    const Case cases[] = {
        { "identical", grey.createCopy(), true },
        { "one step lighter everywhere", slightlyLighter, false }, // mean 0.75 > 0.6
        { "one white pixel", oneWhitePixel, false },
        { "another size", makeSwatch (juce::Colour (0xFF808080), 24, 15), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (tarvolo::test::compareImages (c.other, grey).matched, c.matches) << c.what;
}

TEST (GoldenImage, MissingGoldenIsReportedNotPassed)
{
    // In update mode the call below would create the golden and report a match. Here the variable
    // being set to anything is enough to skip.
    if (std::getenv ("TARVOLO_UPDATE_GOLDEN") != nullptr)
        GTEST_SKIP() << "goldens are being rewritten";
    const auto missing = tarvolo::test::compareWithGolden (makeSwatch (juce::Colours::red), "no-such-golden");
    EXPECT_FALSE (missing.matched);
    EXPECT_TRUE (missing.message.contains ("no golden image")) << missing.message;
}
