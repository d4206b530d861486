#pragma once

// Synthetic mouse and key input for the knob tests, and a small window that holds a knob with
// its name label on a parameter tree built from the plug-in's real layout.

#include "GoldenImage.h"
#include "tests/ParameterOnlyProcessor.h"
#include "ui/InlineInputCapsule.h"
#include "ui/InteractiveSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tarvolo::test
{
// Lets windows go on the desktop of an Xvfb server that runs no window manager.
void allowWindowsWithoutWindowManager();

// Puts a component on the desktop as a window in front with keyboard focus (typed entry
// needs real focus); it must remove itself from the desktop when it goes.
inline void showOnDesktop (juce::Component& window)
{
    allowWindowsWithoutWindowManager();
    window.setTopLeftPosition (40, 40);
    window.addToDesktop (0);
    window.setVisible (true);
    window.toFront (true);
    pumpMessages (30);
}

// Pumps messages until the condition holds or the time is up; true when it held.
template <typename Condition>
bool pumpUntil (Condition condition, int maxMilliseconds = 2000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + maxMilliseconds;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        pumpMessages (5);
    }
    return true;
}

inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, juce::ModifierKeys mods,
                                      juce::Point<float> downPosition, int clicks = 1, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                             now, downPosition, now, clicks, dragged);
}

// A press at `from`, drags through `path` (offsets from `from`, each with its own modifiers),
// then a release at the last point.
struct DragStep
{
    juce::Point<float> offset;
    juce::ModifierKeys mods;
};

inline void dragComponent (juce::Component& component, juce::Point<float> from, juce::ModifierKeys downMods,
                           std::initializer_list<DragStep> path)
{
    const auto left = juce::ModifierKeys::leftButtonModifier;
    component.mouseDown (mouseEventAt (component, from, downMods.withFlags (left), from));
    auto last = from;
    auto lastMods = downMods;
    for (const auto& step : path)
    {
        last = from + step.offset;
        lastMods = step.mods;
        component.mouseDrag (mouseEventAt (component, last, step.mods.withFlags (left), from, 1, true));
    }
    component.mouseUp (mouseEventAt (component, last, lastMods, from, 1, path.size() != 0));
}

inline void doubleClick (juce::Component& component, juce::Point<float> at)
{
    const auto left = juce::ModifierKeys::leftButtonModifier;
    for (int click = 1; click <= 2; ++click)
    {
        component.mouseDown (mouseEventAt (component, at, left, at, click));
        component.mouseUp (mouseEventAt (component, at, {}, at, click));
    }
    component.mouseDoubleClick (mouseEventAt (component, at, {}, at, 2));
}

inline void typeText (juce::Component& target, const juce::String& text)
{
    for (auto c : text)
        target.keyPressed (juce::KeyPress ((int) c, juce::ModifierKeys(), c));
}

inline void pressKey (juce::Component& target, int keyCode)
{
    target.keyPressed (juce::KeyPress (keyCode));
}

// The text field of whichever typed entry the knob has open, or nullptr.
inline juce::TextEditor* openEntryField (InteractiveSlider& slider)
{
    if (auto* capsule = slider.getInlineCapsule())
        return &capsule->getTextEditor();
    if (auto* label = slider.getInlineEditLabel())
        return label->getCurrentTextEditor();
    return nullptr;
}

// A window on the desktop (typed entry needs real keyboard focus) holding one knob and the
// name label under it, as the editor lays them out.
class KnobBench : public juce::Component
{
public:
    explicit KnobBench (bool withNameLabel, juce::Rectangle<int> knobBounds = { 20, 12, 100, 100 })
    {
        setOpaque (true);
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
        slider.setBounds (knobBounds);
        addAndMakeVisible (slider);
        name.setJustificationType (juce::Justification::centred);
        name.setBounds (knobBounds.getX(), knobBounds.getBottom() + 4, knobBounds.getWidth(), 22);
        addAndMakeVisible (name);
        if (withNameLabel)
            slider.setNameLabel (&name);
        setSize (knobBounds.getRight() + 20, name.getBottom() + 12);
    }

    ~KnobBench() override
    {
        slider.cancelInlineEdit();
        removeFromDesktop();
    }

    void showOnDesktop() { tarvolo::test::showOnDesktop (*this); }

    void paint (juce::Graphics& g) override { g.fillAll (background); }

    juce::Colour background { 0xFF2A2C30 };
    InteractiveSlider slider;
    juce::Label name { {}, "DEPTH" };
};
} // namespace tarvolo::test
