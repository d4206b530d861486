#pragma once

#include <juce_dsp/juce_dsp.h>

#include "EngineDelayLine.h"
#include "SimdLanes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// A one-channel delay line with third-order Lagrange reads that returns what LagrangeDelayLine
// returns for the same pushes, pops and delays (to a few units in the last place), with its ring stored forwards
// and its first slots mirrored past the end, so that a read never wraps and the weave can push a
// run of samples and then read a run of samples (the reads vectorise; only the taps' loads are
// scalar).
class WeaveDelayLine
{
public:
    // Longest run of samples pushed or read at once.
    static constexpr int maxRun = 32;

    // Allocates: only while preparing. The ring holds max + 1 samples, at least 4.
    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        size = std::max (4, maxDelayInSamples + 1);
        buffer.assign ((size_t) (size + mirror), 0.0f);
        reset();
    }

    int getMaximumDelayInSamples() const noexcept { return size - 1; }
    int getRingSize() const noexcept { return size; }

    // One channel, whatever the ProcessSpec asks for.
    void prepare (const juce::dsp::ProcessSpec&) noexcept { reset(); }

    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        readIndex = writeIndex = 0;
    }

    // The read and write positions move together (each sample reads, then pushes).
    bool inStep() const noexcept { return readIndex == writeIndex; }

    void pushSample (int /*channel*/, float sample) noexcept
    {
        write (writeIndex, sample);
        writeIndex = stepOn (writeIndex);
    }

    // A negative delay keeps the last one set.
    float popSample (int /*channel*/, float delayInSamples = -1.0f, bool updateReadPointer = true) noexcept
    {
        if (delayInSamples >= 0.0f)
            setDelay (delayInSamples);
        const float result = read (oldestTap (readIndex, delayInt), delayFrac);
        if (updateReadPointer)
            readIndex = stepOn (readIndex);
        return result;
    }

    // The integer part and fraction a delay gives, as the framework line computes them (the four
    // taps centred on the read position).
    void split (float delayInSamples, int& whole, float& fraction) const noexcept
    {
        const float delay = juce::jlimit (0.0f, (float) (size - 1), delayInSamples);
        whole = (int) delay;
        fraction = delay - (float) whole;
        if (whole >= 1)
        {
            fraction++;
            whole--;
        }
    }

    // Index of the oldest of the four taps for a read at readPosition (in [0, size + maxRun)) with
    // integer part whole (at most size - 2); the four taps are this index and the three after it.
    int oldestTap (int readPosition, int whole) const noexcept
    {
        int index = readPosition - whole - 3;
        index += index < 0 ? size : 0;
        index += index < 0 ? size : 0;
        return index;
    }

    // The Lagrange read from the four taps starting at index (oldest first).
    float read (int index, float fraction) const noexcept
    {
        const float* taps = buffer.data() + index;
        return interpolate (taps[3], taps[2], taps[1], taps[0], fraction);
    }

    // The cubic through the four taps (value1 at fraction 0 ... value4 at 3), in Newton's form.
    template <typename Value>
    static Value interpolate (Value value1, Value value2, Value value3, Value value4, Value delayFrac) noexcept
    {
        return lagrange3rdNewton (value1, value2, value3, value4, delayFrac);
    }

    //==============================================================================
    // Runs of samples, for a line whose reads and pushes move in step.

    // Pushes n (at most maxRun) samples; the read position stays.
    void pushRun (const float* samples, int n) noexcept
    {
        if (n == maxRun && writeIndex >= mirror && size - writeIndex >= maxRun)
        {
            // A whole run clear of the mirrored slots and the ring's end: four lanes at a time,
            // inline (a loop becomes a library call).
            using Lanes = FloatLanes4;
            float* const ring = buffer.data() + writeIndex;
            for (int i = 0; i < maxRun; i += (int) Lanes::size)
                Lanes::load_unaligned (samples + i).store_unaligned (ring + i);
            writeIndex = stepOn (writeIndex + maxRun - 1);
            prefetchRun (writeIndex);
            return;
        }
        const int first = std::min (n, size - writeIndex);
        copyRun (samples, writeIndex, first);
        copyRun (samples + first, 0, n - first);
        writeIndex = first == n ? stepOn (writeIndex + n - 1) : n - first;
        prefetchRun (writeIndex);
    }

    // A read at a delay already split, moving the read position on.
    float popSplit (int whole, float fraction) noexcept
    {
        const float result = read (oldestTap (readIndex, whole), fraction);
        readIndex = stepOn (readIndex);
        return result;
    }

    // body (i) for i in [start, end); a whole run has its bounds fixed at compile time, so that
    // its loop needs no remainder.
    template <typename Body>
    static void forEachInRun (int start, int end, Body&& body) noexcept
    {
        if (start == 0 && end == maxRun)
        {
            for (int i = 0; i < maxRun; ++i)
                body (i);
            return;
        }
        for (int i = start; i < end; ++i)
            body (i);
    }

    // Reads at delays already split, for samples [start, end) (end at most maxRun) of a run whose
    // reads all come before its pushes; the read position stays. The integer parts lie in
    // [lowest, highest]; where they span at most one step the taps load contiguously.
    void readRun (const int* __restrict whole, const float* __restrict fraction, float* __restrict out, int start,
                  int end, int lowest, int highest) const noexcept
    {
        const float* ring = buffer.data();
        prefetchRun (oldestTap (readIndex + maxRun, highest));
        if (lowest == highest)
        {
            // The four taps of each sample lie one slot on from the last one's.
            const float* __restrict taps = ring + oldestTap (readIndex, whole[start]) - start;
            forEachInRun (start, end, [&] (int i) noexcept
                          { out[i] = interpolate (taps[i + 3], taps[i + 2], taps[i + 1], taps[i], fraction[i]); });
            return;
        }
        if (highest - lowest == 1)
        {
            // Each sample's taps start at the longer delay's, or one slot later.
            const float* __restrict taps = ring + oldestTap (readIndex, highest) - start;
            forEachInRun (start, end,
                          [&] (int i) noexcept
                          {
                              const bool later = whole[i] != highest;
                              const float a0 = taps[i], a1 = taps[i + 1], a2 = taps[i + 2], a3 = taps[i + 3], a4 = taps[i + 4];
                              out[i] = interpolate (later ? a4 : a3, later ? a3 : a2, later ? a2 : a1, later ? a1 : a0,
                                                    fraction[i]);
                          });
            return;
        }
        const int base = readIndex - start;
        alignas (16) float v1[maxRun], v2[maxRun], v3[maxRun], v4[maxRun];
        for (int i = start; i < end; ++i)
        {
            const float* taps = ring + oldestTap (base + i, whole[i]);
            v4[i] = taps[0];
            v3[i] = taps[1];
            v2[i] = taps[2];
            v1[i] = taps[3];
        }
        for (int i = start; i < end; ++i)
            out[i] = interpolate (v1[i], v2[i], v3[i], v4[i], fraction[i]);
    }

    // Moves the read position on by n (not negative) samples without reading; a division only
    // where n passes the ring's end more than once.
    void skipReads (int n) noexcept
    {
        readIndex += n;
        if (readIndex >= size)
            readIndex = readIndex - size < size ? readIndex - size : readIndex % size;
    }

    int getReadIndex() const noexcept { return readIndex; }
    const float* data() const noexcept { return buffer.data(); }

