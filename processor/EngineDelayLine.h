#pragma once

#include <juce_dsp/juce_dsp.h>

#include "SimdLanes.h"

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <vector>

// Third-order Lagrange interpolation of four taps (nearest first) at delayFrac in [0, 2), the
// framework delay line's arithmetic; for one float, or for FloatLanes4 with a read in each lane.
template <typename Value>
inline Value lagrange3rdInterpolate (Value value1, Value value2, Value value3, Value value4, Value delayFrac) noexcept
{
    const Value d1 = delayFrac - 1.f;
    const Value d2 = delayFrac - 2.f;
    const Value d3 = delayFrac - 3.f;

    const Value c1 = -d1 * d2 * d3 / 6.f;
    const Value c2 = d2 * d3 * 0.5f;
    const Value c3 = -d1 * d3 * 0.5f;
    const Value c4 = d1 * d2 / 6.f;

    return value1 * c1 + delayFrac * (value2 * c2 + value3 * c3 + value4 * c4);
}

// The same cubic in Newton's form from the taps' differences: fewer operations and no division,
// within a few units in the last place of the largest tap of lagrange3rdInterpolate's result.
template <typename Value>
inline Value lagrange3rdNewton (Value value1, Value value2, Value value3, Value value4, Value delayFrac) noexcept
{
    const Value first1 = value2 - value1, first2 = value3 - value2, first3 = value4 - value3;
    const Value second1 = first2 - first1, second2 = first3 - first2;
    const Value third = second2 - second1;
    const Value upper = second1 * 0.5f + (delayFrac - 2.0f) * (third * (1.0f / 6.0f));
    return value1 + delayFrac * (first1 + (delayFrac - 1.0f) * upper);
}

// A one-channel delay line with linear or third-order Lagrange reads: the same buffer length,
// pointer movement and interpolation arithmetic as juce::dsp::DelayLine<float, Interpolation>, so
// it reads exactly the same values, but inline, with the pointers stepped without a division and a
// single wrap check per read. The engine's voices, taps, all-passes and main pair read several of
// these per sample, where the framework line's out-of-line calls and modulo steps added up.
template <typename Interpolation>
class EngineDelayLine
{
    static constexpr bool lagrange = std::is_same_v<Interpolation, juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;
    static_assert (lagrange || std::is_same_v<Interpolation, juce::dsp::DelayLineInterpolationTypes::Linear>);

public:
    EngineDelayLine() : buffer ((size_t) totalSize, 0.0f) {}

