#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

// A one-channel delay line whose reads and write share one position, stepped once per sample:
// the framework delay line's buffer length, direction and linear interpolation, so it reads the
// same values, but the ring is stored twice over so a read never wraps. For lines read at a few
// taps and written once per sample, in loops that keep the position in a register.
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

    float readAt (int whole, float fraction) const noexcept
    {
        const float* p = buffer.data() + position + whole;
        return p[0] + fraction * (p[1] - p[0]);
    }

    // Writes this sample and steps on to the next.
    void push (float sample) noexcept
    {
        buffer[(size_t) position] = sample;
        buffer[(size_t) (position + size)] = sample;
        position = position == 0 ? size - 1 : position - 1;
    }

private:
    int size = 4;
    int position = 0;
    std::vector<float> buffer = std::vector<float> (8, 0.0f);
};
