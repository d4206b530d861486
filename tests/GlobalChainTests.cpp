// The global chain on its own (a wet buffer and a chunk filled by the test) and, where the
// output stage matters, through the processor. Expected values come from the filter design
// formulas (RBJ shelves, the bilinear state-variable response) and the stage formulas.

#include <gtest/gtest.h>

#include "processor/GlobalChain.h"
#include "processor/TarvoloAudioProcessor.h"

#include <atomic>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

namespace
{
using Complex = std::complex<double>;
constexpr double pi = juce::MathConstants<double>::pi;

//==============================================================================
// Design formulas

double dbOf (double gain)
{
    // Factor 20 because the inputs are amplitude ratios, not powers. A gain of 0 gives minus
    // infinity, so a silent output fails the dB comparisons instead of passing them.
    return 20.0 * std::log10 (gain);
}

double gainOfDb (double db)
{
    // Inverse of dbOf: 6 dB gives about 1.995 and -2 dB about 0.794.
    return std::pow (10.0, db / 20.0);
}

Complex biquadResponse (double b0, double b1, double b2, double a0, double a1, double a2, double omega)
{
    // z1 is a one-sample delay evaluated on the unit circle, with omega in radians per sample. The
    // coefficients need no normalising beforehand, since the division takes a0 into account.
    const Complex z1 = std::polar (1.0, -omega);
    const Complex z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
}

// RBJ cookbook shelves; gain is the linear gain of the shelf (A = sqrt (gain)).
Complex shelfResponse (bool highShelf, double sampleRate, double f0, double q, double gain, double f)
{
    // The square root is needed because the shelf reaches a * a at its far end: 12 dB is a gain of
    // 3.981, so a is 1.995 and the low shelf gives 3.981 at DC. With a gain of 1, numerator and
    // denominator become equal and the response is exactly 1, which is what the 0 dB cases rely
    // on.
    const double a = std::sqrt (gain);
    const double w0 = 2.0 * pi * f0 / sampleRate;
    const double cosW = std::cos (w0);
    const double alpha = std::sin (w0) / (2.0 * q);
    const double twoRootAAlpha = 2.0 * std::sqrt (a) * alpha;
    const double omega = 2.0 * pi * f / sampleRate;

    // The two designs mirror each other: the high shelf flips the sign of the cosine terms in b0,
    // b2, a0 and a2, and the outer sign of b1 and a1. A change to one has to be carried over to
    // the other with those signs.
    if (! highShelf)
        return biquadResponse (a * ((a + 1) - (a - 1) * cosW + twoRootAAlpha), 2 * a * ((a - 1) - (a + 1) * cosW),
                               a * ((a + 1) - (a - 1) * cosW - twoRootAAlpha), (a + 1) + (a - 1) * cosW + twoRootAAlpha,
                               -2 * ((a - 1) + (a + 1) * cosW), (a + 1) + (a - 1) * cosW - twoRootAAlpha, omega);

    return biquadResponse (a * ((a + 1) + (a - 1) * cosW + twoRootAAlpha), -2 * a * ((a - 1) + (a + 1) * cosW),
                           a * ((a + 1) + (a - 1) * cosW - twoRootAAlpha), (a + 1) - (a - 1) * cosW + twoRootAAlpha,
                           2 * ((a - 1) - (a + 1) * cosW), (a + 1) - (a - 1) * cosW - twoRootAAlpha, omega);
}

// Topology-preserving state-variable filter: the bilinear transform of the analog prototype with
// the cut-off prewarped, resonance 0.707.
Complex stateVariableResponse (bool highPass, double sampleRate, double cutoff, double f)
{
    // s is scaled so that f equal to the cut-off gives s = j. The denominator is then j / 0.707,
    // so both filter types have magnitude 0.707 there, about -3 dB. Both f and cutoff must lie
    // below half the sample rate, where the tangent runs off to infinity.
    const Complex s (0.0, std::tan (pi * f / sampleRate) / std::tan (pi * cutoff / sampleRate));
    const Complex denominator = s * s + (1.0 / 0.707) * s + 1.0;
    return highPass ? s * s / denominator : 1.0 / denominator;
}

// Linear-interpolated read of a delay of d samples.
Complex fractionalDelay (double d, double omega)
{
    // A delay of 3.7 ms at 48 kHz is 177.6 samples, read as 0.4 of sample 177 plus 0.6 of sample
    // 178. The mix of two neighbours also damps the highs, to a factor of about 0.80 at 10 kHz for
    // that fraction, so a pure phase shift would not match a linearly interpolated tap.
    const double whole = std::floor (d);
    const double fraction = d - whole;
    return (1.0 - fraction) * std::polar (1.0, -omega * whole) + fraction * std::polar (1.0, -omega * (whole + 1.0));
}

// The cut-off the filters get: the control, kept at or below 0.48 of the sample rate.
double expectedFilterCutoff (double sampleRate, double hz)
{
    // At 44.1 kHz 0.48 of the rate is 21168 Hz, so the 20 kHz bound wins and the control passes
    // through. At 32 kHz the bound is 15360 Hz and at 22.05 kHz it is 10584 Hz, so a 20 kHz
    // setting is pulled down.
    return std::min (hz, std::min (20000.0, 0.48 * sampleRate));
}

int rampSteps (double sampleRate, double ms)
{
    // Rounds down: 40 ms at 48 kHz is 1920 steps, and 23 ms at 44.1 kHz is 1014.3, so 1014.
    return (int) std::floor (sampleRate * ms / 1000.0);
}

//==============================================================================
// Fixture: the chain with its own parameter values, a wet buffer and a chunk.

struct Controls
{
    // The defaults leave the wet signal alone apart from the dry mix: 0 dB shelves, no saturation,
    // width 1. The filters' off positions lie at the ends of their ranges, 0 for hpf and 20001,
    // one above the highest cut-off, for lpf. The atomics make the struct non-copyable, so it is
    // passed by reference.
    std::atomic<float> mix { 1.0f }, depth { 0.0f }, tilt { 0.0f }, sat { 0.0f }, width { 1.0f }, hpf { 0.0f },
        lpf { 20001.0f }, vintage { 0.0f };

