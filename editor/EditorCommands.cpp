// What the editor does on a click, a key, a command, a change broadcast or a parameter change.

#include "TarvoloAudioProcessorEditor.h"

#include "BrowserLauncher.h"

#include "../processor/TarvoloAudioProcessor.h"
#include "../state/PresetLibrary.h"

namespace
{
// The three colours travel together, so a state change swaps them in one call and cannot leave a
// mix of two schemes.
struct ColourScheme
{
    juce::Colour fill, text, hover;
};

const ColourScheme darkScheme { juce::Colour (0xFF2D2D2D), juce::Colour (0xFFFFFFFF), juce::Colour (0xFF4C4C4C) };
const ColourScheme tealScheme { juce::Colour (0xFF64C6B1), juce::Colour (0xFFFFFFFF), juce::Colour (0xFF81D4C3) };
const ColourScheme pinkScheme { juce::Colour (0xFFD368AC), juce::Colour (0xFFFFFFFF), juce::Colour (0xFFDC91C2) };
const ColourScheme aggroScheme { juce::Colour (0xFFFFFFFF), juce::Colour (0xFF64C6B1), juce::Colour (0xFFA7E3D7) };

void applyScheme (BarButton& button, const ColourScheme& scheme)
{
    button.setColourScheme (scheme.fill, scheme.text, scheme.hover);
}

constexpr int panelFadeMs = 250;
} // namespace

// Central handler for clicks. keyPressed and handleCommandMessage also call it directly, so a
// shortcut takes the same path as the mouse. Branches are chosen by comparing addresses with the
// editor's own button members; a button that matches none of them gets at most the flash.
void TarvoloAudioProcessorEditor::buttonClicked (juce::Button* button)
{
    if (isClosing || button == nullptr)
        return;

    // The flash starts before the action runs. presetDisplay is left out, so opening the preset
    // menu does not flash it.
    if (auto* bar = dynamic_cast<BarButton*> (button); bar != nullptr && bar != &presetDisplay)
        flashButton (*bar);

    if (button == &randomiseButton)
    {
        processor.randomiseParameters (juce::Random::getSystemRandom());
    }
    else if (button == &lockButton)
    {
        // Without a library the click changes nothing, and updateLockButton then shows the
        // unlocked state.
        if (presetLibrary != nullptr)
            presetLibrary->controlsLocked = ! presetLibrary->controlsLocked;
        updateLockButton();
    }
    else if (button == &stateAButton || button == &stateBButton)
    {
        switchToSlot (button == &stateAButton ? 0 : 1);
    }
    else if (button == &previousPresetButton || button == &nextPresetButton)
    {
        stepPreset (button == &previousPresetButton ? -1 : 1);
    }
    else if (button == &presetDisplay)
    {
        openPresetMenu();
    }
    else if (button == &manualButton || button == &websiteButton)
    {
        BrowserLauncher::open (
            juce::URL (button == &manualButton ? BrowserLauncher::manualAddress : BrowserLauncher::websiteAddress));
    }
    else if (button == &shortcutsButton)
    {
        processor.uiShortcutsEnabled = ! processor.uiShortcutsEnabled;
        updateShortcutsButton();
    }
    else if (button == &waveformOneButton || button == &waveformTwoButton)
    {
        const juce::String id = button == &waveformOneButton ? "waveformOne" : "waveformTwo";
        if (hasParameter (id))
        {
            // Clamping first keeps an out-of-range raw value usable, and the modulo closes the
            // cycle: raw 2 gives 3, raw 4 gives 5 % 5 = 0.
            const int index = juce::jlimit (0, 4, juce::roundToInt (rawValue (id)));
            setParameterRawWithGesture (id, (float) ((index + 1) % 5));
        }
    }
    else if (button == &vintageButton)
    {
        if (hasParameter ("vintage"))
        {
            // The button is redrawn from the value computed here, so it does not wait for
            // parameterChanged to report the edit.
            const float next = rawValue ("vintage") > 0.5f ? 0.0f : 1.0f;
            setParameterRawWithGesture ("vintage", next);
            updateVintageButton ((int) next);
        }
    }
    else if (button == &limiterModeButton)
    {
        if (hasParameter ("safeLimiterMode"))
        {
            // Steps OFF, SAFE, AGGRO and back to OFF: from 2 the sum is 3, and 3 % 3 gives 0.
            const int next = ((int) rawValue ("safeLimiterMode") + 1) % 3;
            setParameterRawWithGesture ("safeLimiterMode", (float) next);
            updateLimiterButton (next);
        }
    }
    else if (button == &timeOneButton || button == &timeTwoButton)
    {
        const bool sectionOne = button == &timeOneButton;
        // The text and knob switch run from the message loop after this click has been dispatched,
        // so they read the parameter as the click left it. The safe pointer covers an editor
        // deleted in between.
        juce::Component::SafePointer<TarvoloAudioProcessorEditor> safeThis (this);
        juce::Timer::callAfterDelay (1, [safeThis, sectionOne] {
            applyTimeModeChange (safeThis, sectionOne ? "timeOne" : "timeTwo", sectionOne);
        });
    }
}

