/*
 * Blurs an image in place by running a sliding, triangle-weighted window along each row and then
 * along each column of the result. One line routine serves both directions, told apart by its byte
 * step, and is instantiated per channel count. The division by the window's total weight is a
 * multiplication and a shift, looked up in a table that is built on first use.
 */
#include "StackBlur.h"

#include <array>
#include <vector>

namespace
{
constexpr int maxRadius = 254;

// The standard tables: for each radius the largest shift whose rounded-up multiplier
// 2^shift / (radius + 1)^2 stays within 512.
struct ScaleTables
{
    std::array<StackBlurScale, maxRadius + 1> entries {};

    ScaleTables()
    {
        for (int radius = 0; radius <= maxRadius; ++radius)
        {
            const auto divisor = (juce::uint64) ((radius + 1) * (radius + 1));
            juce::uint64 shift = 0;
            // Radius 2 has divisor 9: 4096 / 9 rounds up to 456, which fits, and 8192 / 9 to 911,
            // which does not, so the shift is 12.
            while ((((juce::uint64) 1 << (shift + 1)) + divisor - 1) / divisor <= 512)
                ++shift;
            // Rounding up keeps flat areas exact. For white at radius 2, 255 * 9 * 456 >> 12 is
            // 255; a multiplier of 455 would give 254.
            const auto multiplier = (((juce::uint64) 1 << shift) + divisor - 1) / divisor;
            entries[(size_t) radius] = { (juce::uint32) multiplier, (int) shift };
        }
    }
};

// The weights rise from 1 to radius + 1 at the centre and fall again, adding up to (radius + 1)^2.
// The ring buffer holds the window's original values, so overwriting pixels does no harm. At least
// one pixel is required.
template <int channels>
void blurLine (juce::uint8* first, int count, int step, int radius, StackBlurScale scale,
               std::vector<juce::uint8>& stack)
{
    const int div = 2 * radius + 1;
    stack.resize ((size_t) (div * channels));
    constexpr auto n = (size_t) channels;
    juce::uint64 sum[n] {}, sumIn[n] {}, sumOut[n] {};

    auto pixel = [first, step] (int index) { return first + (ptrdiff_t) index * step; };
    const int last = count - 1;
    juce::uint8 lastPixel[n];
    for (int c = 0; c < channels; ++c)
        lastPixel[c] = pixel (last)[c];

    // The left half and the centre all start as the first pixel, which repeats that edge.
    for (int i = 0; i <= radius; ++i)
        for (int c = 0; c < channels; ++c)
        {
            const auto v = first[c];
            stack[(size_t) (i * channels + c)] = v;
            sum[c] += (juce::uint64) v * (juce::uint64) (i + 1);
            sumOut[c] += v;
        }
    for (int i = 1; i <= radius; ++i)
    {
        const auto* src = pixel (std::min (i, last));
        for (int c = 0; c < channels; ++c)
        {
            const auto v = src[c];
            stack[(size_t) ((i + radius) * channels + c)] = v;
            sum[c] += (juce::uint64) v * (juce::uint64) (radius + 1 - i);
            sumIn[c] += v;
        }
    }

    int stackPointer = radius;
    int readIndex = std::min (radius, last);
    for (int x = 0; x < count; ++x)
    {
        auto* out = pixel (x);
        for (int c = 0; c < channels; ++c)
            out[c] = (juce::uint8) ((sum[c] * scale.multiplier) >> (unsigned) scale.shift);

        // This is the oldest entry of the ring, which the incoming pixel replaces.
        const int slot = (stackPointer + div - radius) % div;
        if (readIndex < last)
            ++readIndex;
        const auto* src = readIndex < last ? pixel (readIndex) : lastPixel;
        for (int c = 0; c < channels; ++c)
        {
            auto& entry = stack[(size_t) (slot * channels + c)];
            // Moving on takes one weight from each value in sumOut and adds one for each in sumIn.
            // For 10, 20, 30 at radius 1, the sum goes from 50 to 50 - 20 + 50 = 80, which is 10 +
            // 2 * 20 + 30.
            sum[c] -= sumOut[c];
            sumOut[c] -= entry;
            entry = src[c];
            sumIn[c] += entry;
            sum[c] += sumIn[c];
        }

        stackPointer = (stackPointer + 1) % div;
        for (int c = 0; c < channels; ++c)
        {
            // The new centre changes sides, since its weight falls from the next step on.
            const auto v = stack[(size_t) (stackPointer * channels + c)];
            sumOut[c] += v;
            sumIn[c] -= v;
        }
    }
}

template <int channels>
void blurImage (juce::Image::BitmapData& data, int radius)
{
    const auto scale = stackBlurScale (radius);
    std::vector<juce::uint8> stack;
    for (int y = 0; y < data.height; ++y)
        blurLine<channels> (data.getLinePointer (y), data.width, data.pixelStride, radius, scale, stack);
    for (int x = 0; x < data.width; ++x)
        blurLine<channels> (data.getPixelPointer (x, 0), data.height, data.lineStride, radius, scale, stack);
}
} // namespace

StackBlurScale stackBlurScale (int radius) noexcept
{
    static const ScaleTables tables;
    return tables.entries[(size_t) juce::jlimit (0, maxRadius, radius)];
}

void stackBlurPass (juce::Image& image, int radius)
{
    if (! image.isValid())
        return;
    radius = juce::jlimit (1, maxRadius, radius);
    juce::Image::BitmapData data (image, juce::Image::BitmapData::readWrite);
    switch (image.getFormat())
    {
        case juce::Image::ARGB:          blurImage<4> (data, radius); break;
        case juce::Image::RGB:           blurImage<3> (data, radius); break;
        case juce::Image::SingleChannel: blurImage<1> (data, radius); break;
        case juce::Image::UnknownFormat: break;
    }
}
