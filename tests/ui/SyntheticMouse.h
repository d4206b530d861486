/*
 * Builds mouse events stamped with the main mouse source and the current time, at (4, 4) in the
 * component's own coordinates unless told otherwise; the two click helpers only add a button.
 */
#pragma once

// Mouse events built by hand, to drive a component's own handlers without a real pointer.

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvolo::test
{
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::ModifierKeys mods = {},
                                        juce::Point<float> position = { 4.0f, 4.0f })
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    // The press position and time equal the event's own, the click count is 1 and the drag flag is
    // false, so a handler sees a single click that has not moved.
    return juce::MouseEvent (source, position, mods, juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, position, now, 1, false);
}

inline juce::MouseEvent makeRightClick (juce::Component& component)
{
    return makeMouseEvent (component, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier));
}

inline juce::MouseEvent makeLeftClick (juce::Component& component)
{
    return makeMouseEvent (component, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
}
} // namespace tarvolo::test