// The processor changes slot first, so the preset text is refreshed against the new slot. Slot 0
// is A; any other number selects B.
void TarvoloAudioProcessorEditor::switchToSlot (int slot)
{
    if (slot == 0)
        processor.switchToStateA();
    else
        processor.switchToStateB();
    stateAButton.setSelected (slot == 0);
    stateBButton.setSelected (slot != 0);
    refreshPresetDisplay();
}

// One overlay is moved to whichever button was clicked, so a second click takes the flash away
// from the first. The button's bounds fit the overlay only because both have the same parent,
// which is why it is reparented first.
void TarvoloAudioProcessorEditor::flashButton (BarButton& button)
{
    flashOverlay.setFillColour (juce::Colour (0xFFFFFFFF));
    const auto corners = button.getCorners();
    flashOverlay.setCorners (button.getCornerRadius(), corners.topLeft, corners.topRight, corners.bottomLeft,
                             corners.bottomRight);

    auto* parent = button.getParentComponent();
    if (flashOverlay.getParentComponent() != parent)
    {
        if (auto* oldParent = flashOverlay.getParentComponent())
            oldParent->removeChildComponent (&flashOverlay);
        // addChildComponent leaves visibility as it is, so the overlay has to be made visible
        // separately.
        flashOverlay.setVisible (true);
        if (parent != nullptr)
            parent->addChildComponent (flashOverlay);
    }
    flashOverlay.setBounds (button.getBounds());
    flashOverlay.toFront (false);
    flashOverlay.flash (60, 260, 0.4f, 1);
}

// Walks up from the focused component, so focus held by a child inside a text editor counts as
// well.
bool TarvoloAudioProcessorEditor::isTextEditorFocused() const
{
    for (auto* c = juce::Component::getCurrentlyFocusedComponent(); c != nullptr; c = c->getParentComponent())
        if (dynamic_cast<juce::TextEditor*> (c) != nullptr)
            return true;
    return false;
}

