/*
 * Extends the JUCE slider with a value display that fades in and out and with typed entry on a
 * double click. With a name label, a press starts a sequence of numbered phases in labelPhase,
 * advanced by the timer, that swaps the name for the value and back. Without one, the value is
 * painted over the slider, held after release and faded. Typing uses an InlineInputCapsule over
 * the name label or else an InlineEditLabel inside the slider, and the editing flag keeps the
 * value display out of the way meanwhile.
 */
#include "InteractiveSlider.h"

#include "EmbeddedFonts.h"
#include "InlineInputCapsule.h"

#include <cmath>

namespace
{
// Jost and Montserrat families use the embedded faces; any other family is the framework's.
juce::Font makeValueFont (const juce::String& family, float height, int style)
{
    const auto lower = family.toLowerCase();
    if (lower.contains ("jost"))
        return makeJostFont (height);
    // Only the bold bit of the style counts for Montserrat, and the Jost branch ignores the style.
    if (lower.contains ("montserrat"))
        return (style & juce::Font::bold) != 0 ? makeMontserratBoldFont (height) : makeMontserratMediumFont (height);
    return juce::Font (family, height, style);
}

double withoutNegativeZeroValue (double v) noexcept
{
    // Negative zero compares equal to 0.0, so it comes back as plain zero; other values pass
    // through unchanged.
    return v == 0.0 ? 0.0 : v;
}

float phaseFraction (double elapsedMs, int phaseMs) noexcept
{
    // A phase of no length counts as finished, which also avoids a division by zero. 25 ms into a
    // 50 ms phase gives 0.5.
    return phaseMs <= 0 ? 1.0f : (float) juce::jlimit (0.0, 1.0, elapsedMs / phaseMs);
}
} // namespace

//==============================================================================
void InteractiveSlider::InlineEditLabel::InlineConfirmTextEditor::returnPressed()
{
    // Without a callback, Return keeps its normal text editor behaviour.
    if (! onConfirm)
    {
        juce::TextEditor::returnPressed();
        return;
    }
    // Confirming closes and deletes this editor, so it runs once the key handler has returned.
    juce::Component::SafePointer<InlineConfirmTextEditor> self (this);
    // The editor may be gone when the message arrives, hence the check. The callback is copied
    // because running it can delete the editor that holds it.
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr)
            if (auto callback = self->onConfirm)
                callback();
    });
}

InteractiveSlider::InlineEditLabel::InlineEditLabel (juce::Colour colour, float height, juce::String family, int style)
    : textColour (colour), fontHeight (height), fontFamily (std::move (family)), fontStyle (style)
{
}

juce::Font InteractiveSlider::InlineEditLabel::getEditorFont() const
{
    return makeValueFont (fontFamily, fontHeight, fontStyle);
}

juce::TextEditor* InteractiveSlider::InlineEditLabel::createEditorComponent()
{
    // The juce::Label that calls this takes ownership of the editor.
    auto* textEditor = new InlineConfirmTextEditor();
    textEditor->setOpaque (false);
    for (auto id : { juce::TextEditor::backgroundColourId, juce::TextEditor::outlineColourId,
                     juce::TextEditor::focusedOutlineColourId, juce::TextEditor::highlightColourId })
        textEditor->setColour (id, juce::Colours::transparentBlack);
    for (auto id : { (int) juce::TextEditor::textColourId, (int) juce::CaretComponent::caretColourId,
                     (int) juce::TextEditor::highlightedTextColourId })
        textEditor->setColour (id, textColour);
    textEditor->setJustification (juce::Justification::centred);
    textEditor->setFont (getEditorFont());
    textEditor->setSelectAllWhenFocused (false);
    textEditor->setScrollbarsShown (false);
    textEditor->setBorder (juce::BorderSize<int> (0));
    textEditor->setCaretVisible (false);
    return textEditor;
}

//==============================================================================
InteractiveSlider::InteractiveSlider()
{
    // The framework's own text box is off because the value appears on the name label or in paint.
    setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    setTextBoxIsEditable (false);
}

InteractiveSlider::~InteractiveSlider()
{
    // Removes an open editor while the slider's members still exist, because its callbacks and the
    // cleanup use them.
    cancelInlineEdit();
    stopTimer();
}