    GlobalChain::Controls values() const
    {
        // Filled by position, so the order has to follow the members of GlobalChain::Controls. The
        // values are all floats, so swapping two of them here need not raise a compile error.
        return { mix.load(), depth.load(), tilt.load(), sat.load(), width.load(), hpf.load(), lpf.load(), vintage.load() };
    }
};

using Signal = std::function<float (int channel, int index)>;
using Channels = std::vector<std::vector<float>>;

Signal tone (double frequency, double sampleRate, float amplitude)
{
    // The phase comes from the absolute index, not from an accumulator, so the tone runs on
    // without a step across blocks and run calls. It keeps no state: a test can call it again with
    // an index and get the same value.
    return [=] (int, int n) { return amplitude * (float) std::sin (2.0 * pi * frequency * n / sampleRate); };
}

Signal constant (float value)
{
    return [=] (int, int) { return value; };
}

Signal noise (juce::int64 seed, float amplitude)
{
    // Unlike tone, this ignores its arguments and returns the next random number, so a value
    // depends on the order of calls. The shared pointer makes copies of the Signal advance one
    // common generator. To replay a sequence, build a new Signal with the same seed and call it in
    // the same order.
    auto random = std::make_shared<juce::Random> (seed);
    return [=] (int, int) { return amplitude * (2.0f * random->nextFloat() - 1.0f); };
}

// Drives one GlobalChain block by block. Set the controls first, then call prepare(), then run()
// as often as needed. Controls changed between runs become ramp targets at the next block, while
// filter states and position carry over, so a test can settle the chain in one run and watch a
// change in the next.
class ChainRig
{
public:
    ChainRig (double rate, int channels, bool mono = false, int block = 64)
        : sampleRate (rate), numChannels (channels), monoLayout (mono), blockSize (block)
    {
        wet.setSize (channels, blockSize);
        chunk.setSize (channels, blockSize);
    }

    // The control values at this moment become the chain's starting point. Tests that want a
    // settled setting assign it before this call, and those that want to see a ramp assign it
    // afterwards.
    void prepare() { chain.prepare (sampleRate, blockSize, controls.values(), nullptr); }

    // Feeds numSamples of wet (and dry, zero when not given) signal through the chain.
    Channels run (int numSamples, const Signal& wetSignal, const Signal& drySignal = {},
                  GlobalChain::SectionValues values = {})
    {
        Channels out ((size_t) numChannels);
        for (int done = 0; done < numSamples;)
        {
            // The last block is shorter when numSamples is not a multiple of blockSize; with 64, a
            // run of 100 samples gives blocks of 64 and 36.
            const int m = std::min (blockSize, numSamples - done);
            // Targets are handed over before each process call, as a control change would arrive
            // between two blocks.
            chain.setRampTargets (controls.values());
            for (int i = 0; i < m; ++i)
                for (int c = 0; c < numChannels; ++c)
                {
                    // Calls go frame by frame, channel by channel, with wet before dry. Random
                    // signals depend on this order: a generator shared by both channels gives each
                    // its own values.
                    wet.setSample (c, i, wetSignal (c, position + i));
                    // An empty std::function tests false, so a missing dry signal becomes silence.
                    chunk.setSample (c, i, drySignal ? drySignal (c, position + i) : 0.0f);
                }
            // The chunk goes in holding the dry signal and comes out holding the result. Both
            // buffers are refilled for each block, so nothing the chain leaves in wet reaches the
            // next one.
            chain.process (wet, chunk, numChannels, m, monoLayout, values);
            for (int c = 0; c < numChannels; ++c)
                out[(size_t) c].insert (out[(size_t) c].end(), chunk.getReadPointer (c), chunk.getReadPointer (c) + m);
            position += m;
            done += m;
        }
        return out;
    }

    // Rounds to the nearest sample, so a product that lands just under a whole number is not cut
    // down by one. Ramp lengths use rampSteps instead, which floors.
    int samples (double seconds) const { return (int) std::lround (seconds * sampleRate); }

