#pragma once

// Golden screenshots: a rendered image is compared with a PNG committed under tests/ui/golden
// by mean and maximum channel difference. Every render is also written to the build tree's
// ui-renders folder so it can be looked at. TARVOLO_UPDATE_GOLDEN=1 rewrites the goldens.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvolo::test
{
struct GoldenTolerance
{
    double maxMeanDifference = 0.6; // mean over all channels of all pixels, in 0..255 steps
    int maxPixelDifference = 48;    // largest single channel difference
    double maxDifferingFraction = 0.01; // share of pixels allowed to differ by more than 8 steps
};

struct GoldenResult
{
    bool matched = false;
    juce::String message;
};

// Renders a component (with its children) into an ARGB image of its own size.
juce::Image renderComponent (juce::Component& component, float scale = 1.0f);

// Compares two images of the same size by the tolerance's three limits.
GoldenResult compareImages (const juce::Image& image, const juce::Image& golden, GoldenTolerance tolerance = {});

// Compares `image` with golden `name` (a file name without extension, e.g. "bar-button-hover").
GoldenResult compareWithGolden (const juce::Image& image, const juce::String& name,
                                GoldenTolerance tolerance = {});

// Pumps the message loop for the given time so timers, the ticker and async updates run.
void pumpMessages (int milliseconds);
} // namespace tarvolo::test

// EXPECT_MATCHES_GOLDEN (image, name) or EXPECT_MATCHES_GOLDEN (image, name, tolerance).
#define EXPECT_MATCHES_GOLDEN(...)                                                   \
    do                                                                               \
    {                                                                                \
        const auto goldenResult_ = ::tarvolo::test::compareWithGolden (__VA_ARGS__); \
        EXPECT_TRUE (goldenResult_.matched) << goldenResult_.message;                \
    } while (false)
