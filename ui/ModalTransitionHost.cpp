/*
 * Fades a card in and out above a black dim that can pass between sibling hosts, so that one modal
 * can replace another without the background flickering. show() and dismiss() each record a
 * starting state and start the timer, whose ticks compute the card's alpha and the dim from the
 * elapsed time. Siblings are found through the parent, so the host has to be added to it before
 * show() for the dim to be taken over. A finished dismissal ends in the onDone callback.
 */
#include "ModalTransitionHost.h"

#include "../processor/EngineFunctions.h"

namespace Olvrin::ui
{
ModalTransitionHost::ModalTransitionHost (std::unique_ptr<juce::Component> card)
    : content (std::move (card))
{
    setOpaque (false);
    setInterceptsMouseClicks (true, true);
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);

    if (content != nullptr)
    {
        // The card starts transparent so that it cannot flash up before the first tick.
        content->setAlpha (0.0f);
        addAndMakeVisible (*content);
    }
}

ModalTransitionHost::~ModalTransitionHost()
{
    stopTimer();
    setLookAndFeel (nullptr);
    // Deleting the host during a fade drops the callback without running it.
    onDone = nullptr;
    content.reset();
}

void ModalTransitionHost::show()
{
    // Has to come before dimLevel is set, as it may replace dimStart with a sibling's level.
    // Taking over at 1.0 keeps the dim at 1.0 throughout the fade-in.
    takeDimFromSiblings();
    dimLevel = dimStart;
    startMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (uiTickIntervalMs);
}

void ModalTransitionHost::dismiss (std::function<void()> newOnDone)
{
    // A second call changes nothing, and its callback is discarded.
    if (closing)
        return;

    closing = true;
    onDone = std::move (newOnDone);
    // Fading out starts from the current levels, so dismissing during the fade-in causes no jump.
    startAlpha = content != nullptr ? content->getAlpha() : 0.0f;
    dimStart = dimLevel;

    if (ownsDim)
        handDimToSibling();

    if (content != nullptr)
        content->setEnabled (false);

    startMs = juce::Time::getMillisecondCounterHiRes();
    startTimer (uiTickIntervalMs);
}

void ModalTransitionHost::takeDimFromSiblings()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    for (auto* child : parent->getChildren())
    {
        auto* sibling = dynamic_cast<ModalTransitionHost*> (child);
        if (sibling == nullptr || sibling == this || ! sibling->ownsDim)
            continue;

        dimStart = sibling->dimLevel;
        sibling->ownsDim = false;
        sibling->repaint();
    }
}

void ModalTransitionHost::handDimToSibling()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    // Searches from the front-most child backwards and stops at the first host that is not
    // closing. If there is none, this host keeps the dim and fades it out itself.
    for (int i = parent->getNumChildComponents(); --i >= 0;)
    {
        auto* sibling = dynamic_cast<ModalTransitionHost*> (parent->getChildComponent (i));
        if (sibling == nullptr || sibling == this || sibling->closing)
            continue;

        sibling->ownsDim = true;
        sibling->dimLevel = dimLevel;
        // A sibling still fading in recomputes its dim from dimStart on each tick, so setting
        // dimLevel alone would be overwritten.
        sibling->dimStart = dimLevel;
        ownsDim = false;
        sibling->repaint();
        return;
    }
}

void ModalTransitionHost::timerCallback()
{
    const auto elapsed = juce::Time::getMillisecondCounterHiRes() - startMs;
    const auto t = (float) juce::jlimit (0.0, 1.0, elapsed / uiTransitionMs);
    const auto s = smoothstep (t);

    if (content != nullptr)
        content->setAlpha (closing ? (1.0f - s) * startAlpha : s);

    // With s at 0.5, opening from 0.4 gives 0.7, and closing from 0.7 gives 0.35.
    dimLevel = closing ? (1.0f - s) * dimStart : dimStart + (1.0f - dimStart) * s;
    repaint();

    if (t >= 1.0f)
    {
        stopTimer();
        if (closing)
        {
            // The callback moves to a local first, because deleting the host would otherwise
            // destroy the function while it runs. No member may be touched after the call.
            auto done = std::move (onDone);
            onDone = nullptr;
            if (done)
                done(); // may delete this host
        }
    }
}

void ModalTransitionHost::paint (juce::Graphics& g)
{
    if (! ownsDim)
        return;

    const auto a = modalDimAlpha * dimLevel;
    const auto alphaByte = a <= 0.0f ? 0 : (a >= 1.0f ? 255 : juce::roundToInt (a * 255.0f));
    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) alphaByte));
}
} // namespace Olvrin::ui
