// Cost of the audio callback, reported as a real-time factor (audio seconds per CPU second).

#include <benchmark/benchmark.h>

#include "processor/TarvoloAudioProcessor.h"
#include "tools/OfflineRenderer.h"

#include <juce_events/juce_events.h>

#include <cstdlib>

namespace
{
constexpr double sampleRate = 48000.0;

struct Patch
{
    const char* name;
    std::vector<OfflineRenderer::ParameterSetting> settings;
};

const std::vector<Patch>& patches()
{
    static const std::vector<Patch> list {
        { "default", {} },
        { "heavy",
          { { "powerOne", 1 }, { "powerTwo", 1 }, { "tarvOne", 1 }, { "tarvTwo", 1 }, { "waveformOne", 4 },
            { "waveformTwo", 4 }, { "swirlOne", 0.9f }, { "swirlTwo", 0.9f }, { "detuneOne", 1 },
            { "detuneTwo", 1 } } },
        { "full",
          { { "powerOne", 1 }, { "powerTwo", 1 }, { "tarvOne", 1 }, { "tarvTwo", 1 }, { "reactOne", 1 },
            { "reactTwo", 1 }, { "vintage", 1 }, { "sat", 0.5f }, { "hpf", 120 }, { "lpf", 9000 },
            { "width", 1.5f } } },
    };
    return list;
}

void processBlockBench (benchmark::State& state)
{
    const auto& patch = patches()[(size_t) state.range (0)];
    const int blockSize = (int) state.range (1);
    state.SetLabel (patch.name);

    TarvoloAudioProcessor processor;
    juce::String error;
    OfflineRenderer::applyParameterSettings (processor.parameters, patch.settings, error);
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, sampleRate, 1.0, 2);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > input.getNumSamples())
            position = 0;
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, position, blockSize);
        position += blockSize;
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}

void juceChorusBench (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    juce::dsp::Chorus<float> chorus;
    chorus.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
    chorus.setRate (0.8f);
    chorus.setDepth (0.5f);
    chorus.setCentreDelay (7.0f);
    chorus.setFeedback (0.2f);
    chorus.setMix (0.5f);

    auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, sampleRate, 1.0, 2);
    juce::AudioBuffer<float> block (2, blockSize);
    int position = 0;

    for (auto _ : state)
    {
        if (position + blockSize > input.getNumSamples())
            position = 0;
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, position, blockSize);
        position += blockSize;
        juce::dsp::AudioBlock<float> audioBlock (block);
        chorus.process (juce::dsp::ProcessContextReplacing<float> (audioBlock));
        benchmark::DoNotOptimize (block.getReadPointer (0));
    }

    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_x"] = benchmark::Counter (audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (processBlockBench)->ArgsProduct ({ { 0, 1, 2 }, { 512, 64 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (juceChorusBench)->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    // Keep the benchmark's preset folders out of the real home folder.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tarvolo-bench-home");
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    benchmark::Initialize (&argc, argv);
    {
        // Ends before static destruction begins: a function-local static initialiser was destroyed
        // after statics its shutdown still used, and the run crashed on exit.
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
