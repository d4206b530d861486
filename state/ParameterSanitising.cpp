#include "ParameterSanitising.h"

#include "../processor/TarvoloAudioProcessor.h"

#include <cmath>
#include <limits>

namespace
{
constexpr const char* switchIds[] = { "powerOne", "phaseOne", "timeOne", "tarvOne",
                                      "powerTwo", "phaseTwo", "timeTwo", "tarvTwo",
                                      "vintage", "safeLimiterMode", "waveformOne", "waveformTwo" };
constexpr const char* rateIds[] = { "rateOne", "rateTwo", "rateBpmOne", "rateBpmTwo" };
constexpr const char* levelIds[] = { "levelOne", "levelTwo", "level" };
constexpr const char* tenthIds[] = { "spaceOne", "spaceTwo", "depth", "tilt" };
constexpr const char* percentIds[] = { "depthOne", "depthTwo", "detuneOne", "detuneTwo", "reactOne",
                                       "reactTwo", "swirlOne", "swirlTwo", "mix", "sat", "width",
                                       "panOne", "panTwo" };

const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

template <size_t N>
bool isOneOf (const juce::String& id, const char* const (&ids)[N]) noexcept
{
    for (auto* candidate : ids)
        if (id == candidate)
            return true;
    return false;
}

double quantise (double value, double quantum) noexcept
{
    return std::round (value / quantum) * quantum;
}

double roundHalfToEven (double value) noexcept
{
    const double rounded = std::round (value);
    if (std::abs (value - std::trunc (value)) == 0.5)
        return 2.0 * std::round (value * 0.5);
    return rounded;
}

double roundToDecimals (double value, double scale) noexcept
{
    return std::round (value * scale) / scale;
}

// Narrowing that saturates instead of leaving a huge double outside the float range.
float toFloat (double value) noexcept
{
    if (! std::isfinite (value))
        return (float) value;
    return (float) juce::jlimit ((double) -std::numeric_limits<float>::max(),
                                 (double) std::numeric_limits<float>::max(), value);
}

bool isParamEntry (const juce::ValueTree& child, const juce::String& id)
{
    return child.hasType (paramType) && child.getProperty (idProperty).toString() == id;
}

float defaultInUnitsSnapped (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue())));
}

template <typename Visitor>
void forEachDescendant (juce::ValueTree tree, Visitor&& visit)
{
    for (int i = 0; i < tree.getNumChildren(); ++i)
    {
        auto child = tree.getChild (i);
        visit (child);
        forEachDescendant (child, visit);
    }
}
} // namespace

//==============================================================================
DirtyGroup dirtyGroupOf (const juce::String& id) noexcept
{
    if (isOneOf (id, switchIds))
        return DirtyGroup::switches;
    if (id == "hpf")
        return DirtyGroup::highPass;
    if (id == "lpf")
        return DirtyGroup::lowPass;
    if (isOneOf (id, rateIds))
        return DirtyGroup::rates;
    if (isOneOf (id, levelIds))
        return DirtyGroup::levels;
    if (isOneOf (id, tenthIds))
        return DirtyGroup::tenths;
    if (isOneOf (id, percentIds))
        return DirtyGroup::percent;
    return DirtyGroup::other;
}

double quantiseForDirtyGroup (DirtyGroup group, double v) noexcept
{
    switch (group)
    {
        case DirtyGroup::switches:
            return std::round (v);
        case DirtyGroup::highPass:
        {
            const double hz = std::round (v);
            return hz < 10.0 ? 0.0 : std::min (hz, 20000.0);
        }
        case DirtyGroup::lowPass:
        {
            const double hz = std::round (v);
            return hz > 20000.0 ? 20001.0 : std::max (hz, 10.0);
        }
        case DirtyGroup::rates:   return quantise (v, 0.0001);
        case DirtyGroup::levels:  return quantise (v, 0.01);
        case DirtyGroup::tenths:  return quantise (v, 0.1);
        case DirtyGroup::percent: return quantise (v, 0.001);
        case DirtyGroup::other:   return quantise (v, 0.01);
    }
    return v;
}

double dirtyComparisonKey (DirtyGroup group, double v) noexcept
{
    switch (group)
    {
        case DirtyGroup::switches:
            return roundHalfToEven (v);
        case DirtyGroup::highPass:
        {
            const double hz = quantiseForDirtyGroup (group, v);
            return hz <= 0.0 ? -1.0 : hz;
        }
        case DirtyGroup::lowPass:
        {
            const double hz = quantiseForDirtyGroup (group, v);
            return hz >= 20001.0 ? -1.0 : hz;
        }
        case DirtyGroup::rates:   return roundToDecimals (v, 10000.0);
        case DirtyGroup::levels:  return roundToDecimals (v, 100.0);
        case DirtyGroup::tenths:  return roundToDecimals (v, 10.0);
        case DirtyGroup::percent: return roundToDecimals (v * 100.0, 10.0);
        case DirtyGroup::other:   return roundToDecimals (v, 100.0);
    }
    return v;
}

