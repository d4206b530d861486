/*
 * Rolls a new set of values from the caller's generator and passes each one to
 * setParameterWithGesture, which fits it to the parameter's range and tells the host. Parameters
 * that may land anywhere go through randomiseParameter; the others are drawn in randomise from
 * narrower or weighted ranges. Section ids are a stem plus One or Two. The mirrored pan and the
 * filter pair also read live values back, so their place among the writes matters.
 */
#include "Randomiser.h"

#include "../processor/ParameterLayout.h"
#include "PresetLibrary.h"

#include <cmath>

void Randomiser::setParameterWithGesture (const juce::String& parameterId, float valueInUnits)
{
    auto* parameter = parameters.getParameter (parameterId);
    // An id the tree does not know is skipped, with no sign to the caller.
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (valueInUnits)));
    parameter->endChangeGesture();
}

void Randomiser::randomiseParameter (const juce::String& parameterId, juce::Random& generator)
{
    auto* parameter = parameters.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    // A choice value is an index from 0 to size minus 1. The last branch draws evenly over the
    // normalised position, not over the units, so a skewed range shapes the result.
    float value;
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        value = (float) generator.nextInt (choice->choices.size());
    else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
        value = generator.nextBool() ? 1.0f : 0.0f;
    else
        value = parameter->convertFrom0to1 (generator.nextFloat());

    setParameterWithGesture (parameterId, value);
}

void Randomiser::randomise (juce::Random& generator, int numOutputChannels)
{
    for (const juce::String section : { "One", "Two" })
    {
        const bool synced = generator.nextBool();
        setParameterWithGesture ("time" + section, synced ? 1.0f : 0.0f);

        // Draws 0 to 5 of ten count as slow, which caps the free rate or leaves the first 12
        // subdivisions out.
        const bool slow = generator.nextInt (10) < 6;

        if (! synced)
        {
            const float top = slow ? hzToRate (1.0f) : 1.0f;
            setParameterWithGesture ("rate" + section, generator.nextFloat() * top);
        }
        else
        {
            const int lowest = slow ? 12 : 0;
            const int index = lowest + generator.nextInt (numSubdivisions - lowest);
            setParameterWithGesture ("rateBpm" + section, subdivisionIndexToValue (index));
        }

        for (auto* stem : { "depth", "detune", "waveform", "tarv", "phase" })
            randomiseParameter (stem + section, generator);

        setParameterWithGesture ("level" + section, -6.0f + 7.0f * generator.nextFloat());
        setParameterWithGesture ("swirl" + section, 0.75f * generator.nextFloat());

        if (auto* space = parameters.getParameter ("space" + section))
        {
            const auto& range = space->getNormalisableRange();
            // The draw is even between the normalised positions of 0.1 and this limit, not between
            // the units themselves.
            const float limit = generator.nextBool() ? 60.0f : 500.0f;
            const float lo = range.convertTo0to1 (range.snapToLegalValue (0.1f));
            const float hi = range.convertTo0to1 (range.snapToLegalValue (limit));
            const float u = juce::jlimit (0.0f, 1.0f, lo + generator.nextFloat() * (hi - lo));
            setParameterWithGesture ("space" + section, range.snapToLegalValue (range.convertFrom0to1 (u)));
        }
    }

    const bool locked = presetLibrary == nullptr || presetLibrary->controlsLocked;
    if (! locked)
    {
        randomiseParameter (ParamId::mix, generator);
        setParameterWithGesture (ParamId::depth, -3.0f + 6.0f * generator.nextFloat());
        setParameterWithGesture (ParamId::tilt, -3.0f + 6.0f * generator.nextFloat());
    }

    const bool mirror = generator.nextBool();
    randomiseParameter (ParamId::panOne, generator);
    if (mirror)
    {
        // Reading panOne back after its write mirrors the snapped value, so 0.4 gives -0.4.
        if (auto* panOne = parameters.getParameter (ParamId::panOne))
            setParameterWithGesture (ParamId::panTwo, -panOne->convertFrom0to1 (panOne->getValue()));
    }
    else
    {
        randomiseParameter (ParamId::panTwo, generator);
    }

    // Draws 0 to 4 leave zero, 5 to 8 give less than 0.3, and 9 gives anything below 1.
    const int saturationDraw = generator.nextInt (10);
    float saturation = 0.0f;
    if (saturationDraw >= 9)
        saturation = generator.nextFloat();
    else if (saturationDraw >= 5)
        saturation = 0.3f * generator.nextFloat();
    setParameterWithGesture (ParamId::sat, saturation);

    if (numOutputChannels > 1)
        setParameterWithGesture (ParamId::width, (float) generator.nextInt (201) * 0.01f);

    randomiseParameter (ParamId::vintage, generator);

    const bool hpfOn = generator.nextInt (8) != 0;
    const bool lpfOn = generator.nextInt (8) != 0;

    // Zero when switched off, otherwise 10 times 300 to the power of the draw: 0.5 gives 173.
    float hpf = 0.0f;
    if (hpfOn)
        hpf = std::round (std::exp (std::log (300.0f) * generator.nextFloat() + std::log (10.0f)));

    // Keeps the low-pass at least 500 above an active high-pass: 173 gives a floor of 673, and a
    // draw of 0.5 then lands on 3669.
    const float lpfFloor = hpfOn ? hpf + 500.0f : 50.0f;
    float lpf = 20001.0f;
    if (lpfOn)
        lpf = std::round (std::exp (std::log (20000.0f / lpfFloor) * generator.nextFloat() + std::log (lpfFloor)));

    // The order of the two writes keeps the 500 gap in between them as well. With the low-pass at
    // 1000 and a new pair of 2000 and 5000, the low-pass has to rise first.
    const auto* lpfValue = parameters.getRawParameterValue (ParamId::lpf);
    const float currentLpf = lpfValue != nullptr ? lpfValue->load() : 20001.0f;
    if (hpf <= currentLpf - 500.0f || currentLpf > 20000.0f)
    {
        setParameterWithGesture (ParamId::hpf, hpf);
        setParameterWithGesture (ParamId::lpf, lpf);
    }
    else
    {
        setParameterWithGesture (ParamId::lpf, lpf);
        setParameterWithGesture (ParamId::hpf, hpf);
    }
}