    // Allocates: only while preparing. The buffer holds max + 1 samples, at least 4.
    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        totalSize = std::max (4, maxDelayInSamples + 1);
        buffer.assign ((size_t) totalSize, 0.0f);
        reset();
    }

    int getMaximumDelayInSamples() const noexcept { return totalSize - 1; }

    // One channel, whatever the ProcessSpec asks for.
    void prepare (const juce::dsp::ProcessSpec&) noexcept { reset(); }

    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        readPos = writePos = 0;
    }

    void setDelay (float newDelayInSamples) noexcept
    {
        const float delay = juce::jlimit (0.0f, (float) (totalSize - 1), newDelayInSamples);
        // delay is not negative here, so truncation is floor.
        delayInt = (int) delay;
        delayFrac = delay - (float) delayInt;
        // Centre the four Lagrange taps on the read position, as the framework does.
        if (lagrange && delayInt >= 1)
        {
            delayFrac++;
            delayInt--;
        }
    }

    // The channel argument keeps the framework's call form; there is only channel 0.
    void pushSample (int /*channel*/, float sample) noexcept
    {
        buffer[(size_t) writePos] = sample;
        writePos = stepBack (writePos);
    }

    // A negative delay keeps the last one set.
    float popSample (int /*channel*/, float delayInSamples = -1.0f, bool updateReadPointer = true) noexcept
    {
        if (delayInSamples >= 0.0f)
            setDelay (delayInSamples);

        const float result = lagrange ? readLagrange() : readLinear();
        if (updateReadPointer)
            readPos = stepBack (readPos);
        return result;
    }

    // Moves the read position on by one sample without reading.
    void skipRead() noexcept { readPos = stepBack (readPos); }

    // n popSample (0, delays[k], advance) calls with no pushes in between: the read position steps
    // back once per sample (kept afterwards only when advance). A caller that pushes the same n
    // samples afterwards reads what the interleaved calls would, as long as every read lies more
    // than its sample's index back (each delay at least n + 1: no read reaches a sample those
    // pushes write). Branch-light passes: delay parts, tap loads, the interpolation.
    void popBlock (const float* delays, float* out, int n, bool advance) noexcept
    {
        constexpr int piece = 32;
        const int firstPosition = readPos;
        int position = readPos;
        for (int start = 0; start < n; start += piece)
        {
            const int m = std::min (piece, n - start);
            int whole[piece];
            float fraction[piece];
            const float limit = (float) (totalSize - 1);
            for (int k = 0; k < m; ++k)
            {
                const float delay = std::min (std::max (delays[start + k], 0.0f), limit);
                const int i = (int) delay;
                const float f = delay - (float) i;
                const bool centre = lagrange && i >= 1;
                whole[k] = centre ? i - 1 : i;
                fraction[k] = centre ? f + 1.0f : f;
            }

            if constexpr (lagrange)
            {
                // First taps: position + whole lies below twice the ring, so the modulo is one
                // subtraction; while the position does not wrap within the piece, it is position - k.
                int first[piece];
                if (position >= m - 1)
                {
                    for (int k = 0; k < m; ++k)
                    {
                        const int i = position - k + whole[k];
                        first[k] = i >= totalSize ? i - totalSize : i;
                    }
                    position = position >= m ? position - m : position - m + totalSize;
                }
                else
                {
                    for (int k = 0; k < m; ++k)
                    {
                        const int i = position + whole[k];
                        first[k] = i >= totalSize ? i - totalSize : i;
                        position = stepBack (position);
                    }
                }

                float v1[piece], v2[piece], v3[piece], v4[piece];
                const float* data = buffer.data();
                for (int k = 0; k < m; ++k)
                {
                    const int index1 = first[k];
                    if (index1 + 3 >= totalSize)
                    {
                        auto wrapped = [this] (int i) { return i >= totalSize ? i - totalSize : i; };
                        v1[k] = data[index1];
                        v2[k] = data[wrapped (index1 + 1)];
                        v3[k] = data[wrapped (index1 + 2)];
                        v4[k] = data[wrapped (index1 + 3)];
                    }
                    else
                    {
                        v1[k] = data[index1];
                        v2[k] = data[index1 + 1];
                        v3[k] = data[index1 + 2];
                        v4[k] = data[index1 + 3];
                    }
                }
                float* __restrict result = out + start;
                for (int k = 0; k < m; ++k)
                    result[k] = lagrange3rdInterpolate (v1[k], v2[k], v3[k], v4[k], fraction[k]);
            }
            else
            {
                for (int k = 0; k < m; ++k)
                {
                    delayInt = whole[k];
                    delayFrac = fraction[k];
                    readPos = position;
                    out[start + k] = readLinear();
                    position = stepBack (position);
                }
            }
            delayInt = whole[m - 1];
            delayFrac = fraction[m - 1];
        }
        readPos = advance ? position : firstPosition;
    }

    // popBlock with the same results, four reads at a time: each read's four taps loaded at once
    // (one group's taps turned into tap rows) and interpolated in lanes. A group whose taps reach
    // round the end of the ring, and the last n % 4 reads, read one by one.
    void popBlockInLanes (const float* delays, float* out, int n, bool advance) noexcept
    {
        if constexpr (! lagrange)
        {
            popBlock (delays, out, n, advance);
        }
        else
        {
            if (n <= 0)
                return;
            const LaneReadSteps steps (totalSize);
            const int firstPosition = readPos;
            int position = readPos;
            int k = 0;
            for (; k + 4 <= n; k += 4)
            {
                readGroupInLanes (steps, steps.positions (position), delays + k, out + k, position);
                position = steps.fourBack (position);
            }
            position = readRest (delays, out, k, n, position);
            setDelay (delays[n - 1]);
            readPos = advance ? position : firstPosition;
        }
    }

    // a.popBlockInLanes (delaysA, outA, n, advance) and b.popBlockInLanes (delaysB, outB, n, advance)
    // with the same results; lines of one length at one read position (two channels' lines, moved
    // together) share one pass and its steps, so the two reads' chains overlap. With newtonForm,
    // the groups read in lanes interpolate with lagrange3rdNewton (within a few units in the last
    // place of the largest tap).
    template <bool newtonForm = false>
    [[gnu::always_inline]] static void popPairInLanes (EngineDelayLine& a, const float* delaysA, float* outA, EngineDelayLine& b,
                                const float* delaysB, float* outB, int n, bool advance) noexcept
    {
        if (! lagrange || a.totalSize != b.totalSize || a.readPos != b.readPos || n <= 0)
        {
            a.popBlockInLanes (delaysA, outA, n, advance);
            b.popBlockInLanes (delaysB, outB, n, advance);
            return;
        }
        const LaneReadSteps steps (a.totalSize);
        const int firstPosition = a.readPos;
        int position = a.readPos;
        int k = 0;
        for (; k + 4 <= n; k += 4)
        {
            const auto positions = steps.positions (position);
            a.template readGroupInLanes<newtonForm> (steps, positions, delaysA + k, outA + k, position);
            b.template readGroupInLanes<newtonForm> (steps, positions, delaysB + k, outB + k, position);
            position = steps.fourBack (position);
        }
        if (k < n)
        {
            a.readRest (delaysA, outA, k, n, position);
            position = b.readRest (delaysB, outB, k, n, position);
        }
        a.setDelay (delaysA[n - 1]);
        b.setDelay (delaysB[n - 1]);
        a.readPos = b.readPos = advance ? position : firstPosition;
    }

    // n popSample (0, delayInSamples, true) calls with no pushes in between: one delay for the
    // whole run. A caller that pushes the same n samples afterwards reads what pushing before each
    // read would, as long as the delay is at least n + 1.
    void popFixedBlock (float delayInSamples, float* out, int n) noexcept
    {
        setDelay (delayInSamples);
        for (int k = 0; k < n; ++k)
        {
            out[k] = lagrange ? readLagrange() : readLinear();
            readPos = stepBack (readPos);
        }
    }

    // n pushSample calls: one contiguous backward run per wrap of the ring.
    void pushBlock (const float* samples, int n) noexcept
    {
        int k = 0;
        while (k < n)
        {
            const int run = std::min (n - k, writePos + 1);
            float* __restrict target = buffer.data() + writePos;
            for (int j = 0; j < run; ++j)
                target[-j] = samples[k + j];
            k += run;
            writePos -= run;
            if (writePos < 0)
                writePos += totalSize;
        }
    }

    // The slots of the next n pushes when they do not wrap round the ring (push k writes slot[-k]),
    // or null. Values written there, then endPushRun (n), push what pushBlock would.
    float* pushRun (int n) noexcept { return writePos >= n - 1 ? buffer.data() + writePos : nullptr; }

    // Pushes k..k+3 into pushRun's slots.
    static void pushLanes (float* slots, int k, FloatLanes4 samples) noexcept
    {
        using Order = xsimd::batch_constant<xsimd::batch<std::uint32_t, FloatLanes4::arch_type>, 3, 2, 1, 0>;
        xsimd::swizzle (samples, Order {}).store_unaligned (slots - k - 3);
    }

    // The write position after n pushes through pushRun's slots.
    void endPushRun (int n) noexcept
    {
        writePos -= n;
        if (writePos < 0)
            writePos += totalSize;
    }

