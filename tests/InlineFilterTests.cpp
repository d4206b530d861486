// The inline filters against the framework filters they stand in for: the same coefficients,
// state and input must give the same output, sample by sample and block-wise, over a table of
// filter types, frequencies, Q, gains and sample rates.

#include <gtest/gtest.h>

#include "processor/InlineBiquad.h"
#include "processor/InlineStateVariableFilter.h"
#include "processor/OutputFilters.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

namespace
{
// How far ours may be from theirs: float rounding at full level, and small enough in the quiet
// stretch to see a state snapped (or not) to zero below 1e-8.
bool closeEnough (float ours, float theirs)
{
    return std::abs (ours - theirs) <= 1.0e-6f * (std::abs (theirs) + 1.0e-6f);
}

using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// Loud noise, a low tone, a DC step and a stretch of near-silence (where denormal snapping
// matters).
std::vector<float> testSignal (double sampleRate, int numSamples)
{
    juce::Random random (7);
    std::vector<float> x ((size_t) numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const double t = i / sampleRate;
        float v = 0.6f * (2.0f * random.nextFloat() - 1.0f) + 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 60.0 * t);
        if (i > numSamples / 3)
            v += 0.4f;
        if (i > 2 * numSamples / 3)
            v *= 1.0e-7f;
        x[(size_t) i] = v;
    }
    return x;
}

enum class BiquadType
{
    lowShelf,
    highShelf,
    peak,
    highPass,
    lowPass
};

struct BiquadCase
{
    BiquadType type;
    float frequency;
    float q;
    float gain;
    double sampleRate;
};

std::array<float, 6> makeCoefficients (const BiquadCase& c)
{
    switch (c.type)
    {
        case BiquadType::lowShelf: return ArrayCoefficients::makeLowShelf (c.sampleRate, c.frequency, c.q, c.gain);
        case BiquadType::highShelf: return ArrayCoefficients::makeHighShelf (c.sampleRate, c.frequency, c.q, c.gain);
        case BiquadType::peak: return ArrayCoefficients::makePeakFilter (c.sampleRate, c.frequency, c.q, c.gain);
        case BiquadType::highPass: return ArrayCoefficients::makeHighPass (c.sampleRate, c.frequency, c.q);
        case BiquadType::lowPass: return ArrayCoefficients::makeLowPass (c.sampleRate, c.frequency, c.q);
    }
    return {};
}

const std::vector<BiquadCase> biquadCases {
    { BiquadType::lowShelf, 95.0f, 0.7071f, 3.98f, 48000.0 },   { BiquadType::lowShelf, 95.0f, 0.7071f, 0.25f, 22050.0 },
    { BiquadType::lowShelf, 800.0f, 0.7071f, 1.0f, 44100.0 },   { BiquadType::lowShelf, 90.0f, 0.7071f, 1.19f, 192000.0 },
    { BiquadType::highShelf, 800.0f, 0.7071f, 2.5f, 96000.0 },  { BiquadType::highShelf, 5000.0f, 0.7071f, 0.84f, 22050.0 },
    { BiquadType::highShelf, 5000.0f, 2.0f, 0.5f, 48000.0 },    { BiquadType::peak, 1500.0f, 0.7071f, 1.78f, 48000.0 },
    { BiquadType::peak, 1500.0f, 0.7071f, 1.0f, 192000.0 },     { BiquadType::peak, 9000.0f, 4.0f, 3.0f, 22050.0 },
    { BiquadType::highPass, 25.0f, 0.7071f, 1.0f, 44100.0 },    { BiquadType::highPass, 25.0f, 0.7071f, 1.0f, 192000.0 },
    { BiquadType::lowPass, 19500.0f, 0.7071f, 1.0f, 48000.0 },  { BiquadType::lowPass, 19500.0f, 0.7071f, 1.0f, 96000.0 },
    { BiquadType::lowPass, 4000.0f, 0.5f, 1.0f, 22050.0 },
};

