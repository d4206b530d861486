/*
 * Draws a rounded rectangle on a transparent, padded image, blurs it, and keeps the result in a
 * process-wide map keyed by its normalised values.
 */
#include "ShadowCache.h"

#include "StackBlur.h"

#include <map>
#include <tuple>

namespace
{
using ShadowKey = std::tuple<int, int, int, int, juce::uint32>;

std::map<ShadowKey, juce::Image>& shadowCache()
{
    static std::map<ShadowKey, juce::Image> cache;
    return cache;
}
} // namespace

int shadowImagePadding (int blur) noexcept
{
    // A blur of 10 gives 26 px a side, so a 100 x 40 shape needs a 152 x 92 image. The floor of 6
    // covers negative blurs.
    return std::max (2 * blur + 6, 6);
}

juce::Image renderShadowImage (int width, int height, float cornerRadius, juce::Colour colour, int blur)
{
    const int pad = shadowImagePadding (blur);
    juce::Image image (juce::Image::ARGB, width + 2 * pad, height + 2 * pad, true, juce::NativeImageType());
    {
        // The inner scope ends the drawing before the blur touches the pixels.
        juce::Graphics g (image);
        g.setColour (colour);
        g.fillRoundedRectangle ((float) pad, (float) pad, (float) width, (float) height, cornerRadius);
    }
    if (image.isValid() && blur > 0)
        stackBlurPass (image, juce::jlimit (2, 254, blur));
    return image;
}

juce::Image getCachedShadow (int width, int height, float cornerRadius, juce::Colour colour, int blur)
{
    // Normalising comes before the key is built, so equivalent requests share one entry.
    width = width < 2 ? 1 : width;
    height = height < 2 ? 1 : height;
    blur = blur < 3 ? 2 : blur;
    const ShadowKey key { width, height, juce::roundToInt (cornerRadius * 100.0f), blur, colour.getARGB() };
    auto& cache = shadowCache();
    const auto found = cache.find (key);
    if (found != cache.end())
        return found->second;
    auto image = renderShadowImage (width, height, cornerRadius, colour, blur);
    // Images share their pixels when copied, so drawing into a returned image would alter the
    // cached one.
    cache.emplace (key, image);
    return image;
}

int getShadowCacheSize()
{
    return (int) shadowCache().size();
}
