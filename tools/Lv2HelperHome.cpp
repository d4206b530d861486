// Linked into the framework's LV2 description helper: it loads the plug-in at build time,
// so its home folder is moved into the build tree before anything else runs.
#include <cstdlib>

namespace
{
struct HelperHome
{
    HelperHome()
    {
        setenv ("HOME", TARVOLO_HELPER_HOME, 1);
        setenv ("XDG_CONFIG_HOME", TARVOLO_HELPER_HOME "/.config", 1);
        setenv ("XDG_DATA_HOME", TARVOLO_HELPER_HOME "/.local/share", 1);
    }
};

const HelperHome helperHome;
} // namespace
