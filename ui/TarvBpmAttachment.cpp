/*
 * Translates between a slider's position and a parameter's division, both stored as eighteenths of
 * 0..1. Parameter changes move the slider silently, and slider changes reach the parameter as host
 * gestures. The factory sets the range before the first update and starts listening last.
 */
#include "TarvBpmAttachment.h"

#include <cmath>

namespace
{
constexpr double positionsPerRange = 18.0;

int nearestStep (double proportion) noexcept
{
    return (int) std::lround (proportion * positionsPerRange);
}
} // namespace

int rateSliderPositionOfDivision (int divisionIndex) noexcept
{
    for (size_t i = 0; i < rateSliderOrder.size(); ++i)
        if (rateSliderOrder[i] == divisionIndex)
            return (int) i;
    // Position 12 also holds division 12, so the fallback is consistent both ways.
    return 12;
}

TarvBpmAttachment::TarvBpmAttachment (juce::RangedAudioParameter& parameter, juce::Slider& s) : slider (s)
{
    attachment = std::make_unique<juce::ParameterAttachment> (parameter, [this] (float v) { setSliderFromParameter (v); });
}

void TarvBpmAttachment::setSliderFromParameter (float divisionValue)
{
    // A value of 2/18 is division 2, which sits at position 1, so the slider goes to 1/18.
    const auto position = rateSliderPositionOfDivision (nearestStep (divisionValue));
    // Without a notification, the change does not come back as a slider edit.
    slider.setValue (position / positionsPerRange, juce::dontSendNotification);
}

TarvBpmAttachmentPtr makeBpmAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider)
{
    TarvBpmAttachmentPtr result (new TarvBpmAttachment (parameter, slider));
    slider.setRange (0.0, 1.0, 1.0 / positionsPerRange);

    // The round trip through the parameter's range snaps the default to a legal value.
    const auto defaultValue = parameter.convertTo0to1 (
        parameter.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue())));
    const auto defaultPosition = rateSliderPositionOfDivision (nearestStep (defaultValue));
    // An Alt-click returns the slider to the default division.
    slider.setDoubleClickReturnValue (true, defaultPosition / positionsPerRange, juce::ModifierKeys::altModifier);

    result->attachment->sendInitialUpdate();
    slider.addListener (result.get());
    return result;
}

void destroyBpmAttachment (TarvBpmAttachment* attachment) noexcept
{
    if (attachment == nullptr)
        return;
    // The slider is used here, so it must outlive the attachment.
    attachment->slider.removeListener (attachment);
    attachment->attachment.reset();
    delete attachment;
}

void TarvBpmAttachment::sliderValueChanged (juce::Slider*)
{
    const auto step = juce::jlimit (0, (int) rateSliderOrder.size() - 1, nearestStep (slider.getValue()));
    const auto value = (float) (rateSliderOrder[(size_t) step] / positionsPerRange);
    // A drag already has a gesture open; any other change needs a complete one of its own.
    if (dragging)
        attachment->setValueAsPartOfGesture (value);
    else
        attachment->setValueAsCompleteGesture (value);
}

void TarvBpmAttachment::sliderDragStarted (juce::Slider*)
{
    dragging = true;
    attachment->beginGesture();
}

void TarvBpmAttachment::sliderDragEnded (juce::Slider*)
{
    dragging = false;
    attachment->endGesture();
}