// Returns true only for keys it consumes; false lets JUCE offer the key to the parent components.
// Text entry, Space and Return and the shortcut switch are tested first, so none of the shortcuts
// below can act while one of those applies.
bool TarvoloAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    if (isTextEditorFocused())
        return false;
    if (key.getKeyCode() == juce::KeyPress::spaceKey || key.getKeyCode() == juce::KeyPress::returnKey)
        return false;
    if (! processor.uiShortcutsEnabled)
        return false;

    const auto character = key.getTextCharacter();
    const auto mods = key.getModifiers();

    // Shift is allowed here, Ctrl and Alt are not. With an embedded dialog open the key stays
    // unconsumed.
    if ((character == 'N' || character == 'n') && ! mods.isCtrlDown() && ! mods.isAltDown())
    {
        if (isEmbeddedDialogOpen())
            return false;
        buttonClicked (&randomiseButton);
        return true;
    }

    // Matched in upper case, so 'b' and 'B' both toggle bypass. M maps to a command that has no
    // case in handleCommandMessage: the key is swallowed and nothing happens.
    const std::pair<juce::juce_wchar, int> letterCommands[] = {
        { 'I', optionsPanelCommand }, { 'A', switchStateCommand }, { 'B', bypassCommand },
        { 'C', copyStateCommand },    { 'P', presetMenuCommand },  { 'M', unhandledCommand }
    };
    for (const auto& [letter, command] : letterCommands)
    {
        if (juce::CharacterFunctions::toUpperCase (character) == letter)
        {
            handleCommandMessage (command);
            return true;
        }
    }

    // Arrow keys are recognised by key code and only together with Shift; plain arrows are passed
    // on.
    if (mods.isShiftDown())
    {
        if (key.getKeyCode() == juce::KeyPress::rightKey)
        {
            handleCommandMessage (nextPresetCommand);
            return true;
        }
        if (key.getKeyCode() == juce::KeyPress::leftKey)
        {
            handleCommandMessage (previousPresetCommand);
            return true;
        }
    }
    return false;
}

// Commands can also be posted straight to the component, so the closing and text-focus checks are
// made here again and not left to keyPressed.
void TarvoloAudioProcessorEditor::handleCommandMessage (int commandId)
{
    if (isClosing || isTextEditorFocused())
        return;

    switch (commandId)
    {
        case optionsPanelCommand:
        {
            // The synchronous click runs the flash and the toggle; the panel is settled once more.
            optionsButton.setToggleState (! optionsButton.getToggleState(), juce::sendNotificationSync);
            toggleOptionsPanel();
            bringTopDialogForward();
            break;
        }
        case switchStateCommand:
            switchToSlot (processor.isStateA() ? 1 : 0);
            break;
        case bypassCommand:
            // The begin and end calls bracket the write so the host sees one complete edit.
            // getValue is normalised, hence the 0.5 threshold. The veil is not touched here; it
            // follows through parameterChanged and handleAsyncUpdate.
            if (auto* bypass = findParameter ("bypassOn"))
            {
                bypass->beginChangeGesture();
                bypass->setValueNotifyingHost (bypass->getValue() < 0.5f ? 1.0f : 0.0f);
                bypass->endChangeGesture();
            }
            break;
        case copyStateCommand:
        {
            // The copy goes from the current slot to the other one: from 0 the target is 1, from 1
            // it is 0.
            const int from = processor.getCurrentSlot();
            const int to = 1 - from;
            bool copied = false;
            {
                // The lock covers only the copy. Its scope ends before the display is refreshed,
                // so stateLock is not held during interface work.
                const juce::ScopedLock lock (processor.stateLock);
                copied = processor.copySlotState (from, to);
            }
            if (copied)
            {
                refreshPresetDisplayAndRepaint();
                flashStateChange ((unsigned int) to);
            }
            else
            {
                // A failed copy passes -1 converted to unsigned, the largest value of the type,
                // which matches neither slot 0 nor slot 1.
                flashStateChange ((unsigned int) -1);
            }
            break;
        }
        case presetMenuCommand:
            openPresetMenu();
            break;
        case nextPresetCommand:
            buttonClicked (&nextPresetButton);
            break;
        case previousPresetCommand:
            buttonClicked (&previousPresetButton);
            break;
        default:
            break;
    }
}

