// Test main of the plug-in host tests: the loaded plug-ins write preset folders below HOME, and
// the framework's LV2 host finds bundles only in ~/.lv2 and the system folders, so HOME becomes a
// fresh temporary folder holding a link to the built bundle before the framework starts.

#include "HostedPlugin.h"
#include "tests/XvfbWindows.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <system_error>

namespace
{
namespace fs = std::filesystem;

struct TemporaryHome
{
    fs::path root;
    fs::path lv2Link;

    bool create()
    {
        std::error_code error;
        const auto base = fs::temp_directory_path (error);
        if (error)
            return false;

        auto pattern = (base / "tarvolo-hosts-XXXXXX").string();
        if (mkdtemp (pattern.data()) == nullptr)
            return false;
        root = pattern;

        const auto home = root.string();
        setenv ("HOME", home.c_str(), 1);
        setenv ("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
        setenv ("XDG_DATA_HOME", (root / ".local" / "share").c_str(), 1);
        setenv ("XDG_CACHE_HOME", (root / ".cache").c_str(), 1);
        unsetenv ("LV2_PATH");

        fs::create_directories (root / ".lv2", error);
        if (error)
            return false;

        lv2Link = root / ".lv2" / fs::path (TARVOLO_LV2_BUNDLE).filename();
        fs::create_directory_symlink (TARVOLO_LV2_BUNDLE, lv2Link, error);
        return ! error;
    }

    ~TemporaryHome()
    {
        if (root.empty())
            return;

        // The link goes first so that removing the folder can never reach the build tree.
        std::error_code error;
        if (! lv2Link.empty())
            fs::remove (lv2Link, error);
        fs::remove_all (root, error);
    }
};
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    TemporaryHome home;
    if (! home.create())
    {
        std::cerr << "TarvoloHostTests: cannot set up a temporary HOME with the LV2 bundle link" << std::endl;
        return 1;
    }

    int result = 1;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        // Hosts make editor windows as soon as an editor is created, before it is shown.
        tarvolo::test::xvfb::allowWindowsWithoutWindowManager (true);
        result = RUN_ALL_TESTS();
        HostedPlugin::releaseFormats();
    }
    return result;
}