void InteractiveSlider::setNameLabel (juce::Label* label)
{
    nameLabel = label;
    // Only the first non-empty text is kept as the name, since the label shows the value at times
    // and must not be read back then.
    if (label != nullptr && nameText.isEmpty())
        nameText = label->getText();
}

void InteractiveSlider::setIntegerDisplay (bool shouldShowIntegers)
{
    integerDisplay = shouldShowIntegers;
    // Turning integers off again leaves decimals as it is.
    if (shouldShowIntegers)
        decimals = 0;
}

void InteractiveSlider::setDecimals (int decimalPlaces)
{
    decimals = juce::jmax (0, decimalPlaces);
    setNumDecimalPlacesToDisplay (decimals);
}

void InteractiveSlider::setQuickLabelFades()
{
    // Shortens only phases 1 and 2, the swap from name to value.
    nameFadeOutMs = 50;
    valueFadeInMs = 50;
}

void InteractiveSlider::setTextFromValue (std::function<juce::String (double)> function)
{
    // Kept twice: the member serves getTextFromValue below, the framework's function serves the
    // base slider. The copy has to come before the move.
    customTextFromValue = function;
    textFromValueFunction = std::move (function);
}

void InteractiveSlider::setValueFromText (std::function<double (const juce::String&)> function)
{
    // Stored twice in the same way, for getValueFromText and for the base slider.
    customValueFromText = function;
    valueFromTextFunction = std::move (function);
}

void InteractiveSlider::setOnMouseDown (std::function<void (const juce::MouseEvent&)> hook)
{
    onMouseDownHook = std::move (hook);
}

void InteractiveSlider::setOnMouseUp (std::function<void()> hook)
{
    onMouseUpHook = std::move (hook);
}

InlineInputCapsule* InteractiveSlider::getInlineCapsule() const noexcept
{
    // Null once the capsule has deleted itself, because the pointer is a SafePointer.
    return capsule.getComponent();
}

InteractiveSlider::InlineEditLabel* InteractiveSlider::getInlineEditLabel() const noexcept
{
    return inlineEditLabel.getComponent();
}

//==============================================================================
juce::Font InteractiveSlider::getValueFont() const
{
    return makeValueFont (valueFontFamily, valueFontHeight, valueFontStyle);
}

juce::Rectangle<int> InteractiveSlider::getValueTextArea (const juce::Font& font) const
{
    // A 14 px font gives a strip 20 high, which starts at y 20 in a slider 60 high.
    const int h = juce::roundToInt (font.getHeight() + 6.0f);
    return { 0, (getHeight() - h) / 2, getWidth(), h };
}

KnobTextSettings InteractiveSlider::textSettings() const
{
    // Built anew for each conversion, so changes to the range, decimals or properties show in the
    // next text.
    KnobTextSettings settings;
    settings.filterParam = getProperties()["filterParam"].toString();
    settings.showAsPercent = showAsPercent;
    settings.integerDisplay = integerDisplay;
    settings.decimals = decimals;
    settings.rangeStart = getMinimum();
    settings.rangeEnd = getMaximum();
    return settings;
}

juce::String InteractiveSlider::getTextFromValue (double value)
{
    return knobTextFromValue (value, textSettings(), customTextFromValue);
}

double InteractiveSlider::getValueFromText (const juce::String& text)
{
    return knobValueFromText (text, getValue(), textSettings(), customValueFromText);
}

void InteractiveSlider::showOnLabel (const juce::String& text, float alpha)
{
    if (nameLabel == nullptr)
        return;
    // Empty text leaves the label's present text in place and changes only alpha and visibility.
    if (text.isNotEmpty())
        nameLabel->setText (text, juce::dontSendNotification);
    nameLabel->setAlpha (alpha);
    nameLabel->setVisible (true);
}