// The lock button is refreshed on each broadcast from the processor, but the preset text, stacking
// and repaint only when the state counter has moved since the last one. This keeps unrelated
// broadcasts cheap.
void TarvoloAudioProcessorEditor::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (isClosing || source != static_cast<juce::ChangeBroadcaster*> (&processor))
        return;

    updateLockButton();
    const int counter = processor.getStateChangeCounter();
    if (counter != lastStateChangeCount)
    {
        lastStateChangeCount = counter;
        refreshPresetDisplay();
        layoutOverlays();
        repaint();
    }
}

// Touches no components: it leaves a note in atomics where needed and asks messagePoller for a
// run. Parameters outside the list are ignored, because nothing drawn by handleAsyncUpdate depends
// on them.
void TarvoloAudioProcessorEditor::parameterChanged (const juce::String& parameterId, float newValue)
{
    if (isClosing)
        return;

    if (parameterId == "bypassOn")
    {
        // The value must be stored before the flag. handleAsyncUpdate takes the flag with acquire
        // ordering, so once it sees the flag it also sees this value or a newer one.
        pendingBypassOn.store (newValue > 0.5f, std::memory_order_release);
        bypassChangePending.store (true, std::memory_order_release);
        messagePoller.requestRun();
        return;
    }

    // Plain comparisons: this may run on the audio thread.
    for (const char* id : { "timeOne", "timeTwo", "waveformOne", "waveformTwo", "vintage", "safeLimiterMode" })
    {
        if (parameterId == id)
        {
            messagePoller.requestRun();
            return;
        }
    }
}

// Brings the parameter-driven parts of the editor into line with the current values, whichever
// parameter asked for the run. Several changes before one run therefore collapse into a single
// refresh.
void TarvoloAudioProcessorEditor::handleAsyncUpdate()
{
    if (isClosing)
        return;

    // exchange clears the flag while reading it, so a bypass change arriving after this point sets
    // it again and is handled by a later run.
    if (bypassChangePending.exchange (false, std::memory_order_acq_rel))
    {
        const bool on = pendingBypassOn.load (std::memory_order_acquire);
        // Fades only on a real difference. If bypass went on and off again before this run, the
        // pending value equals bypassShown and the veil stays still.
        if (on != bypassShown)
        {
            bypassShown = on;
            if (on)
            {
                // The veil is raised first and the open panels after it, so they stay above the
                // dimming.
                bypassVeil.toFront (false);
                bypassVeil.fadeTo (0.8f);
                if (optionsPanel.isVisible())
                    optionsPanel.toFront (true);
                if (helpPanel.isVisible())
                    helpPanel.toFront (false);
            }
            else
            {
                bypassVeil.fadeOut();
            }
        }
        bringTopDialogForward();
    }

    updateTimeModeTexts();
    updateRateAttachments (0);
    updateRateAttachments (1);
    initWaveformIcons();
    initVintageButton();
    initLimiterModeButton();
    updateMonoWidthState();
    layoutOverlays();
}

//==============================================================================
void TarvoloAudioProcessorEditor::updateLockButton()
{
    const bool locked = presetLibrary != nullptr && presetLibrary->controlsLocked;
    lockButton.setSelected (true);
    lockButton.setToggleState (locked, juce::dontSendNotification);
    lockButton.setButtonText (locked ? "LOCK ON" : "LOCK OFF");
    // The unlocked hover colour is the dark fill moved a fifth of the way to white: a channel of
    // 45 becomes about 45 + 0.2 * 210 = 87.
    if (locked)
        applyScheme (lockButton, tealScheme);
    else
        applyScheme (lockButton, { darkScheme.fill, darkScheme.text,
                                   darkScheme.fill.interpolatedWith (juce::Colours::white, 0.2f) });
    randomiseButton.setSelected (true);
    applyScheme (randomiseButton, darkScheme);
}

void TarvoloAudioProcessorEditor::updateShortcutsButton()
{
    const bool on = processor.uiShortcutsEnabled;
    applyScheme (shortcutsButton, on ? pinkScheme : darkScheme);
    shortcutsButton.setToggleState (on, juce::dontSendNotification);
    shortcutList.setShortcutsEnabled (on);
}

