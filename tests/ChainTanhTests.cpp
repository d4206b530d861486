// The chain's tanh over a block against the same tanh sample by sample: to the bit (where the
// compiler fuses multiply-adds, within a few float steps), for blocks
// with no, few and many samples of the exponential form, of lengths either side of its chunk and
// its groups of four, NaN included.

#include <gtest/gtest.h>

#include "processor/ChainTanh.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
struct TanhBlockCase
{
    const char* name;
    float level;     // peak of the noise
    int length;
};

TEST (ChainTanh, BlockFormGivesTheSampleFormsValues)
{
    const TanhBlockCase cases[] {
        { "none beyond the rational form", 0.7f, 512 }, { "a few beyond", 0.85f, 512 },
        { "about half beyond", 1.5f, 512 },             { "nearly all beyond", 12.0f, 512 },
        { "short block", 2.0f, 3 },                     { "a chunk and a bit", 0.9f, 67 },
        { "groups with a tail", 0.8f, 130 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Random random (5);
        std::vector<float> x ((size_t) c.length);
        for (auto& v : x)
            v = c.level * (2.0f * random.nextFloat() - 1.0f);
        if (c.length > 40)
            x[40] = std::numeric_limits<float>::quiet_NaN();
        auto block = x;
        chainTanh::tanhFastBlock (block.data(), (int) block.size());
        int mismatches = 0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const float expected = chainTanh::tanhFast (x[i]);
#if defined(__FMA__) || defined(__FP_FAST_FMA) || defined(__FP_FAST_FMAF)
            // The vectorised rational form may fuse its multiply-adds otherwise than the scalar one.
            const bool close = std::abs (block[i] - expected) <= 4.0e-7f;
#else
            const bool close = block[i] == expected;
#endif
            const bool same = std::isnan (expected) ? std::isnan (block[i]) : close;
            mismatches += same ? 0 : 1;
        }
        EXPECT_EQ (mismatches, 0);
    }
}
} // namespace
