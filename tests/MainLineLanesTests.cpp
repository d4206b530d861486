// The main lines' float-or-lanes forms: the lane clamps give std::min's and std::max's values
// (NaNs and signed zeros included), the feedback into the lines in lanes gives the float form's
// values, and leaving out the peak limit changes nothing where the run says it may.

#include <gtest/gtest.h>

#include "processor/EngineFunctions.h"
#include "processor/MainLineLanes.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using namespace mainLines;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

// Fused multiply-adds may round a product and a sum once where the other form rounds twice.
#if defined(__FMA__)
constexpr float fusedBound = 1.0e-6f;
#else
// With a bound of 0, sameUpToFusing still accepts 0.0f against -0.0f, because their difference is
// 0; only sameFloat tells them apart.
constexpr float fusedBound = 0.0f;
#endif

// Compares bits, so 0.0f and -0.0f differ, which == would hide. NaNs are handled first: two NaNs
// match whatever their sign or payload, and a NaN never matches a number.
bool sameFloat (float a, float b)
{
    if (std::isnan (a) || std::isnan (b))
        return std::isnan (a) && std::isnan (b);
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// The same float, or within the fused multiply-add bound where that is not 0.
bool sameUpToFusing (float a, float b)
{
    // The bound is absolute for expected values up to 1 and relative above: with fusing, b = 0.5
    // allows 1.0e-6 and b = 4 allows 4.0e-6.
    return sameFloat (a, b) || std::abs (a - b) <= fusedBound * std::max (1.0f, std::abs (b));
}

// Each lane of a lane operation against the float operation on that lane's values.
template <typename LaneOp, typename FloatOp>
int laneMismatches (const std::vector<float>& xs, LaneOp laneOp, FloatOp floatOp, bool fused = false)
{
    int mismatches = 0;
    // Takes whole groups of four only. Values left over at the end would go unchecked, so keep the
    // length of xs a multiple of 4; the 16 values used below make four groups.
    for (size_t k = 0; k + 4 <= xs.size(); k += 4)
    {
        float out[4];
        laneOp (FloatLanes4::load_unaligned (xs.data() + k)).store_unaligned (out);
        for (size_t j = 0; j < 4; ++j)
        {
            const float expected = floatOp (xs[k + j]);
            mismatches += (fused ? sameUpToFusing (out[j], expected) : sameFloat (out[j], expected)) ? 0 : 1;
        }
    }
    return mismatches;
}

TEST (MainLineLanes, LaneClampsGiveTheStandardMinAndMaxValues)
{
    // Both signs of NaN, zero and infinity are here because a clamp can differ on them while
    // agreeing on ordinary numbers. 1.35f sits exactly on the modulation bound and 1.3500001f is
    // the next float above it.
    const std::vector<float> xs { nan, -nan, 0.0f, -0.0f, infinity, -infinity, 1.0f, -1.0f,
                                  0.5f, -0.5f, 1.35f, -1.35f, 1.3500001f, 2.0f, -7.0f, 1.0e-30f };
    struct Bounds
    {
        const char* name;
        float low, high;
    };
    // The last two rows put a signed zero on a bound, where x and the bound compare equal and only
    // the choice of operand decides the sign of the result.
    const Bounds bounds[] { { "modulation", -1.35f, 1.35f }, { "delays", 4.8f, 2400.0f },
                            { "from zero", 0.0f, 0.985f }, { "from minus zero", -0.0f, 0.0f } };
    for (const auto& b : bounds)
    {
        SCOPED_TRACE (b.name);
        const FloatLanes4 low (b.low), high (b.high);
        // The operand order matters: std::min (x, high) returns x unless high < x. A NaN x
        // therefore comes back as NaN, and -0.0f against a high of 0.0f stays -0.0f. Swapping the
        // operands would return high in both cases. std::max (x, low) behaves the same way with x
        // < low.
        EXPECT_EQ (laneMismatches (xs, [&] (FloatLanes4 x) { return lowerOf (x, high); },
                                   [&] (float x) { return std::min (x, b.high); }), 0);
        EXPECT_EQ (laneMismatches (xs, [&] (FloatLanes4 x) { return higherOf (x, low); },
                                   [&] (float x) { return std::max (x, b.low); }), 0);
        EXPECT_EQ (laneMismatches (xs, [&] (FloatLanes4 x) { return clampLanes (x, low, high); },
                                   [&] (float x) { return clampBetween (x, b.low, b.high); }), 0);
    }
    // The only comparison here that allows for fusing; the clamps and the absolute value must
    // match bit for bit, apart from the NaN payload.
    EXPECT_EQ (laneMismatches (
                   xs, [] (FloatLanes4 x) { return softClipOf (x); }, [] (float x) { return softClip (x); }, true),
               0);
    EXPECT_EQ (laneMismatches (xs, [] (FloatLanes4 x) { return absoluteOf (x); }, [] (float x) { return std::abs (x); }), 0);
}

constexpr MainFeedbackTuning tuning { 0.985f, 3.0f, 0.92f, 0.85f, 0.075f };

struct FeedbackCase
{
    const char* name;
    MainFeedbackRun run;
    float level; // of the reads
    float inputLevel;
};

// Feedback from none to past its maximum, rising and falling across the peak limit, drives that
// clip hard, and rotations moving.
const FeedbackCase feedbackCases[] {
    { "none", { 0.0f, 0.0f, 0.12f, 0.0f, 0.99f, 0.0f, 1.0f, 0.0f }, 0.5f, 0.5f },
    { "moderate", { 0.4f, 0.01f, 0.15f, 0.001f, 0.988f, -0.0002f, 1.6f, 0.02f }, 0.8f, 0.7f },
    { "rising across the limit", { 0.85f, 0.01f, 0.2f, 0.0f, 0.98f, 0.0f, 3.0f, 0.1f }, 1.5f, 1.0f },
    { "falling across the limit", { 0.98f, -0.008f, 0.22f, -0.002f, 0.975f, 0.0004f, 4.0f, -0.1f }, 2.0f, 1.0f },
    { "past the maximum", { 1.2f, 0.02f, 0.1f, 0.0f, 0.995f, 0.0f, 5.0f, 0.0f }, 3.0f, 1.0f },
    { "below zero", { -0.2f, 0.01f, 0.1f, 0.0f, 0.995f, 0.0f, 1.0f, 0.0f }, 1.0f, 1.0f },
    { "quiet", { 0.6f, 0.0f, 0.12f, 0.0f, 0.99f, 0.0f, 1.0f, 0.0f }, 1.0e-6f, 1.0e-6f },
};

// Must stay a multiple of 4: the lane form loads and stores four floats at a time and would
// otherwise run past the end of the rows.
constexpr int runLength = 16;

struct FeedbackRows
{
    float yL[runLength], yR[runLength], inL[runLength], inR[runLength];
};

// The fixed seed gives every case the same random sequence, scaled by its own levels, so a failure
// repeats exactly and the float and lane forms can be fed identical rows.
FeedbackRows rowsOf (const FeedbackCase& c)
{
    FeedbackRows r;
    juce::Random random (29);
    for (int k = 0; k < runLength; ++k)
    {
        r.yL[k] = c.level * (2.0f * random.nextFloat() - 1.0f);
        r.yR[k] = c.level * (2.0f * random.nextFloat() - 1.0f);
        r.inL[k] = c.inputLevel * (2.0f * random.nextFloat() - 1.0f);
        r.inR[k] = c.inputLevel * (2.0f * random.nextFloat() - 1.0f);
    }
    return r;
}

// The run's line inputs, four samples at a time or one by one.
template <bool limitPeaks>
void lineInputsOf (const MainFeedbackRun& run, const FeedbackRows& r, bool lanes, float* lineL, float* lineR)
{
    for (int k = 0; k < runLength; k += lanes ? 4 : 1)
    {
        if (lanes)
        {
            FloatLanes4 left, right;
            mainLineInputs<limitPeaks> (run, tuning, sampleNumbersFrom<FloatLanes4> (k), loadOf<FloatLanes4> (r.yL + k),
                                        loadOf<FloatLanes4> (r.yR + k), loadOf<FloatLanes4> (r.inL + k),
                                        loadOf<FloatLanes4> (r.inR + k), left, right);
            storeOf (left, lineL + k);
            storeOf (right, lineR + k);
        }
        else
        {
            mainLineInputs<limitPeaks> (run, tuning, (float) (k + 1), r.yL[k], r.yR[k], r.inL[k], r.inR[k], lineL[k],
                                        lineR[k]);
        }
    }
}

// The feedback arithmetic as it reads sample by sample.
void expectedLineInputs (const MainFeedbackRun& run, const FeedbackRows& r, float* lineL, float* lineR)
{
    for (int k = 0; k < runLength; ++k)
    {
        // Sample numbers start at 1, so the first sample already carries one step of each ramp: a
        // feedback of 0.4 with a step of 0.01 is 0.41 at k = 0 and 0.56 at k = 15.
        const float t = (float) (k + 1);
        // The clamp applies to each sample's ramped value, not to the start value. In the "below
        // zero" case the ramp goes from -0.19 to -0.04, so phi is 0 for the whole run and only the
        // input reaches the lines.
        const float phi = clampBetween (run.feedback + run.feedbackStep * t, 0.0f, tuning.maximumFeedback);
        const float thetaS = run.thetaS + run.thetaSStep * t;
        const float thetaC = run.thetaC + run.thetaCStep * t;
        const float G = run.drive + run.driveStep * t;
        // A rotation mixes the two reads, with thetaS crossing the channels and thetaC keeping
        // them. The drive comes after it, and the product is held to -3..3 before softClip.
        const float fL = softClip (clampBetween ((r.yR[k] * thetaS + r.yL[k] * thetaC) * G, -3.0f, 3.0f));
        const float fR = softClip (clampBetween ((thetaC * r.yR[k] - r.yL[k] * thetaS) * G, -3.0f, 3.0f));
        // The peak is taken after phi and over both channels, so one scale serves both and their
        // ratio is kept. With phi = 0.98 and the louder channel clipped to 1, peak is 0.98, scale
        // is peakLimit / 0.98, and that channel feeds back exactly peakLimit, up to rounding.
        const float peak = std::max (std::abs (fL), std::abs (fR)) * phi;
        const float scale = peak > tuning.peakLimit ? tuning.peakLimit / std::max (peak, 0.000001f) : 1.0f;
        // The input parts are added outside the scale: the limit holds down the feedback alone, so
        // a line input may still exceed peakLimit.
        const float common = tuning.crossGain * (r.inL[k] + r.inR[k]);
        lineL[k] = tuning.directGain * r.inL[k] + common + phi * (fL * scale);
        lineR[k] = tuning.directGain * r.inR[k] + common + phi * (fR * scale);
    }
}

TEST (MainLineLanes, FeedbackInLanesGivesTheSampleBySampleValues)
{
#if defined(__FMA__)
    constexpr float bound = 1.0e-6f; // fused multiply-adds round the rotation and the mix differently
#else
    // A bound of 0 asks EXPECT_NEAR for equal values, though it lets 0.0f match -0.0f.
    constexpr float bound = 0.0f;
#endif
    for (const auto& c : feedbackCases)
    {
        SCOPED_TRACE (c.name);
        const auto rows = rowsOf (c);
        float expectedL[runLength], expectedR[runLength], floatL[runLength], floatR[runLength];
        float lanesL[runLength], lanesR[runLength];
        // Both forms are held against the written-out arithmetic rather than against each other,
        // so a failure shows which one departs and an error they share is still caught.
        expectedLineInputs (c.run, rows, expectedL, expectedR);
        lineInputsOf<true> (c.run, rows, false, floatL, floatR);
        lineInputsOf<true> (c.run, rows, true, lanesL, lanesR);
        for (int k = 0; k < runLength; ++k)
        {
            EXPECT_NEAR (floatL[k], expectedL[k], bound) << "sample " << k;
            EXPECT_NEAR (floatR[k], expectedR[k], bound) << "sample " << k;
            EXPECT_NEAR (lanesL[k], expectedL[k], bound) << "sample " << k;
            EXPECT_NEAR (lanesR[k], expectedR[k], bound) << "sample " << k;
        }
    }
}

TEST (MainLineLanes, LargestFeedbackIsTheLargestOfTheRunsSamples)
{
    for (const auto& c : feedbackCases)
        for (int n : { 1, 3, 16, 32 })
        {
            float largest = 0.0f;
            for (int k = 1; k <= n; ++k)
                largest = std::max (largest, clampBetween (c.run.feedback + c.run.feedbackStep * (float) k, 0.0f,
                                                           tuning.maximumFeedback));
            EXPECT_TRUE (sameUpToFusing (c.run.largestFeedback (tuning, n), largest)) << c.name << ", " << n << " samples";
        }
}

// Without the limit, wherever the run allows it: the same values, also with reads that drive the
// clipper to its end (|softClip| at 1) and feedback just inside the allowance.
TEST (MainLineLanes, LeavingOutThePeakLimitChangesNothingWhereTheRunAllowsIt)
{
    // While |softClip| is at most 1, the peak cannot exceed phi, so a phi below peakLimit keeps
    // the scale at 1 and the limit can be left out. The divisor puts this value just under that
    // edge. The second case starts 0.16 lower and gains 16 steps of 0.01, reaching it on the last
    // sample.
    const float allowed = tuning.peakLimit / 1.0001f;
    const FeedbackCase cases[] {
        { "clipping at the allowance", { allowed, 0.0f, 0.12f, 0.0f, 0.99f, 0.0f, 6.0f, 0.0f }, 4.0f, 1.0f },
        { "rising to the allowance", { allowed - 0.16f, 0.01f, 0.2f, 0.0f, 0.98f, 0.0f, 3.0f, 0.0f }, 2.0f, 1.0f },
        { "moderate", feedbackCases[1].run, 0.8f, 0.7f },
        { "none", feedbackCases[0].run, 2.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The two forms need to agree only where the run gives this permission, so without it the
        // comparison below would mean nothing.
        ASSERT_TRUE (c.run.staysBelowPeakLimit (tuning, runLength));
        const auto rows = rowsOf (c);
        for (bool lanes : { false, true })
        {
            float limitedL[runLength], limitedR[runLength], freeL[runLength], freeR[runLength];
            lineInputsOf<true> (c.run, rows, lanes, limitedL, limitedR);
            lineInputsOf<false> (c.run, rows, lanes, freeL, freeR);
            for (int k = 0; k < runLength; ++k)
            {
                EXPECT_TRUE (sameUpToFusing (freeL[k], limitedL[k])) << "sample " << k << (lanes ? " in lanes" : "");
                EXPECT_TRUE (sameUpToFusing (freeR[k], limitedR[k])) << "sample " << k << (lanes ? " in lanes" : "");
            }
        }
    }

    // Past the allowance the run asks for the limit, and there it changes the values.
    const FeedbackCase hot { "hot", { 0.98f, 0.0f, 0.12f, 0.0f, 0.99f, 0.0f, 6.0f, 0.0f }, 4.0f, 1.0f };
    EXPECT_FALSE (hot.run.staysBelowPeakLimit (tuning, runLength));
    const auto rows = rowsOf (hot);
    float limitedL[runLength], limitedR[runLength], freeL[runLength], freeR[runLength];
    lineInputsOf<true> (hot.run, rows, true, limitedL, limitedR);
    lineInputsOf<false> (hot.run, rows, true, freeL, freeR);
    // Counts samples where either channel differs. One is enough, as samples whose peak stays
    // under the limit are the same in both forms. This shows that the template flag really
    // switches the limit, without which the equality checks above would prove little.
    int changed = 0;
    for (int k = 0; k < runLength; ++k)
        changed += sameFloat (freeL[k], limitedL[k]) && sameFloat (freeR[k], limitedR[k]) ? 0 : 1;
    EXPECT_GT (changed, 0);
}
} // namespace
