// The block-friendly sine of a phase against the library sine over every region of the cycle.

#include <gtest/gtest.h>

#include "processor/PhaseSine.h"

#include <cmath>

namespace
{
TEST (PhaseSine, WithinItsStatedBoundOfTheTrueSineOverTheWholeCycle)
{
    // Dense steps plus the fold points and the ends of the range, where an off-by-a-quarter
    // or a sign slip would show first.
    double worst = 0.0;
    auto check = [&worst] (float p) {
        const double error = std::abs ((double) sineOfPhase (p) - std::sin (juce::MathConstants<double>::twoPi * (double) p));
        worst = std::max (worst, error);
    };
    for (int i = 0; i < (1 << 21); ++i)
        check ((float) i / (float) (1 << 21));
    for (float p : { 0.0f, 1.0e-30f, 0.25f, 0.5f, 0.75f, 0.99999994f, std::nextafter (0.25f, 0.0f), std::nextafter (0.5f, 1.0f) })
        check (p);
    EXPECT_LT (worst, 2.1e-7);
}
} // namespace
