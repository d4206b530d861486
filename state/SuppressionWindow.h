#pragma once

#include <juce_core/juce_core.h>

// The deadline arithmetic of the window in which parameter changes do not count as edits. Times
// are the framework's 32-bit millisecond counter; the differences below stay correct when the
// counter wraps (about every 49.7 days), where a plain "now < deadline" would block tracking for
// weeks after a deadline set just before the wrap.
namespace SuppressionWindow
{
// No window is ever opened further ahead than this; a deadline that seems further ahead is a
// stale one from before a wrap.
inline constexpr juce::uint32 longestMs = 1000;

constexpr juce::uint32 msAhead (juce::uint32 deadline, juce::uint32 now) noexcept
{
    return deadline - now;
}

// True while now lies before the deadline.
constexpr bool isOpen (juce::uint32 deadline, juce::uint32 now) noexcept
{
    const auto ahead = msAhead (deadline, now);
    return ahead != 0 && ahead <= longestMs;
}

// True when the stored deadline already reaches at least durationMs past now.
constexpr bool reaches (juce::uint32 deadline, juce::uint32 now, juce::uint32 durationMs) noexcept
{
    return isOpen (deadline, now) && msAhead (deadline, now) >= durationMs;
}
} // namespace SuppressionWindow
