// The editor's preset and A/B entry points: they hand over to the preset browser and the A/B
// menu, which the editor builds once its header buttons exist.

#include "TarvoloAudioProcessorEditor.h"

#include "../processor/TarvoloAudioProcessor.h"

// The controls are passed on by reference, so the buttons and both flash overlays must exist
// before this runs and outlive the two objects built here.
void TarvoloAudioProcessorEditor::buildPresetSide()
{
    juce::Component::SafePointer<TarvoloAudioProcessorEditor> safeThis (this);
    // Turns an editor method into a callback that does nothing once the editor is gone or closing.
    // The safe pointer is captured instead of this, because a hook may be called late.
    const auto whenOpen = [safeThis] (void (TarvoloAudioProcessorEditor::*member)()) {
        return [safeThis, member] {
            if (safeThis != nullptr && ! safeThis->isClosing)
                (safeThis.getComponent()->*member)();
        };
    };

    // The hooks let the browser act on the editor without knowing its type; their order must match
    // the fields of PresetBrowser::Hooks.
    presetBrowser = std::make_unique<PresetBrowser> (
        processor, *this,
        PresetBrowser::Controls { previousPresetButton, presetDisplay, nextPresetButton, presetLoadedFlash },
        PresetBrowser::Hooks { whenOpen (&TarvoloAudioProcessorEditor::closeStateMenu),
                               [safeThis] {
                                   if (safeThis == nullptr || safeThis->isClosing)
                                       return;
                                   // A loaded preset may have changed both values, so the buttons
                                   // are set from the parameters again. Above 0.5 counts as on.
                                   safeThis->updateVintageButton (safeThis->rawValue ("vintage") > 0.5f ? 1 : 0);
                                   // The cast drops the fraction before the clamp: 1.9 gives 1,
                                   // and 7 gives 2.
                                   safeThis->updateLimiterButton (
                                       juce::jlimit (0, 2, (int) safeThis->rawValue ("safeLimiterMode")));
                               },
                               whenOpen (&TarvoloAudioProcessorEditor::layoutOverlays),
                               whenOpen (&TarvoloAudioProcessorEditor::refreshMenuButtonHover) });
    // The browser keeps this bare pointer, so the look must already be created here and stay alive
    // while call-outs use it.
    presetBrowser->setCalloutLookAndFeel (calloutLookAndFeel.get());
    presetBrowser->setCalloutListener (this);
    presetBrowser->refreshPresetCache();

    stateMenu = std::make_unique<StateMenuController> (
        processor, *this, StateMenuController::Controls { stateAButton, stateBButton, flashOverlay },
        StateMenuController::Hooks { [safeThis] {
                                         // Without an open call-out the close is skipped, since
                                         // closePresetMenu() would still unlock the header buttons
                                         // and release their hover.
                                         if (safeThis != nullptr && ! safeThis->isClosing
                                             && safeThis->presetCalloutBox() != nullptr)
                                             safeThis->closePresetMenu();
                                     },
                                     whenOpen (&TarvoloAudioProcessorEditor::refreshPresetDisplay),
                                     whenOpen (&TarvoloAudioProcessorEditor::layoutOverlays) });
    stateMenu->setCalloutLookAndFeel (calloutLookAndFeel.get());
    stateMenu->setCalloutListener (this);
}

void TarvoloAudioProcessorEditor::refreshPresetDisplay()
{
    // Does nothing until buildPresetSide() has made the browser.
    if (presetBrowser != nullptr)
        presetBrowser->refreshPresetDisplay();
}

void TarvoloAudioProcessorEditor::refreshPresetDisplayAndRepaint()
{
    refreshPresetDisplay();
    repaint();
}

void TarvoloAudioProcessorEditor::stepPreset (int direction)
{
    if (! isClosing && presetBrowser != nullptr)
        presetBrowser->stepPreset (direction);
}

void TarvoloAudioProcessorEditor::openPresetMenu()
{
    if (! isClosing && presetBrowser != nullptr)
        presetBrowser->openPresetMenu();
}

// Unlike opening and stepping, closing is still allowed while the editor shuts down, so that an
// open call-out can be dismissed.
void TarvoloAudioProcessorEditor::closePresetMenu()
{
    if (presetBrowser != nullptr)
        presetBrowser->closePresetMenu();
}

void TarvoloAudioProcessorEditor::showStateMenu (int slot, BarButton& slotButton)
{
    if (! isClosing && stateMenu != nullptr)
        stateMenu->showStateMenu (slot, slotButton);
}

void TarvoloAudioProcessorEditor::closeStateMenu()
{
    if (stateMenu != nullptr)
        stateMenu->closeStateMenu();
}

void TarvoloAudioProcessorEditor::flashStateChange (unsigned int slot)
{
    if (stateMenu != nullptr)
        stateMenu->flashStateChange (slot);
}
