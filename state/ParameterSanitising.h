#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "../processor/ParameterTable.h"

// Resolution at which modified tracking compares parameter values, by parameter group, and the
// operations every slot tree passes through. Plain values are in parameter units (dB, Hz, ms,
// choice index, 0/1), as PARAM values hold them; none of these takes a lock.

// The group of an identifier from the parameter table; "other" for an unknown one. Allocation free.
DirtyGroup dirtyGroupOf (const juce::String& parameterId) noexcept;

// Pulls a value onto its group's grid (halves away from zero; the filters' own off rules).
double quantiseForDirtyGroup (DirtyGroup group, double value) noexcept;

// The key two values must share to count as equal; -1 stands for a filter that is off.
double dirtyComparisonKey (const juce::String& parameterId, double value) noexcept;
double dirtyComparisonKey (DirtyGroup group, double value) noexcept;

// A double narrowed to float, saturating at the float range instead of overflowing.
float saturatingFloat (double value) noexcept;

// The parameter's default in its own units, snapped.
float defaultValueInUnits (const juce::RangedAudioParameter& parameter);

// Normalised values of one parameter (null: an identifier the tree does not hold).
namespace ParameterValues
{
// Onto the group's grid and into the range; 0..1. Without a parameter only clamped.
float sanitise (const juce::RangedAudioParameter* parameter, DirtyGroup group, float normalisedValue) noexcept;

// Equal at the group's comparison resolution; without a parameter within 1e-6.
bool matchForDirty (const juce::RangedAudioParameter* parameter, DirtyGroup group, float a, float b) noexcept;
} // namespace ParameterValues

// The slot tree operations: TarvoloParams trees changed in place. They look at the root's
// direct PARAM children, where slot blocks keep their values; the preset file routine
// findParamEntry of PresetFiles.h searches every depth, as the preset format rules say.
namespace SlotTree
{
bool findParamEntry (const juce::ValueTree& tree, const juce::String& parameterId);
void ensureParamEntry (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree,
                       const juce::String& parameterId);
void ensureTrackedParamEntries (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree);
void removeParamEntry (juce::ValueTree& tree, const juce::String& parameterId);
bool carryOverParamValue (const juce::ValueTree& liveTree, juce::ValueTree& newTree, const juce::String& parameterId);
void stripNonSlotProperties (juce::ValueTree& tree);

// These two walk every depth.
void resetParamValuesToDefaults (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree);
void sanitiseParamValues (const juce::AudioProcessorValueTreeState& parameters, juce::ValueTree& tree);

// Appends a PARAM holding the parameter's default.
void appendDefaultEntry (juce::ValueTree& tree, const juce::RangedAudioParameter& parameter);
} // namespace SlotTree
