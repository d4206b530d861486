// Parameter changes from another thread (as host automation arrives on the audio thread) while
// the message thread switches slots, saves and restores the state. Built with
// -DTARVOLO_SANITIZE=thread this is the race check of the slot code.

#include "SlotTestSupport.h"

#include <atomic>
#include <cmath>
#include <thread>

using namespace slottest;

using SlotThreadSafety = ProcessorFixture;

TEST_F (SlotThreadSafety, ParameterTurnsRaceSlotSwitchesSavesAndRestores)
{
    p.prepareToPlay (48000.0, 256);

    std::vector<juce::RangedAudioParameter*> tracked;
    for (auto* id : trackedParameterIds)
        tracked.push_back (&parameter (p, id));

    juce::MemoryBlock saved;
    p.getStateInformation (saved);

    std::atomic<bool> messageThreadDone { false };
    std::atomic<int> turns { 0 };

    std::thread automation ([&]
    {
        juce::Random generator (17);
        // Bounded by the other side's work; the count cap only guards against a stuck peer.
        while (! messageThreadDone.load() && turns.load() < 5'000'000)
        {
            auto* param = tracked[(size_t) generator.nextInt ((int) tracked.size())];
            param->setValueNotifyingHost (generator.nextFloat());
            turns.fetch_add (1);
        }
    });

    constexpr int rounds = 400;
    for (int i = 0; i < rounds; ++i)
    {
        // Let the other thread make some progress between the heavier steps.
        const int target = turns.load() + 20;
        while (turns.load() < target && turns.load() < 5'000'000)
            std::this_thread::yield();

        if (i % 2 == 0)
            p.switchToStateB();
        else
            p.switchToStateA();

        // Keep the suppression window shut, so that the listener's mask updates really run
        // alongside everything below.
        closeSuppressionWindow (p);

        juce::MemoryBlock chunk;
        p.getStateInformation (chunk);
        if (i % 5 == 0)
        {
            p.setStateInformation (saved.getData(), (int) saved.getSize());
            closeSuppressionWindow (p);
        }
        if (i % 7 == 0)
            p.copySlotState (i % 2, 1 - i % 2);
        if (i % 11 == 0)
            p.resetSlotToDefaults (1 - p.getCurrentSlot());
        if (i % 13 == 0)
            p.setSlotPreset (p.getCurrentSlot(), "User/Race " + juce::String (i));

        closeSuppressionWindow (p);
        const int settle = turns.load() + 20;
        while (turns.load() < settle && turns.load() < 5'000'000)
            std::this_thread::yield();

        p.handleAsyncUpdate();

        for (int slot = 0; slot < 2; ++slot)
            ASSERT_EQ (mask (p, slot) >> numTrackedParameters, 0u);
        saved = chunk;
    }

    messageThreadDone.store (true);
    automation.join();
    EXPECT_GT (turns.load(), rounds * 20);

    // Once the other thread is quiet, the state is whole: both slots readable, and a save
    // restores into a fresh instance with the same values.
    for (int slot = 0; slot < 2; ++slot)
        EXPECT_TRUE (p.isValidSlotState (storedBlock (p, slot))) << slot;

    juce::MemoryBlock last;
    p.getStateInformation (last);
    TarvoloAudioProcessor fresh;
    fresh.setStateInformation (last.getData(), (int) last.getSize());
    // Compared in parameter units: a switch set from a raw host value keeps that raw value.
    for (auto* param : p.getParameters())
    {
        auto& ranged = *dynamic_cast<juce::RangedAudioParameter*> (param);
        const float expected = ranged.convertFrom0to1 (ranged.getValue());
        EXPECT_NEAR (plain (fresh, ranged.paramID), expected, 1e-4f * std::max (1.0f, std::abs (expected)))
            << ranged.paramID;
    }
    EXPECT_EQ (fresh.getCurrentSlot(), p.getCurrentSlot());
}
