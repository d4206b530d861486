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

namespace
{
TEST (SineOfAngle, WithinItsStatedBoundOfTheTrueSineOverPlusMinusPi)
{
    // Every float of the range was checked once (worst 1.25e-7, just past pi/2); here dense steps,
    // the fold points, both ends (float pi lies past pi, where the sine turns negative) and
    // the worst point found.
    double worst = 0.0;
    auto check = [&worst] (float x) {
        worst = std::max (worst, std::abs ((double) sineOfAngle (x) - std::sin ((double) x)));
    };
    const float pi = juce::MathConstants<float>::pi;
    for (int i = -(1 << 21); i <= (1 << 21); ++i)
        check (pi * (float) i / (float) (1 << 21));
    for (float x : { 0.0f, 1.0e-30f, -1.0e-30f, pi, -pi, std::nextafter (pi, 0.0f), 1.57079637f,
                     std::nextafter (1.57079637f, 0.0f), std::nextafter (1.57079637f, 2.0f), 1.68950021f })
    {
        check (x);
        check (-x);
    }
    EXPECT_LT (worst, 1.3e-7);
    EXPECT_LT (sineOfAngle (pi), 0.0f); // sin (float pi) = -8.7e-8
}
} // namespace