    double sampleRate;
    int numChannels;
    bool monoLayout;
    int blockSize;
    // Index of the next sample since construction; run() moves it on and does not reset it, which
    // keeps tones continuous from one run to the next.
    int position = 0;
    Controls controls;
    GlobalChain chain;
    juce::AudioBuffer<float> wet, chunk;
};

// Amplitude of the frequency's component in x[start .. start + length).
double toneAmplitude (const std::vector<float>& x, int start, int length, double frequency, double sampleRate)
{
    // Correlates x with a cosine and a sine, so the phase of the component does not matter. The
    // result is exact for a pure tone when the window holds whole periods: 0.2 s of 50 Hz holds
    // 10. A window with a broken period leaks into the reading. The caller keeps start + length
    // within x.
    double re = 0.0, im = 0.0;
    for (int k = start; k < start + length; ++k)
    {
        const double phase = 2.0 * pi * frequency * k / sampleRate;
        re += x[(size_t) k] * std::cos (phase);
        im += x[(size_t) k] * std::sin (phase);
    }
    return 2.0 * std::hypot (re, im) / length;
}

bool allFinite (const Channels& channels)
{
    for (const auto& channel : channels)
        for (float x : channel)
            if (! std::isfinite (x))
                return false;
    return true;
}

float peakOf (const Channels& channels)
{
    // A NaN sample does not show up here, because std::max keeps its first argument when the
    // comparison is false. Tests therefore check finiteness separately.
    float peak = 0.0f;
    for (const auto& channel : channels)
        for (float x : channel)
            peak = std::max (peak, std::abs (x));
    return peak;
}

//==============================================================================
TEST (GlobalChainMix, MixZeroKeepsTheDryInputExactlyWhileTheWetPathIsBusy)
{
    struct Case
    {
        const char* name;
        float mixAtPrepare;
    };
    for (const auto& c : { Case { "prepared at 0", 0.0f }, Case { "ramped from 1 to 0", 1.0f } })
    {
        SCOPED_TRACE (c.name);
        ChainRig rig (48000.0, 2);
        rig.controls.mix = c.mixAtPrepare;
        // Vintage, saturation, width, high-pass and depth are all engaged, so any wet signal left
        // at mix 0 would break the exact comparison below.
        rig.controls.vintage = 1.0f;
        rig.controls.sat = 1.0f;
        rig.controls.width = 2.0f;
        rig.controls.hpf = 200.0f;
        rig.controls.depth = 12.0f;
        rig.prepare();
        // For the first case this changes nothing; for the second it starts the ramp from 1 down
        // to 0.
        rig.controls.mix = 0.0f;

        // 2400 samples are left out of the comparison to give the mix ramp time to end.
        const auto settled = rig.samples (0.05);
        const int total = settled + 4096;
        auto dry = noise (7, 0.8f);
        std::vector<std::vector<float>> drySamples (2);
        // Noise cannot be asked for the same index twice, so the dry values are stored as the rig
        // draws them. Each channel is called in time order, which makes the vector index equal the
        // sample index.
        auto recordingDry = [&] (int channel, int n) {
            const float x = dry (channel, n);
            drySamples[(size_t) channel].push_back (x);
            return x;
        };
        const auto out = rig.run (total, noise (3, 1.0f), recordingDry, { 1.0f, 2.0f });

        // Bit-exact on purpose: at mix 0 the wet weight has to be exactly 0 and the dry weight
        // exactly 1, not merely close.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = settled; i < total; ++i)
                ASSERT_EQ (out[(size_t) ch][(size_t) i], drySamples[(size_t) ch][(size_t) i]) << "channel " << ch << " sample " << i;
    }
}

TEST (GlobalChainMix, MixOneGivesOnlyTheWetSignal)
{
    ChainRig withDry (48000.0, 2), withoutDry (48000.0, 2);
    for (auto* rig : { &withDry, &withoutDry })
    {
        rig->controls.vintage = 1.0f;
        rig->controls.lpf = 5000.0f;
        rig->prepare();
    }
    // Both rigs draw their wet noise from seed 11. The dry noise has its own generator, so it does
    // not shift the wet sequence, and any difference between a and b comes from the dry signal.
    const auto a = withDry.run (4096, noise (11, 1.0f), noise (12, 1.0f));
    const auto b = withoutDry.run (4096, noise (11, 1.0f));
    EXPECT_EQ (a, b);
}

//==============================================================================
TEST (GlobalChainWidth, WidthZeroMakesTheWetSignalMonoAndWidthTwoDoublesTheSide)
{
    // Each render builds its noise anew from seeds 21 and 22, so the three outputs can be compared
    // sample by sample.
    auto render = [] (float width) {
        ChainRig rig (48000.0, 2);
        rig.controls.width = width;
        rig.prepare();
        auto left = noise (21, 0.5f), right = noise (22, 0.5f);
        return rig.run (8192, [&] (int c, int n) { return c == 0 ? left (c, n) : right (c, n); });
    };

    const auto mono = render (0.0f);
    for (size_t i = 0; i < mono[0].size(); ++i)
        ASSERT_EQ (mono[0][i], mono[1][i]) << "sample " << i;

    // The enhancer sees the same amount at width 1 and 2 (its amount stops at 1), so the width
    // stage alone tells the two renders apart.
    const auto normal = render (1.0f);
    const auto wide = render (2.0f);
    for (size_t i = 0; i < normal[0].size(); ++i)
    {
        // Example: left 0.4 and right 0.2 are mid 0.3 and side 0.1. Width 2 has to give side 0.2
        // with the mid unchanged, which is left 0.5 and right 0.1.
        const float side = 0.5f * (normal[0][i] - normal[1][i]);
        const float mid = 0.5f * (normal[0][i] + normal[1][i]);
        ASSERT_NEAR (0.5f * (wide[0][i] - wide[1][i]), 2.0f * side, 1.0e-5f) << "sample " << i;
        ASSERT_NEAR (0.5f * (wide[0][i] + wide[1][i]), mid, 1.0e-5f) << "sample " << i;
    }
}

//==============================================================================
TEST (GlobalChainShelves, DepthAndTiltFollowTheirShelfDesigns)
{
    struct Case
    {
        double sampleRate;
        float depth, tilt;
        double frequency;
    };
    const Case cases[] {
        { 48000.0, 12.0f, 0.0f, 50.0 },   // depth lifts the lows (about 11 dB at 50 Hz)
        { 48000.0, 12.0f, 0.0f, 5000.0 }, // ... and leaves the highs alone
        { 44100.0, -12.0f, 0.0f, 50.0 },
        { 48000.0, 0.0f, 6.0f, 50.0 },    // tilt +6: about -6 dB low
        { 48000.0, 0.0f, 6.0f, 15000.0 }, // ... and +6 dB high
        { 44100.0, 0.0f, -6.0f, 15000.0 },
        { 44100.0, 0.0f, 0.0f, 1000.0 },  // both at 0 dB: transparent
        { 48000.0, 6.0f, -12.0f, 100.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "sr " << c.sampleRate << " depth " << c.depth << " tilt " << c.tilt
                                         << " at " << c.frequency << " Hz");
        ChainRig rig (c.sampleRate, 1);
        rig.controls.depth = c.depth;
        rig.controls.tilt = c.tilt;
        rig.prepare();

        // The reading is taken from 0.3 s to 0.5 s, after the filters' start-up has died away. The
        // frequencies in the table fit whole periods into those 0.2 s.
        const auto out = rig.run (rig.samples (0.5), tone (c.frequency, c.sampleRate, 0.25f));
        const double measured = dbOf (toneAmplitude (out[0], rig.samples (0.3), rig.samples (0.2), c.frequency,
                                                     c.sampleRate) / 0.25);

        // The shelves run in series, so their responses multiply. Tilt is a pair at 800 Hz with
        // opposite gains: +6 turns into -6 dB for the low shelf and +6 dB for the high one. Depth
        // is a single low shelf at 95 Hz.
        const Complex expected = shelfResponse (false, c.sampleRate, 95.0, 0.7071, gainOfDb (c.depth), c.frequency)
                               * shelfResponse (false, c.sampleRate, 800.0, 0.7071, gainOfDb (-c.tilt), c.frequency)
                               * shelfResponse (true, c.sampleRate, 800.0, 0.7071, gainOfDb (c.tilt), c.frequency);
        EXPECT_NEAR (measured, dbOf (std::abs (expected)), 0.02);
    }
}

//==============================================================================
TEST (GlobalChainFilters, HighPassFadesInAndOutOverFortyMilliseconds)
{
    // On a settled DC input the high-pass gives 0 whatever its cut-off, so the output is exactly
    // 1 - on, with on the 40 ms on ramp.
    struct Case
    {
        const char* name;
        float before, after;
    };
    for (const auto& c : { Case { "off to 200 Hz", 0.0f, 200.0f }, Case { "200 Hz to off", 200.0f, 0.0f } })
    {
        SCOPED_TRACE (c.name);
        ChainRig rig (48000.0, 1);
        rig.controls.hpf = c.before;
        rig.prepare();
        // One second of constant input lets the high-pass state settle, so in the second case its
        // output is already 0 when the fade begins.
        rig.run (rig.samples (1.0), constant (1.0f));

        rig.controls.hpf = c.after;
        const int steps = rampSteps (48000.0, 40.0);
        const auto out = rig.run (steps + 480, constant (1.0f));
        const bool fadingIn = c.after > 0.0f;
        // Samples at the start, within and at the end of the ramp, then two after it to see that
        // the value holds. steps + 479 is the last sample rendered.
        for (int i : { 0, steps / 4, steps / 2, steps - 1, steps + 100, steps + 479 })
        {
            // The ramp has already moved one step when a sample uses it: sample 0 sees 1/1920 and
            // sample 1919 reaches 1. The minimum holds it there afterwards.
            const double progress = std::min (1.0, (i + 1.0) / steps);
            const double on = fadingIn ? progress : 1.0 - progress;
            EXPECT_NEAR (out[0][(size_t) i], 1.0 - on, 2.0e-4) << "sample " << i;
        }
    }
}

TEST (GlobalChainFilters, HighPassFadesOutAtItsLastFrequency)
{
    // During the fade the wet signal is x + (hpf(x) - x) * on: at 1 kHz the difference from x
    // tells a 200 Hz high-pass (|H - 1| about 0.29) from one gliding down to 10 Hz (about 0.01).
    const double sr = 48000.0;
    ChainRig rig (sr, 1);
    rig.controls.hpf = 200.0f;
    rig.prepare();
    const auto input = tone (1000.0, sr, 1.0f);
    rig.run (rig.samples (0.3), input);

    rig.controls.hpf = 0.0f;
    // Taken before the run, because run() moves position on and the input has to be subtracted at
    // the indices the rig used.
    const int start = rig.position;
    const int steps = rampSteps (sr, 40.0);
    auto out = rig.run (steps, input);
    for (int i = 0; i < steps; ++i)
        out[0][(size_t) i] -= input (0, start + i);

    // Complex difference, not a difference of magnitudes: the phase shift of the high-pass counts
    // too, since hpf(x) - x is formed sample by sample.
    const double difference = std::abs (stateVariableResponse (true, sr, 200.0, 1000.0) - 1.0);
    // 192 samples, exactly four periods of 1 kHz, yet short enough to give a local reading within
    // the 1920-sample fade.
    const int window = rig.samples (0.004);
    for (int centre : { steps / 4, steps / 2, 3 * steps / 4 })
    {
        // Mean of the linear ramp over the window: around sample 480 it is 1 - 480.5 / 1920, about
        // 0.75. The half sample comes from the even window length and the ramp's one-step lead.
        const double on = 1.0 - (centre + 0.5) / steps;
        const double measured = toneAmplitude (out[0], centre - window / 2, window, 1000.0, sr);
        EXPECT_NEAR (measured, on * difference, 0.03 * difference) << "around sample " << centre;
    }
}

TEST (GlobalChainFilters, LowPassCutoffStaysBelowNyquistAndIsUnchangedFrom44k1Up)
{
    struct Case
    {
        double sampleRate;
        float lpf;
        double frequency;
    };
    const Case cases[] {
        { 44100.0, 20000.0f, 20000.0 }, // -3 dB at the cut-off
        { 48000.0, 20000.0f, 20000.0 },
        { 96000.0, 20000.0f, 20000.0 },
        { 48000.0, 1000.0f, 1000.0 },
        { 48000.0, 1000.0f, 4000.0 },
        { 32000.0, 20000.0f, 15000.0 }, // cut-off 15.36 kHz
        { 22050.0, 20000.0f, 10000.0 }, // cut-off 10.584 kHz
        { 22050.0, 2000.0f, 1000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "sr " << c.sampleRate << " lpf " << c.lpf << " at " << c.frequency << " Hz");
        ChainRig rig (c.sampleRate, 1);
        rig.controls.lpf = c.lpf;
        rig.prepare();
        const auto out = rig.run (rig.samples (0.5), tone (c.frequency, c.sampleRate, 0.25f));
        ASSERT_TRUE (allFinite (out));

        const double measured = toneAmplitude (out[0], rig.samples (0.3), rig.samples (0.2), c.frequency, c.sampleRate);
        // The expected curve uses the limited cut-off, so at 22.05 kHz a 20 kHz control is
        // compared with a 10.584 kHz filter. Measured frequencies stay below half the sample rate
        // in the table.
        const double expected = std::abs (stateVariableResponse (false, c.sampleRate,
                                                                 expectedFilterCutoff (c.sampleRate, c.lpf), c.frequency));
        EXPECT_NEAR (dbOf (measured / 0.25), dbOf (expected), 0.02);
    }
}

//==============================================================================
TEST (GlobalChainVintage, SmallSignalResponseMatchesEchoesShelvesColourAndTrim)
{
    // With vintage fully on and a small input, tanh (1.5 y) is 1.5 y, so the stage is linear:
    // 1.5 * trim * lowShelf * highShelf * (1 + H (1 - C/4) (0.1 tap1 + 0.06 tap2)).
    struct Case
    {
        const char* name;
        int channels;
        bool monoLayout;
        int measuredChannel;
        double tap1Ms, tap2Ms;
        double colour; // 0.2 from the vintage amount + 0.1 x the width ramp
    };
    // The mono layout leaves out the width part of the colour, giving 0.2 instead of 0.3, and the
    // right channel has longer echo times than the left. Measuring channel 1 in the mono layout
    // checks those times with the same input on both channels.
    const Case cases[] {
        { "left (one channel)", 1, false, 0, 3.7, 7.9, 0.3 },
        { "left (mono layout)", 2, true, 0, 3.7, 7.9, 0.2 },
        { "right (mono layout)", 2, true, 1, 4.4, 8.6, 0.2 },
    };
    const double sr = 48000.0;

    for (const auto& c : cases)
    {
        for (double frequency : { 100.0, 1000.0, 3000.0, 10000.0 })
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << frequency << " Hz");
            ChainRig rig (sr, c.channels, c.monoLayout);
            rig.controls.vintage = 1.0f;
            rig.prepare();
            // Small enough for the tanh to be linear: at 0.0015 its relative error is below one
            // millionth, far under the 0.02 dB tolerance.
            const float amplitude = 0.001f;
            const auto out = rig.run (rig.samples (0.5), tone (frequency, sr, amplitude));

            const double omega = 2.0 * pi * frequency / sr;
            // Colour 0.3 gives a height of 0.435 and colour 0.2 gives 0.39, so the 0.75 cap is not
            // reached here.
            const double height = std::min (0.75, 0.45 * c.colour + 0.3);
            const double tapScale = 1.0 - 0.25 * c.colour;
            const Complex echo = 1.0 + height * tapScale * (0.1 * fractionalDelay (c.tap1Ms * sr / 1000.0, omega)
                                                            + 0.06 * fractionalDelay (c.tap2Ms * sr / 1000.0, omega));
            // The 1.5 is the slope of the tanh drive at zero, followed by the -2 dB trim. The
            // echoes add to the direct signal, so their phases matter, hence the complex sum.
            const Complex expected = 1.5 * gainOfDb (-2.0) * echo
                                   * shelfResponse (false, sr, 90.0, 0.7071, gainOfDb (1.5), frequency)
                                   * shelfResponse (true, sr, 5000.0, 0.7071, gainOfDb (-1.5), frequency);

            const double measured = toneAmplitude (out[(size_t) c.measuredChannel], rig.samples (0.3),
                                                   rig.samples (0.2), frequency, sr);
            EXPECT_NEAR (dbOf (measured / amplitude), dbOf (std::abs (expected)), 0.02);
        }
    }
}

