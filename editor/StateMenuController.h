#pragma once

#include "../ui/BarButton.h"
#include "../ui/EphemeralOverlay.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

class TarvoloAudioProcessor;

// The A/B menu: a call-out at the A or B button that copies the slot to the other slot, copies it
// to the process-wide clipboard, pastes the clipboard into it or resets it, and flashes the slot's
// button after each action that worked. Runs on the message thread; closeStateMenu may be called
// from another thread.
class StateMenuController
{
public:
    struct Controls
    {
        BarButton& stateAButton;
        BarButton& stateBButton;
        EphemeralOverlay& flashOverlay;
    };

    struct Hooks
    {
        std::function<void()> closePresetMenu;      // when the preset browser is open
        std::function<void()> refreshPresetDisplay;
        std::function<void()> layoutOverlays;
    };

    StateMenuController (TarvoloAudioProcessor& processor, juce::Component& host, Controls controls, Hooks hooks);
    ~StateMenuController();

    void beginClosing();
    void setCalloutLookAndFeel (juce::LookAndFeel* look) noexcept { calloutLook = look; }
    void setCalloutListener (juce::ComponentListener* listener) noexcept { calloutListener = listener; }

    void showStateMenu (int slot, juce::Component& slotButton);
    void closeStateMenu();

    // A slot above 1 flashes the slot that is not current.
    void flashStateChange (unsigned int slot);

    bool copyStateBetweenSlots (int slot);
    bool copyStateToClipboard (int slot);
    bool pasteStateFromClipboard (int slot);
    bool resetStateSlot (int slot);

    // The owner heard that this component is being deleted.
    void forgetCallout (const juce::Component& component) noexcept
    {
        if (&component == stateCallout.getComponent())
            stateCallout = nullptr;
    }
    juce::CallOutBox* getCallout() const noexcept { return stateCallout.getComponent(); }

    static constexpr int fadeMs = 250;

private:
    void refreshAndRepaint();

    TarvoloAudioProcessor& processor;
    juce::Component& host;
    Controls controls;
    Hooks hooks;
    juce::LookAndFeel* calloutLook = nullptr;
    juce::ComponentListener* calloutListener = nullptr;
    juce::Component::SafePointer<juce::CallOutBox> stateCallout;
    std::atomic<bool> closing { false };

    JUCE_DECLARE_WEAK_REFERENCEABLE (StateMenuController)

public:
    const juce::WeakReference<StateMenuController> selfReference { this };

    JUCE_DECLARE_NON_COPYABLE (StateMenuController)
};