private:
    static constexpr int mirror = maxRun + 4;

    // Asks for the cache lines of the run of slots from index on (in [0, size + maxRun)): the
    // next run's reads and pushes lie far apart in large rings, beyond what the hardware follows.
    // The addresses are formed as integers: a hint never faults, so the ones past the ring's end
    // need no clamp.
    void prefetchRun (int index) const noexcept
    {
#if defined(__GNUC__) || defined(__clang__)
        const auto first = reinterpret_cast<std::uintptr_t> (buffer.data()) + sizeof (float) * (std::size_t) index;
        for (int offset = 0; offset < maxRun + 4; offset += 16)
            __builtin_prefetch (reinterpret_cast<const void*> (first + sizeof (float) * (std::size_t) offset));
#else
        juce::ignoreUnused (index); // a hint only: compilers without the builtin skip it
#endif
    }

    void write (int index, float sample) noexcept
    {
        buffer[(size_t) index] = sample;
        if (index < mirror)
            buffer[(size_t) (index + size)] = sample;
    }

    void setDelay (float newDelayInSamples) noexcept { split (newDelayInSamples, delayInt, delayFrac); }

    // Writes n samples from ring index start on (no wrap), and their mirrors.
    void copyRun (const float* __restrict samples, int start, int n) noexcept
    {
        float* __restrict ring = buffer.data() + start;
        for (int i = 0; i < n; ++i)
            ring[i] = samples[i];
        float* __restrict mirrored = ring + size;
        const int mirroredCount = std::min (n, mirror - start);
        for (int i = 0; i < mirroredCount; ++i)
            mirrored[i] = samples[i];
    }

    int stepOn (int p) const noexcept { return p + 1 == size ? 0 : p + 1; }

    int size = 4;
    std::vector<float> buffer = std::vector<float> ((size_t) (4 + mirror), 0.0f);
    int readIndex = 0, writeIndex = 0;
    int delayInt = 0;
    float delayFrac = 0.0f;
};
