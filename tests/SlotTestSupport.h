/*
 * Lets tests drive a processor through its parameters in their own units and read back what its
 * slots hold. Edits go in through setValueNotifyingHost, so listeners run as they do for a host,
 * and the outcome is read as dirty masks, baselines or stored blocks. Mask bits and baseline
 * entries share one index, the position in trackedParameterIds. An edit inside an open suppression
 * window sets no bit at once, so a test that checks a mask right after an edit closes the window
 * first.
 */
#pragma once

// Shared helpers of the slot, host state and randomise tests.

#include <gtest/gtest.h>

#include "processor/TarvoloAudioProcessor.h"
#include "SlotStoreTestAccess.h"

#include <memory>

namespace slottest
{
inline juce::RangedAudioParameter& parameter (TarvoloAudioProcessor& p, const juce::String& id)
{
    auto* found = p.parameters.getParameter (id);
    if (found == nullptr)
        ADD_FAILURE() << "no parameter " << id;
    return *found;
}

// Value in the parameter's own units.
inline float plain (TarvoloAudioProcessor& p, const juce::String& id)
{
    auto& param = parameter (p, id);
    return param.convertFrom0to1 (param.getValue());
}

inline void setPlain (TarvoloAudioProcessor& p, const juce::String& id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

// Ends any open suppression window, so that the next change counts as an edit at once.
inline void closeSuppressionWindow (TarvoloAudioProcessor& p)
{
    SlotStoreTestAccess::closeSuppressionWindow (p.getSlotStore());
}

inline juce::uint64 mask (TarvoloAudioProcessor& p, int slot)
{
    return p.getSlotDirtyMask (slot);
}

inline int bitOf (const char* id)
{
    for (size_t i = 0; i < trackedParameterIds.size(); ++i)
        if (juce::String (trackedParameterIds[i]) == id)
            return (int) i;
    ADD_FAILURE() << "not tracked: " << id;
    return 0;
}

inline juce::uint64 bit (const char* id)
{
    // The one is widened to 64 bits before the shift, since bit numbers run up to 37 and would
    // overflow an int.
    return juce::uint64 (1) << bitOf (id);
}

inline juce::MemoryBlock storedBlock (TarvoloAudioProcessor& p, int slot)
{
    return SlotStoreTestAccess::storedBlock (p.getSlotStore(), slot);
}

// The PARAM values of a slot state block, by id.
inline std::map<juce::String, double> blockValues (const juce::MemoryBlock& block)
{
    // Stays empty when the block doesn't parse, so a caller's at() then throws and its count()
    // gives 0.
    std::map<juce::String, double> values;
    if (auto xml = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        for (auto* child : xml->getChildIterator())
            values[child->getStringAttribute ("id")] = child->getDoubleAttribute ("value");
    return values;
}

inline std::array<float, numTrackedParameters> baseline (TarvoloAudioProcessor& p, int slot)
{
    std::vector<float> stored;
    p.getSlotBaseline (slot, stored);
    std::array<float, numTrackedParameters> values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = stored[i];
    return values;
}

// Every parameter's normalised value, in layout order.
inline std::vector<float> allValues (TarvoloAudioProcessor& p)
{
    std::vector<float> values;
    for (auto* param : p.getParameters())
        values.push_back (param->getValue());
    return values;
}

struct ProcessorFixture : ::testing::Test
{
    // Declared ahead of p, which binds to the object owned here; members are initialised in
    // declaration order.
    std::unique_ptr<TarvoloAudioProcessor> processor = std::make_unique<TarvoloAudioProcessor>();
    TarvoloAudioProcessor& p = *processor;
};
} // namespace slottest
