/*
 * Tests the fades, flashes, mouse behaviour and painting of EphemeralOverlay without a running
 * message loop. The fade tests call timerCallback by hand, one call being a tick of 1/60 s, so
 * times become tick counts: 250 ms is 15 ticks. runTicks records the alpha after each tick, and
 * countRisesFromZero and countPeaks turn that record into a number of flashes.
 */
#include "ui/EphemeralOverlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Runs ticks until the fade stops (at most `limit`), recording the alpha after each.
std::vector<float> runTicks (EphemeralOverlay& overlay, int limit = 2000)
{
    std::vector<float> alphas;
    // The limit ends the loop if a fade never finishes, so such a fault shows as a failed
    // expectation and not as a hang.
    for (int i = 0; i < limit && overlay.isFading(); ++i)
    {
        overlay.timerCallback();
        alphas.push_back (overlay.getAlpha());
    }
    return alphas;
}

// Rises from zero, counting the start at zero before the first tick.
int countRisesFromZero (const std::vector<float>& alphas)
{
    int rises = 0;
    float previous = 0.0f;
    for (float a : alphas)
    {
        // The exact comparison with zero means a flash that starts before the previous one has
        // fully faded is not counted.
        if (previous == 0.0f && a > 0.0f)
            ++rises;
        previous = a;
    }
    return rises;
}

int countPeaks (const std::vector<float>& alphas, float peak)
{
    int peaks = 0;
    bool atPeak = false;
    for (float a : alphas)
    {
        // A component stores its alpha in 8 bits, so the peak may be off by one step of 1/255.
        // Neighbouring ticks at the peak count once, through atPeak.
        const bool now = std::abs (a - peak) <= 1.0f / 255.0f;
        if (now && ! atPeak)
            ++peaks;
        atPeak = now;
    }
    return peaks;
}
} // namespace

TEST (EphemeralOverlay, StartsHiddenTransparentAndClickThrough)
{
    juce::Component parent;
    parent.setSize (100, 100);
    // getComponentAt finds nothing in an invisible parent, so the parent has to be made visible
    // for the click check below.
    parent.setVisible (true);
    EphemeralOverlay overlay;
    parent.addChildComponent (overlay);
    overlay.setBounds (parent.getLocalBounds());
    EXPECT_FALSE (overlay.isVisible());
    EXPECT_EQ (overlay.getAlpha(), 0.0f);
    EXPECT_FALSE (overlay.isOpaque());

    overlay.fadeTo (0.5f);
    runTicks (overlay);
    ASSERT_TRUE (overlay.isVisible());
    // Both start as true so that the expectations pass only if the call really writes false.
    bool self = true, children = true;
    overlay.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    EXPECT_EQ (parent.getComponentAt (50, 50), &parent) << "clicks pass through to what lies below";
}

TEST (EphemeralOverlay, FlashCountGivesThatManyFlashesEachFromZero)
{
    struct Case
    {
        int count, expectedFlashes;
    };
    // A count of 0 still gives one flash. Three flashes should take 63 ticks, with one tick of
    // slack for each.
    for (const auto& c : { Case { 0, 1 }, Case { 1, 1 }, Case { 3, 3 } })
    {
        EphemeralOverlay overlay;
        overlay.flash (50, 300, 0.4f, c.count);
        EXPECT_TRUE (overlay.isVisible());
        EXPECT_EQ (overlay.getAlpha(), 0.0f);
        const auto alphas = runTicks (overlay);
        EXPECT_EQ (countPeaks (alphas, 0.4f), c.expectedFlashes) << "count " << c.count;
        EXPECT_EQ (countRisesFromZero (alphas), c.expectedFlashes) << "count " << c.count;
        // About 3 ticks up (50 ms at 1/60 s per tick) and 18 down (300 ms) per flash.
        EXPECT_NEAR ((double) alphas.size(), 21.0 * c.expectedFlashes, (double) c.expectedFlashes) << "count " << c.count;
        EXPECT_FALSE (overlay.isVisible()) << "count " << c.count;
        EXPECT_FALSE (overlay.isFading());
    }
}

TEST (EphemeralOverlay, FadeOutOfAHiddenOrInvisibleOverlayHidesAtOnce)
{
    EphemeralOverlay hidden;
    hidden.fadeOut();
    EXPECT_FALSE (hidden.isVisible());
    EXPECT_FALSE (hidden.isFading());

    EphemeralOverlay faint;
    faint.fadeTo (0.5f);
    // 0.001 * 255 is about 0.26 and rounds to 0, so the overlay is already fully transparent
    // although a fade was started. Fading out must then hide it without waiting for ticks.
    faint.setAlpha (0.001f);
    faint.fadeOut();
    EXPECT_FALSE (faint.isVisible());
    EXPECT_FALSE (faint.isFading());
    EXPECT_EQ (faint.getAlpha(), 0.0f);
}

