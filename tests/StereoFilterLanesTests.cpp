// Filters stepped in four lanes (two in series, or one on both channels) against the same filters
// run channel by channel, sample by sample: over a table of filter settings and rates, in blocks
// of many lengths (one sample, a chunk and either side of it, several chunks), so the pipelined
// start and end of each block and the state handed from block to block are all covered.

#include <gtest/gtest.h>

#include "processor/StereoFilterLanes.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <iterator>
#include <vector>

namespace
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// One pass through the table covers 917 samples, so a signal of 6000 goes through it six times.
// The seventh pass ends inside the 517 entry, cut to 105.
constexpr int blockSizes[] { 1, 2, 3, 63, 64, 65, 66, 129, 517, 7 };

// Loud noise (different on each channel), a low tone, then near-silence.
std::vector<float> channelSignal (int channel, double sampleRate, int numSamples)
{
    // Fixed seeds, 11 and 12 for the two channels, give the same noise on each run, so a failing
    // case can be repeated.
    juce::Random random (11 + channel);
    std::vector<float> x ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        // Noise within 0.7 plus a tone of 0.3 stays within full scale. The tone is at 50 Hz on
        // channel 0 and 80 Hz on channel 1, so swapped channels would show.
        float v = 0.7f * (2.0f * random.nextFloat() - 1.0f)
                + 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (50.0 + 30.0 * channel) * t);
        // The last quarter, from sample 4501 of 6000, drops by a factor of a million, so the
        // filters' memory of the loud part rings out over a very quiet input.
        if (i > 3 * numSamples / 4)
            v *= 1.0e-6f;
        x[(size_t) i] = v;
    }
    return x;
}

// Ours against the per-channel form: the same to the bit, or where the compiler fuses
// multiply-adds (the two forms may fuse differently, and low cut-offs amplify that), close.
void expectSame (const std::vector<float>& ours, const std::vector<float>& expected)
{
    // Stops here on different lengths, since the loop indexes both vectors by the first one's
    // size.
    ASSERT_EQ (ours.size(), expected.size());
    int mismatches = 0;
    double furthest = 0.0;
    for (size_t i = 0; i < ours.size(); ++i)
    {
        // Kept only for the failure message, to tell a rounding difference from a wrong filter.
        furthest = std::max (furthest, (double) std::abs (ours[i] - expected[i]));
#if defined(__FMA__) || defined(__FP_FAST_FMA) || defined(__FP_FAST_FMAF)
        // The allowance is relative with a small floor: about 1e-3 at an expected 0.5 and 2e-6 at
        // 0. Written as "within the limit counts 0", it also counts a NaN as a mismatch.
        mismatches += std::abs (ours[i] - expected[i]) <= 2.0e-3f * (std::abs (expected[i]) + 1.0e-3f) ? 0 : 1;
#else
        mismatches += ours[i] == expected[i] ? 0 : 1;
#endif
    }
    EXPECT_EQ (mismatches, 0) << "furthest " << furthest;
}

// Runs process (left, right, n) over both channels' signals in the table's blocks.
template <typename Process>
void runInBlocks (std::vector<float>& left, std::vector<float>& right, Process&& process)
{
    // The left channel's length governs both, so the right one must be at least as long.
    const int total = (int) left.size();
    for (int start = 0, b = 0; start < total; ++b)
    {
        // The table repeats for as long as samples are left, and the last block is cut to what
        // remains.
        const int n = std::min (blockSizes[(size_t) b % std::size (blockSizes)], total - start);
        process (left.data() + start, right.data() + start, n);
        start += n;
    }
}

// Two filters in series, the output of first feeding second. Each array holds the six numbers that
// ArrayCoefficients returns for a second-order filter.
struct BiquadSeriesCase
{
    const char* name;
    std::array<float, 6> first, second;
};

std::vector<BiquadSeriesCase> biquadSeriesCases()
{
    std::vector<BiquadSeriesCase> cases;
    for (const double rate : { 22050.0, 48000.0, 192000.0 })
    {
        // The low-pass must stay below half the sample rate. At 22050 Hz the limit is 8820 Hz and
        // at 48000 Hz it is 19200 Hz; only at 192000 Hz does 19500 Hz apply.
        cases.push_back ({ "high-pass 25 Hz, low-pass 19.5 kHz (or 0.4 fs)", ArrayCoefficients::makeHighPass (rate, 25.0f, 0.7071f),
                           ArrayCoefficients::makeLowPass (rate, std::min (19500.0f, 0.4f * (float) rate), 0.7071f) });
        // Shelf gains are linear factors, so 0.3 is a cut of about 10.5 dB and 3.2 a boost of
        // about 10 dB.
        cases.push_back ({ "tilt shelves at 800 Hz", ArrayCoefficients::makeLowShelf (rate, 800.0f, 0.7071f, 0.3f),
                           ArrayCoefficients::makeHighShelf (rate, 800.0f, 0.7071f, 3.2f) });
        cases.push_back ({ "vintage shelves", ArrayCoefficients::makeLowShelf (rate, 90.0f, 0.7071f, 1.19f),
                           ArrayCoefficients::makeHighShelf (rate, std::min (5000.0f, 0.48f * (float) rate), 0.7071f, 0.84f) });
        // A Q of 4 makes the low-pass ring, so state lost between blocks would show clearly in the
        // output.
        cases.push_back ({ "peak then resonant low-pass", ArrayCoefficients::makePeakFilter (rate, 1500.0f, 0.7071f, 1.78f),
                           ArrayCoefficients::makeLowPass (rate, 0.3f * (float) rate, 4.0f) });
    }
    return cases;
}

