#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Opens a web page in the user's default browser. Tests replace the launcher so no browser starts.
namespace BrowserLauncher
{
inline const juce::String manualAddress { "https://olvrin.audio/tarvolo/manual" };
inline const juce::String websiteAddress { "https://olvrin.audio" };

using Launcher = std::function<bool (const juce::URL&)>;

bool open (const juce::URL& address);

// Replaces the launcher; an empty function restores the framework's.
void setLauncherForTesting (Launcher launcher);
} // namespace BrowserLauncher