TEST (EphemeralOverlay, FadeToClampsAndHoldsAndIgnoresTheSameTarget)
{
    EphemeralOverlay overlay;
    overlay.fadeTo (1.5f);
    const auto alphas = runTicks (overlay);
    EXPECT_NEAR ((double) alphas.size(), 15.0, 1.0) << "250 ms is 15 ticks";
    EXPECT_EQ (overlay.getAlpha(), 1.0f);
    EXPECT_TRUE (overlay.isVisible()) << "the level is held";

    // Two overlays run in step and only one gets the repeated call. The comparison covers ticks 6
    // to 8 of 15, while both are still rising, because a restarted fade would show there as a
    // different slope.
    EphemeralOverlay once, twice;
    once.fadeTo (0.8f);
    twice.fadeTo (0.8f);
    for (int i = 0; i < 5; ++i)
    {
        once.timerCallback();
        twice.timerCallback();
    }
    twice.fadeTo (0.8f);
    for (int i = 0; i < 3; ++i)
    {
        once.timerCallback();
        twice.timerCallback();
        EXPECT_EQ (once.getAlpha(), twice.getAlpha()) << "the second call restarted the fade";
    }
}

TEST (EphemeralOverlay, FadeOutDuringARiseFallsFromTheLevelReached)
{
    EphemeralOverlay overlay;
    overlay.flash (250, 250, 1.0f, 1);
    for (int i = 0; i < 5; ++i)
        overlay.timerCallback();
    const float reached = overlay.getAlpha();
    // The rise takes 15 ticks, so 5 of them reach a third of full alpha.
    EXPECT_NEAR (reached, 5.0f / 15.0f, 1.0f / 255.0f);

    overlay.fadeOut();
    const auto alphas = runTicks (overlay);
    ASSERT_FALSE (alphas.empty());
    EXPECT_LT (alphas.front(), reached);
    // The fall is spread over a full 15 ticks from the level reached: the first tick gives 1/3 *
    // 14/15, about 0.311. It does not shorten to the 5 ticks the rise had used.
    EXPECT_NEAR (alphas.front(), reached * 14.0f / 15.0f, 1.0f / 255.0f);
    for (size_t i = 1; i < alphas.size(); ++i)
        EXPECT_LE (alphas[i], alphas[i - 1]);
    EXPECT_NEAR ((double) alphas.size(), 15.0, 1.0);
    EXPECT_FALSE (overlay.isVisible());
}

TEST (EphemeralOverlay, PaintsItsShape)
{
    const juce::Colour fill (0xFF3080C0);
    struct Case
    {
        const char* what;
        float radius;
        bool panelStyle;
        bool topLeft, bottomRight;
        bool cornerFilled;
    };
    const Case cases[] = {
        { "radius 0 with panel style is a plain rectangle", 0.0f, true, true, true, true },
        { "rounded", 12.0f, false, true, true, false },
        { "only the top-left corner rounded", 12.0f, false, true, false, false },
    };
    for (const auto& c : cases)
    {
        EphemeralOverlay overlay;
        overlay.setBounds (0, 0, 60, 40);
        overlay.setFillColour (fill);
        // Only the row with a square bottom-right corner needs corners set one by one; the others
        // give all four the same radius.
        if (c.radius > 0.0f && ! c.bottomRight)
            overlay.setCorners (c.radius, c.topLeft, false, false, c.bottomRight);
        else
            overlay.setCornerRadius (c.radius);
        if (c.panelStyle)
            overlay.usePanelStyle();
        juce::Image image (juce::Image::ARGB, 60, 40, true);
        juce::Graphics g (image);
        // Calling paint directly leaves out the component's alpha, which is 0 on a new overlay, so
        // the fill colour arrives unchanged on the cleared image.
        overlay.paint (g);
        // One pixel in from each corner: path edges are anti-aliased by a step or two.
        EXPECT_EQ (image.getPixelAt (1, 1) == fill, c.cornerFilled) << c.what;
        EXPECT_EQ (image.getPixelAt (30, 20), fill) << c.what;
        // The opposite corner is filled when it is square or when the row has no rounding at all.
        EXPECT_EQ (image.getPixelAt (58, 38) == fill, ! c.bottomRight || c.cornerFilled) << c.what;
    }
}
