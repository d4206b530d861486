#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

// The factory presets embedded in the library, their installation into the preset root and
// the synchronisation through the manifest of shipped presets.

struct EmbeddedPresetEntry
{
    juce::String resourceName;   // embedded resource name
    juce::String relativePath;   // install path below the preset root, "Category/Name.olv"
};

struct EmbeddedPresetRow
{
    const char* resourceName;
    const char* relativePath;
};

inline constexpr int numFactoryPresets = 139;
inline constexpr int numFactoryCategories = 14;

// Categories in alphabetical order, "Factory/Default" last.
extern const std::array<EmbeddedPresetRow, numFactoryPresets> embeddedFactoryPresets;

extern const std::array<const char*, numFactoryCategories> factoryPresetCategories;

inline constexpr const char* shippedPresetManifestName = ".Olvrin-shipped-presets-v1.txt";

juce::Array<EmbeddedPresetEntry> makeEmbeddedPresetEntries();

// The embedded bytes of a resource, or null with size 0.
const char* findEmbeddedResource (const juce::String& resourceName, int& size);

struct ShippedPresetSyncResult
{
    int missingResources = 0;
    int writeFailures = 0;
    int deleteFailures = 0;
    bool manifestWritten = false;

    bool failed() const noexcept
    {
        return missingResources != 0 || writeFailures != 0 || deleteFailures != 0 || ! manifestWritten;
    }
};

// Set by the first installation of the process; only that installation rewrites existing files.
extern std::atomic<bool> factoryPresetsWrittenThisProcess;

// Whether the latest synchronisation of any instance met a problem (read by the preset browser).
extern std::atomic<bool> shippedPresetSyncFailed;

void setShippedPresetSyncFlag (const ShippedPresetSyncResult& result);

// Trimmed, "\" read as "/", no leading "/" and no runs of "/".
juce::String normalisePresetPath (const juce::String& text);

// A normalised path the synchronisation may write or delete: "Category/Name", no "..", no ":",
// not below "User/".
bool isShippablePresetPath (const juce::String& normalisedPath);

// Writes the embedded presets below the root: missing files always, existing files only when
// overwriteExisting is set. Failures are silent and leave their targets as they were.
void installFactoryPresetFiles (const juce::File& rootFolder, const juce::Array<EmbeddedPresetEntry>& entries,
                                bool overwriteExisting);

// Restores factory files that differ from the embedded ones, deletes files an older manifest
// listed and this build no longer ships, and rewrites the manifest after a clean pass. Sets
// shippedPresetSyncFailed.
ShippedPresetSyncResult syncShippedPresets (const juce::File& rootFolder, const juce::Array<EmbeddedPresetEntry>& entries);
