// Cost of the audio callback, reported as a real-time factor (audio seconds per CPU second).

#include <benchmark/benchmark.h>

#include "processor/ChorusEngine.h"
#include "processor/TarvoloAudioProcessor.h"
#include "tools/OfflineRenderer.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <malloc.h>
#include <map>
#include <string>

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

// The measured call, out of line so that a profiler can count the timed blocks alone
// (valgrind --tool=callgrind --toggle-collect='*timedProcessBlock*').
[[gnu::noinline]] void timedProcessBlock (TarvoloAudioProcessor& processor, juce::AudioBuffer<float>& block,
                                          juce::MidiBuffer& midi)
{
    processor.processBlock (block, midi);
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
    // A fixed seed, so the Random LFO's holds, and with them the work, are the same in every run.
    processor.getChorusEngine().random.setSeed (0x7a1f00d);
    processor.prepareToPlay (sampleRate, blockSize);

    auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, sampleRate, 1.0, 2);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int position = 0;
    auto nextInput = [&]
    {
        if (position + blockSize > input.getNumSamples())
            position = 0;
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, input, c, position, blockSize);
        position += blockSize;
    };

    // Half a second first, so the figures are the steady state, not the start of each stage.
    for (int done = 0; done < (int) (0.5 * sampleRate); done += blockSize)
    {
        nextInput();
        processor.processBlock (block, midi);
    }

    for (auto _ : state)
    {
        nextInput();
        timedProcessBlock (processor, block, midi);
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

// Heap taken by one prepared instance at 48 kHz (delay lines, buffers, parameters), in bytes.
void instanceMemoryBench (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto before = mallinfo2().uordblks;
        auto processor = std::make_unique<TarvoloAudioProcessor>();
        processor->setRateAndBufferSizeDetails (sampleRate, 512);
        processor->prepareToPlay (sampleRate, 512);
        const auto after = mallinfo2().uordblks;
        state.counters["bytes"] = (double) (after - before);
        benchmark::DoNotOptimize (processor.get());
    }
}

// The console report, then one line per patch and block size: real-time factor and cost relative
// to the framework chorus at the same block size (medians when repetitions are asked for).
class CostReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "median")
                continue;
            const auto counter = run.counters.find ("realtime_x");
            if (counter == run.counters.end())
                continue;
            auto name = run.run_name.function_name + "/" + run.run_name.args;
            auto& slot = factors[name];
            if (aggregate || ! slot.fromMedian)
                slot = { counter->second.value, aggregate, run.report_label };
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        auto& out = GetOutputStream();
        out << "\nreal-time factor and cost relative to juce::dsp::Chorus<float>\n";
        for (const auto& [name, entry] : factors)
        {
            if (name.rfind ("processBlockBench", 0) != 0)
                continue;
            const auto blockArg = name.substr (name.rfind ('/') + 1);
            const auto chorus = factors.find ("juceChorusBench/" + blockArg);
            out << "  " << entry.label << " / " << blockArg << ": " << entry.factor << "x";
            if (chorus != factors.end() && entry.factor > 0.0)
                out << ", cost " << chorus->second.factor / entry.factor << " choruses (chorus "
                    << chorus->second.factor << "x)";
            out << "\n";
        }
    }

private:
    struct Entry
    {
        double factor = 0.0;
        bool fromMedian = false;
        std::string label;
    };
    std::map<std::string, Entry> factors;
};
} // namespace

BENCHMARK (processBlockBench)->ArgsProduct ({ { 0, 1, 2 }, { 512, 64 } })->Unit (benchmark::kMicrosecond);
BENCHMARK (juceChorusBench)->Arg (512)->Arg (64)->Unit (benchmark::kMicrosecond);
BENCHMARK (instanceMemoryBench)->Iterations (1)->Unit (benchmark::kMillisecond);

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
        CostReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);
    }
    benchmark::Shutdown();
    return 0;
}
