#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <memory>
#include <vector>

// Loading the built plug-in through the framework's own VST3 and LV2 hosting, and the signals and
// output checks the host tests share.
namespace HostedPlugin
{
enum class Format
{
    vst3,
    lv2
};

juce::String formatName (Format format);

// The description of the built plug-in in the given format (the bundle paths come from the build).
bool describe (Format format, juce::PluginDescription& description, juce::String& error);

// A new instance, not yet prepared; null with an error text when it cannot be loaded.
std::unique_ptr<juce::AudioPluginInstance> create (Format format, double sampleRate, int blockSize,
                                                   juce::String& error);

// Drops the cached format objects before the framework shuts down.
void releaseFormats();

constexpr int numPluginParameters = 39;

// The hosted parameters without the host bypass switch that the VST3 wrapper adds and that the
// LV2 "enabled" port becomes, in the host's order (the layout order for VST3; LV2 hosts list
// properties in their own order).
juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance);

// Moves every plug-in parameter well away from its current value (switches and choices move to
// another entry), then lets one block carry the changes to the plug-in.
void moveParametersAway (juce::AudioPluginInstance& instance, juce::Random& random);

// Whether two hosted parameters hold the same setting. A host keeps the normalised value it
// sent while the plug-in snaps it to the parameter's steps, so discrete parameters are compared
// by step and continuous ones within `tolerance`.
bool sameSetting (juce::AudioProcessorParameter& expected, juce::AudioProcessorParameter& actual,
                  float tolerance, juce::String& difference);

// Sum of four sines (a major chord), different phase per channel.
juce::AudioBuffer<float> makeChord (int channels, int samples, double sampleRate);

// Uniform noise in -0.5..0.5.
juce::AudioBuffer<float> makeNoise (int channels, int samples, juce::Random& random);

struct OutputCheck
{
    juce::int64 samples = 0, nonFinite = 0, subnormal = 0;
    double sumOfSquares = 0.0;
    float peak = 0.0f;

    void add (const juce::AudioBuffer<float>& buffer, int channels, int start, int length);
    double rms() const { return samples > 0 ? std::sqrt (sumOfSquares / (double) samples) : 0.0; }
    bool clean() const { return nonFinite == 0 && subnormal == 0; }
    juce::String describe() const;
};

// Runs `audio` through the prepared instance in place, in blocks of `blockSize` (the last one may
// be shorter), and checks every output sample.
void processInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, int blockSize,
                      OutputCheck& check);

// Puts a hosted editor on the desktop in a window of its own and runs the message loop for
// `milliseconds`, as a host does while the window is open; hideWindow takes it off again. Under
// Xvfb the test main's X error handler must be in place (tests/XvfbWindows.h).
void showInWindow (juce::Component& editor, int milliseconds);
void hideWindow (juce::Component& editor);

// The mapped windows of exactly this size on the display, found through a connection of its own
// (none when the display cannot be reached).
std::vector<unsigned long> viewableWindowsOfSize (int width, int height);

// Whether two X window ids were made by the same client connection.
bool sameClient (unsigned long windowA, unsigned long windowB);
} // namespace HostedPlugin