TEST (GlobalChainVintage, SwitchingOnReachesShelvesAndTrimOverTwentyThreeMilliseconds)
{
    const double sr = 44100.0;
    ChainRig rig (sr, 1);
    rig.prepare();
    const float a = 0.01f;
    // With vintage at 0 the chain passes the constant input through, which makes a the zero point
    // of progress() below.
    rig.run (rig.samples (0.1), constant (a));

    rig.controls.vintage = 1.0f;
    const int steps = rampSteps (sr, 23.0);
    const auto out = rig.run (steps + rig.samples (0.05), constant (a));

    // DC: the low shelf gives its full +1.5 dB, the high shelf 0 dB, both echo taps add up.
    const double colour = 0.3, height = 0.45 * colour + 0.3, tapScale = 1.0 - 0.25 * colour;
    const double echo = 1.0 + height * tapScale * 0.16;
    // The echo factor is 1 + 0.435 * 0.925 * 0.16, about 1.0644, so the stage settles near 0.01507
    // from an input of 0.01. The tanh comes before the shelf and trim gains, which is why they
    // stand outside it.
    const double settled = std::tanh (1.5 * a * echo) * gainOfDb (1.5) * gainOfDb (-2.0);

    // Single-precision coefficients put a 90 Hz shelf's DC gain a few hundredths of a percent off.
    auto progress = [&] (int i) { return (out[0][(size_t) i] - a) / (settled - a); };
    // 20 ms past the ramp, longer than the second echo tap's 7.9 ms, so both taps already read the
    // settled input. The later sample is held to a tighter tolerance.
    EXPECT_NEAR (out[0][(size_t) (steps + rig.samples (0.02))], settled, 2.0e-3 * settled);
    EXPECT_NEAR (out[0].back(), settled, 1.0e-3 * settled);
    // Wide limits, because the shelves and echo lines lag behind the linear ramp. Together with
    // the check at one eighth of the ramp they show a gradual change, not a jump.
    EXPECT_GT (progress (steps / 2), 0.3);
    EXPECT_LT (progress (steps / 2), 0.7);
    EXPECT_LT (progress (steps / 8), 0.3);
}

