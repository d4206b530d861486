// The slot store on its own, over a bare parameter tree: the indexed listener path, the
// notification coalescing, the mask width and the construction-time fill of both slots.

#include <gtest/gtest.h>

#include "ParameterOnlyProcessor.h"
#include "SlotStoreTestAccess.h"
#include "processor/TrackedParameterListeners.h"
#include "state/SlotStore.h"

#include <vector>

namespace
{
struct SlotStoreTest : ::testing::Test
{
    ParameterOnlyProcessor owner;
    juce::CriticalSection lock;
    int runRequests = 0;
    SlotStore store { owner.tree, lock, [this] { ++runRequests; } };

    SlotStoreTest()
    {
        store.initialiseFromLiveState (true);
        SlotStoreTestAccess::closeSuppressionWindow (store);
        store.takeChangeMessageRequest();
        store.takeDirtyRecomputeRequest();
        runRequests = 0;
    }

    juce::RangedAudioParameter& param (int trackedIndex)
    {
        return *owner.tree.getParameter (trackedParameterIds[(size_t) trackedIndex]);
    }

    // Moves a parameter without notifying anyone, then tells the store as the listener would.
    void change (int trackedIndex, float valueInUnits)
    {
        auto& p = param (trackedIndex);
        p.setValue (p.convertTo0to1 (valueInUnits));
        store.parameterChanged (trackedIndex, valueInUnits);
    }
};
} // namespace

TEST_F (SlotStoreTest, ConstructionFillsBothSlotsWithTheLiveState)
{
    EXPECT_TRUE (store.isStateA());
    for (int slot = 0; slot < 2; ++slot)
    {
        EXPECT_TRUE (store.hasBaseline (slot));
        EXPECT_EQ (store.getDirtyMask (slot), 0u);
        EXPECT_EQ (store.getSlotPresetPath (slot), "Factory/Default");
        EXPECT_TRUE (store.isValidSlotState (SlotStoreTestAccess::storedBlock (store, slot)));
    }
    EXPECT_TRUE (SlotStoreTestAccess::slotsInitialised (store));

    std::vector<float> a, b;
    store.getSlotBaseline (0, a);
    store.getSlotBaseline (1, b);
    EXPECT_EQ (a, b);
}

TEST_F (SlotStoreTest, TheIndexedListenerPathSetsAndClearsEachBit)
{
    const auto mix = trackedIndexOf (ParamId::mix);
    const auto hpf = trackedIndexOf (ParamId::hpf);
    const auto counter = store.getStateChangeCounter();

    change (mix, 0.3f);
    EXPECT_EQ (store.getDirtyMask (0), juce::uint64 (1) << mix);
    EXPECT_EQ (store.getStateChangeCounter(), counter + 1); // zero to non-zero
    change (hpf, 250.0f);
    EXPECT_EQ (store.getDirtyMask (0), (juce::uint64 (1) << mix) | (juce::uint64 (1) << hpf));
    EXPECT_EQ (store.getStateChangeCounter(), counter + 1); // still non-zero: no notification

    change (mix, 1.0f);                         // back to the default
    change (hpf, 4.0f);                         // below 10 Hz is off, as the default
    EXPECT_EQ (store.getDirtyMask (0), 0u);
    EXPECT_EQ (store.getStateChangeCounter(), counter + 2);

    // Every change asks for a recompute; notifications owed between two polls give one message.
    EXPECT_EQ (runRequests, 4 + 1);
    EXPECT_TRUE (store.takeDirtyRecomputeRequest());
    EXPECT_TRUE (store.takeChangeMessageRequest());
    EXPECT_FALSE (store.takeChangeMessageRequest());
}

TEST_F (SlotStoreTest, EveryTrackedPositionReachesItsOwnBit)
{
    for (int i = 0; i < numTrackedParameters; ++i)
    {
        auto& p = param (i);
        const float other = p.getValue() > 0.5f ? 0.0f : 1.0f;
        p.setValue (other);
        store.parameterChanged (i, p.convertFrom0to1 (other));
        EXPECT_EQ (store.getDirtyMask (0), juce::uint64 (1) << i) << trackedParameterIds[(size_t) i];

        store.recomputeDirtyMask (0);
        EXPECT_EQ (store.getDirtyMask (0), juce::uint64 (1) << i) << "recompute agrees";

        store.captureBaseline (0);
    }

    // Positions outside the table change no mask.
    store.parameterChanged (-1, 0.0f);
    store.parameterChanged (numTrackedParameters, 0.0f);
    EXPECT_EQ (store.getDirtyMask (0), 0u);
}

TEST_F (SlotStoreTest, MasksNeverCarryBitsAboveTheTrackedOnes)
{
    const std::vector<float> baseline (numTrackedParameters, 0.5f);
    store.setSlotMetadata (1, "User/Wide", ~juce::uint64 (0), true, baseline);
    EXPECT_EQ (store.getDirtyMask (1), trackedBitsMask);

    store.setSlotMetadata (1, "User/Wide", ~juce::uint64 (0), false, baseline);
    EXPECT_EQ (store.getDirtyMask (1), 0u);
}

TEST_F (SlotStoreTest, ChangesInsideTheWindowOnlyAskForTheRecompute)
{
    store.suppressDirtyTracking (250);
    change (trackedIndexOf (ParamId::tilt), 3.0f);
    EXPECT_EQ (store.getDirtyMask (0), 0u);
    EXPECT_TRUE (store.takeDirtyRecomputeRequest());

    store.recomputeDirtyMask (0);
    EXPECT_EQ (store.getDirtyMask (0), juce::uint64 (1) << trackedIndexOf (ParamId::tilt));
}

TEST (TrackedParameterListeners, EachTrackedChangeArrivesWithItsPosition)
{
    ParameterOnlyProcessor owner;
    std::vector<int> seen;
    {
        TrackedParameterListeners listeners (owner.tree, [&seen] (int index, float) { seen.push_back (index); });

        for (auto* parameter : owner.getParameters())
            parameter->setValueNotifyingHost (parameter->getValue() > 0.5f ? 0.0f : 1.0f);
    }

    // Layout order is tracked order with bypassOn (not tracked) left out.
    std::vector<int> expected;
    for (int i = 0; i < numTrackedParameters; ++i)
        expected.push_back (i);
    EXPECT_EQ (seen, expected);

    // Once destroyed, nothing is registered any more.
    seen.clear();
    owner.tree.getParameter (ParamId::mix)->setValueNotifyingHost (0.25f);
    EXPECT_TRUE (seen.empty());
}
