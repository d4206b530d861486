// The chain's tanh over a block against the same tanh sample by sample: to the bit (where the
// compiler fuses multiply-adds, within a few float steps), for blocks
// with no, few and many samples of the exponential form, of lengths either side of its chunk,
// NaN included; and the sample forms against the exact tanh. Both the library's exponential
// form and the one in lanes.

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

// The two tanh forms: the library's exponential, and xsimd's in lanes.
struct TanhForm
{
    const char* name;
    void (*block) (float*, int);
    float (*sample) (float);
};

const TanhForm tanhForms[] {
    { "library exponential", chainTanh::tanhFastBlock, chainTanh::tanhFast },
    { "exponential in lanes", chainTanh::tanhFastLanesBlock, chainTanh::tanhFastLanes },
};

TEST (ChainTanh, BlockFormGivesTheSampleFormsValues)
{
    const TanhBlockCase cases[] {
        { "none beyond the rational form", 0.7f, 512 }, { "a few beyond", 0.85f, 512 },
        { "about half beyond", 1.5f, 512 },             { "nearly all beyond", 12.0f, 512 },
        { "short block", 2.0f, 3 },                     { "a chunk and a bit", 0.9f, 67 },
        { "groups with a tail", 0.8f, 130 },
    };
    for (const auto& form : tanhForms)
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SCOPED_TRACE (form.name);
        juce::Random random (5);
        std::vector<float> x ((size_t) c.length);
        for (auto& v : x)
            v = c.level * (2.0f * random.nextFloat() - 1.0f);
        if (c.length > 40)
            x[40] = std::numeric_limits<float>::quiet_NaN();
        auto block = x;
        form.block (block.data(), (int) block.size());
        int mismatches = 0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const float expected = form.sample (x[i]);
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

namespace
{
struct TanhRangeCase
{
    const char* name;
    float from, to;
    double boundSteps;  // the rational form reaches 2.7 float steps, the exponential forms 1.0 and 1.2
};

// Float steps between a value and the exact tanh, counted at the exact value's size.
double floatStepsFrom (float value, double exact)
{
    const float rounded = (float) exact;
    const double step = (double) std::nextafter (std::abs (rounded), std::numeric_limits<float>::infinity())
                      - (double) std::abs (rounded);
    return std::abs ((double) value - exact) / step;
}

TEST (ChainTanh, SampleFormStaysWithinAFewFloatStepsOfTheExactTanh)
{
    const TanhRangeCase cases[] {
        { "rational form", 0.0f, 0.75f, 3.0 },
        { "exponential form from its start", 0.75f, 1.0f, 1.5 },
        { "middle", 1.0f, 3.0f, 1.5 },
        { "near one", 3.0f, 9.0f, 1.0 },
        { "saturated", 9.0f, 60.0f, 0.5 },
        { "negative rational", -0.75f, -0.01f, 3.0 },
        { "negative exponential", -8.0f, -0.75f, 1.5 },
    };
    for (const auto& form : tanhForms)
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SCOPED_TRACE (form.name);
        double worst = 0.0;
        constexpr int count = 20000;
        for (int k = 0; k <= count; ++k)
        {
            const float x = c.from + (c.to - c.from) * (float) k / (float) count;
            worst = std::max (worst, floatStepsFrom (form.sample (x), std::tanh ((double) x)));
        }
        RecordProperty ((juce::String (form.name) + " " + c.name).replaceCharacters (" ", "_").toStdString(),
                        juce::String (worst, 2).toStdString());
#if defined(__FMA__) || defined(__FP_FAST_FMA) || defined(__FP_FAST_FMAF)
        // Fused multiply-adds round the forms' arithmetic otherwise, by up to about a float step.
        EXPECT_LE (worst, c.boundSteps + 1.0);
#else
        EXPECT_LE (worst, c.boundSteps);
#endif
    }
}
} // namespace