void InteractiveSlider::startValueReveal()
{
    if (nameLabel == nullptr)
        return;
    // The value is already fully shown in the hold after a release, so a new press renews the hold
    // instead of fading the name in and out again.
    if (labelPhase == 4 && nameLabel->getAlpha() >= 0.99f && valueAlpha >= 0.99f)
    {
        phaseStart = juce::Time::getMillisecondCounter();
        return;
    }
    // Starts from a known picture, the name at full strength and no value, even when another phase
    // was cut short.
    showOnLabel (nameText, 1.0f);
    valueAlpha = 0.0f;
    released = false;
    enterLabelPhase (1);
    startTimer (16);
}

void InteractiveSlider::showValueNow()
{
    // Skips the fades: ends any running timer and shows the value at full strength, on the label
    // too if there is one.
    stopTimer();
    fadeRunning = false;
    valueAlpha = 1.0f;
    if (nameLabel != nullptr)
        showOnLabel (getTextFromValue (getValue()), 1.0f);
    repaint();
}

void InteractiveSlider::restoreNameLabel()
{
    // With valueAlpha at zero, paint draws no value text and valueChanged leaves the name alone.
    valueAlpha = 0.0f;
    showOnLabel (nameText, 1.0f);
    repaint();
}

void InteractiveSlider::enterLabelPhase (int phase)
{
    // Phase and start time change together, because tickNameLabel measures elapsed time from the
    // start of the current phase.
    labelPhase = phase;
    phaseStart = juce::Time::getMillisecondCounter();
}

//==============================================================================
void InteractiveSlider::applyDragExtent (bool fine)
{
    const auto extent = fine ? dragExtentFine : dragExtentNormal;
    // The sensitivity is a distance in pixels and must be at least 1. An extent of 200 with a
    // scale of 1.5 gives 300.
    setMouseDragSensitivity (juce::jmax (1, juce::roundToInt ((float) extent * dragExtentScale)));
}

void InteractiveSlider::mouseDown (const juce::MouseEvent& event)
{
    // The hook runs before the slider handles the press, and as a copy, so it may replace the
    // stored one.
    if (auto hook = onMouseDownHook)
        hook (event);
    mouseIsDown = true;
    // Set before the base class sees the press, so the drag starts with the right distance.
    applyDragExtent (event.mods.isShiftDown());
    juce::Slider::mouseDown (event);
    stopTimer();
    fadeRunning = false;
    if (nameLabel != nullptr)
        startValueReveal();
    else
        showValueNow();
}

void InteractiveSlider::mouseDrag (const juce::MouseEvent& event)
{
    // Read on each drag event, so Shift can be pressed or let go in the middle of a drag.
    applyDragExtent (event.mods.isShiftDown());
    if (isEnabled())
        juce::Slider::mouseDrag (event);
}

void InteractiveSlider::mouseUp (const juce::MouseEvent& event)
{
    juce::Slider::mouseUp (event);
    mouseIsDown = false;
    if (auto hook = onMouseUpHook)
        hook();

    if (nameLabel == nullptr)
    {
        showValueNow();
        stopTimer();
        fadeRunning = false;
        // The first tick marks the end of the 2.5 second hold; with fadeRunning false it starts
        // the fade.
        startTimer (2500);
        return;
    }

    // Phase 0 means that no sequence is running, so one is started to show the value after all.
    if (labelPhase == 0)
        startValueReveal();
    // Phases 1 and 2 are not cut short by a release; phase 2 reads this flag when it ends and goes
    // on to the hold.
    released = true;
    if (labelPhase == 3)
        enterLabelPhase (4);
    startTimer (16);
}

//==============================================================================
void InteractiveSlider::timerCallback()
{
    if (nameLabel == nullptr)
        tickWithoutNameLabel();
    else if (editing)
        stopTimer();
    else
        tickNameLabel();
}

void InteractiveSlider::tickWithoutNameLabel()
{
    // The first tick comes when the hold after release is over; then the text fades in 500 ms.
    if (! fadeRunning)
    {
        fadeRunning = true;
        // This fade uses the wall clock on both sides, unlike the label phases, which use the
        // millisecond counter.
        fadeStart = juce::Time::currentTimeMillis();
        startTimer (33);
        return;
    }
    const auto elapsed = (double) (juce::Time::currentTimeMillis() - fadeStart);
    // 125 ms into the fade gives 0.75.
    valueAlpha = (float) juce::jlimit (0.0, 1.0, 1.0 - elapsed / 500.0);
    repaint();
    if (elapsed >= 500.0)
    {
        stopTimer();
        restoreNameLabel();
    }
}