//==============================================================================
TEST (GlobalChainSaturation, DriveTanhAndMakeUpOnASettledInput)
{
    // At DC the 1.5 kHz peak is transparent, so the stage is (x + (tanh (x (1 + 10 t)) - x) t) m,
    // m = -11 t dB.
    for (float t : { 0.0f, 0.5f, 1.0f })
    {
        for (float a : { 0.05f, 0.5f, 1.0f })
        {
            SCOPED_TRACE (testing::Message() << "sat " << t << " input " << a);
            ChainRig rig (48000.0, 1);
            rig.controls.sat = t;
            rig.prepare();
            const auto out = rig.run (rig.samples (0.2), constant (a));
            // For t = 0.5 and a = 0.5 the drive is 6 and tanh (3) is 0.9951. Half of the way from
            // 0.5 to there is 0.7475, and -5.5 dB of make-up brings it to about 0.397. At t = 0
            // the whole expression is just a.
            const double expected = (a + (std::tanh (a * (1.0 + 10.0 * t)) - a) * t) * gainOfDb (-11.0 * t);
            EXPECT_NEAR (out[0].back(), expected, 1.0e-5);
        }
    }

    ChainRig full (48000.0, 1);
    full.controls.sat = 1.0f;
    full.prepare();
    // With t = 1 and input 1, tanh (11) is 1 to within a billionth, so only the -11 dB make-up
    // remains.
    EXPECT_NEAR (dbOf (full.run (full.samples (0.2), constant (1.0f))[0].back()), -11.0, 0.001);
}

