#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// Lets an AAX host find the parameter under an automation click. Controls are composites, so one
// transparent shield over the whole window catches exactly the automation chord, walks up from the
// component under the mouse to a tagged control and reports its parameter index. Outside the AAX
// wrapper there is no shield and the editor is a plain juce::AudioProcessorEditor.
namespace olvAaxAutomation
{
// A control that drives several parameters answers per point (control coordinates).
class ParameterHitTest
{
public:
    virtual ~ParameterHitTest() = default;
    virtual int getParameterIndexAt (int x, int y) = 0;
};

// What the automation chord is read from: the keyboard and mouse of the whole system.
struct KeyState
{
    bool ctrl = false;
    bool windowsKey = false;
    bool shift = false;
    bool alt = false;
    bool leftButton = false;
    bool rightButton = false;
    bool middleButton = false;
};

// 0 unless Ctrl and a Windows key are down, Shift is up and neither the right nor the middle
// button is down; then 2 with Alt, else 1.
int modifierTest (const KeyState& keys) noexcept;

// The system's key state now: the operating system's asynchronous query on Windows, the
// framework's real-time modifiers elsewhere (which know no Windows key, so the chord never forms).
KeyState readKeyState();

// modifierTest (current key state).
int automationModifierTest();

// Test access point: replaces the system key query (nullptr restores it).
using KeyStateSource = KeyState (*)();
void setKeyStateSourceForTesting (KeyStateSource source) noexcept;

// Under AAX: tags the control with the index of the parameter it drives, when the tree knows the
// id and the parameter is automatable. Elsewhere it does nothing.
void tagForAutomation (juce::Component& control, juce::AudioProcessorValueTreeState& tree,
                       const juce::String& parameterId);

class Editor : public juce::AudioProcessorEditor
{
public:
    explicit Editor (juce::AudioProcessor& processorToEdit);
    ~Editor() override;

    int getControlParameterIndex (juce::Component& component) override;

    class GestureShield;
    GestureShield* getGestureShield() const noexcept { return shield.get(); }

private:
    std::unique_ptr<GestureShield> shield;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Editor)
};

class Editor::GestureShield : public juce::Component,
                              public juce::ComponentListener
{
public:
    struct Hit
    {
        bool found = false;
        int index = -1;
    };

    explicit GestureShield (Editor& owner);

    Hit findParameterAt (juce::Point<int> positionInShield);
    int getLastHitParameterIndex() const noexcept { return lastHitParameterIndex; }

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}
    void mouseDoubleClick (const juce::MouseEvent&) override {}

    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentChildrenChanged (juce::Component& component) override;

private:
    int validated (int index) const;

    int lastHitParameterIndex = -1;
    Editor* editor = nullptr;
    bool busy = false;
    bool raising = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GestureShield)
};
} // namespace olvAaxAutomation
