/*
 * Puts parameter values on fixed grids, decides whether two values count as equal, and edits the
 * PARAM entries of state trees. Each DirtyGroup has two roundings: quantiseForDirtyGroup gives a
 * value to store, dirtyComparisonKey a number that is only meant to be compared. ParameterValues
 * takes values from 0 to 1 and goes through the parameter's range to reach those grids in real
 * units. The SlotTree functions work in units directly and pass no undo manager, so their edits
 * cannot be undone.
 */
#include "ParameterSanitising.h"

#include <cmath>
#include <limits>

namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// Rounds to the nearest multiple: 0.127 with a quantum of 0.01 becomes 13 steps, so 0.13.
double quantise (double value, double quantum) noexcept
{
    return std::round (value / quantum) * quantum;
}

// std::round moves halves away from zero, so exact halves are redone at half size: 2.5 gives 2 *
// round (1.25) = 2, and 3.5 gives 2 * round (1.75) = 4.
double roundHalfToEven (double value) noexcept
{
    const double rounded = std::round (value);
    if (std::abs (value - std::trunc (value)) == 0.5)
        return 2.0 * std::round (value * 0.5);
    return rounded;
}

// Divides by a whole scale where quantise multiplies by a fraction. The last bits can differ (3 /
// 10 against 3 * 0.1), so compare only results that came from the same function.
double roundToDecimals (double value, double scale) noexcept
{
    return std::round (value * scale) / scale;
}

bool isParamEntry (const juce::ValueTree& child, const juce::String& id)
{
    return child.hasType (paramType) && child.getProperty (idProperty).toString() == id;
}

// Visits parents before their children, but not the tree passed in. A ValueTree is a handle to
// shared data, so a visitor's property changes reach the caller's tree even though it is passed by
// value.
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
    // Unknown ids and parameters without a tracked index both end up in the group other.
    const auto* info = findParameterInfo (id.toRawUTF8());
    return info != nullptr && info->trackedIndex >= 0 ? info->dirtyGroup : DirtyGroup::other;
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
            // Below 10 Hz the filter value collapses to 0: 9.4 rounds to 9 and gives 0, while 9.5
            // rounds to 10 and stays.
            return hz < 10.0 ? 0.0 : std::min (hz, 20000.0);
        }
        case DirtyGroup::lowPass:
        {
            const double hz = std::round (v);
            // Anything that rounds above 20000 becomes the single value 20001; 20000.4 still
            // rounds to 20000. Low values stop at 10.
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

// Two values count as equal when their keys are equal. For the filters, -1 marks the collapsed end
// of the range; it cannot clash with a real frequency, since those are at least 10 after
// quantising.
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
        // Compared as a percentage with one decimal: 0.1234 becomes 12.34 and then 12.3.
        case DirtyGroup::percent: return roundToDecimals (v * 100.0, 10.0);
        case DirtyGroup::other:   return roundToDecimals (v, 100.0);
    }
    return v;
}

double dirtyComparisonKey (const juce::String& parameterId, double value) noexcept
{
    return dirtyComparisonKey (dirtyGroupOf (parameterId), value);
}

float saturatingFloat (double value) noexcept
{
    // Infinities and NaN pass through so that callers can still detect them. Finite values are
    // clamped first, because converting a double beyond the float range is undefined: 1e300
    // becomes the largest float.
    if (! std::isfinite (value))
        return (float) value;
    return (float) juce::jlimit ((double) -std::numeric_limits<float>::max(),
                                 (double) std::numeric_limits<float>::max(), value);
}

float defaultValueInUnits (const juce::RangedAudioParameter& parameter)
{
    const auto& range = parameter.getNormalisableRange();
    return range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, parameter.getDefaultValue())));
}

//==============================================================================
namespace ParameterValues
{
// Clamps to 0 to 1, converts to units, rounds on the group's grid and converts back. Without a
// parameter there is no range to work with, so the clamped value is returned as it is.
float sanitise (const juce::RangedAudioParameter* parameter, DirtyGroup group, float normalisedValue) noexcept
{
    // A value that is not a number has no place on any grid: it goes to the bottom of the range.
    const float a = std::isfinite (normalisedValue) ? juce::jlimit (0.0f, 1.0f, normalisedValue) : 0.0f;
    if (parameter == nullptr)
        return a;

    const auto& range = parameter->getNormalisableRange();
    double v = quantiseForDirtyGroup (group, (double) range.convertFrom0to1 (a));
    // Rounding can leave the parameter's range: where the range ends at 20000, the 20001 of the
    // low-pass group is brought back to 20000.
    v = juce::jlimit ((double) range.start, (double) range.end, v);

    const float result = juce::jlimit (0.0f, 1.0f, range.convertTo0to1 ((float) v));
    return std::isfinite (result) ? result : a;
}

// Equality follows the grid and not the distance: in levels, -6.001 and -6.004 both give -6 and
// match, while -6.004 and -6.006 do not. Without a parameter a small tolerance on the raw values
// decides.
bool matchForDirty (const juce::RangedAudioParameter* parameter, DirtyGroup group, float a, float b) noexcept
{
    if (parameter == nullptr)
        return std::abs (a - b) <= 1.0e-6f;

    const auto& range = parameter->getNormalisableRange();
    return dirtyComparisonKey (group, (double) range.convertFrom0to1 (a))
        == dirtyComparisonKey (group, (double) range.convertFrom0to1 (b));
}
} // namespace ParameterValues