//==============================================================================
TEST (GlobalChainMono, OneChannelTakesWetChannelZeroForEveryOutput)
{
    const double sr = 48000.0;
    const int n = 512;
    // Shared by both chains, so that their outputs can differ only through the channel counts.
    auto settings = [] (Controls& controls) {
        controls.vintage = 1.0f;
        controls.sat = 0.4f;
        controls.depth = 6.0f;
        controls.lpf = 8000.0f;
    };
    juce::Random random (5);
    juce::AudioBuffer<float> input (1, n);
    for (int i = 0; i < n; ++i)
        input.setSample (0, i, random.nextFloat() - 0.5f);

    // One channel to process, a wet buffer that has a second channel the chain must not touch.
    Controls oneControls;
    settings (oneControls);
    GlobalChain one;
    one.prepare (sr, n, oneControls.values(), nullptr);
    juce::AudioBuffer<float> wetOne (2, n), chunkOne (1, n);
    wetOne.copyFrom (0, 0, input, 0, 0, n);
    wetOne.clear (1, 0, n);
    // The odd value marks the first sample and the rest of the channel is zero; the two checks
    // after processing would show a write to either part.
    wetOne.setSample (1, 0, 123.0f);
    chunkOne.clear();
    one.setRampTargets (oneControls.values());
    one.process (wetOne, chunkOne, 1, n, false, { 1.0f, 1.0f });
    EXPECT_EQ (wetOne.getSample (1, 0), 123.0f);
    EXPECT_EQ (wetOne.getMagnitude (1, 1, n - 1), 0.0f);

    // A two-channel chunk with a one-channel wet buffer: both outputs take wet channel 0.
    Controls twoControls;
    settings (twoControls);
    GlobalChain two;
    two.prepare (sr, n, twoControls.values(), nullptr);
    // The reverse shape: fewer wet channels than outputs. Reading wet channel 1 here would go
    // outside the buffer.
    juce::AudioBuffer<float> wetTwo (1, n), chunkTwo (2, n);
    wetTwo.copyFrom (0, 0, input, 0, 0, n);
    chunkTwo.clear();
    two.setRampTargets (twoControls.values());
    two.process (wetTwo, chunkTwo, 2, n, false, { 1.0f, 1.0f });

    // Guards the comparison below, which two silent outputs would also satisfy.
    EXPECT_GT (chunkOne.getMagnitude (0, 0, n), 0.01f);
    for (int i = 0; i < n; ++i)
    {
        // Exact equality holds because both chains get the same input, settings and block size,
        // and the left and right outputs take the same path.
        ASSERT_EQ (chunkTwo.getSample (0, i), chunkOne.getSample (0, i)) << "sample " << i;
        ASSERT_EQ (chunkTwo.getSample (1, i), chunkOne.getSample (0, i)) << "sample " << i;
    }
}