private:
    using IntLanes4 = xsimd::batch<std::int32_t, FloatLanes4::arch_type>;

    // What the four-lane reads of a ring of one length share.
    struct LaneReadSteps
    {
        explicit LaneReadSteps (int size) noexcept
            : ringSize (size), length (size), lastIndex (size - 1), lastFirstTap (size - 4), limit ((float) (size - 1))
        {
        }

        // position, position - 1, .. - 3, each wrapped into the ring.
        IntLanes4 positions (int position) const noexcept
        {
            alignas (16) static constexpr std::int32_t laneSteps[4] { 0, 1, 2, 3 };
            const IntLanes4 p = IntLanes4 (position) - IntLanes4::load_aligned (laneSteps);
            return position >= 3 ? p : p + (length & bitsOf (p < IntLanes4 (0)));
        }

        int fourBack (int position) const noexcept { return position >= 4 ? position - 4 : position - 4 + ringSize; }

        int ringSize;
        IntLanes4 length, lastIndex, lastFirstTap;
        FloatLanes4 limit;
    };

    // A comparison's lanes as all ones (true) or zeros, in the register of its own type.
    template <typename Mask>
    static typename Mask::batch_type bitsOf (Mask mask) noexcept
    {
        return typename Mask::batch_type (mask.data);
    }

    // Reads k..k+3 of a run at the read positions `positions` (`position` the first): the delays'
    // whole and fractional parts, the taps centred on reads of 1 and beyond (whole one less,
    // fraction one more), the four taps of each read turned into tap rows, then interpolated.
    // A group whose taps reach round the end of the ring reads one by one.
    template <bool newtonForm = false>
    [[gnu::always_inline]] void readGroupInLanes (const LaneReadSteps& steps, IntLanes4 positions, const float* delays, float* out,
                           int position) noexcept
    {
        // The delay is not negative, so truncation is floor. Masks are all ones where true, so an
        // integer mask added subtracts 1 and a float mask and-ed with 1 gives 1.
        const FloatLanes4 one (1.0f);
        const FloatLanes4 delay = xsimd::min (xsimd::max (FloatLanes4::load_unaligned (delays), FloatLanes4 (0.0f)), steps.limit);
        const IntLanes4 whole = xsimd::to_int (delay);
        const IntLanes4 centre = bitsOf (whole > IntLanes4 (0));
        const FloatLanes4 fraction = delay - xsimd::to_float (whole) + (xsimd::bitwise_cast<FloatLanes4> (centre) & one);

        IntLanes4 first = positions + (whole + centre);
        first = first - (steps.length & bitsOf (first > steps.lastIndex));
        if (xsimd::any (first > steps.lastFirstTap))
        {
            for (int j = 0; j < 4; ++j)
            {
                readPos = position;
                setDelay (delays[j]);
                out[j] = readLagrange();
                position = stepBack (position);
            }
            return;
        }

        alignas (16) std::int32_t index[4];
        first.store_aligned (index);
        const float* data = buffer.data();
        FloatLanes4 v1 = FloatLanes4::load_unaligned (data + index[0]);
        FloatLanes4 v2 = FloatLanes4::load_unaligned (data + index[1]);
        FloatLanes4 v3 = FloatLanes4::load_unaligned (data + index[2]);
        FloatLanes4 v4 = FloatLanes4::load_unaligned (data + index[3]);
        transposeLanes (v1, v2, v3, v4);
        if constexpr (newtonForm)
            lagrange3rdNewton (v1, v2, v3, v4, fraction).store_unaligned (out);
        else
            lagrange3rdInterpolate (v1, v2, v3, v4, fraction).store_unaligned (out);
    }

    // Reads k..n-1 one by one from `position` on; returns the position after them.
    int readRest (const float* delays, float* out, int k, int n, int position) noexcept
    {
        for (; k < n; ++k)
        {
            readPos = position;
            setDelay (delays[k]);
            out[k] = readLagrange();
            position = stepBack (position);
        }
        return position;
    }

    float readLinear() const noexcept
    {
        int index1 = readPos + delayInt;
        int index2 = index1 + 1;

        if (index2 >= totalSize)
        {
            index1 %= totalSize;
            index2 %= totalSize;
        }

        const float value1 = buffer[(size_t) index1];
        const float value2 = buffer[(size_t) index2];
        return value1 + delayFrac * (value2 - value1);
    }

    float readLagrange() const noexcept
    {
        int index1 = readPos + delayInt;
        int index2 = index1 + 1;
        int index3 = index2 + 1;
        int index4 = index3 + 1;

        if (index4 >= totalSize)
        {
            index1 %= totalSize;
            index2 %= totalSize;
            index3 %= totalSize;
            index4 %= totalSize;
        }

        return lagrange3rdInterpolate (buffer[(size_t) index1], buffer[(size_t) index2], buffer[(size_t) index3],
                                       buffer[(size_t) index4], delayFrac);
    }

    // (p + totalSize - 1) % totalSize for p in [0, totalSize).
    int stepBack (int p) const noexcept { return p == 0 ? totalSize - 1 : p - 1; }

    int totalSize = 4;
    std::vector<float> buffer;
    int readPos = 0, writePos = 0;
    int delayInt = 0;
    float delayFrac = 0.0f;
};

using LagrangeDelayLine = EngineDelayLine<juce::dsp::DelayLineInterpolationTypes::Lagrange3rd>;
using LinearDelayLine = EngineDelayLine<juce::dsp::DelayLineInterpolationTypes::Linear>;
