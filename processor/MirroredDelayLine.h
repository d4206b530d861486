#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <vector>

// A one-channel delay line whose reads and write share one position, stepped once per sample:
// the framework delay line's buffer length and linear interpolation, so it reads the same values,
// but the ring runs forward and is stored twice over, so a read never wraps. For lines read at a
// few taps and written once per sample, in loops that keep the position in a register, or a run
// of samples at a time: the run's pushes first, then its reads.
class MirroredDelayLine
{
public:
    // Allocates: only while preparing. The ring holds max + 1 samples, at least 4.
    void setMaximumDelayInSamples (int maxDelayInSamples)
    {
        size = std::max (4, maxDelayInSamples + 1);
        buffer.assign ((size_t) (2 * size), 0.0f);
        position = 0;
    }

    void reset() noexcept
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
        position = 0;
    }

    int getSize() const noexcept { return size; }

    // The sample delayInSamples back (clamped to 0..max), linearly interpolated.
    float read (float delayInSamples) const noexcept
    {
        const float delay = clampDelay (delayInSamples);
        const int whole = (int) delay;
        return readAt (whole, delay - (float) whole);
    }

    // read() in two steps, so a loop can split its delays off first: the delay clamped to
    // 0..max, then the read at its whole and fractional parts.
    float clampDelay (float delayInSamples) const noexcept
    {
        return juce::jlimit (0.0f, (float) (size - 1), delayInSamples);
    }

    // The sample whole pushes back (0 is the oldest one, about to be written over) and the one
    // before it, blended by fraction.
    float readAt (int whole, float fraction) const noexcept
    {
        const float* p = buffer.data() + position + size - whole;
        return p[0] + fraction * (p[-1] - p[0]);
    }

    // Writes this sample and steps on to the next.
    void push (float sample) noexcept
    {
        buffer[(size_t) position] = sample;
        buffer[(size_t) (position + size)] = sample;
        position = position + 1 == size ? 0 : position + 1;
    }

    // The same as n calls of push.
    void pushBlock (const float* samples, int n) noexcept
    {
        while (n > 0)
        {
            const int run = std::min (n, size - position);
            std::memcpy (buffer.data() + position, samples, (size_t) run * sizeof (float));
            std::memcpy (buffer.data() + position + size, samples, (size_t) run * sizeof (float));
            position = position + run == size ? 0 : position + run;
            samples += run;
            n -= run;
        }
    }

    // Whether a run of n pushes can be read back with readRun at whole delays up to maxWhole:
    // the run's oldest read must still be in the ring after its pushes.
    bool canReadRun (int maxWhole, int n) const noexcept { return maxWhole + n + 1 < size; }

    // After pushBlock of n samples, out[j] = readAt (whole[j], fraction[j]) as it read just
    // before push j. Every whole in 1..max with canReadRun.
    void readRun (const int* whole, const float* fraction, float* out, int n) const noexcept
    {
        const float* end = buffer.data() + position + size - n;
        for (int j = 0; j < n; ++j)
        {
            const float* p = end + j - whole[j];
            out[j] = p[0] + fraction[j] * (p[-1] - p[0]);
        }
    }

    // readRun with one delay for the whole run: the reads are contiguous, so the loop vectorises.
    void readRun (int whole, float fraction, float* __restrict out, int n) const noexcept
    {
        const float* __restrict p = buffer.data() + position + size - n - whole;
        for (int j = 0; j < n; ++j)
            out[j] = p[j] + fraction * (p[j - 1] - p[j]);
    }

    // readRun with one whole delay and a fraction per sample.
    void readRun (int whole, const float* __restrict fraction, float* __restrict out, int n) const noexcept
    {
        const float* __restrict p = buffer.data() + position + size - n - whole;
        for (int j = 0; j < n; ++j)
            out[j] = p[j] + fraction[j] * (p[j - 1] - p[j]);
    }

private:
    int size = 4;
    int position = 0;
    std::vector<float> buffer = std::vector<float> (8, 0.0f);
};