// Values outside 0 and 1 are clamped, so 3 shows as on and -1 as off.
void TarvoloAudioProcessorEditor::updateVintageButton (int value)
{
    const int b = juce::jlimit (0, 1, value);
    vintageButton.setSelected (true);
    vintageButton.setToggleState (b == 1, juce::dontSendNotification);
    vintageButton.setButtonText ("VINTAGE");
    applyScheme (vintageButton, b == 1 ? tealScheme : darkScheme);
}

// The clamp protects both array lookups: 7 becomes 2 and shows AGGRO, -1 becomes 0 and shows OFF.
void TarvoloAudioProcessorEditor::updateLimiterButton (int mode)
{
    const int m = juce::jlimit (0, 2, mode);
    static const char* texts[] = { "OFF", "SAFE", "AGGRO" };
    const ColourScheme* schemes[] = { &darkScheme, &tealScheme, &aggroScheme };
    limiterModeButton.setSelected (true);
    limiterModeButton.setButtonText (texts[m]);
    applyScheme (limiterModeButton, *schemes[m]);
}

void TarvoloAudioProcessorEditor::initVintageButton()
{
    if (hasParameter ("vintage"))
        updateVintageButton (rawValue ("vintage") > 0.5f ? 1 : 0);
}

void TarvoloAudioProcessorEditor::initLimiterModeButton()
{
    if (hasParameter ("safeLimiterMode"))
        updateLimiterButton ((int) rawValue ("safeLimiterMode"));
}

// Width is disabled on a mono layout. The slider keeps full alpha because the dimming comes from
// widthMonoVeil. Safe to call repeatedly: the fade starts only when the layout differs from
// monoVeilShown.
void TarvoloAudioProcessorEditor::updateMonoWidthState()
{
    const bool mono = processor.isMonoLayout();

    widthSlider.setEnabled (! mono);
    widthSlider.setInterceptsMouseClicks (! mono, false);
    widthSlider.setAlpha (1.0f);

    widthNameLabel.setAlpha (mono ? 0.7f : 1.0f);
    widthNameLabel.setText ("W", juce::dontSendNotification);
    widthNameLabel.setColour (juce::Label::textColourId, juce::Colour (mono ? 0xFF6A9BD1 : 0xFF1D4E89));

    if (mono != monoVeilShown)
    {
        monoVeilShown = mono;
        if (mono)
        {
            // A value entry left open would stay usable under the veil, so it is closed before the
            // fade.
            widthSlider.cancelInlineEdit();
            widthMonoVeil.fadeTo (0.38f);
        }
        else
        {
            widthMonoVeil.fadeOut();
        }
    }

    if (widthMonoVeil.isVisible())
        widthMonoVeil.toFront (false);
}

//==============================================================================
void TarvoloAudioProcessorEditor::showPanel (juce::Component& panel)
{
    panel.toFront (false);
    const bool alreadyShown = panel.isVisible() && panel.getAlpha() >= 1.0f;
    panel.setVisible (true);
    if (! alreadyShown)
    {
        panel.setAlpha (0.0f);
        panelAnimator.fadeIn (&panel, panelFadeMs);
    }
}

// The true argument makes the animator fade a snapshot of the panel. The panel itself can
// therefore be hidden at once, and isVisible already answers false while the fade is still seen.
void TarvoloAudioProcessorEditor::hidePanel (juce::Component& panel)
{
    if (panel.isShowing())
        panelAnimator.animateComponent (&panel, panel.getBounds(), 0.0f, panelFadeMs, true, 1.0, 1.0);
    panel.setVisible (false);
}

void TarvoloAudioProcessorEditor::bringTopDialogForward()
{
    if (! isEmbeddedDialogOpen())
        return;
    if (auto* top = getTopDialog())
    {
        top->toFront (true);
        top->grabKeyboardFocus();
    }
}

