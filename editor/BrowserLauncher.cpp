/*
 * Routes page openings through a replaceable function held in a function-local static, falling
 * back to JUCE's default-browser launch while that function is empty.
 */
#include "BrowserLauncher.h"

namespace BrowserLauncher
{
namespace
{
Launcher& replacement()
{
    static Launcher launcher;
    return launcher;
}
} // namespace

bool open (const juce::URL& address)
{
    if (const auto& launcher = replacement())
        return launcher (address);
    return address.launchInDefaultBrowser();
}

void setLauncherForTesting (Launcher launcher)
{
    replacement() = std::move (launcher);
}
} // namespace BrowserLauncher
