#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A small borderless text field that fades in over a name label for typed value entry. Return,
// focus loss or a click anywhere outside commits; Escape cancels. After its fade-out it calls
// onDismissed and deletes itself.
class InlineInputCapsule : public juce::Component, public juce::Timer
{
public:
    InlineInputCapsule();
    ~InlineInputCapsule() override;

    std::function<void (const juce::String&)> onCommit;
    std::function<void()> onCancel;
    std::function<void()> onDismissed;

    // Becomes a child of parent, 64 x 32 centred on area, with its text field focused.
    void show (juce::Component* parent, juce::Rectangle<int> area, juce::Colour textColour, const juce::Font& font);

    void commit();
    void cancelInlineCapsule();

    juce::TextEditor& getTextEditor() noexcept { return editor; }
    bool isFadingOut() const noexcept { return state == fadingOut; }

    void mouseDown (const juce::MouseEvent& event) override;

private:
    enum State
    {
        fadingIn = 0,
        shown = 1,
        fadingOut = 2
    };

    void timerCallback() override;
    void leaveGlobalMouseListeners();
    void enterState (State newState);
    // Commit and cancel: once only, then the fade-out.
    void finish (const std::function<void()>& notify);

    juce::TextEditor editor;
    State state = fadingIn;
    juce::uint32 stateStart = 0;
    int fadeInMs = 50;
    int fadeOutMs = 50;
    bool listening = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InlineInputCapsule)
};