double dirtyComparisonKey (const juce::String& parameterId, double value) noexcept
{
    return dirtyComparisonKey (dirtyGroupOf (parameterId), value);
}

//==============================================================================
float TarvoloAudioProcessor::sanitiseParameterValue (const juce::String& parameterId,
                                                     float normalisedValue) const noexcept
{
    // A value that is not a number has no place on any grid: it goes to the bottom of the range.
    const float a = std::isfinite (normalisedValue) ? juce::jlimit (0.0f, 1.0f, normalisedValue) : 0.0f;

    auto* parameter = parameters.getParameter (parameterId);
    if (parameter == nullptr)
        return a;

    const auto& range = parameter->getNormalisableRange();
    double v = quantiseForDirtyGroup (dirtyGroupOf (parameterId), (double) range.convertFrom0to1 (a));
    v = juce::jlimit ((double) range.start, (double) range.end, v);

    const float result = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 ((float) v));
    return std::isfinite (result) ? result : a;
}

bool TarvoloAudioProcessor::valuesMatchForDirty (const juce::String& parameterId, float a, float b) const noexcept
{
    auto* parameter = parameters.getParameter (parameterId);
    if (parameter == nullptr)
        return std::abs (a - b) <= 1.0e-6f;

    const auto& range = parameter->getNormalisableRange();
    const auto group = dirtyGroupOf (parameterId);
    return dirtyComparisonKey (group, (double) range.convertFrom0to1 (a))
        == dirtyComparisonKey (group, (double) range.convertFrom0to1 (b));
}

//==============================================================================
bool TarvoloAudioProcessor::findParamEntry (const juce::ValueTree& tree, const juce::String& parameterId)
{
    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (isParamEntry (tree.getChild (i), parameterId))
            return true;
    return false;
}

void TarvoloAudioProcessor::ensureParamEntry (juce::ValueTree& tree, const juce::String& parameterId) const
{
    if (! tree.isValid() || findParamEntry (tree, parameterId))
        return;

    auto* parameter = parameters.getParameter (parameterId);
    if (parameter == nullptr)
        return;

    juce::ValueTree entry (paramType);
    entry.setProperty (idProperty, parameterId, nullptr);
    entry.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getDefaultValue()), nullptr);
    tree.appendChild (entry, nullptr);
}

void TarvoloAudioProcessor::ensureTrackedParamEntries (juce::ValueTree& tree) const
{
    ensureParamEntry (tree, "bypassOn");
    for (auto* id : trackedParameterIds)
        ensureParamEntry (tree, id);
}

void TarvoloAudioProcessor::removeParamEntry (juce::ValueTree& tree, const juce::String& parameterId)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (isParamEntry (tree.getChild (i), parameterId))
            tree.removeChild (i, nullptr);
}

bool TarvoloAudioProcessor::carryOverParamValue (const juce::ValueTree& liveTree, juce::ValueTree& newTree,
                                                 const juce::String& parameterId)
{
    removeParamEntry (newTree, parameterId);

    for (int i = 0; i < liveTree.getNumChildren(); ++i)
    {
        const auto child = liveTree.getChild (i);
        if (isParamEntry (child, parameterId))
        {
            if (! newTree.isValid())
                return false;
            newTree.appendChild (child.createCopy(), nullptr);
            return true;
        }
    }
    return false;
}

void TarvoloAudioProcessor::stripNonSlotProperties (juce::ValueTree& tree)
{
    tree.removeProperty ("isStateA", nullptr);
    tree.removeProperty ("presetName", nullptr);
    removeParamEntry (tree, "bypassOn");
}

void TarvoloAudioProcessor::resetParamValuesToDefaults (juce::ValueTree& tree) const
{
    forEachDescendant (tree, [this] (juce::ValueTree& child)
    {
        if (! child.hasType (paramType))
            return;
        if (auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString()))
            child.setProperty (valueProperty, defaultInUnitsSnapped (*parameter), nullptr);
    });
}

void TarvoloAudioProcessor::sanitiseParamValues (juce::ValueTree& tree) const
{
    forEachDescendant (tree, [this] (juce::ValueTree& child)
    {
        if (! child.hasType (paramType) || ! child.hasProperty (idProperty) || ! child.hasProperty (valueProperty))
            return;

        auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString());
        if (parameter == nullptr)
            return;

        const auto& range = parameter->getNormalisableRange();
        const auto defaultNormalised = juce::jlimit (0.0f, 1.0f, parameter->getDefaultValue());

        double v = (double) child.getProperty (valueProperty);
        if (! std::isfinite (v))
            v = defaultInUnitsSnapped (*parameter);

        float t = range.convertTo0to1 (range.snapToLegalValue (toFloat (v)));
        if (! std::isfinite (t))
            t = defaultNormalised;

        const float w = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, t)));
        if (std::isfinite (w))
            child.setProperty (valueProperty, w, nullptr);
    });
}
