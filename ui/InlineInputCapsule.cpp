/*
 * Runs a short-lived text entry through fading in, shown and fading out, with a timer that reads
 * the millisecond clock. commit and cancelInlineCapsule both end in finish, which notifies the
 * receiver, starts the fade-out and ignores calls made after that. The last fade-out tick deletes
 * the object, so it must be created with new and watched through a pointer that notices deletion.
 */
#include "InlineInputCapsule.h"

namespace
{
constexpr int capsuleWidth = 64;
constexpr int capsuleHeight = 32;
} // namespace

InlineInputCapsule::InlineInputCapsule()
{
    setOpaque (false);
}

InlineInputCapsule::~InlineInputCapsule()
{
    leaveGlobalMouseListeners();
    stopTimer();
}

void InlineInputCapsule::show (juce::Component* parent, juce::Rectangle<int> area, juce::Colour textColour,
                               const juce::Font& font)
{
    if (parent == nullptr)
        return;

    juce::Desktop::getInstance().addGlobalMouseListener (this);
    // Remembers the registration so that it is removed once, by finish or by the destructor.
    listening = true;
    setVisible (true);
    parent->addAndMakeVisible (this);
    // Centres the capsule on the area: for x 100, y 20, width 80 and height 20 the corner is at
    // 108, 14.
    setBounds (area.getX() + area.getWidth() / 2 - capsuleWidth / 2, area.getY() + area.getHeight() / 2 - capsuleHeight / 2,
               capsuleWidth, capsuleHeight);

    const int textHeight = juce::roundToInt (font.getHeight()) + 2;
    addAndMakeVisible (editor);
    // A 16 px font gives a text height of 18 and a top of 7; 8 px stay free on each side.
    editor.setBounds (8, juce::jmax ((capsuleHeight - textHeight) / 2, 0), juce::jmax (getWidth() - 16, 0), textHeight);
    editor.setOpaque (false);
    editor.setJustification (juce::Justification::centred);
    editor.setMultiLine (false);
    editor.setReturnKeyStartsNewLine (false);
    editor.setScrollbarsShown (false);
    editor.setSelectAllWhenFocused (false);
    editor.setFont (font);
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId, juce::TextEditor::highlightColourId })
        editor.setColour (id, juce::Colours::transparentBlack);
    for (auto id : { (int) juce::TextEditor::textColourId, (int) juce::CaretComponent::caretColourId,
                     (int) juce::TextEditor::highlightedTextColourId })
        editor.setColour (id, textColour);
    editor.setText ({}, false);

    juce::Component::SafePointer<InlineInputCapsule> self (this);
    editor.onReturnKey = [self] { if (self != nullptr) self->commit(); };
    editor.onFocusLost = [self] { if (self != nullptr) self->commit(); };
    editor.onEscapeKey = [self] { if (self != nullptr) self->cancelInlineCapsule(); };

    editor.grabKeyboardFocus();
    editor.setCaretVisible (true);

    enterState (fadingIn);
    toFront (false);
}

void InlineInputCapsule::mouseDown (const juce::MouseEvent&)
{
    // Registered as a global listener too: any click in the process lands here.
    if (! getScreenBounds().contains (juce::Desktop::getMousePosition()))
        commit();
}

void InlineInputCapsule::commit()
{
    // The callback and the text are copied so that both stay valid if the receiver deletes the
    // capsule during the call.
    const auto callback = onCommit;
    const auto text = editor.getText().trim();
    finish ([callback, text] {
        if (callback)
            callback (text);
    });
}

void InlineInputCapsule::cancelInlineCapsule()
{
    finish (onCancel);
}

void InlineInputCapsule::finish (const std::function<void()>& notify)
{
    if (state == fadingOut)
        return;
    leaveGlobalMouseListeners();
    juce::Component::SafePointer<InlineInputCapsule> self (this);
    if (notify)
        notify();
    // The receiver may have deleted the capsule, so no member is touched before this check.
    if (self != nullptr)
        enterState (fadingOut);
}

void InlineInputCapsule::enterState (State newState)
{
    state = newState;
    stateStart = juce::Time::getMillisecondCounter();
    startTimer (16);
}

void InlineInputCapsule::leaveGlobalMouseListeners()
{
    if (listening)
        juce::Desktop::getInstance().removeGlobalMouseListener (this);
    listening = false;
}

void InlineInputCapsule::timerCallback()
{
    // Unsigned subtraction stays right when the millisecond counter wraps around.
    const auto elapsed = (double) (juce::Time::getMillisecondCounter() - stateStart);
    if (state == fadingIn)
    {
        const auto t = juce::jlimit (0.0, 1.0, elapsed / fadeInMs);
        setAlpha ((float) t);
        if (t >= 1.0)
        {
            // Set directly, since enterState would start the timer again.
            state = shown;
            stopTimer();
        }
    }
    else if (state == fadingOut)
    {
        const auto t = juce::jlimit (0.0, 1.0, elapsed / fadeOutMs);
        setAlpha ((float) (1.0 - t));
        if (t >= 1.0)
        {
            stopTimer();
            if (auto callback = onDismissed)
                callback();
            // Must stay last, as no member may be used afterwards.
            delete this;
        }
    }
    else
    {
        stopTimer();
    }
}
