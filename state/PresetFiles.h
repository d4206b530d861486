#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "ParameterSanitising.h"

// Preset file contents: the result record of the save operations, the element validator, the
// numeric-text test, the tree normaliser, the PARAM helpers and the cleaning of typed names.
// The same routines check and repair the slot states of the host state.

// Result of the user-preset file operations: 0 saved, 1 to 7 the step that failed.
struct PresetResult
{
    int code = 0;
    juce::String message;

    bool wasOk() const noexcept { return code == 0; }

    static PresetResult ok() { return {}; }
    static PresetResult failure (int failedCode, const juce::String& text) { return { failedCode, text }; }
};

namespace PresetMessages
{
inline constexpr const char* nameEmpty = "Preset name cannot be empty.";
inline constexpr const char* nameUnusable = "This preset name can't be used. Please choose another name.";
inline constexpr const char* invalidUserPath = "Invalid user preset path.";
inline constexpr const char* parentDirectoryFailed = "Failed to create preset parent directory.";
inline constexpr const char* writeAccessDenied = "Write access denied for preset target.";
inline constexpr const char* temporaryOpenFailed = "Failed to open temporary preset file.";
inline constexpr const char* temporaryWriteFailed = "Failed while writing temporary preset file.";
inline constexpr const char* replaceFailed = "Failed to replace preset target with temporary file.";
inline constexpr const char* missingAfterCommit = "Preset file missing after commit.";
inline constexpr const char* saveFailed = "We couldn't save your preset. Please try again.";
inline constexpr const char* serialiseFailed = "Could not serialise preset state.";
} // namespace PresetMessages

// Largest preset file the loader reads; shipped presets are about 1.5 kB.
inline constexpr juce::int64 maxPresetFileBytes = 1024 * 1024;

// A decimal number: optional sign, digits with an optional fraction (at least one digit), an
// optional exponent, nothing else after trimming, and a finite value.
bool isNumericText (const juce::String& text, double& value);
bool isNumericText (const juce::String& text);

// The root tag is the tree's state type (any letter case); its only children are PARAM elements
// (any letter case) without children, each with an id naming a parameter (exact case) and a
// numeric value; a repeated id must repeat the same number. No element repeats an attribute
// name. White-space text is allowed.
bool validatePresetElement (const juce::XmlElement& element, const juce::AudioProcessorValueTreeState& parameters);

// Keeps the first PARAM of each known, not excluded id with its value clamped and snapped,
// drops the other PARAMs and appends defaults for the missing parameters. Works on a copy and
// changes the tree only when every step succeeded; the root type must match exactly.
bool normalisePresetTree (juce::ValueTree& tree, const juce::AudioProcessorValueTreeState& parameters,
                          const juce::StringArray& excludedIds = {});

// True when some descendant of type PARAM has this id (exact comparison). The preset format
// searches every depth; the slot trees' own test (SlotTree::findParamEntry) looks at the root's
// children only.
bool findParamEntry (const juce::ValueTree& tree, const juce::String& id);

// Sets the value of the direct child with this id, appending a PARAM when there is none.
void setParamValue (juce::ValueTree& tree, const juce::String& id, double value);

// The value clamped into the parameter's range and snapped to its legal values.
float snapToParameterRange (const juce::RangedAudioParameter& parameter, float value);

// Cleans a typed preset name into a file name that works everywhere. On failure the error
// holds the text to show and the clean name is empty.
bool sanitisePresetName (const juce::String& text, juce::String& cleanName, juce::String& error);

// CON, PRN, AUX, NUL, COM1..COM9 and LPT1..LPT9, before the first dot, any letter case.
bool isReservedDeviceName (const juce::String& text);

// Preset file text: the framework's default XML format ("\r\n" line breaks, declaration first).
juce::MemoryBlock serialisePresetXml (const juce::XmlElement& element);
