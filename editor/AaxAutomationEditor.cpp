/*
 * Lets an AAX host find the parameter under the mouse when its automation modifier keys are held
 * during a click. Controls are tagged with their parameter index, and an invisible shield above
 * the whole editor claims the mouse only for such clicks on a tagged control. The shield's
 * mouse-down stores the index, which getControlParameterIndex() hands back when asked about the
 * shield. In other plug-in formats there are neither tags nor shield, and the editor behaves as a
 * plain one.
 */
#include "AaxAutomationEditor.h"

#include "../processor/TarvoloAudioProcessor.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace olvAaxAutomation
{
namespace
{
// While null, the real keyboard and mouse are read; once set, it replaces them for every caller in
// the process.
KeyStateSource keyStateSourceForTesting = nullptr;

bool isAax (const juce::AudioProcessor& processor) noexcept
{
    return processor.wrapperType == juce::AudioProcessor::wrapperType_AAX;
}
} // namespace

// Returns 0 for no match, 1 for Ctrl with the Windows key, 2 when Alt is held as well. Shift or
// another mouse button cancels the match. The left button is not looked at here, so callers check
// it themselves.
int modifierTest (const KeyState& keys) noexcept
{
    if (! keys.ctrl || ! keys.windowsKey || keys.shift || keys.rightButton || keys.middleButton)
        return 0;
    return keys.alt ? 2 : 1;
}

KeyState readKeyState()
{
    if (keyStateSourceForTesting != nullptr)
        return keyStateSourceForTesting();

    KeyState keys;
#if JUCE_WINDOWS
    // The top bit means the key is down now; the other bits of the result are ignored.
    const auto down = [] (int key) { return (GetAsyncKeyState (key) & 0x8000) != 0; };
    keys.ctrl = down (VK_CONTROL);
    keys.windowsKey = down (VK_LWIN) || down (VK_RWIN);
    keys.shift = down (VK_SHIFT);
    keys.alt = down (VK_MENU);
    keys.leftButton = down (VK_LBUTTON);
    keys.rightButton = down (VK_RBUTTON);
    keys.middleButton = down (VK_MBUTTON);
#else
    // windowsKey is not set on this path, so modifierTest() gives 0 here unless a test source
    // supplies the keys.
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    keys.ctrl = mods.isCtrlDown();
    keys.shift = mods.isShiftDown();
    keys.alt = mods.isAltDown();
    keys.leftButton = mods.isLeftButtonDown();
    keys.rightButton = mods.isRightButtonDown();
    keys.middleButton = mods.isMiddleButtonDown();
#endif
    return keys;
}

int automationModifierTest()
{
    return modifierTest (readKeyState());
}

void setKeyStateSourceForTesting (KeyStateSource source) noexcept
{
    keyStateSourceForTesting = source;
}

void tagForAutomation (juce::Component& control, juce::AudioProcessorValueTreeState& tree,
                       const juce::String& parameterId)
{
    if (! isAax (tree.processor))
        return;

    // The old tag goes first, so a control re-tagged with an unknown or non-automatable parameter
    // doesn't keep pointing at its previous one.
    control.getProperties().remove (olvAaxAutomationParameter);
    if (auto* parameter = tree.getParameter (parameterId); parameter != nullptr && parameter->isAutomatable())
        control.getProperties().set (olvAaxAutomationParameter, parameter->getParameterIndex());
}

//==============================================================================
Editor::Editor (juce::AudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
{
    if (isAax (processorToEdit))
        shield = std::make_unique<GestureShield> (*this);
}

Editor::~Editor()
{
    // The editor's listener list holds a raw pointer to the shield, so it is taken out before the
    // shield is destroyed; later editor callbacks would otherwise reach a dead object.
    if (shield != nullptr)
    {
        removeComponentListener (shield.get());
        shield.reset();
    }
}

// Any component but the shield gives -1, since a claimed click always lands on the shield and not
// on the control beneath.
int Editor::getControlParameterIndex (juce::Component& component)
{
    if (shield != nullptr && &component == shield.get())
        return shield->getLastHitParameterIndex();
    return -1;
}

//==============================================================================
Editor::GestureShield::GestureShield (Editor& owner)
    : editor (&owner)
{
    // The shield stays out of the accessibility tree and never takes keyboard focus, so typing and
    // screen readers still reach the real controls.
    setAccessible (false);
    setMouseClickGrabsKeyboardFocus (false);
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (true, false);

    setVisible (true);
    // addChildComponent() leaves visibility as it is, hence the setVisible() before it. Listening
    // starts last, so the shield's own insertion doesn't trigger its callbacks.
    owner.addChildComponent (this);
    setBounds (0, 0, owner.getWidth(), owner.getHeight());
    owner.addComponentListener (this);
}

// Returning false lets the mouse through to the controls below, which is the normal case. A tagged
// but non-automatable control still counts as found, so its click is claimed and reported as -1.
bool Editor::GestureShield::hitTest (int x, int y)
{
    // findParameterAt() asks the editor what lies at the point, which calls this test again;
    // stepping aside then reveals the control underneath and stops the recursion.
    if (busy)
        return false;
    const auto keys = readKeyState();
    if (! keys.leftButton || modifierTest (keys) == 0)
        return false;
    if (juce::Component::getCurrentlyModalComponent() != nullptr)
        return false;
    return findParameterAt ({ x, y }).found;
}

void Editor::GestureShield::mouseDown (const juce::MouseEvent& event)
{
    // Cleared first, so a click that fails the tests below can't report the parameter of an
    // earlier one.
    lastHitParameterIndex = -1;
    const auto& mods = event.mods;
    if (automationModifierTest() != 0 && mods.isLeftButtonDown() && ! mods.isRightButtonDown()
        && ! mods.isMiddleButtonDown())
        lastHitParameterIndex = findParameterAt (event.getPosition()).index;
}

void Editor::GestureShield::componentMovedOrResized (juce::Component& component, bool, bool)
{
    if (&component == editor)
        setBounds (0, 0, editor->getWidth(), editor->getHeight());
}

void Editor::GestureShield::componentChildrenChanged (juce::Component& component)
{
    if (&component != editor || raising)
        return;
    // toFront() reorders the children and so calls back into this method; the flag ends that loop.
    // Passing false keeps the focus where it is.
    raising = true;
    toFront (false);
    raising = false;
}

// Turns an index that is out of range or not automatable into -1, so callers can pass on the
// result without further checks.
int Editor::GestureShield::validated (int index) const
{
    const auto& parameters = editor->processor.getParameters();
    if (index < 0 || index >= parameters.size() || ! parameters[index]->isAutomatable())
        return -1;
    return index;
}

Editor::GestureShield::Hit Editor::GestureShield::findParameterAt (juce::Point<int> positionInShield)
{
    // Sets busy for the length of the search and restores it on every return path.
    const juce::ScopedValueSetter<bool> searching (busy, true);

    const auto positionInEditor = editor->getLocalPoint (this, positionInShield);
    auto* hit = editor->getComponentAt (positionInEditor);
    if (hit == nullptr || hit == editor)
        return {};

    // A text editor anywhere between the hit component and the editor rules the click out, even
    // inside a tagged control, so text entry keeps its mouse. This pass has to finish before tags
    // are considered.
    for (auto* c = hit; c != nullptr && c != editor; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return {};

    // Climbs from the innermost component, so the nearest tag wins: a click on a label inside a
    // tagged slider resolves to the slider. A disabled component met on the way ends the search.
    for (auto* c = hit; c != nullptr && c != editor; c = c->getParentComponent())
    {
        if (! c->isEnabled() || (c->getParentComponent() != nullptr && ! c->getParentComponent()->isEnabled()))
            return {};

        // A component covering several parameters picks one by position, in its own coordinates,
        // and takes precedence over a tag on the same component.
        if (auto* multi = dynamic_cast<ParameterHitTest*> (c))
        {
            const auto local = c->getLocalPoint (editor, positionInEditor);
            return { true, validated (multi->getParameterIndexAt (local.x, local.y)) };
        }

        if (const auto* tag = c->getProperties().getVarPointer (olvAaxAutomationParameter))
            return { true, validated ((int) *tag) };
    }
    return {};
}
} // namespace olvAaxAutomation