TEST (StereoFilterLanes, TwoBiquadsMatchTheFiltersRunChannelByChannel)
{
    const auto cases = biquadSeriesCases();
    for (size_t k = 0; k < cases.size(); ++k)
    {
        // The four names repeat at each of the three rates, so the index tells which rate failed:
        // case 5 is the tilt pair at 48000 Hz.
        SCOPED_TRACE (juce::String (cases[k].name) + " (case " + juce::String ((int) k) + ")");
        const auto first = InlineBiquad::Coefficients::fromArray (cases[k].first);
        const auto second = InlineBiquad::Coefficients::fromArray (cases[k].second);
        constexpr int numSamples = 6000;
        auto left = channelSignal (0, 48000.0, numSamples);
        auto right = channelSignal (1, 48000.0, numSamples);
        // Copied before the run below, which overwrites left and right in place.
        auto expectedLeft = left, expectedRight = right;

        // One state for each filter and channel, declared outside the lambda so that they carry
        // over from block to block.
        InlineBiquad::State firstStates[2], secondStates[2];
        runInBlocks (left, right, [&] (float* l, float* r, int n) {
            processBiquadSeries (first, second, firstStates, secondStates, l, r, n);
        });

        // The reference has states of its own, starting from the same cleared values, and sees the
        // signal as one unbroken run.
        InlineBiquad::State firstScalar[2], secondScalar[2];
        for (int i = 0; i < numSamples; ++i)
        {
            // The inner call is the first filter. The order matters to the bit, as rounding
            // differs when two filters are swapped.
            expectedLeft[(size_t) i] = InlineBiquad::processSample (
                second, secondScalar[0], InlineBiquad::processSample (first, firstScalar[0], expectedLeft[(size_t) i]));
            expectedRight[(size_t) i] = InlineBiquad::processSample (
                second, secondScalar[1], InlineBiquad::processSample (first, firstScalar[1], expectedRight[(size_t) i]));
        }
        expectSame (left, expectedLeft);
        expectSame (right, expectedRight);
    }
}

// Each amount blends a filter with its own input: 0 passes the input through and 1 gives the
// filtered signal.
struct StateVariableSeriesCase
{
    float highPassHz, lowPassHz;
    float highPassAmount, lowPassAmount;
    double sampleRate;
};

// Some rows set an amount to 0, where the filter must have no effect on the output, and one puts
// the low-pass at 10584 Hz, just under half of its 22050 Hz rate.
const StateVariableSeriesCase stateVariableCases[] {
    { 20.0f, 20000.0f, 1.0f, 1.0f, 48000.0 },   { 180.0f, 2500.0f, 1.0f, 1.0f, 44100.0 },
    { 400.0f, 9000.0f, 0.35f, 0.8f, 22050.0 },  { 20.0f, 600.0f, 1.0f, 0.0f, 192000.0 },
    { 3000.0f, 3100.0f, 0.0f, 1.0f, 96000.0 },  { 60.0f, 10584.0f, 0.5f, 0.5f, 22050.0 },
};

TEST (StereoFilterLanes, StateVariableHighAndLowPassMatchTheFiltersRunChannelByChannel)
{
    for (const auto& c : stateVariableCases)
    {
        SCOPED_TRACE (juce::String (c.highPassHz) + " / " + juce::String (c.lowPassHz) + " Hz, amounts "
                      + juce::String (c.highPassAmount) + " / " + juce::String (c.lowPassAmount) + " at "
                      + juce::String (c.sampleRate));
        InlineStateVariableFilter::Coefficients highPass, lowPass;
        highPass.set (c.highPassHz, 0.707f, c.sampleRate);
        lowPass.set (c.lowPassHz, 0.707f, c.sampleRate);
        constexpr int numSamples = 6000;
        auto left = channelSignal (0, c.sampleRate, numSamples);
        auto right = channelSignal (1, c.sampleRate, numSamples);
        auto expectedLeft = left, expectedRight = right;

        InlineStateVariableFilter::State highStates[2], lowStates[2];
        runInBlocks (left, right, [&] (float* l, float* r, int n) {
            // The stages object lives for one block only, so everything the next block needs has
            // to be back in highStates and lowStates when the call ends.
            StateVariableSeriesStages stages (highPass, lowPass, highStates, lowStates, c.highPassAmount,
                                              c.lowPassAmount);
            processSeriesInLanes (stages, l, r, n);
        });

        InlineStateVariableFilter::State highScalar[2], lowScalar[2];
        // The channels share no state, so the reference can finish one before it starts the other.
        for (int channel = 0; channel < 2; ++channel)
        {
            auto& x = channel == 0 ? expectedLeft : expectedRight;
            for (auto& v : x)
            {
                // With an input of 1, a filtered value of 0.2 and an amount of 0.35 this gives
                // 0.72. The same blend is used even at an amount of 1, where its rounding can
                // differ from taking the filter's output directly.
                const float y = v + (InlineStateVariableFilter::highPass (highPass, highScalar[channel], v) - v) * c.highPassAmount;
                // The low-pass works on y, the blended result of the high-pass, and its own blend
                // is against y as well.
                v = y + (InlineStateVariableFilter::lowPass (lowPass, lowScalar[channel], y) - y) * c.lowPassAmount;
            }
        }
        expectSame (left, expectedLeft);
        expectSame (right, expectedRight);
    }
}
} // namespace

