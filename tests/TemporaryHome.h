#pragma once

// Moves HOME and the XDG folders into a new temporary folder, so no test touches the real user's
// preset folders. Test mains make one before anything builds a processor.

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tarvolo::test
{
inline std::string moveHomeToTemporaryFolder (const char* prefix)
{
    const char* base = std::getenv ("TMPDIR");
    std::string home = std::string (base != nullptr && *base != '\0' ? base : "/tmp") + "/" + prefix + "-XXXXXX";
    if (mkdtemp (home.data()) == nullptr)
        std::abort();

    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    return home;
}
} // namespace tarvolo::test