void InteractiveSlider::tickNameLabel()
{
    const auto elapsed = (double) (juce::Time::getMillisecondCounter() - phaseStart);
    switch (labelPhase)
    {
        case 1: // name fades out
        {
            const auto f = phaseFraction (elapsed, nameFadeOutMs);
            valueAlpha = 0.0f;
            nameLabel->setAlpha (1.0f - f);
            if (f >= 1.0f)
            {
                // The text is swapped while the label is fully transparent, so the change is not
                // seen.
                nameLabel->setText (getTextFromValue (getValue()), juce::dontSendNotification);
                nameLabel->setAlpha (0.0f);
                enterLabelPhase (2);
            }
            break;
        }
        case 2: // value fades in
        {
            const auto f = phaseFraction (elapsed, valueFadeInMs);
            // Follows the label's alpha, so that valueChanged knows the label shows a value and
            // paint can fade its own text alike.
            valueAlpha = f;
            nameLabel->setAlpha (f);
            if (f >= 1.0f)
                enterLabelPhase (released ? 4 : 3);
            break;
        }
        case 3: // held while the mouse is down
            valueAlpha = 1.0f;
            nameLabel->setAlpha (1.0f);
            if (released)
                enterLabelPhase (4);
            break;
        case 4: // hold after release
            valueAlpha = 1.0f;
            nameLabel->setAlpha (1.0f);
            // A tick that finds the button down restarts the hold, so the value does not begin to
            // fade on it.
            if (mouseIsDown)
                phaseStart = juce::Time::getMillisecondCounter();
            else if (elapsed >= holdMs)
                enterLabelPhase (5);
            break;
        case 5: // value fades out
        {
            const auto f = phaseFraction (elapsed, valueFadeOutMs);
            valueAlpha = 1.0f - f;
            nameLabel->setAlpha (1.0f - f);
            if (f >= 1.0f)
            {
                // The name returns while the label is transparent; an empty name leaves the value
                // text in place.
                if (nameText.isNotEmpty())
                    nameLabel->setText (nameText, juce::dontSendNotification);
                nameLabel->setAlpha (0.0f);
                valueAlpha = 0.0f;
                enterLabelPhase (6);
            }
            break;
        }
        case 6: // name fades in
        {
            const auto f = phaseFraction (elapsed, nameFadeInMs);
            nameLabel->setAlpha (f);
            if (f >= 1.0f)
            {
                // Back to the idle phase, with the name at full alpha and no timer running.
                enterLabelPhase (0);
                stopTimer();
            }
            break;
        }
        default:
            stopTimer();
            break;
    }
    repaint();
}

//==============================================================================
void InteractiveSlider::valueChanged()
{
    repaint();
    // A valueAlpha above zero means the label shows the value. Without this test, a change from
    // outside would overwrite the name.
    if (! editing && nameLabel != nullptr && valueAlpha > 0.0f)
        nameLabel->setText (getTextFromValue (getValue()), juce::dontSendNotification);
}

void InteractiveSlider::paint (juce::Graphics& g)
{
    // The body as the framework draws it: rotary or linear through the look-and-feel.
    juce::Slider::paint (g);

    if (! showValueText || editing || valueAlpha <= 0.0f)
        return;

    const auto base = findColour (juce::Slider::textBoxTextColourId);
    // Scales the colour's own alpha: 200 at half strength gives 100.
    const auto alpha = juce::jmin (255, juce::roundToInt ((float) base.getAlpha() * valueAlpha));
    const auto font = getValueFont();
    g.setColour (base.withAlpha ((juce::uint8) alpha));
    g.setFont (font);
    // Text that reads "-0.00" is drawn without its sign.
    g.drawFittedText (getTextFromValue (getValue()).replace ("-0.00", "0.00"), getValueTextArea (font),
                      juce::Justification::centred, 1);
}

