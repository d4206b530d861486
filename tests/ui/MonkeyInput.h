#pragma once

// Random but valid input for a window on the desktop: mouse gestures and keys sent through the
// window's peer, as the windowing system would, aimed at the components that are showing in it
// (open dialogs and call-outs included).

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace tarvolo::test
{
class MonkeyInput
{
public:
    explicit MonkeyInput (juce::int64 seed) : random (seed) {}

    // Sends one random gesture or key to the window; false when it has no peer.
    bool sendRandomEvent (juce::Component& window);

    // Ends any press a gesture left down.
    void releaseButtons (juce::Component& window);

    // Types the text into whatever holds the keyboard focus, then the key if it is valid.
    void typeText (juce::Component& window, const juce::String& text, juce::KeyPress then = {});

    juce::Random& getRandom() noexcept { return random; }
    int getEventCount() const noexcept { return events; }

    // Every component below the window that is showing and not empty.
    static std::vector<juce::Component*> showingTargets (juce::Component& window);

private:
    juce::Point<float> randomPointIn (juce::Component& window, juce::Component& target);
    juce::KeyPress randomKey();
    void mouse (juce::ComponentPeer& peer, juce::Point<float> at, juce::ModifierKeys mods);
    void click (juce::ComponentPeer& peer, juce::Point<float> at, juce::ModifierKeys button, int count);
    void drag (juce::ComponentPeer& peer, juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys button);

    juce::Random random;
    int events = 0;
    bool buttonDown = false;
    juce::Point<float> lastPosition;
};
} // namespace tarvolo::test
