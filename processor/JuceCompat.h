#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <limits>

// Small stand-ins for framework helpers that this JUCE version lacks or gets wrong.
namespace olv
{
// |a - b| within the smallest normal value, or within epsilon relative to the larger magnitude.
template <typename T>
inline bool approximatelyEqual (T a, T b) noexcept
{
    const auto diff = std::abs (a - b);
    if (! (diff == diff))
        return false;
    return diff <= std::numeric_limits<T>::min()
        || diff <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// Sets a ramp target only when it is not approximately the current target, so that a
// near-equal value does not restart a full ramp.
template <typename Smoothed, typename T>
inline void setTargetIfChanged (Smoothed& smoothed, T target) noexcept
{
    if (! approximatelyEqual (static_cast<T> (smoothed.getTargetValue()), target))
        smoothed.setTargetValue (target);
}
} // namespace olv
