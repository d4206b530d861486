// Runs the processor's audio callback inside a [[clang::nonblocking]] function under
// RealtimeSanitizer, at several layouts, rates and block sizes, with every parameter
// changing between blocks: from outside the real-time scope, as from a host's message thread,
// and from inside it with modified tracking on, as a host's automation does.

#include "processor/TarvoloAudioProcessor.h"
#include "tests/SlotStoreTestAccess.h"
#include "tools/OfflineRenderer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
void processOnAudioThread (TarvoloAudioProcessor& processor, juce::AudioBuffer<float>& buffer,
                           juce::MidiBuffer& midi) [[clang::nonblocking]]
{
    // The framework's callback is not annotated; RealtimeSanitizer checks what it does at run time.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
    processor.processBlock (buffer, midi);
#pragma clang diagnostic pop
}

// Automation on the audio thread: each tracked parameter takes a new value and the tree's
// listener for it runs, as the framework's parameter adapter calls it. (The adapter itself
// takes the framework's listener lock, which is outside this program.)
void automateOnAudioThread (TarvoloAudioProcessor& processor, juce::Random& random) [[clang::nonblocking]]
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
    auto& listeners = processor.getTrackedParameterListeners();
    for (int i = 0; i < numTrackedParameters; ++i)
    {
        auto* parameter = processor.parameters.getParameter (trackedParameterIds[(size_t) i]);
        const float normalised = random.nextFloat();
        parameter->setValue (normalised);
        listeners.listenerFor (i).parameterChanged (parameter->paramID, parameter->convertFrom0to1 (normalised));
    }
#pragma clang diagnostic pop
}

// Proves the sanitizer is live: an allocation inside the real-time scope must abort the run.
void* volatile selfTestSink = nullptr;

void allocateOnAudioThread() [[clang::nonblocking]]
{
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wfunction-effects"
    selfTestSink = std::malloc (64);
#pragma clang diagnostic pop
}

[[noreturn]] void fail (const char* what)
{
    std::fprintf (stderr, "%s\n", what);
    std::abort();
}

struct Case
{
    int inputs, outputs;
    double sampleRate;
    int blockSize;
};

void runCase (const Case& c, juce::Random& random)
{
    TarvoloAudioProcessor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.inputs));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (c.outputs));
    if (! processor.setBusesLayout (layout))
        std::abort();

    processor.setRateAndBufferSizeDetails (c.sampleRate, c.blockSize);
    processor.prepareToPlay (c.sampleRate, c.blockSize);

    auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, c.sampleRate, 0.5, 2);
    juce::AudioBuffer<float> buffer (std::max (c.inputs, c.outputs), c.blockSize);
    juce::MidiBuffer midi;
    auto& params = processor.getParameters();

    // Modified tracking counts every change from here on.
    SlotStoreTestAccess::closeSuppressionWindow (processor.getSlotStore());
    if (! processor.slotHasBaseline (processor.getCurrentSlot()))
        fail ("the current slot has no baseline, so modified tracking is off");

    const int blocks = (int) (c.sampleRate * 2.0) / c.blockSize;
    for (int b = 0; b < blocks; ++b)
    {
        if (b % 4 == 0)
            for (auto* p : params)
                p->setValueNotifyingHost (random.nextFloat());
        else if (b % 4 == 2)
            automateOnAudioThread (processor, random);
        else if (b % 4 == 3)
            for (auto* id : trackedParameterIds) // the framework's own notification, outside the scope
            {
                auto* parameter = processor.parameters.getParameter (id);
                parameter->sendValueChangedMessageToListeners (parameter->getValue());
            }

        const int start = (b * c.blockSize) % (input.getNumSamples() - c.blockSize);
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.copyFrom (ch, 0, input, ch % 2, start, c.blockSize);

        processOnAudioThread (processor, buffer, midi);
    }
    // The automation moved the mask; the message thread's recompute then agrees with it.
    const auto fromListener = processor.getSlotDirtyMask (processor.getCurrentSlot());
    processor.handleAsyncUpdate();
    if (fromListener == 0)
        fail ("the automation left no modified bit");
    if (processor.getSlotDirtyMask (processor.getCurrentSlot()) != fromListener)
        fail ("the listener's mask and the recomputed mask differ");

    processor.releaseResources();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc > 1 && std::string (argv[1]) == "--self-test")
    {
        allocateOnAudioThread();
        std::puts ("the sanitizer did not stop an allocation on the audio thread");
        return 0;
    }

    char home[] = "/tmp/tarvolo-rtsan-home-XXXXXX";
    if (mkdtemp (home) == nullptr)
        return 2;
    setenv ("HOME", home, 1);

    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    juce::Random random (7);

    const Case cases[] = {
        { 2, 2, 48000.0, 512 }, { 1, 2, 44100.0, 64 }, { 1, 1, 96000.0, 256 }, { 2, 2, 32000.0, 1024 },
    };
    for (const auto& c : cases)
        runCase (c, random);

    juce::File (home).deleteRecursively();
    std::puts ("processBlock stayed real-time safe in every case");
    return 0;
}