// Follows the button's toggle state and does not flip it, so calling it again for the same state
// gives the same result. handleCommandMessage relies on this after its synchronous click.
void TarvoloAudioProcessorEditor::toggleOptionsPanel()
{
    const bool on = optionsButton.getToggleState();
    optionsButton.setButtonText (on ? "-" : "+");
    if (on)
        showPanel (optionsPanel);
    else
        hidePanel (optionsPanel);
    layoutOverlays();
}

// Flips on visibility. As hidePanel hides at once, a second call during the fade-out opens the
// panel again.
void TarvoloAudioProcessorEditor::toggleHelpPanel()
{
    if (helpPanel.isVisible())
        hidePanel (helpPanel);
    else
        showPanel (helpPanel);
    layoutOverlays();
}

void TarvoloAudioProcessorEditor::openStateMenuForSlot (int slot)
{
    showStateMenu (slot, slot == 0 ? stateAButton : stateBButton);
}

void TarvoloAudioProcessorEditor::openWaveformMenuForSection (int section)
{
    if (section == 0)
        showWaveformMenu (waveformOneButton, "waveformOne");
    else
        showWaveformMenu (waveformTwoButton, "waveformTwo");
}

// Runs from a timer, so the editor may be gone or closing by now; both are checked before any
// member is used.
void TarvoloAudioProcessorEditor::applyTimeModeChange (juce::Component::SafePointer<TarvoloAudioProcessorEditor> editor,
                                                       const juce::String& parameterId, bool sectionOne)
{
    if (editor == nullptr || editor->isClosing)
        return;

    if (editor->hasParameter (parameterId))
        (sectionOne ? editor->timeOneButton : editor->timeTwoButton)
            .setButtonText (editor->rawValue (parameterId) > 0.5f ? "BPM" : "Hz");
    editor->updateRateAttachments (sectionOne ? 0 : 1);
}

//==============================================================================
void TarvoloAudioProcessorEditor::componentVisibilityChanged (juce::Component& component)
{
    if (isClosing || dynamic_cast<juce::CallOutBox*> (&component) == nullptr)
        return;

    juce::Component::SafePointer<TarvoloAudioProcessorEditor> safeThis (this);
    juce::Timer::callAfterDelay (1, [safeThis] {
        if (safeThis != nullptr && ! safeThis->isClosing)
            safeThis->releaseMenuHoverLock();
    });
}

// Called from the component's destructor, when its derived part is already destroyed, so a cast to
// CallOutBox would fail here. Both menus are told instead, whichever of them owned the box.
void TarvoloAudioProcessorEditor::componentBeingDeleted (juce::Component& component)
{
    if (isClosing)
        return;

    presetBrowser->forgetCallout (component);
    stateMenu->forgetCallout (component);
    releaseMenuHoverLock();
}

// The lock stays while the preset callout is showing. Once cleared, buttons the mouse has already
// left must drop their hover as well.
void TarvoloAudioProcessorEditor::releaseMenuHoverLock()
{
    if (auto* browser = presetCalloutBox(); browser != nullptr && browser->isShowing())
        return;

    for (auto* button : { &previousPresetButton, &presetDisplay, &nextPresetButton })
        button->getProperties().set ("menuHoverLock", false);
    refreshMenuButtonHover();
}

// Compares in screen coordinates, so a button still under the mouse keeps its hover.
void TarvoloAudioProcessorEditor::refreshMenuButtonHover()
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt();
    for (auto* button : { &previousPresetButton, &presetDisplay, &nextPresetButton })
        if (! button->getScreenBounds().contains (mouse))
            button->releaseHover();
}

void TarvoloAudioProcessorEditor::embeddedDialogAboutToOpen()
{
    closePresetMenu();
}

void TarvoloAudioProcessorEditor::embeddedDialogsChanged()
{
    layoutOverlays();
}
