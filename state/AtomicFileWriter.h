#pragma once

#include <juce_core/juce_core.h>

// Writes through a temporary file beside the target, which replaces the target only after a
// complete, flushed write. The temporary file never outlives the call.

enum class AtomicWriteStatus
{
    ok,
    noData,             // null bytes or a count of 0
    folderUnavailable,  // the target's folder does not exist and cannot be created
    accessDenied,       // the folder, or an existing target file, is not writable
    openFailed,         // the temporary file cannot be opened for writing
    writeFailed,        // a stream error, or fewer bytes on disk than were written
    replaceFailed,      // the temporary file could not replace the target
    verifyFailed        // afterwards the target is missing or has the wrong size
};

struct AtomicWriteOptions
{
    int temporaryFileOptions = 0;   // juce::TemporaryFile option flags
    size_t bufferSize = 32768;      // juce::FileOutputStream buffer
};

AtomicWriteStatus writeFileAtomicallyWithStatus (const juce::File& file, const void* data, size_t numBytes,
                                                 const AtomicWriteOptions& options = {});

// True only when the file now holds exactly these bytes' count, written through a temporary file.
bool writeFileAtomically (const juce::File& file, const void* data, size_t numBytes);

// True when the file exists as a file of exactly numBytes whose whole content equals data.
bool fileContentEquals (const juce::File& file, const void* data, size_t numBytes);
