/*
 * Opens a small call-out at a slot button and runs the chosen copy, paste or reset on that slot.
 * Each action clamps the slot, hands the work to the processor or the shared clipboard, and on
 * success flashes the button of the slot concerned; those that change a slot also refresh the
 * preset display and repaint the host. The menu's callbacks hold a weak reference, so one that
 * fires after the controller is gone does nothing. Once closing is set, no new menu opens.
 */
#include "StateMenuController.h"

#include "MessageThreadHop.h"
#include "StateClipboard.h"

#include "../processor/TarvoloAudioProcessor.h"
#include "../ui/OlvStateMenu.h"

StateMenuController::StateMenuController (TarvoloAudioProcessor& processorToUse, juce::Component& hostComponent,
                                          Controls controlsToUse, Hooks hooksToUse)
    : processor (processorToUse), host (hostComponent), controls (controlsToUse), hooks (std::move (hooksToUse))
{
}

// closing must be set first: it makes closeStateMenu dismiss the box at once instead of through a
// delayed call. Clearing the master reference then turns the weak references held by callbacks
// into null.
StateMenuController::~StateMenuController()
{
    beginClosing();
    closeStateMenu();
    masterReference.clear();
}

void StateMenuController::beginClosing()
{
    closing = true;
}

void StateMenuController::refreshAndRepaint()
{
    if (hooks.refreshPresetDisplay)
        hooks.refreshPresetDisplay();
    host.repaint();
}

bool StateMenuController::copyStateBetweenSlots (int slot)
{
    const int from = juce::jlimit (0, 1, slot);
    if (! processor.copySlotState (from, 1 - from))
        return false;
    refreshAndRepaint();
    // The destination flashes: copying from slot 0 flashes slot 1.
    flashStateChange ((unsigned int) (1 - from));
    return true;
}

bool StateMenuController::copyStateToClipboard (int slot)
{
    const int s = juce::jlimit (0, 1, slot);
    if (! stateClipboard().copyFrom (processor, s))
        return false;
    flashStateChange ((unsigned int) s);
    return true;
}

bool StateMenuController::pasteStateFromClipboard (int slot)
{
    const int s = juce::jlimit (0, 1, slot);
    if (! stateClipboard().pasteInto (processor, s))
        return false;
    refreshAndRepaint();
    flashStateChange ((unsigned int) s);
    return true;
}

bool StateMenuController::resetStateSlot (int slot)
{
    const int s = juce::jlimit (0, 1, slot);
    if (! processor.resetSlotToDefaults (s))
        return false;
    refreshAndRepaint();
    flashStateChange ((unsigned int) s);
    return true;
}

void StateMenuController::showStateMenu (int slot, juce::Component& slotButton)
{
    if (closing)
        return;
    const int s = juce::jlimit (0, 1, slot);

    // Also when the window is not on screen: a box left behind would stay modal.
    if (stateCallout != nullptr)
        closeStateMenu();
    if (hooks.closePresetMenu)
        hooks.closePresetMenu();

    // Decided once, as the menu opens; pasteInto checks the block again when the item is clicked.
    const bool pasteEnabled = stateClipboard().canPasteInto (processor);

    const auto self = selfReference;
    // Builds a menu callback from one of the slot actions. It tests the controller and closing
    // when it runs, not when the menu opens.
    const auto action = [self, s] (bool (StateMenuController::*member) (int)) {
        return [self, s, member] {
            if (auto* menu = self.get(); menu != nullptr && ! menu->closing)
                (menu->*member) (s);
        };
    };
    auto content = std::make_unique<OlvDialog::OlvStateMenu> (
        s == 0 ? "Copy A to B" : "Copy B to A", pasteEnabled, action (&StateMenuController::copyStateBetweenSlots),
        action (&StateMenuController::copyStateToClipboard), action (&StateMenuController::pasteStateFromClipboard),
        action (&StateMenuController::resetStateSlot),
        [self] {
            if (auto* menu = self.get())
                menu->closeStateMenu();
        });
    content->setSize (160, 128);

    // getBounds is relative to the button's parent, so the conversion to host coordinates starts
    // from that parent.
    const auto area = host.getLocalArea (slotButton.getParentComponent(), slotButton.getBounds()).translated (0, -12);
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), area, &host);
    if (calloutLook != nullptr && &box.getLookAndFeel() != calloutLook)
        box.setLookAndFeel (calloutLook);
    box.setArrowSize (0.0f);
    if (calloutListener != nullptr)
        box.addComponentListener (calloutListener);
    box.setAlpha (0.0f);
    box.toFront (true);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, fadeMs);

    stateCallout = &box;
    if (hooks.layoutOverlays)
        hooks.layoutOverlays();
}

void StateMenuController::closeStateMenu()
{
    if (! continueOnMessageThread (selfReference, &StateMenuController::closeStateMenu, closing))
        return;

    if (auto* box = stateCallout.getComponent())
    {
        auto& animator = juce::Desktop::getInstance().getAnimator();
        animator.cancelAnimation (box, false);
        if (calloutListener != nullptr)
            box->removeComponentListener (calloutListener);
        box->setInterceptsMouseClicks (false, false);

        if (closing)
        {
            box->setLookAndFeel (nullptr);
            box->dismiss();
        }
        else
        {
            // The animator fades a proxy image, so the real box can be hidden straight away and
            // dismissed once the fade time has passed.
            if (box->isShowing())
                animator.animateComponent (box, box->getBounds(), 0.0f, fadeMs, true, 1.0, 1.0);
            box->setVisible (false);
            juce::Component::SafePointer<juce::CallOutBox> safeBox (box);
            // The box may be deleted before the delay ends, hence the safe pointer. Its look is
            // unset first because it is only borrowed.
            juce::Timer::callAfterDelay (fadeMs, [safeBox] {
                if (safeBox != nullptr)
                {
                    safeBox->setLookAndFeel (nullptr);
                    safeBox->dismiss();
                }
            });
        }
    }
    // Forgotten while the old box may still be fading, so a new menu can open in the meantime.
    stateCallout = nullptr;
}

void StateMenuController::flashStateChange (unsigned int slot)
{
    const int current = processor.getCurrentSlot();
    // With slot 0 current, a slot of 2 gives target 1 and flashes the second button.
    const int target = slot > 1 ? 1 - current : (int) slot;
    auto& button = target == 0 ? controls.stateAButton : controls.stateBButton;
    auto& flash = controls.flashOverlay;

    flash.setFillColour (juce::Colour (0xFFFFFFFF));
    flash.repaint();
    const auto corners = button.getCorners();
    flash.setCorners (button.getCornerRadius(), corners.topLeft, corners.topRight, corners.bottomLeft,
                      corners.bottomRight);
    flash.setBounds (host.getLocalArea (button.getParentComponent(), button.getBounds()));
    // The bounds just set are in host coordinates, so the overlay has to be a child of the host.
    // addChildComponent does not change visibility, hence the explicit setVisible.
    if (flash.getParentComponent() != &host)
    {
        if (auto* oldParent = flash.getParentComponent())
            oldParent->removeChildComponent (&flash);
        flash.setVisible (true);
        host.addChildComponent (flash);
    }
    flash.toFront (false);
    flash.flash (60, 260, 0.4f, 2);
}
