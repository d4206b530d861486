/*
 * Checks that a processor built as LV2 reports its parameter values to listeners without being
 * asked, while the other wrapper types tested stay silent. A recording listener is attached,
 * messages are pumped so that reports can arrive, and the recorded index-to-value map is compared
 * with the processor's parameters. The listener is attached before pumping and must be detached
 * before it goes out of scope, since it is destroyed ahead of the processor.
 */
#include <gtest/gtest.h>

#include "SlotTestSupport.h"

#include <map>
#include <memory>

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Stands in for the LV2 wrapper: it learns values only through the processor's listeners.
struct WrapperListener : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { heard[index] = value; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::map<int, float> heard;
};

std::unique_ptr<TarvoloAudioProcessor> makeProcessor (juce::AudioProcessor::WrapperType type)
{
    // The AudioProcessor constructor picks this type up, so it is set before construction and
    // reset afterwards to keep it from reaching processors built later.
    juce::AudioProcessor::setTypeOfNextNewPlugin (type);
    auto processor = std::make_unique<TarvoloAudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace

TEST (HostValueReporter, LV2HostHearsEveryCurrentValueAfterInstantiationAndRestore)
{
    auto p = makeProcessor (juce::AudioProcessor::wrapperType_LV2);
    WrapperListener wrapper;
    p->addListener (&wrapper); // as the wrapper does, after the processor exists

    pumpMessages (60);
    // Repeated reports of one index share an entry. A shortfall stops the test here because
    // operator[] below would insert 0.0f for an unheard index.
    ASSERT_EQ ((int) wrapper.heard.size(), p->getParameters().size());
    for (auto* parameter : p->getParameters())
        EXPECT_FLOAT_EQ (wrapper.heard[parameter->getParameterIndex()], parameter->getValue()) << parameter->getName (32);

    // A restore that leaves values as they were still reaches the host, and marks nothing modified.
    juce::MemoryBlock chunk;
    p->getStateInformation (chunk);
    wrapper.heard.clear();
    p->setStateInformation (chunk.getData(), (int) chunk.getSize());
    pumpMessages (60);
    EXPECT_EQ ((int) wrapper.heard.size(), p->getParameters().size());
    p->handleAsyncUpdate();
    EXPECT_EQ (slottest::mask (*p, 0), 0u);
    p->removeListener (&wrapper);
}

TEST (HostValueReporter, OtherWrappersReportNothingExtra)
{
    for (auto type : { juce::AudioProcessor::wrapperType_VST3, juce::AudioProcessor::wrapperType_Standalone,
                       juce::AudioProcessor::wrapperType_Undefined })
    {
        auto p = makeProcessor (type);
        WrapperListener wrapper;
        p->addListener (&wrapper);
        // Even an explicit request must reach no listener for these types.
        p->reportParameterValuesToHost();
        pumpMessages (60);
        EXPECT_TRUE (wrapper.heard.empty()) << juce::AudioProcessor::getWrapperTypeDescription (type);
        p->removeListener (&wrapper);
    }
}