TEST (InlineBiquad, MatchesTheFrameworkFilterSampleBySampleAndBlockWise)
{
    for (const auto& c : biquadCases)
    {
        SCOPED_TRACE (juce::String ((int) c.type) + " " + juce::String (c.frequency) + " Hz q " + juce::String (c.q)
                      + " gain " + juce::String (c.gain) + " at " + juce::String (c.sampleRate));
        const auto x = testSignal (c.sampleRate, 6000);
        const auto array = makeCoefficients (c);
        const auto coefficients = InlineBiquad::Coefficients::fromArray (array);

        // Sample by sample: the framework's processSample never snaps its state.
        juce::dsp::IIR::Filter<float> framework (new juce::dsp::IIR::Coefficients<float> (array));
        InlineBiquad::State state;
        int mismatches = 0;
        for (float v : x)
            mismatches += closeEnough (InlineBiquad::processSample (coefficients, state, v), framework.processSample (v)) ? 0 : 1;
        EXPECT_EQ (mismatches, 0);

        // Block-wise in uneven blocks: both snap the state at each block's end.
        juce::dsp::IIR::Filter<float> blockFramework (new juce::dsp::IIR::Coefficients<float> (array));
        InlineBiquad::State blockState;
        auto ours = x;
        auto theirs = x;
        for (int start = 0, size = 1; start < (int) x.size(); start += size, size = size * 3 % 517 + 1)
        {
            const int n = std::min (size, (int) x.size() - start);
            InlineBiquad::processBlock (coefficients, blockState, ours.data() + start, n);
            float* channels[] { theirs.data() + start };
            juce::dsp::AudioBlock<float> block (channels, 1, (size_t) n);
            blockFramework.process (juce::dsp::ProcessContextReplacing<float> (block));
        }
        mismatches = 0;
        for (size_t i = 0; i < x.size(); ++i)
            mismatches += closeEnough (ours[i], theirs[i]) ? 0 : 1;
        EXPECT_EQ (mismatches, 0);
    }
}

struct StateVariableCase
{
    bool highPass;
    float fromHz, toHz;
    double sampleRate;
};

TEST (InlineStateVariableFilter, MatchesTheFrameworkFilterWithTheCutoffFixedOrMovingEverySample)
{
    const StateVariableCase cases[] {
        { true, 10.0f, 10.0f, 48000.0 },      { true, 120.0f, 120.0f, 22050.0 },  { true, 60.0f, 180.0f, 44100.0 },
        { true, 300.0f, 20.0f, 192000.0 },    { false, 20000.0f, 20000.0f, 48000.0 }, { false, 10584.0f, 5000.0f, 22050.0 },
        { false, 9000.0f, 9000.0f, 96000.0 }, { false, 400.0f, 12000.0f, 192000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.highPass ? "high-pass " : "low-pass ") + juce::String (c.fromHz) + " to "
                      + juce::String (c.toHz) + " Hz at " + juce::String (c.sampleRate));
        const int numSamples = 4000;
        const auto x = testSignal (c.sampleRate, numSamples);

        juce::dsp::StateVariableTPTFilter<float> framework;
        framework.prepare ({ c.sampleRate, 512, 1 });
        framework.setType (c.highPass ? juce::dsp::StateVariableTPTFilterType::highpass
                                      : juce::dsp::StateVariableTPTFilterType::lowpass);
        framework.setResonance (0.707f);
        framework.reset();

        InlineStateVariableFilter::Coefficients coefficients;
        InlineStateVariableFilter::State state;
        int mismatches = 0;
        for (int i = 0; i < numSamples; ++i)
        {
            // The cut-off glides over the first half, then holds.
            const float progress = std::min (1.0f, 2.0f * (float) i / (float) numSamples);
            const float cutoff = c.fromHz + (c.toHz - c.fromHz) * progress;
            if (framework.getCutoffFrequency() != cutoff)
                framework.setCutoffFrequency (cutoff);
            if (coefficients.cutoff != cutoff)
                coefficients.set (cutoff, 0.707f, c.sampleRate);

            const float v = x[(size_t) i];
            const float ours = c.highPass ? InlineStateVariableFilter::highPass (coefficients, state, v)
                                          : InlineStateVariableFilter::lowPass (coefficients, state, v);
            mismatches += closeEnough (ours, framework.processSample (0, v)) ? 0 : 1;
        }
        EXPECT_EQ (mismatches, 0);
    }
}
} // namespace