//==============================================================================
TEST (GlobalChainStability, FiniteAndBoundedWithEveryControlJumpingBetweenItsEnds)
{
    struct Range
    {
        // A pointer to member lets one table drive the same controls in each rig, since the
        // atomics cannot be copied into a list.
        std::atomic<float> Controls::*control;
        std::vector<float> ends;
    };
    // The ends include the off positions, hpf 0 and lpf 20001, so the random jumps also cross the
    // filters' on and off fades.
    const std::vector<Range> ranges {
        { &Controls::mix, { 0.0f, 1.0f } },       { &Controls::depth, { -12.0f, 12.0f } },
        { &Controls::tilt, { -12.0f, 12.0f } },   { &Controls::sat, { 0.0f, 1.0f } },
        { &Controls::width, { 0.0f, 2.0f } },     { &Controls::hpf, { 0.0f, 10.0f, 20000.0f } },
        { &Controls::lpf, { 10.0f, 20000.0f, 20001.0f } }, { &Controls::vintage, { 0.0f, 1.0f } },
    };

    for (double sr : { 22050.0, 32000.0, 44100.0, 48000.0, 96000.0 })
    {
        for (int channels : { 1, 2 })
        {
            for (bool monoLayout : { false, true })
            {
                SCOPED_TRACE (testing::Message() << "sr " << sr << " channels " << channels << " mono " << monoLayout);
                ChainRig rig (sr, channels, monoLayout);
                rig.prepare();
                // Seeded from rate and channel count, so a failing combination repeats with the
                // same jumps.
                juce::Random random (juce::int64 (sr) + channels);
                auto input = noise (31, 1.0f);
                float peak = 0.0f;
                bool finite = true;

                for (int block = 0; block < 1500; ++block)
                {
                    // A control is redrawn in about three blocks of ten. That is far more often
                    // than a 40 ms ramp needs to finish, 30 blocks at 48 kHz, so ramps get new
                    // targets midway.
                    for (const auto& range : ranges)
                        if (random.nextFloat() < 0.3f)
                            (rig.controls.*(range.control)) = range.ends[(size_t) random.nextInt ((int) range.ends.size())];
                    const GlobalChain::SectionValues values { random.nextBool() ? 1.0f : 0.0f,
                                                              random.nextBool() ? 2.0f : 0.0f };
                    // Wet and dry share one generator that is drawn from alternately, so the two
                    // signals are different noise, not copies.
                    const auto out = rig.run (rig.blockSize, input, input, values);
                    // Collected over all blocks and checked once, so a failure gives one message
                    // per combination instead of up to 1500.
                    finite = finite && allFinite (out);
                    peak = std::max (peak, peakOf (out));
                }
                EXPECT_TRUE (finite);
                // Input peaks at 1. Lows can gain 24 dB (depth up, tilt down) and the side can double;
                // noise through all of it peaks near 3.
                EXPECT_LT (peak, 32.0f);
            }
        }
    }
}