//==============================================================================
void InteractiveSlider::mouseDoubleClick (const juce::MouseEvent&)
{
    if (editing)
        return;
    if (nameLabel != nullptr)
    {
        // A capsule that is still fading out counts as open, so a double click during that time
        // does nothing.
        if (capsule == nullptr)
            openInlineCapsule();
    }
    else
    {
        openInlineEditLabel();
    }
}

void InteractiveSlider::openInlineCapsule()
{
    // Ends the label sequence first, since a later tick would bring the label back under the
    // capsule.
    stopTimer();
    labelPhase = 0;
    released = false;
    valueAlpha = 0.0f;
    editing = true;
    // Made transparent rather than hidden, so its bounds and font still serve to place the
    // capsule.
    nameLabel->setAlpha (0.0f);

    auto* newCapsule = new InlineInputCapsule();
    newCapsule->setInterceptsMouseClicks (true, true);
    newCapsule->setVisible (false);
    newCapsule->setAlpha (0.0f);
    // The slider only watches the capsule, which deletes itself after its fade-out.
    capsule = newCapsule;

    // The capsule is normally a child of the label's parent, not of the slider, so its callbacks
    // check that the slider still exists.
    juce::Component::SafePointer<InteractiveSlider> self (this);
    newCapsule->onCommit = [self] (const juce::String& text) {
        if (self != nullptr)
            self->commitInlineCapsule (text);
    };
    newCapsule->onCancel = [self] {
        if (self != nullptr)
            self->cancelInlineCapsuleEntry();
    };
    newCapsule->onDismissed = [self] {
        if (self != nullptr)
            self->capsule = nullptr;
    };

    auto* parent = nameLabel->getParentComponent();
    // The label's bounds are relative to its parent, so the capsule needs that same parent to land
    // on the label.
    newCapsule->show (parent != nullptr ? parent : this, nameLabel->getBounds(),
                      findColour (juce::Slider::textBoxTextColourId), nameLabel->getFont());
    repaint();
}

void InteractiveSlider::commitInlineCapsule (const juce::String& text)
{
    const auto v = withoutNegativeZeroValue (getValueFromText (text));
    // An unchanged value sends no notification. Synchronous sending means the listeners have run
    // before the label is updated.
    if (v != getValue())
        setValue (v, juce::sendNotificationSync);
    // Cleared after setValue, so valueChanged does not touch the label in between.
    editing = false;
    if (nameLabel != nullptr)
    {
        showOnLabel (getTextFromValue (getValue()), 0.0f);
        valueAlpha = 0.0f;
        released = true;
        // Joins the sequence at the value's fade-in. With released already true, phase 2 leads
        // straight to the hold and skips phase 3.
        enterLabelPhase (2);
        startTimer (16);
    }
}

void InteractiveSlider::cancelInlineCapsuleEntry()
{
    editing = false;
    // Puts the name back at zero alpha so that phase 6 can fade it in, without showing the value.
    showOnLabel (nameText, 0.0f);
    enterLabelPhase (6);
    startTimer (16);
}

void InteractiveSlider::openInlineEditLabel()
{
    editing = true;
    restoreNameLabel();
    // closeInlineEditLabel writes this value back unless a commit has set the flag below.
    valueBeforeEdit = getValue();
    committed = false;

    const auto colour = findColour (juce::Slider::textBoxTextColourId);
    const auto font = getValueFont();
    auto* label = new InlineEditLabel (colour, valueFontHeight, valueFontFamily, valueFontStyle);
    addAndMakeVisible (label);
    // A SafePointer, so it turns null when the label is deleted later.
    inlineEditLabel = label;
    label->setBounds (getValueTextArea (font));
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textColourId, colour);
    label->setJustificationType (juce::Justification::centred);
    label->setFont (font);
    label->setText ({}, juce::dontSendNotification);
    label->setEditable (true, true, true);
    // Creates the editor through createEditorComponent, so getCurrentTextEditor below can return
    // it.
    label->showEditor();

    juce::Component::SafePointer<InteractiveSlider> self (this);
    juce::Component::SafePointer<InlineEditLabel> safeLabel (label);
    if (auto* editor = dynamic_cast<InlineEditLabel::InlineConfirmTextEditor*> (label->getCurrentTextEditor()))
    {
        const auto editorFont = label->getEditorFont();
        editor->setText ({}, false);
        editor->setCaretPosition (0);
        editor->grabKeyboardFocus();
        editor->setMultiLine (false);
        editor->setReturnKeyStartsNewLine (false);
        editor->setCaretVisible (true);
        editor->setColour (juce::CaretComponent::caretColourId, colour);
        editor->setBorder (juce::BorderSize<int> (0));
        editor->setJustification (juce::Justification::centred);
        // Centres the line vertically: a label 20 high with a 14 px font gets an indent of 3, and
        // a taller font gets 0.
        editor->setIndents (0, juce::jmax (juce::roundToInt (((float) label->getHeight() - editorFont.getHeight()) * 0.5f), 0));
        editor->onConfirm = [self, safeLabel] { commitInlineEditLabel (self, safeLabel); };
    }
    // Runs whenever the editor closes, so losing the focus and Escape take the same way out as a
    // commit.
    label->onEditorHide = [self, safeLabel] { closeInlineEditLabel (self, safeLabel); };
}

