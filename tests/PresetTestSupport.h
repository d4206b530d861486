#pragma once

// Shared helpers of the preset tests: a processor that only owns the real parameter tree, a
// fresh temporary folder per test, a tiny RAM file system for full-disk cases, and a way to run
// a step as an unprivileged user (as root every file is writable).

#include "ParameterOnlyProcessor.h"
#include <gtest/gtest.h>

#include "processor/ParameterLayout.h"
#include "state/PresetLibrary.h"

#include <functional>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace presettest
{
using ParameterOnlyProcessor = ::ParameterOnlyProcessor;

// A new, empty folder below the system temporary folder, deleted with everything in it.
class TempFolder
{
public:
    TempFolder()
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("tarvolo-preset-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()), {}, false))
    {
        folder.createDirectory();
    }

    ~TempFolder() { folder.deleteRecursively(); }

    const juce::File& get() const noexcept { return folder; }
    juce::File operator/ (const juce::String& relative) const { return folder.getChildFile (relative); }

private:
    juce::File folder;
};

inline float valueOf (const juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* parameter = tree.getParameter (id);
    return parameter != nullptr ? parameter->convertFrom0to1 (parameter->getValue()) : std::nanf ("");
}

inline void setValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    auto* parameter = tree.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline juce::String stateText (juce::AudioProcessorValueTreeState& tree)
{
    return tree.copyState().toXmlString();
}

inline bool writeText (const juce::File& file, const juce::String& text)
{
    file.getParentDirectory().createDirectory();
    return file.replaceWithText (text, false, false, "\n");
}

// A preset file with the given PARAM lines (or any other body) inside the root element.
inline juce::String presetText (const juce::String& body, const juce::String& rootTag = "TarvoloParams")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + rootTag + ">\n" + body + "\n</" + rootTag + ">\n";
}

inline juce::String param (const juce::String& id, const juce::String& value)
{
    return "  <PARAM id=\"" + id + "\" value=\"" + value + "\"/>\n";
}

// Names of the files below a folder that look like temporary files of a write.
inline juce::StringArray temporaryFilesBelow (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, true, "*"))
        if (file.getFileName().contains ("_temp"))
            names.add (file.getRelativePathFrom (folder));
    return names;
}

// The ids of the PARAM children of a state, in order.
inline juce::StringArray paramIdsInOrder (const juce::ValueTree& state)
{
    juce::StringArray ids;
    for (const auto& child : state)
        if (child.hasType ("PARAM"))
            ids.add (child.getProperty ("id").toString());
    return ids;
}

// A small tmpfs mounted on a folder for the life of the object (needs the right to mount).
class TinyRamDisk
{
public:
    TinyRamDisk (const juce::File& mountPoint, int kilobytes) : folder (mountPoint)
    {
        folder.createDirectory();
        const auto options = "size=" + juce::String (kilobytes) + "k";
        mounted = ::mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.toRawUTF8()) == 0;
    }

    ~TinyRamDisk()
    {
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
    }

    bool isMounted() const noexcept { return mounted; }

    // Fills the remaining space with a file, then frees keepBytes of it again (whole pages).
    void fill (juce::int64 keepBytes = 0)
    {
        const auto path = folder.getChildFile ("filler.bin").getFullPathName();
        const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return;
        std::vector<char> page (4096, 'f');
        juce::int64 total = 0;
        for (;;)
        {
            const auto written = ::write (fd, page.data(), page.size());
            if (written <= 0)
                break;
            total += written;
        }
        ::close (fd);
        if (keepBytes > 0)
        {
            [[maybe_unused]] const auto ignored = ::truncate (path.toRawUTF8(), (off_t) juce::jmax ((juce::int64) 0, total - keepBytes));
        }
    }

private:
    juce::File folder;
    bool mounted = false;
};

inline constexpr int nobodyId = 65534;

// Hands a folder and everything below it to the unprivileged user.
inline void giveToNobody (const juce::File& folder)
{
    [[maybe_unused]] auto ignored = ::chown (folder.getFullPathName().toRawUTF8(), nobodyId, nobodyId);
    for (const auto& item : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*"))
        ignored = ::chown (item.getFullPathName().toRawUTF8(), nobodyId, nobodyId);
}

// Runs the step as user and group "nobody" in a child process and returns the numbers it
// reports, or nothing when that is not possible here. Without root the step runs as it is.
inline std::optional<std::vector<int>> runUnprivileged (const std::function<std::vector<int>()>& step)
{
    if (::geteuid() != 0)
        return step();

    int channel[2];
    if (::pipe (channel) != 0)
        return std::nullopt;

    const auto child = ::fork();
    if (child < 0)
    {
        ::close (channel[0]);
        ::close (channel[1]);
        return std::nullopt;
    }

    if (child == 0)
    {
        ::close (channel[0]);
        if (::setgid (nobodyId) != 0 || ::setuid (nobodyId) != 0 || ::geteuid() == 0)
            ::_exit (2);
        const auto numbers = step();
        const auto bytes = (ssize_t) (numbers.size() * sizeof (int));
        const bool sent = ::write (channel[1], numbers.data(), (size_t) bytes) == bytes;
        ::_exit (sent ? 0 : 3);
    }

    ::close (channel[1]);
    std::vector<int> numbers;
    int value = 0;
    while (::read (channel[0], &value, sizeof (value)) == (ssize_t) sizeof (value))
        numbers.push_back (value);
    ::close (channel[0]);

    int status = 0;
    ::waitpid (child, &status, 0);
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        return std::nullopt;
    return numbers;
}
} // namespace presettest
