// The bounded tanh against the library's over the whole float range it shapes, at both sides of
// the switch between its two forms, where tanh saturates, and for the values a loop must survive.

#include <gtest/gtest.h>

#include "processor/BoundedTanh.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
TEST (BoundedTanh, StaysWithinItsBoundOfTheLibraryTanh)
{
    struct Range
    {
        float from, to;
        int stride; // every stride-th float
    };
    // Near zero, across the switch at 0.75, through the exponential form, into saturation.
    for (const auto& range : { Range { 0.0f, 0.01f, 97 }, Range { 0.01f, 0.74f, 31 }, Range { 0.74f, 0.76f, 1 },
                               Range { 0.76f, 4.0f, 17 }, Range { 4.0f, 9.6f, 7 }, Range { 9.6f, 40.0f, 1001 } })
    {
        SCOPED_TRACE (range.from);
        double worst = 0.0;
        for (float x = range.from; x < range.to;)
        {
            for (const float v : { x, -x })
                worst = std::max (worst, std::abs ((double) boundedTanh (v) - std::tanh ((double) v)));
            for (int i = 0; i < range.stride; ++i)
                x = std::nextafter (x, range.to);
        }
        EXPECT_LE (worst, 2.0e-7);
    }
}

TEST (BoundedTanh, BlocksGiveTheSampleBySampleValuesAndSurviveNonFiniteInput)
{
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> x { 0.0f, -0.0f, 0.7499999f, 0.75f, -0.75f, 1.0f, -2.5f, 9.4f, 9.5f, 9.6f, 1.0e30f, -1.0e30f,
                           inf, -inf, std::numeric_limits<float>::quiet_NaN(), 3.0e-39f };
    for (int i = 0; i < 61; ++i)
        x.push_back (0.37f * (float) (i - 30));
    auto block = x;
    boundedTanhBlock (block.data(), (int) block.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        SCOPED_TRACE (x[i]);
        const float expected = boundedTanh (x[i]);
        if (std::isnan (x[i]))
        {
            EXPECT_TRUE (std::isnan (expected) && std::isnan (block[i]));
            continue;
        }
        EXPECT_EQ (block[i], expected);
        EXPECT_LE (std::abs (expected), 1.0f);
        EXPECT_EQ (std::signbit (expected), std::signbit (x[i]));
    }
    EXPECT_EQ (boundedTanh (inf), 1.0f);
    EXPECT_EQ (boundedTanh (-inf), -1.0f);
}
} // namespace