TEST (GlobalChainStability, LowSampleRatesGiveFiniteSaneOutput)
{
    // The low-pass is prepared at 20 kHz while off; at these rates that is at or above Nyquist.
    struct Case
    {
        const char* name;
        float lpf, hpf, mix;
    };
    const Case cases[] {
        { "filters off", 20001.0f, 0.0f, 1.0f },
        { "filters off, mix 0", 20001.0f, 0.0f, 0.0f },
        { "low-pass at 20 kHz", 20000.0f, 0.0f, 1.0f },
        { "high-pass at 20 kHz", 20001.0f, 20000.0f, 1.0f },
    };

    for (double sr : { 22050.0, 32000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.name << " at " << sr);
            ChainRig rig (sr, 2);
            rig.controls.lpf = c.lpf;
            rig.controls.hpf = c.hpf;
            rig.controls.mix = c.mix;
            rig.prepare();
            // A tone, not noise, because the mix 0 case asks for the same samples again by index.
            const auto dry = tone (440.0, sr, 0.5f);
            const auto out = rig.run (rig.samples (1.0), tone (440.0, sr, 0.5f), dry);
            ASSERT_TRUE (allFinite (out));
            EXPECT_LT (peakOf (out), 2.0f);

            if (c.mix == 0.0f)
            {
                for (size_t i = 0; i < out[0].size(); ++i)
                    ASSERT_EQ (out[0][i], dry (0, (int) i)) << "sample " << i;
            }

            // Read over the second half of the run, when the filters have settled; 0.5 s holds 220
            // periods of 440 Hz. The mix 0 case takes neither branch below, having been compared
            // exactly above.
            const double level = toneAmplitude (out[0], rig.samples (0.5), rig.samples (0.5), 440.0, sr);
            if (c.hpf > 0.0f)
            {
                // Even with its cut-off limited to 10.584 kHz or 15.36 kHz, a second-order
                // high-pass leaves next to nothing of 440 Hz.
                EXPECT_LT (level, 0.01);
            }
            else if (c.mix > 0.0f)
            {
                EXPECT_GT (level, 0.4); // a 440 Hz tone passes a wide-open low-pass
            }
        }
    }

    // The low-pass gliding from 10 Hz to its top at a low rate.
    ChainRig rig (22050.0, 1);
    rig.controls.lpf = 10.0f;
    rig.prepare();
    rig.run (2048, noise (41, 1.0f));
    // The change comes after prepare() and a first run, so the cut-off moves while the filter
    // already holds signal.
    rig.controls.lpf = 20000.0f;
    EXPECT_TRUE (allFinite (rig.run (rig.samples (0.2), noise (42, 1.0f))));
}

//==============================================================================
// Through the processor: the chain runs inside the engine, followed by the output stage.

void setParameter (TarvoloAudioProcessor& processor, const char* id, float value)
{
    // The host interface takes normalised values, so the plain value is converted through the
    // parameter's own range. ASSERT_NE leaves this helper before the null pointer is used, but the
    // calling test carries on after the recorded failure.
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

TEST (GlobalChainProcessor, LowSampleRatesAndJumpingControlsStayFiniteAndWithinTheLimiter)
{
    struct Setting
    {
        const char* id;
        std::vector<float> ends;
    };
    const std::vector<Setting> settings {
        { "mix", { 0.0f, 1.0f } },      { "depth", { -12.0f, 12.0f } }, { "tilt", { -12.0f, 12.0f } },
        { "sat", { 0.0f, 1.0f } },      { "width", { 0.0f, 2.0f } },    { "hpf", { 0.0f, 20000.0f } },
        { "lpf", { 10.0f, 20001.0f } }, { "vintage", { 0.0f, 1.0f } },
    };

    struct Case
    {
        double sampleRate;
        bool monoLayout;
    };
    for (const auto& c : { Case { 22050.0, false }, Case { 32000.0, false }, Case { 22050.0, true }, Case { 48000.0, false } })
    {
        SCOPED_TRACE (testing::Message() << "sr " << c.sampleRate << " mono " << c.monoLayout);
        TarvoloAudioProcessor processor;
        const int channels = c.monoLayout ? 1 : 2;
        // The layout is chosen before preparing, and input and output get the same channel set,
        // mono or stereo. The assertion stops the test if the processor turns it down.
        auto layout = processor.getBusesLayout();
        layout.inputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (channels);
        layout.outputBuses.getReference (0) = juce::AudioChannelSet::canonicalChannelSet (channels);
        ASSERT_TRUE (processor.setBusesLayout (layout));

        const int blockSize = 256;
        // Rate and block size are stored in the base class first, then prepareToPlay is called,
        // the order in which a host sets up a processor.
        processor.setRateAndBufferSizeDetails (c.sampleRate, blockSize);
        processor.prepareToPlay (c.sampleRate, blockSize);

        juce::Random random (99);
        juce::AudioBuffer<float> buffer (channels, blockSize);
        juce::MidiBuffer midi;
        bool finite = true;
        float peak = 0.0f;
        for (int block = 0; block < 400; ++block)
        {
            // New settings arrive every 1024 samples and all controls are redrawn together, so
            // large jumps coincide.
            if (block % 4 == 0)
                for (const auto& s : settings)
                    setParameter (processor, s.id, s.ends[(size_t) random.nextInt ((int) s.ends.size())]);
            // Refilled for each block because processBlock works in place and has replaced the
            // input with its output.
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
            processor.processBlock (buffer, midi);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < blockSize; ++i)
                {
                    finite = finite && std::isfinite (buffer.getSample (ch, i));
                    peak = std::max (peak, std::abs (buffer.getSample (ch, i)));
                }
        }
        EXPECT_TRUE (finite);
        // About -0.003 dB below full scale. The bound holds for every sample of the run, including
        // those right after a jump.
        EXPECT_LE (peak, 0.9996546f); // the Safe limiter's clip
    }
}
} // namespace