namespace
{
// Takes only the first filter of each pair and writes to separate buffers, so the inputs stay
// intact and serve the reference afterwards.
TEST (StereoFilterLanes, OneBiquadOnBothChannelsMatchesTheFilterRunChannelByChannel)
{
    const auto cases = biquadSeriesCases();
    for (size_t k = 0; k < cases.size(); ++k)
    {
        SCOPED_TRACE (juce::String (cases[k].name) + ", first filter (case " + juce::String ((int) k) + ")");
        const auto coefficients = InlineBiquad::Coefficients::fromArray (cases[k].first);
        constexpr int numSamples = 6000;
        const auto left = channelSignal (0, 48000.0, numSamples);
        const auto right = channelSignal (1, 48000.0, numSamples);
        // Out of place, as the saturation runs it.
        std::vector<float> outLeft (left.size()), outRight (right.size());
        InlineBiquad::State states[2];
        // The same walk through the table as runInBlocks, written out because four pointers have
        // to advance together here instead of two.
        for (int start = 0, b = 0; start < numSamples; ++b)
        {
            const int n = std::min (blockSizes[(size_t) b % std::size (blockSizes)], numSamples - start);
            processBiquadPair (coefficients, states, left.data() + start, right.data() + start, outLeft.data() + start,
                               outRight.data() + start, n);
            start += n;
        }

        InlineBiquad::State scalar[2];
        auto expectedLeft = left, expectedRight = right;
        for (auto& v : expectedLeft)
            v = InlineBiquad::processSample (coefficients, scalar[0], v);
        for (auto& v : expectedRight)
            v = InlineBiquad::processSample (coefficients, scalar[1], v);
        expectSame (outLeft, expectedLeft);
        expectSame (outRight, expectedRight);
    }
}
} // namespace

namespace
{
// Each filter of the table alone on both channels, at its own amount.
TEST (StereoFilterLanes, OneStateVariableFilterOnBothChannelsMatchesTheFilterRunChannelByChannel)
{
    // Each row runs twice, once for either filter with its own cut-off and amount, which makes
    // twelve runs for the six rows.
    for (const auto& c : stateVariableCases)
        for (const bool highPass : { true, false })
        {
            const float hz = highPass ? c.highPassHz : c.lowPassHz;
            const float amount = highPass ? c.highPassAmount : c.lowPassAmount;
            SCOPED_TRACE (juce::String (highPass ? "high-pass " : "low-pass ") + juce::String (hz) + " Hz, amount "
                          + juce::String (amount) + " at " + juce::String (c.sampleRate));
            InlineStateVariableFilter::Coefficients coefficients;
            coefficients.set (hz, 0.707f, c.sampleRate);
            constexpr int numSamples = 6000;
            auto left = channelSignal (0, c.sampleRate, numSamples);
            auto right = channelSignal (1, c.sampleRate, numSamples);
            auto expectedLeft = left, expectedRight = right;

            InlineStateVariableFilter::State states[2];
            runInBlocks (left, right, [&] (float* l, float* r, int n) {
                // The filter type is a template argument, fixed at compile time, so the run-time
                // flag has to choose between two instantiations.
                if (highPass)
                    processStateVariablePair<true> (coefficients, states, amount, l, r, n);
                else
                    processStateVariablePair<false> (coefficients, states, amount, l, r, n);
            });

            InlineStateVariableFilter::State scalar[2];
            for (int channel = 0; channel < 2; ++channel)
                for (auto& v : channel == 0 ? expectedLeft : expectedRight)
                {
                    // One call advances the state once and returns both outputs. Calling a filter
                    // separately for each output would step the state twice per sample.
                    const auto out = InlineStateVariableFilter::process (coefficients, scalar[channel], v);
                    v = v + ((highPass ? out.highPass : out.lowPass) - v) * amount;
                }
            expectSame (left, expectedLeft);
            expectSame (right, expectedRight);
        }
}
} // namespace
