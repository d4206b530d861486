#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "PresetEntry.h"
#include "PresetFiles.h"

// The processor's preset folders: the root "Olvrin/<product>/Presets" below the user's
// application-data folder, with "Factory", "User" and one folder per factory category.
// Translates preset keys into files, lists the installed presets, loads and saves preset files,
// and installs and synchronises the factory presets when it is built.
//
// Runs on the message thread (or the thread that builds the processor); holds no lock.
class PresetLibrary
{
public:
    PresetLibrary (juce::AudioProcessorValueTreeState& tree, const juce::String& productFolderName);

    // As above with the folders below the given base; an empty base leaves the library without
    // folders (nothing is listed or resolved, every save fails).
    PresetLibrary (juce::AudioProcessorValueTreeState& tree, const juce::String& productFolderName,
                   const juce::File& applicationDataFolder);

    // The file of a preset key, or an empty file when the key is refused or, for a bare name,
    // when no such user or "Factory" preset exists. A "Category/Name" key is not checked for
    // existence.
    juce::File resolvePresetFile (const juce::String& key) const;

    // Keys of every ".olv" file below the root (not directly in it), sorted ignoring case.
    juce::StringArray listPresets() const;

    // Parses, validates and normalises the file, keeps level, mix, depth and tilt while the
    // controls are locked, then replaces the tree's state. False leaves the tree unchanged.
    bool loadPresetFile (const juce::File& file);

    // Saves the current state as "User/<clean name>"; savedKey is set only on success.
    PresetResult saveUserPreset (const juce::String& typedName, juce::String& savedKey);

    // Writes the current state to the file through a temporary file (codes 0, 2 to 7).
    PresetResult writePresetFile (const juce::File& file);

    // Codes 0, 2 (folder cannot be created) and 3 (no write access).
    static PresetResult ensurePresetParentDirectory (const juce::File& file);

    // Appends a PARAM with the parameter's default when the tree has none for the id.
    void ensureParamEntry (juce::ValueTree& tree, const juce::String& id) const;

    // Brings every PARAM value onto its parameter's legal values.
    void sanitisePresetValues (juce::ValueTree& tree) const;

    // Writes the embedded factory presets; only the first library of the process rewrites
    // files that already exist.
    void installFactoryPresets();

    // While set, loading a preset keeps the current level, mix, depth and tilt, and randomising
    // leaves mix, depth and tilt alone.
    bool controlsLocked = true;

private:
    juce::AudioProcessorValueTreeState& parameters;

public:
    // Fixed at construction; empty when there is no application-data folder.
    const juce::File rootFolder;
    const juce::File factoryFolder;   // root / "Factory"
    const juce::File userFolder;      // root / "User"

private:
    void ensureAllParamEntries (juce::ValueTree& tree) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetLibrary)
};
