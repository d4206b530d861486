#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace Olvrin::ui
{
constexpr double uiTransitionMs = 250.0;
constexpr int uiTickIntervalMs = 16;
constexpr float modalDimAlpha = 0.55f;

// A full-window layer that dims what lies below it and fades a card in at its centre, then
// fades both out again. Of the hosts sharing one parent, only one paints the dim at a time.
class ModalTransitionHost : public juce::Component,
                            private juce::Timer
{
public:
    explicit ModalTransitionHost (std::unique_ptr<juce::Component> card);
    ~ModalTransitionHost() override;

    // Starts the fade-in; call after the host has been added to its parent.
    void show();

    // Starts the fade-out; onDone runs once when it ends (and may delete the host).
    // A host that is already closing keeps its first onDone and drops this one.
    void dismiss (std::function<void()> onDone);

    juce::Component* getContent() const noexcept { return content.get(); }
    bool isClosing() const noexcept { return closing; }
    bool ownsTheDim() const noexcept { return ownsDim; }
    float getDimLevel() const noexcept { return dimLevel; }

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;
    void takeDimFromSiblings();
    void handDimToSibling();

    std::unique_ptr<juce::Component> content;
    std::function<void()> onDone;
    double startMs = 0.0;
    float startAlpha = 0.0f;
    float dimStart = 0.0f;
    float dimLevel = 0.0f;
    bool closing = false;
    bool ownsDim = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModalTransitionHost)
};
} // namespace Olvrin::ui
