/*
 * Loads the built plug-in through one shared set of format objects, made on first use, and gives
 * the tests the means to drive it: parameter changes, signals, block processing with output
 * counts, and editor windows. create() goes through describe(), which keeps a successful scan for
 * each format until releaseFormats(). The audio calls expect an instance that the caller has
 * already prepared. The window functions pump the framework's messages themselves, while the
 * window search looks at the display through an X connection of its own.
 */
#include "HostedPlugin.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

#include <cfloat>
#include <functional>
#include <vector>
#include <cmath>

namespace juce
{
// The framework's Linux message pump (its runDispatchLoopUntil needs modal loops, which are off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace HostedPlugin
{
namespace
{
// HostStateEnvelope.cpp repeats this URI in its property name, so the two have to change together.
constexpr const char* lv2Uri = "https://olvrin.audio/plugins/tarvolo";

struct Formats
{
    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
    // Index 0 is VST3 and 1 is LV2; an entry is null until a scan for that format has succeeded.
    std::unique_ptr<juce::PluginDescription> descriptions[2];
};

// Returns the pointer itself, not the object, so that releaseFormats() can reset it. A call after
// that builds new format objects with empty caches.
std::unique_ptr<Formats>& formats()
{
    static std::unique_ptr<Formats> instance;
    if (instance == nullptr)
        instance = std::make_unique<Formats>();
    return instance;
}

juce::AudioPluginFormat& formatFor (Format format)
{
    auto& f = *formats();
    return format == Format::vst3 ? static_cast<juce::AudioPluginFormat&> (f.vst3)
                                  : static_cast<juce::AudioPluginFormat&> (f.lv2);
}

juce::String identifierFor (Format format)
{
    // The VST3 host takes the bundle folder; the LV2 host looks plug-ins up by URI among the
    // bundles it found in ~/.lv2 and the system folders.
    return format == Format::vst3 ? juce::String (TARVOLO_VST3_BUNDLE) : juce::String (lv2Uri);
}
} // namespace

juce::String formatName (Format format)
{
    return format == Format::vst3 ? "VST3" : "LV2";
}

bool describe (Format format, juce::PluginDescription& description, juce::String& error)
{
    auto& cached = formats()->descriptions[format == Format::vst3 ? 0 : 1];
    if (cached == nullptr)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        formatFor (format).findAllTypesForFile (found, identifierFor (format));
        // A failed scan is not cached, so the next call scans again; `description` is left as it
        // was.
        if (found.isEmpty())
        {
            error = formatName (format) + " host found no plug-in at " + identifierFor (format);
            return false;
        }
        cached = std::make_unique<juce::PluginDescription> (*found.getFirst());
    }

    description = *cached;
    return true;
}

std::unique_ptr<juce::AudioPluginInstance> create (Format format, double sampleRate, int blockSize,
                                                   juce::String& error)
{
    juce::PluginDescription description;
    if (! describe (format, description, error))
        return nullptr;

    auto instance = formatFor (format).createInstanceFromDescription (description, sampleRate, blockSize, error);
    // The framework's own error text is kept when there is one, and the general text only fills
    // the gap.
    if (instance == nullptr && error.isEmpty())
        error = formatName (format) + " host could not create an instance";
    return instance;
}

void releaseFormats()
{
    // The static pointer would otherwise live until the process exits, after main's framework
    // initialiser is gone. With nothing loaded yet, formats() makes an object that is destroyed at
    // once, so callers need no check.
    formats().reset();
}

juce::Array<juce::AudioProcessorParameter*> pluginParameters (juce::AudioPluginInstance& instance)
{
    juce::Array<juce::AudioProcessorParameter*> result;
    // The instance owns these parameters, so the pointers are valid only as long as it lives.
    // Without a bypass parameter the comparison is against null and nothing is left out.
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            result.add (parameter);
    return result;
}

void moveParametersAway (juce::AudioPluginInstance& instance, juce::Random& random)
{
    for (auto* parameter : pluginParameters (instance))
    {
        const float start = parameter->getValue();
        const float away = 0.4f + 0.1f * random.nextFloat();
        parameter->setValueNotifyingHost (start >= 0.5f ? start - away : start + away);
    }

    // One buffer carries input and output, so it needs the larger of the two channel counts. The
    // instance must have been prepared for blocks of at least 512 samples.
    juce::AudioBuffer<float> silence (std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 512);
    silence.clear();
    juce::MidiBuffer midi;
    instance.processBlock (silence, midi);
}

bool sameSetting (juce::AudioProcessorParameter& expected, juce::AudioProcessorParameter& actual,
                  float tolerance, juce::String& difference)
{
    const float a = expected.getValue(), b = actual.getValue();
    const int steps = expected.getNumSteps();
    // Continuous parameters can report a huge step count, which the upper limit keeps out of the
    // step comparison. Fewer than two steps would multiply both values by zero or less, so those
    // go by tolerance too.
    const bool discrete = expected.isDiscrete() && steps >= 2 && steps < 1000;
    // With 5 steps, 0.30 sent by the host and 0.25 held by the plug-in become 1.2 and 1.0, both
    // step 1, and count as equal.
    const bool same = discrete ? juce::roundToInt (a * (float) (steps - 1)) == juce::roundToInt (b * (float) (steps - 1))
                               : std::abs (a - b) <= tolerance;
    if (! same)
        difference = expected.getName (1024) + ": " + juce::String (b) + " (" + actual.getCurrentValueAsText()
                   + ") instead of " + juce::String (a) + " (" + expected.getCurrentValueAsText() + ")";
    return same;
}

juce::AudioBuffer<float> makeChord (int channels, int samples, double sampleRate)
{
    juce::AudioBuffer<float> audio (channels, samples);
    const double hz[] = { 220.0, 277.18, 329.63, 440.0 };
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
        {
            double x = 0.0;
            // Four sines of 0.15 keep the sum within 0.6 of zero, so the chord itself cannot clip.
            for (double f : hz)
                x += 0.15 * std::sin (juce::MathConstants<double>::twoPi * f * i / sampleRate + 0.3 * c);
            audio.setSample (c, i, (float) x);
        }
    return audio;
}

juce::AudioBuffer<float> makeNoise (int channels, int samples, juce::Random& random)
{
    juce::AudioBuffer<float> audio (channels, samples);
    // One channel is filled after the other, so a generator in the same state gives the same noise
    // only for the same channel count and length.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            audio.setSample (c, i, random.nextFloat() - 0.5f);
    return audio;
}

void OutputCheck::add (const juce::AudioBuffer<float>& buffer, int channels, int start, int length)
{
    for (int c = 0; c < channels; ++c)
    {
        const float* x = buffer.getReadPointer (c, start);
        for (int i = 0; i < length; ++i)
        {
            const float v = x[i];
            if (! std::isfinite (v))
            {
                ++nonFinite;
                // A NaN or infinity would spoil the sum for good, so it stays out of peak and sum.
                // It still counts in `samples`, and so weighs as silence in rms().
                continue;
            }
            // Zero is also below FLT_MIN but is not subnormal, hence the first test.
            if (v != 0.0f && std::abs (v) < FLT_MIN)
                ++subnormal;
            peak = std::max (peak, std::abs (v));
            sumOfSquares += (double) v * (double) v;
        }
    }
    // The cast comes before the multiplication, so the product is formed in 64 bits. The totals
    // add up over calls, which lets one check cover a whole run.
    samples += (juce::int64) channels * length;
}

juce::String OutputCheck::describe() const
{
    return juce::String (samples) + " samples, " + juce::String (nonFinite) + " not finite, "
         + juce::String (subnormal) + " subnormal, peak " + juce::String (peak) + ", rms " + juce::String (rms());
}

void processInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, int blockSize,
                      OutputCheck& check)
{
    juce::MidiBuffer midi;
    const int channels = audio.getNumChannels();
    // The block size must be above zero, or `start` never advances. With 1000 samples and blocks
    // of 512 the lengths are 512 and 488.
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        const int length = std::min (blockSize, audio.getNumSamples() - start);
        // This buffer only refers to the samples of `audio` from `start` on, so the plug-in writes
        // straight into `audio`, where the check then reads them. Channels beyond the plug-in's
        // outputs are left out of the check.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), channels, start, length);
        instance.processBlock (block, midi);
        check.add (audio, std::min (channels, instance.getTotalNumOutputChannels()), start, length);
    }
}
void showInWindow (juce::Component& editor, int milliseconds)
{
    editor.setTopLeftPosition (40, 40);
    editor.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible (true);
    editor.toFront (false);

    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    // The queue is pumped at least once, even for zero milliseconds. The short sleep when nothing
    // is pending keeps the wait from using a full processor core.
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

std::vector<unsigned long> viewableWindowsOfSize (int width, int height)
{
    using OpenDisplay = Display* (*) (const char*);
    using CloseDisplay = int (*) (Display*);
    using QueryTree = int (*) (Display*, Window, Window*, Window*, Window**, unsigned int*);
    using GetAttributes = int (*) (Display*, Window, XWindowAttributes*);
    using Free = int (*) (void*);
    using Sync = int (*) (Display*, int);

    // The functions are looked up at run time, so this code needs only the X11 header and no link
    // to the library.
    auto* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (lib == nullptr)
        return {};
    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (lib, "XOpenDisplay"));
    auto closeDisplay = reinterpret_cast<CloseDisplay> (dlsym (lib, "XCloseDisplay"));
    auto queryTree = reinterpret_cast<QueryTree> (dlsym (lib, "XQueryTree"));
    auto getAttributes = reinterpret_cast<GetAttributes> (dlsym (lib, "XGetWindowAttributes"));
    auto xFree = reinterpret_cast<Free> (dlsym (lib, "XFree"));
    auto sync = reinterpret_cast<Sync> (dlsym (lib, "XSync"));
    if (openDisplay == nullptr || closeDisplay == nullptr || queryTree == nullptr || getAttributes == nullptr
        || xFree == nullptr || sync == nullptr)
        return {};

    auto* display = openDisplay (nullptr);
    if (display == nullptr)
        return {};
    sync (display, False);

    std::vector<unsigned long> found;
    // A std::function lets the lambda call itself. Every window in the tree is tested, so a frame
    // and its child of the same size both appear in the result.
    std::function<void (Window)> visit = [&] (Window window) {
        XWindowAttributes attributes {};
        // IsViewable means that the window and all its ancestors are mapped. A window may vanish
        // between being listed and being read; the zero result then passes over it, provided the X
        // error handler in place returns.
        if (getAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable
            && attributes.width == width && attributes.height == height)
            found.push_back ((unsigned long) window);
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int numChildren = 0;
        if (queryTree (display, window, &root, &parent, &children, &numChildren) == 0)
            return;
        for (unsigned int i = 0; i < numChildren; ++i)
            visit (children[i]);
        // Xlib allocates the child list, so it must be freed with XFree; it is null for a window
        // without children.
        if (children != nullptr)
            xFree (children);
    };
    visit (DefaultRootWindow (display));
    closeDisplay (display);
    return found;
}

bool sameClient (unsigned long windowA, unsigned long windowB)
{
    // The X server gives each client connection its own base of resource ids; the low 21 bits
    // number the client's resources.
    constexpr unsigned long resourceBits = 21;
    // For example, 0x2400007 and 0x25fffff both give 18 and share a client, while 0x2600001 gives
    // 19.
    return (windowA >> resourceBits) == (windowB >> resourceBits);
}

void hideWindow (juce::Component& editor)
{
    editor.setVisible (false);
    // This destroys the native window but not the component, which stays with the caller and can
    // be shown again.
    editor.removeFromDesktop();
}
} // namespace HostedPlugin
