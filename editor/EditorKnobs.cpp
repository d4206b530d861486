// Knob texts, the space and swirl hooks' partner pieces, tempo-sync switching and the waveform menu.

#include "TarvoloAudioProcessorEditor.h"

#include "../processor/TarvoloAudioProcessor.h"
#include "../ui/KnobValueTexts.h"
#include "../ui/WaveformMenu.h"

namespace
{
// low and high are in slider units, not percent: the width knob passes 0 and 2 for a range of 0 to
// 200 percent.
void setPercentTexts (InteractiveSlider& slider, double low, double high)
{
    slider.setTextFromValue ([] (double v) { return percentValueText (v, 100.0); });
    slider.setValueFromText ([low, high] (const juce::String& text) {
        return percentTextToValue (text, 100.0, low, high);
    });
    slider.setDecimals (1);
}

void setNumberTexts (InteractiveSlider& slider, int decimals, const juce::String& unit)
{
    slider.setTextFromValue ([decimals, unit] (double v) { return formatNumber (v, decimals) + unit; });
    slider.setValueFromText ([] (const juce::String& text) { return parseValueText (text, 0.0); });
    slider.setDecimals (decimals);
}

// synced is called at each conversion and its result is not stored, so the same functions can
// follow a switch that changes later.
void setRateTexts (InteractiveSlider& slider, std::function<bool()> synced)
{
    slider.setTextFromValue ([synced] (double v) { return rateValueText (v, synced()); });
    slider.setValueFromText ([synced] (const juce::String& text) { return rateTextToValue (text, synced()); });
}
} // namespace

// A missing time parameter counts as free-running, so the caller falls back to the plain rate.
bool TarvoloAudioProcessorEditor::isSectionSynced (int section) const
{
    const juce::String id = section == 0 ? "timeOne" : "timeTwo";
    return hasParameter (id) && rawValue (id) > 0.5f;
}

// Ends by refreshing each slider's text, since text made before the functions were installed would
// keep the old format. The rate functions set here follow the live switch until
// updateRateAttachments replaces them with fixed ones.
void TarvoloAudioProcessorEditor::installValueTextFunctions()
{
    // The section's time switch is read at each call.
    const auto rateSynced = [this] (int section) { return [this, section] { return isSectionSynced (section); }; };
    setRateTexts (rateOneSlider, rateSynced (0));
    setRateTexts (rateTwoSlider, rateSynced (1));

    setNumberTexts (spaceOneSlider, 1, " ms");
    setNumberTexts (spaceTwoSlider, 1, " ms");

    for (auto* slider : { &depthOneSlider, &detuneOneSlider, &reactOneSlider, &swirlOneSlider, &depthTwoSlider,
                          &detuneTwoSlider, &reactTwoSlider, &swirlTwoSlider, &satSlider, &mixSlider })
        setPercentTexts (*slider, 0.0, 1.0);
    setPercentTexts (widthSlider, 0.0, 2.0);
    setPercentTexts (panOneSlider, -1.0, 1.0);
    setPercentTexts (panTwoSlider, -1.0, 1.0);

    setNumberTexts (depthSlider, 1, {});
    setNumberTexts (tiltSlider, 1, {});
    for (auto* slider : { &levelSlider, &levelOneSlider, &levelTwoSlider })
        setNumberTexts (*slider, 2, {});

    for (auto* slider : allSliders())
        slider->updateText();
}