//==============================================================================
namespace SlotTree
{
// Looks at direct children only, as do the functions below that remove or carry over an entry. The
// reset and sanitise passes go through all depths.
bool findParamEntry (const juce::ValueTree& tree, const juce::String& parameterId)
{
    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (isParamEntry (tree.getChild (i), parameterId))
            return true;
    return false;
}

void appendDefaultEntry (juce::ValueTree& tree, const juce::RangedAudioParameter& parameter)
{
    juce::ValueTree entry (paramType);
    entry.setProperty (idProperty, parameter.paramID, nullptr);
    entry.setProperty (valueProperty, (double) defaultValueInUnits (parameter), nullptr);
    tree.appendChild (entry, nullptr);
}

// An existing entry is kept whatever its value, so calling this again adds no duplicate. An
// invalid tree or an unknown id is left without an entry.
void ensureParamEntry (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree,
                       const juce::String& parameterId)
{
    if (! tree.isValid() || findParamEntry (tree, parameterId))
        return;

    if (auto* parameter = parameters.getParameter (parameterId))
        appendDefaultEntry (tree, *parameter);
}

void ensureTrackedParamEntries (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
{
    ensureParamEntry (parameters, tree, ParamId::bypassOn);
    for (auto* id : trackedParameterIds)
        ensureParamEntry (parameters, tree, id);
}

void removeParamEntry (juce::ValueTree& tree, const juce::String& parameterId)
{
    // Runs backwards because removing a child shifts those after it; duplicates of the id are
    // removed too.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (isParamEntry (tree.getChild (i), parameterId))
            tree.removeChild (i, nullptr);
}

bool carryOverParamValue (const juce::ValueTree& liveTree, juce::ValueTree& newTree, const juce::String& parameterId)
{
    // Done first and unconditionally: if the live tree has no such entry, the new tree ends up
    // without one and the result is false.
    removeParamEntry (newTree, parameterId);

    for (int i = 0; i < liveTree.getNumChildren(); ++i)
    {
        const auto child = liveTree.getChild (i);
        if (isParamEntry (child, parameterId))
        {
            if (! newTree.isValid())
                return false;
            // A copy is appended because a node can have only one parent, and the live tree has to
            // keep its own.
            newTree.appendChild (child.createCopy(), nullptr);
            return true;
        }
    }
    return false;
}

// The bypass is global and not part of a slot, so its entry goes along with the two properties.
void stripNonSlotProperties (juce::ValueTree& tree)
{
    tree.removeProperty ("isStateA", nullptr);
    tree.removeProperty ("presetName", nullptr);
    removeParamEntry (tree, ParamId::bypassOn);
}

void resetParamValuesToDefaults (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
{
    forEachDescendant (tree, [&parameters] (juce::ValueTree& child)
    {
        if (! child.hasType (paramType))
            return;
        // Entries whose id the processor does not know keep their value.
        if (auto* parameter = parameters.getParameter (child.getProperty (idProperty).toString()))
            child.setProperty (valueProperty, defaultValueInUnits (*parameter), nullptr);
    });
}

// Rewrites each known entry with a value the parameter can take. Entries without an id or value,
// or with an unknown id, are left alone.
void sanitiseParamValues (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree)
{
    forEachDescendant (tree, [&parameters] (juce::ValueTree& child)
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
            v = defaultValueInUnits (*parameter);

        // Snaps, goes to the 0 to 1 form and comes back, so the stored value is one the range can
        // reproduce. On a linear range of 0 to 10 in steps of 0.5, 3.3 becomes 3.5 and 12 becomes
        // 10.
        float t = range.convertTo0to1 (range.snapToLegalValue (saturatingFloat (v)));
        if (! std::isfinite (t))
            t = defaultNormalised;

        const float w = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, t)));
        if (std::isfinite (w))
            child.setProperty (valueProperty, w, nullptr);
    });
}
} // namespace SlotTree
