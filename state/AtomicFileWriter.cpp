/*
 * Stores a block of bytes as a file and compares a file with a block. The status version checks
 * its input and the folder, fills the temporary file, checks its size, swaps it in and checks the
 * target; the first failure decides the status and the later steps are skipped. The bool version
 * uses the default options and reduces the status to success or not.
 */
#include "AtomicFileWriter.h"

#include <cstring>

namespace
{
bool folderIsUsable (const juce::File& folder)
{
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return false;
    return folder.isDirectory();
}
} // namespace

AtomicWriteStatus writeFileAtomicallyWithStatus (const juce::File& file, const void* data, size_t numBytes,
                                                 const AtomicWriteOptions& options)
{
    if (data == nullptr || numBytes == 0)
        return AtomicWriteStatus::noData;

    if (file == juce::File())
        return AtomicWriteStatus::folderUnavailable;

    const auto folder = file.getParentDirectory();
    if (! folderIsUsable (folder))
        return AtomicWriteStatus::folderUnavailable;

    // A read-only target is left alone, as it would be where replacing it is refused outright.
    if (! folder.hasWriteAccess() || (file.existsAsFile() && ! file.hasWriteAccess()))
        return AtomicWriteStatus::accessDenied;

    juce::TemporaryFile temporary (file, options.temporaryFileOptions);
    const auto& temporaryFile = temporary.getFile();

    auto status = AtomicWriteStatus::ok;
    {
        // This block ends before the size check because the stream's destructor closes the file;
        // an open handle could also block the replacement on Windows.
        juce::FileOutputStream stream (temporaryFile, options.bufferSize);
        if (! stream.openedOk())
        {
            status = AtomicWriteStatus::openFailed;
        }
        else
        {
            const bool written = stream.write (data, numBytes);
            stream.flush();
            if (! written || stream.getStatus().failed())
                status = AtomicWriteStatus::writeFailed;
        }
    }

    // The stream does not report a short write (a full disk can take part of a block), so the
    // size on disk is checked before the temporary file may replace anything.
    if (status == AtomicWriteStatus::ok && temporaryFile.getSize() != (juce::int64) numBytes)
        status = AtomicWriteStatus::writeFailed;

    if (status == AtomicWriteStatus::ok && ! temporary.overwriteTargetFileWithTemporary())
        status = AtomicWriteStatus::replaceFailed;

    // Only presence and size are compared here; a caller that needs the content confirmed follows
    // up with fileContentEquals.
    if (status == AtomicWriteStatus::ok && ! (file.existsAsFile() && file.getSize() == (juce::int64) numBytes))
        status = AtomicWriteStatus::verifyFailed;

    temporary.deleteTemporaryFile();
    return status;
}

bool writeFileAtomically (const juce::File& file, const void* data, size_t numBytes)
{
    return writeFileAtomicallyWithStatus (file, data, numBytes) == AtomicWriteStatus::ok;
}

bool fileContentEquals (const juce::File& file, const void* data, size_t numBytes)
{
    if (! file.existsAsFile() || file.getSize() != (juce::int64) numBytes)
        return false;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;

    juce::MemoryBlock content;
    // One byte more than expected is requested, so a file that grew after the size check is
    // noticed: with numBytes 100, reading 101 bytes fails the next test.
    const auto bytesRead = stream.readIntoMemoryBlock (content, (ssize_t) numBytes + 1);
    if (bytesRead != numBytes || content.getSize() != numBytes)
        return false;

    // With numBytes 0 memcmp is skipped, so data is not touched for an empty file.
    return numBytes == 0 || std::memcmp (content.getData(), data, numBytes) == 0;
}
