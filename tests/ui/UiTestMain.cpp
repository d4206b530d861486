// Entry point of the editor-side tests: HOME and the XDG folders move into a temporary folder
// before anything builds a processor, then the framework's GUI side starts on this thread,
// which acts as the message thread, with the plug-in's default look installed.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/TarvoloLookAndFeel.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
std::string makeTemporaryHome()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != '\0' ? base : "/tmp") + "/tarvolo-ui-home-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();
    return pattern;
}
} // namespace

int main (int argc, char** argv)
{
    const auto home = makeTemporaryHome();
    setenv ("HOME", home.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv ("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        // As in the plug-in: every font resolves to the embedded faces.
        installEmbeddedFontDefaultLookAndFeel();
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    juce::File (juce::String (home)).deleteRecursively();
    return result;
}
