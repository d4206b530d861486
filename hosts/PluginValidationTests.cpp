// A validator's pass over the hosted plug-in: sample rates and block sizes, blocks larger than
// prepared, automation in small sub-blocks, and state restore into a fresh instance.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

using HostedPlugin::Format;

namespace
{
std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = HostedPlugin::create (format, sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

void prepare (juce::AudioPluginInstance& instance, double sampleRate, int blockSize)
{
    instance.releaseResources();
    instance.prepareToPlay (sampleRate, blockSize);
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    return state;
}

// The plug-in's own chunk inside the framework host's VST3 state (the component's part).
juce::MemoryBlock componentChunkOf (const juce::MemoryBlock& hostState)
{
    juce::MemoryBlock chunk;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize()))
        if (auto* component = xml->getChildByName ("IComponent"))
            chunk.fromBase64Encoding (component->getAllSubText());
    return chunk;
}

std::string describeDifference (const juce::MemoryBlock& a, const juce::MemoryBlock& b)
{
    const auto* x = static_cast<const char*> (a.getData());
    const auto* y = static_cast<const char*> (b.getData());
    size_t i = 0;
    while (i < a.getSize() && i < b.getSize() && x[i] == y[i])
        ++i;

    const auto around = [i] (const char* data, size_t size)
    {
        std::string text;
        for (size_t k = i > 40 ? i - 40 : 0; k < std::min (size, i + 80); ++k)
            text += (data[k] >= 32 && data[k] < 127) ? data[k] : '.';
        return text;
    };
    return std::to_string (a.getSize()) + " and " + std::to_string (b.getSize()) + " bytes, first difference at "
         + std::to_string (i) + ":\n  before: " + around (x, a.getSize()) + "\n  after:  " + around (y, b.getSize());
}
} // namespace

TEST (Vst3Validation, ProcessesNoiseAtEveryRateAndBlockSize)
{
    const double sampleRates[] = { 44100.0, 48000.0, 96000.0 };
    const int blockSizes[] = { 64, 128, 256, 512, 1024 };
    juce::Random random (11);

    for (const double sampleRate : sampleRates)
    {
        auto instance = load (Format::vst3, sampleRate, 512);
        ASSERT_NE (instance, nullptr);

        for (const int blockSize : blockSizes)
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, blocks of " + juce::String (blockSize));
            prepare (*instance, sampleRate, blockSize);

            auto audio = HostedPlugin::makeNoise (2, (int) (sampleRate / 2), random);
            HostedPlugin::OutputCheck check;
            HostedPlugin::processInBlocks (*instance, audio, blockSize, check);

            EXPECT_TRUE (check.clean()) << check.describe();
            EXPECT_GT (check.rms(), 0.01) << check.describe();
        }
        instance->releaseResources();
    }
}

// A VST3 host must not exceed the block size it prepared with (the framework's VST3 wrapper
// copies each block into buffers of the prepared size), so a VST3 host that wants larger
// blocks prepares again while the plug-in is active.
TEST (Vst3Validation, PreparesAgainForLargerBlocks)
{
    auto instance = load (Format::vst3, 48000.0, 256);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 48000.0, 256);

    juce::Random random (13);
    auto first = HostedPlugin::makeNoise (2, 12000, random);
    HostedPlugin::OutputCheck check;
    HostedPlugin::processInBlocks (*instance, first, 256, check);

    instance->prepareToPlay (48000.0, 1024);
    auto second = HostedPlugin::makeNoise (2, 48000, random);
    HostedPlugin::processInBlocks (*instance, second, 1024, check);
    instance->releaseResources();

    EXPECT_TRUE (check.clean()) << check.describe();
    EXPECT_GT (check.rms(), 0.01) << check.describe();
}

// The framework's LV2 wrapper passes a block larger than prepared straight to the processor,
// which then works through it in chunks of the prepared size.
TEST (Lv2Validation, CopesWithBlocksLargerThanPrepared)
{
    auto instance = load (Format::lv2, 48000.0, 256);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, 48000.0, 256);

    juce::Random random (13);
    auto audio = HostedPlugin::makeNoise (2, 48000, random);
    HostedPlugin::OutputCheck check;
    HostedPlugin::processInBlocks (*instance, audio, 1024, check);
    instance->releaseResources();

    EXPECT_TRUE (check.clean()) << check.describe();
    EXPECT_GT (check.rms(), 0.01) << check.describe();
}

TEST (Vst3Validation, SurvivesAutomationOfEveryParameterInSubBlocks)
{
    constexpr double sampleRate = 48000.0;
    constexpr int subBlock = 32;
    auto instance = load (Format::vst3, sampleRate, 512);
    ASSERT_NE (instance, nullptr);
    prepare (*instance, sampleRate, 512);

    juce::Random random (17);
    auto audio = HostedPlugin::makeNoise (2, (int) sampleRate, random);
    const auto& parameters = instance->getParameters();
    ASSERT_GE (parameters.size(), HostedPlugin::numPluginParameters);

    juce::MidiBuffer midi;
    HostedPlugin::OutputCheck check;
    for (int start = 0; start + subBlock <= audio.getNumSamples(); start += subBlock)
    {
        for (auto* parameter : parameters)
            parameter->setValueNotifyingHost (random.nextFloat());

        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), 2, start, subBlock);
        instance->processBlock (block, midi);
        check.add (audio, 2, start, subBlock);
    }
    instance->releaseResources();

    EXPECT_TRUE (check.clean()) << check.describe();
}

TEST (Vst3Validation, SavesTheSameStateAfterARestore)
{
    auto first = load (Format::vst3, 48000.0, 512);
    ASSERT_NE (first, nullptr);
    prepare (*first, 48000.0, 512);

    juce::Random random (19);
    HostedPlugin::moveParametersAway (*first, random);

    const auto saved = stateOf (*first);
    ASSERT_GT (saved.getSize(), 0u);

    auto second = load (Format::vst3, 48000.0, 512);
    ASSERT_NE (second, nullptr);
    prepare (*second, 48000.0, 512);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    // That every setting comes back is checked for both formats by the host tests; here the
    // restored instance must also save exactly what it was given.
    const auto savedAgain = stateOf (*second);
    const auto chunk = componentChunkOf (saved), chunkAgain = componentChunkOf (savedAgain);
    ASSERT_GT (chunk.getSize(), 0u) << "no component chunk in the host's state";
    EXPECT_EQ (chunkAgain, chunk) << "the plug-in's chunk changed across a restore: " << describeDifference (chunk, chunkAgain);
    EXPECT_EQ (savedAgain, saved) << "the host's state changed across a restore: " << describeDifference (saved, savedAgain);
}