// Connects one rate knob to either its free or its tempo-synced parameter, depending on the
// section's time switch. Section 1 with sync on gives "rateBpmTwo". Tag, text functions and label
// are changed along with the attachment, so they describe the parameter the knob now drives.
void TarvoloAudioProcessorEditor::updateRateAttachments (int section)
{
    const auto index = (size_t) section;
    const bool synced = isSectionSynced (section);
    const juce::String suffix = section == 0 ? "One" : "Two";
    const juce::String id = (synced ? "rateBpm" : "rate") + suffix;
    auto& slider = section == 0 ? rateOneSlider : rateTwoSlider;

    // Repeated calls for the same parameter stop here. If no attachment could be made earlier, the
    // stored id alone is not enough and the attempt is repeated.
    const bool attached = rateSliderAttachments[index] != nullptr || rateBpmAttachments[index] != nullptr;
    if (attached && attachedRateParameterIds[index] == id)
        return;

    // Cancelling also brings the name back, so only an open entry is cancelled.
    if (slider.isEditing())
        slider.cancelInlineEdit();
    // Both old attachments go before a new one is made. An attachment sets the slider's range and
    // value, and an old one still listening would write those into its own parameter.
    rateSliderAttachments[index].reset();
    rateBpmAttachments[index].reset();
    attachedRateParameterIds[index] = id;

    if (auto* parameter = findParameter (id))
    {
        if (! id.startsWith ("rateBpm"))
            rateSliderAttachments[index] = std::make_unique<juce::SliderParameterAttachment> (
                *parameter, slider, processor.parameters.undoManager);
        else
            rateBpmAttachments[index] = makeBpmAttachment (*parameter, slider);
    }

    olvAaxAutomation::tagForAutomation (slider, processor.parameters, id);
    // The text format is fixed to the attached parameter and no longer reads the switch, so a
    // switch flipped before the next swap cannot format this range in the wrong unit.
    const bool fixedSync = id.startsWith ("rateBpm");
    setRateTexts (slider, [fixedSync] { return fixedSync; });
    slider.updateText();

    auto& label = section == 0 ? sectionOneNameLabels[0] : sectionTwoNameLabels[0];
    // The label is rewritten only while it is showing a value; with valueAlpha at 0, or during
    // text entry, its text is left alone.
    if (! slider.isEditing() && slider.valueAlpha > 0.0f)
        label.setText (slider.getTextFromValue (slider.getValue()), juce::dontSendNotification);
    slider.repaint();
}

void TarvoloAudioProcessorEditor::updateTimeModeTexts()
{
    if (hasParameter ("timeOne"))
        timeOneButton.setButtonText (rawValue ("timeOne") > 0.5f ? "BPM" : "Hz");
    if (hasParameter ("timeTwo"))
        timeTwoButton.setButtonText (rawValue ("timeTwo") > 0.5f ? "BPM" : "Hz");
}

// Opens the five-shape menu in a callout box above the button. The box runs asynchronously and can
// outlive the editor, so the choice comes back through a safe pointer.
void TarvoloAudioProcessorEditor::showWaveformMenu (juce::Button& waveformButton, const juce::String& parameterId)
{
    if (isClosing || ! hasParameter (parameterId))
        return;

    const int current = juce::jlimit (0, 4, juce::roundToInt (rawValue (parameterId)));
    juce::Component::SafePointer<TarvoloAudioProcessorEditor> safeThis (this);
    auto menu = std::make_unique<OlvDialog::WaveformMenu> (
        current,
        [safeThis, parameterId] (int index) {
            if (safeThis != nullptr)
                safeThis->applyWaveformChoice (parameterId, index);
        },
        nullptr);
    menu->setSize (160, 160);

    auto& box = juce::CallOutBox::launchAsynchronously (std::move (menu), waveformButton.getBounds().translated (0, -12),
                                                        this);
    if (calloutLookAndFeel != nullptr)
        box.setLookAndFeel (calloutLookAndFeel.get());
    box.setArrowSize (0.0f);
    // Lets componentVisibilityChanged and componentBeingDeleted follow this box.
    box.addComponentListener (this);
    // fadeIn does nothing on a visible component at full alpha, so the box has to start at 0.
    box.setAlpha (0.0f);
    box.toFront (true);
    juce::Desktop::getInstance().getAnimator().fadeIn (&box, 250);
    layoutOverlays();
}

void TarvoloAudioProcessorEditor::applyWaveformChoice (const juce::String& parameterId, int index)
{
    if (isClosing)
        return;
    if (auto* parameter = findParameter (parameterId))
    {
        // The host expects a normalised value. With a linear range of 0 to 4, index 2 is sent as
        // 0.5.
        const auto& range = parameter->getNormalisableRange();
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue ((float) index)));
        parameter->endChangeGesture();
    }
}

// The shape is kept as a property in place of text. The value is rounded and clamped, so 2.6 gives
// 3 and 9 gives 4.
void TarvoloAudioProcessorEditor::setWaveformIcon (juce::Button& button, float value)
{
    button.setButtonText ({});
    button.getProperties().set ("waveformIndex", juce::jlimit (0, 4, juce::roundToInt (value)));
    button.repaint();
}

void TarvoloAudioProcessorEditor::initWaveformIcons()
{
    if (hasParameter ("waveformOne"))
        setWaveformIcon (waveformOneButton, rawValue ("waveformOne"));
    if (hasParameter ("waveformTwo"))
        setWaveformIcon (waveformTwoButton, rawValue ("waveformTwo"));
}