namespace
{
// The output filters (one product per filter for the makers' numerators) against the framework's
// high-pass and low-pass filters, sample by sample, at rates with and without the low-pass, in
// uneven blocks and over both channels. Where the compiler fuses multiply-adds the two round
// differently, and a low cut-off at a high rate amplifies that far past float steps; there ours
// must stay as close to the same filters run in double as float filters get.
TEST (OutputFilters, MatchTheFrameworkFiltersSampleBySample)
{
    for (const double sampleRate : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (sampleRate);
        OutputFilters filters;
        filters.prepare (sampleRate);
        using Framework = juce::dsp::IIR::Filter<float>;
        using Exact = juce::dsp::IIR::Filter<double>;
        const auto highPassArray = ArrayCoefficients::makeHighPass (sampleRate, OutputFilters::highPassHz, OutputFilters::q);
        const auto lowPassArray = ArrayCoefficients::makeLowPass (sampleRate, OutputFilters::lowPassHz, OutputFilters::q);
        auto inDouble = [] (const auto& a)
        {
            return new juce::dsp::IIR::Coefficients<double> (a[0], a[1], a[2], a[3], a[4], a[5]);
        };
        Framework highPass[2], lowPass[2];
        Exact exactHighPass[2], exactLowPass[2];
        for (int c = 0; c < 2; ++c)
        {
            highPass[c].coefficients = new juce::dsp::IIR::Coefficients<float> (highPassArray);
            lowPass[c].coefficients = new juce::dsp::IIR::Coefficients<float> (lowPassArray);
            exactHighPass[c].coefficients = inDouble (highPassArray);
            exactLowPass[c].coefficients = inDouble (lowPassArray);
        }
        const bool lowPassRuns = 0.45 * sampleRate > (double) OutputFilters::lowPassHz;
        EXPECT_EQ (filters.isLowPassEnabled(), lowPassRuns);

        const auto x = testSignal (sampleRate, 5000);
        juce::AudioBuffer<float> buffer (2, 517);
        int mismatches = 0;
        double oursFromExact = 0.0, frameworkFromExact = 0.0;
        for (int start = 0, size = 1; start < (int) x.size(); start += size, size = size * 7 % 517 + 1)
        {
            const int n = std::min (size, (int) x.size() - start);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    buffer.setSample (c, i, (c == 0 ? 1.0f : -0.5f) * x[(size_t) (start + i)]);
            filters.process (buffer, 2, n);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                {
                    const float input = (c == 0 ? 1.0f : -0.5f) * x[(size_t) (start + i)];
                    float expected = highPass[c].processSample (input);
                    double exact = exactHighPass[c].processSample ((double) input);
                    if (lowPassRuns)
                    {
                        expected = lowPass[c].processSample (expected);
                        exact = exactLowPass[c].processSample (exact);
                    }
                    const float ours = buffer.getSample (c, i);
                    mismatches += closeEnough (ours, expected) ? 0 : 1;
                    oursFromExact = std::max (oursFromExact, std::abs ((double) ours - exact));
                    frameworkFromExact = std::max (frameworkFromExact, std::abs ((double) expected - exact));
                }
        }
#if defined(__FMA__) || defined(__FP_FAST_FMA) || defined(__FP_FAST_FMAF)
        // The framework's float filters themselves are up to 1.0e-3 from double here (192 kHz).
        EXPECT_LE (oursFromExact, 1.5e-3) << "framework " << frameworkFromExact;
        (void) mismatches;
#else
        EXPECT_EQ (mismatches, 0);
#endif
    }
}
} // namespace