// Static-style use of both pointers: either object may disappear while the deferred Return
// callback is waiting.
void InteractiveSlider::commitInlineEditLabel (juce::Component::SafePointer<InteractiveSlider> slider,
                                               juce::Component::SafePointer<InlineEditLabel> label)
{
    if (slider == nullptr || label == nullptr)
        return;
    auto* editor = label->getCurrentTextEditor();
    if (editor == nullptr)
    {
        label->hideEditor (true);
        return;
    }
    const auto v = withoutNegativeZeroValue (slider->getValueFromText (editor->getText().trim()));
    if (v != slider->getValue())
        slider->setValue (v, juce::sendNotificationSync);
    // The value's listeners run inside setValue and may delete the slider or the label, so both
    // are checked again.
    if (slider != nullptr && label != nullptr)
    {
        // Must be set before hideEditor, which triggers closeInlineEditLabel; that would otherwise
        // restore the old value.
        slider->committed = true;
        label->hideEditor (true);
    }
}

void InteractiveSlider::closeInlineEditLabel (juce::Component::SafePointer<InteractiveSlider> slider,
                                              juce::Component::SafePointer<InlineEditLabel> label)
{
    if (slider == nullptr)
        return;
    // Undoes changes made while the editor was open when the entry ends without a commit.
    if (! slider->committed)
        slider->setValue (slider->valueBeforeEdit, juce::sendNotificationSync);
    slider->inlineEditLabel = nullptr;
    slider->editing = false;
    slider->showValueNow();
    slider->fadeRunning = false;
    // The same 2.5 second hold and fade as after a mouse release without a name label.
    slider->startTimer (2500);

    // The label is inside its own editor-hide call here; it goes once that has returned.
    juce::MessageManager::callAsync ([slider, label] {
        // The slider may be destroyed before the message arrives, and its cleanup deletes the
        // label itself, so both are checked.
        if (slider != nullptr && label != nullptr)
        {
            slider->removeChildComponent (label.getComponent());
            delete label.getComponent();
        }
    });
}

void InteractiveSlider::cancelInlineEdit()
{
    if (auto* open = capsule.getComponent())
    {
        open->stopTimer();
        // Callbacks are cleared before the capsule is hidden, because hiding it can take the focus
        // away and so call commit.
        open->onCommit = nullptr;
        open->onCancel = nullptr;
        open->onDismissed = nullptr;
        open->setVisible (false);
        delete open;
        capsule = nullptr;
    }
    // Counts down because removing a child shifts the ones after it. This also finds a label whose
    // deferred deletion has not run yet.
    for (int i = getNumChildComponents(); --i >= 0;)
    {
        if (auto* label = dynamic_cast<InlineEditLabel*> (getChildComponent (i)))
        {
            // Cleared first, so that closing the editor does not write back a value or start the
            // hold timer.
            label->onEditorHide = nullptr;
            label->setVisible (false);
            removeChildComponent (label);
            delete label;
        }
    }
    inlineEditLabel = nullptr;
    editing = false;
    // Runs after editing is cleared and leaves the name showing, whichever phase or editor was
    // interrupted.
    restoreNameLabel();
    stopTimer();
}
