// A/B slots: switching, copying, resetting, preset keys, metadata, the parameter listener's
// dirty masks and the suppression window.

#include "SlotTestSupport.h"
#include "processor/ChorusEngine.h"

#include "state/PresetLibrary.h"
#include "state/SuppressionWindow.h"

using namespace slottest;

using SlotTest = ProcessorFixture;

namespace
{
struct ChangeCounter : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
};
} // namespace

TEST_F (SlotTest, StartsOnSlotAWithTheDefaultInBoth)
{
    EXPECT_TRUE (p.isStateA());
    for (int slot = 0; slot < 2; ++slot)
    {
        EXPECT_EQ (p.getSlotPresetPath (slot), "Factory/Default");
        EXPECT_EQ (mask (p, slot), 0u);
        EXPECT_TRUE (p.slotHasBaseline (slot));
    }
    EXPECT_EQ (baseline (p, 0), baseline (p, 1));
}

TEST_F (SlotTest, SwitchingTwiceReturnsEachSlotsValues)
{
    // Bypass is set once, on slot A, and must read 1 after each switch below: it belongs to the
    // processor and not to a slot.
    setPlain (p, "bypassOn", 1.0f);
    setPlain (p, "mix", 0.3f);
    setPlain (p, "hpf", 200.0f);
    setPlain (p, "waveformOne", 3.0f);

    p.switchToStateB();
    ASSERT_FALSE (p.isStateA());
    EXPECT_FLOAT_EQ (plain (p, "mix"), 1.0f); // slot B still holds the default
    EXPECT_FLOAT_EQ (plain (p, "hpf"), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, "bypassOn"), 1.0f);
    // The engine's own index has to follow the switch as well, here from the 3 set on slot A to
    // slot B's 0.
    EXPECT_EQ (p.getChorusEngine().sections[0].waveformIndex.load(), 0);

    setPlain (p, "mix", 0.8f);
    setPlain (p, "tilt", -2.5f);

    p.switchToStateA();
    ASSERT_TRUE (p.isStateA());
    EXPECT_FLOAT_EQ (plain (p, "mix"), 0.3f);
    EXPECT_FLOAT_EQ (plain (p, "hpf"), 200.0f);
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 0.0f);
    EXPECT_FLOAT_EQ (plain (p, "waveformOne"), 3.0f);
    EXPECT_EQ (p.getChorusEngine().sections[0].waveformIndex.load(), 3);
    EXPECT_FLOAT_EQ (plain (p, "bypassOn"), 1.0f);

    p.switchToStateB();
    EXPECT_FLOAT_EQ (plain (p, "mix"), 0.8f);
    EXPECT_FLOAT_EQ (plain (p, "tilt"), -2.5f);
    EXPECT_FLOAT_EQ (plain (p, "bypassOn"), 1.0f);

    // Slot A's block was written when A was left. The tolerance covers 0.3f being a float, about
    // 1e-8 away from the double 0.3.
    const auto storedA = blockValues (storedBlock (p, 0));
    EXPECT_NEAR (storedA.at ("mix"), 0.3, 1e-6);
    EXPECT_EQ (storedA.count ("bypassOn"), 0u);
}

TEST_F (SlotTest, SwitchingToTheCurrentSlotDoesNothing)
{
    setPlain (p, "mix", 0.3f);
    // Both are taken after the edit, so only the switch itself could make them differ below.
    const auto counter = p.getStateChangeCounter();
    const auto before = storedBlock (p, 0);

    p.switchToStateA();

    EXPECT_TRUE (p.isStateA());
    EXPECT_EQ (p.getStateChangeCounter(), counter);
    EXPECT_FLOAT_EQ (plain (p, "mix"), 0.3f);
    EXPECT_EQ (storedBlock (p, 0), before);
}

TEST_F (SlotTest, SwitchingToAnEmptySlotKeepsTheCurrentOne)
{
    // With an empty block there is nothing to load, so the switch has to give up and leave slot A
    // current.
    SlotStoreTestAccess::setStoredBlock (p.getSlotStore(), 1, {});
    setPlain (p, "mix", 0.3f);
    const auto values = allValues (p);

    p.switchToStateB();

    EXPECT_TRUE (p.isStateA());
    EXPECT_EQ (allValues (p), values);
    // The slot that was left has been refreshed nonetheless.
    EXPECT_NEAR (blockValues (storedBlock (p, 0)).at ("mix"), 0.3, 1e-6);
}

TEST_F (SlotTest, ChangesInsideTheWindowWaitForTheRecompute)
{
    // Any window left from construction is closed before a new one opens, so the edit below falls
    // inside a window of known length.
    closeSuppressionWindow (p);
    p.suppressDirtyTracking (SuppressionWindow::longestMs);

    setPlain (p, "mix", 0.3f);
    // Inside the window the listener leaves the mask alone and only requests a recompute.
    EXPECT_EQ (mask (p, 0), 0u);
    EXPECT_TRUE (SlotStoreTestAccess::dirtyRecomputeRequested (p.getSlotStore()));

    const auto counter = p.getStateChangeCounter();
    // Called directly instead of waiting for the message loop. The recompute compares the live
    // values with the baseline, finds mix, and moves the counter because the mask leaves zero.
    p.handleAsyncUpdate();
    EXPECT_EQ (mask (p, 0), bit ("mix"));
    EXPECT_GT (p.getStateChangeCounter(), counter);
    EXPECT_FALSE (SlotStoreTestAccess::dirtyRecomputeRequested (p.getSlotStore()));
}

TEST_F (SlotTest, BitsFollowEditsAndClearAtTheBaselineResolution)
{
    ChangeCounter listener;
    p.addChangeListener (&listener);
    closeSuppressionWindow (p);
    // Flushes whatever construction left pending, so that after the reset of count only the edits
    // below can reach the listener.
    p.handleAsyncUpdate();
    p.dispatchPendingMessages();
    listener.count = 0;

    const auto counter = p.getStateChangeCounter();
    setPlain (p, "tilt", 1.0f);
    EXPECT_EQ (mask (p, 0), bit ("tilt"));
    EXPECT_EQ (p.getStateChangeCounter(), counter + 1); // zero to non-zero

    setPlain (p, "hpf", 300.0f);
    EXPECT_EQ (mask (p, 0), bit ("tilt") | bit ("hpf"));
    EXPECT_EQ (p.getStateChangeCounter(), counter + 1); // still non-zero: no notification

    setPlain (p, "hpf", 5.0f); // off again, as in the baseline
    EXPECT_EQ (mask (p, 0), bit ("tilt"));

    setPlain (p, "tilt", 0.04f); // within 0.1 dB of the baseline's 0 dB
    EXPECT_EQ (mask (p, 0), 0u);
    // The second step is the mask's return to zero. Clearing the hpf bit alone added none, as tilt
    // was still set.
    EXPECT_EQ (p.getStateChangeCounter(), counter + 2);

    p.handleAsyncUpdate();
    p.dispatchPendingMessages();
    // Two notifications were due, but nothing was delivered until the dispatch just above, so they
    // arrive merged into one callback.
    EXPECT_EQ (listener.count, 1);
    EXPECT_EQ (mask (p, 0), 0u);
    // The listener is a local and the processor outlives it, so it must be taken off before the
    // test returns.
    p.removeChangeListener (&listener);
}

TEST_F (SlotTest, EditsOfTheOtherSlotsParametersOnlyTouchTheCurrentMask)
{
    closeSuppressionWindow (p);
    p.switchToStateB();
    // Closed again after the switch, as a window opened by the switch would hold back the bit of
    // the next edit.
    closeSuppressionWindow (p);
    setPlain (p, "sat", 0.5f);
    EXPECT_EQ (mask (p, 1), bit ("sat"));
    EXPECT_EQ (mask (p, 0), 0u);
}

TEST_F (SlotTest, ListenerStoresTheRequestedWaveform)
{
    // Fractions are cut off, so 4.7 gives 4 and 2.9 gives 2. Values outside the range end at 0 or
    // 4, and NaN gives 0.
    const struct
    {
        const char* id;
        float value;
        int section, expected;
    } cases[] = { { "waveformOne", 4.7f, 0, 4 }, { "waveformOne", -0.5f, 0, 0 }, { "waveformTwo", 2.9f, 1, 2 },
                  { "waveformTwo", 99.0f, 1, 4 }, { "waveformOne", std::nanf (""), 0, 0 } };

    for (const auto& c : cases)
    {
        // Starts from -1, which no case expects, so an expected 0 proves that the listener really
        // stored it.
        p.getChorusEngine().sections[(size_t) c.section].waveformIndex.store (-1);
        // Called directly, because going through the parameter would bring 99 or -0.5 into range
        // before the listener saw it.
        p.parameterChanged (c.id, c.value);
        EXPECT_EQ (p.getChorusEngine().sections[(size_t) c.section].waveformIndex.load(), c.expected) << c.id << " " << c.value;
    }
}

TEST_F (SlotTest, ListenerLeavesASlotWithoutBaselineAlone)
{
    closeSuppressionWindow (p);
    // Without a baseline there is nothing to compare with, so neither the listener nor the
    // recompute may set a bit.
    SlotStoreTestAccess::setHasBaseline (p.getSlotStore(), 0, false);
    setPlain (p, "mix", 0.2f);
    EXPECT_EQ (mask (p, 0), 0u);
    p.handleAsyncUpdate();
    EXPECT_EQ (mask (p, 0), 0u);
}

TEST_F (SlotTest, CopyBetweenSlots)
{
    // Copying a slot onto itself counts as a success.
    EXPECT_TRUE (p.copySlotState (0, 0));

    closeSuppressionWindow (p);
    // Setting the preset captures the baseline before the two edits, which is why exactly those
    // two bits are set afterwards.
    p.setSlotPreset (0, "User/Copied");
    setPlain (p, "mix", 0.4f);
    setPlain (p, "vintage", 1.0f);
    const auto maskA = mask (p, 0);
    ASSERT_EQ (maskA, bit ("mix") | bit ("vintage"));

    EXPECT_TRUE (p.copySlotState (-3, 9)); // clamped: A to B
    EXPECT_EQ (p.getSlotPresetPath (1), "User/Copied");
    // The mask is only meaningful next to the baseline it was measured against, so both must
    // travel with the values.
    EXPECT_EQ (mask (p, 1), maskA);
    EXPECT_EQ (baseline (p, 1), baseline (p, 0));
    EXPECT_NEAR (blockValues (storedBlock (p, 1)).at ("mix"), 0.4, 1e-6);
    EXPECT_TRUE (p.isStateA());

    // Copying into the current slot applies the values and keeps the bypass.
    p.switchToStateB();
    setPlain (p, "mix", 0.9f);
    setPlain (p, "bypassOn", 1.0f);
    EXPECT_TRUE (p.copySlotState (0, 1));
    EXPECT_FLOAT_EQ (plain (p, "mix"), 0.4f);
    EXPECT_FLOAT_EQ (plain (p, "bypassOn"), 1.0f);
}

TEST_F (SlotTest, CopyFromAnUnreadableSlotChangesNothing)
{
    // Four bytes are too few for the header that getXmlFromBinary looks for, so the source can't
    // be read. The copy must fail before it touches the target's preset key.
    SlotStoreTestAccess::setStoredBlock (p.getSlotStore(), 1, juce::MemoryBlock ("junk", 4));
    p.setSlotPreset (0, "User/Keep");
    EXPECT_FALSE (p.copySlotState (1, 0));
    EXPECT_EQ (p.getSlotPresetPath (0), "User/Keep");
}

TEST_F (SlotTest, ResettingTheOtherSlotDefersItsBaseline)
{
    setPlain (p, "mix", 0.25f);
    p.switchToStateB();
    setPlain (p, "mix", 0.5f);
    // Gives slot B a key other than the default, so that the reset visibly puts it back.
    p.setSlotPreset (1, "User/Something");
    p.switchToStateA();
    setPlain (p, "tilt", 3.0f);

    ASSERT_TRUE (p.resetSlotToDefaults (1));
    // The reset slot has no baseline until it is next switched to. Its mask stays 0 in the
    // meantime.
    EXPECT_FALSE (p.slotHasBaseline (1));
    EXPECT_EQ (p.getSlotPresetPath (1), "Factory/Default");
    EXPECT_EQ (mask (p, 1), 0u);
    EXPECT_FLOAT_EQ (plain (p, "mix"), 0.25f); // the current slot is untouched
    EXPECT_FLOAT_EQ (plain (p, "tilt"), 3.0f);

    p.switchToStateB();
    EXPECT_TRUE (p.slotHasBaseline (1));
    EXPECT_EQ (mask (p, 1), 0u);
    // Bypass is left out because a switch doesn't set it. The cast is needed to reach paramID and
    // the range conversions.
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param); ranged != nullptr && ranged->paramID != "bypassOn")
        {
            // The default goes through the parameter's units and back, so it is snapped to the
            // range's steps just as an applied value is.
            EXPECT_NEAR (param->getValue(), ranged->convertTo0to1 (ranged->convertFrom0to1 (param->getDefaultValue())), 1e-6)
                << ranged->paramID;
        }
}

TEST_F (SlotTest, ResettingTheCurrentSlotCapturesTheDefaults)
{
    closeSuppressionWindow (p);
    setPlain (p, "bypassOn", 1.0f);
    setPlain (p, "mix", 0.25f);
    p.setSlotPreset (0, "User/X");
    ASSERT_TRUE (p.resetSlotToDefaults (0));
    EXPECT_FLOAT_EQ (plain (p, "mix"), 1.0f);
    EXPECT_FLOAT_EQ (plain (p, "bypassOn"), 1.0f);
    EXPECT_EQ (p.getSlotPresetPath (0), "Factory/Default");
    EXPECT_TRUE (p.slotHasBaseline (0));
    // A recompute against the new baseline must find nothing, which shows that the baseline was
    // captured from the defaults and not from the edited mix.
    p.handleAsyncUpdate();
    EXPECT_EQ (mask (p, 0), 0u);
}

TEST_F (SlotTest, SetSlotPresetAlwaysRecapturesTheBaseline)
{
    closeSuppressionWindow (p);
    setPlain (p, "mix", 0.6f);
    ASSERT_NE (mask (p, 0), 0u);

    const auto counter = p.getStateChangeCounter();
    // After trimming this is the key the slot already has, yet the baseline is taken again and the
    // mask cleared.
    p.setSlotPreset (0, "  Factory/Default  ");
    EXPECT_EQ (p.getSlotPresetPath (0), "Factory/Default");
    EXPECT_EQ (mask (p, 0), 0u);
    EXPECT_GT (p.getStateChangeCounter(), counter);
    // Baselines hold normalised values, so the entry is converted to the parameter's units before
    // it is compared.
    EXPECT_NEAR (parameter (p, "mix").convertFrom0to1 (baseline (p, 0)[(size_t) bitOf ("mix")]), 0.6, 1e-6);

    // The baseline for mix is now 0.6, so going back to the default of 1.0 is what counts as an
    // edit.
    setPlain (p, "mix", 1.0f);
    EXPECT_EQ (mask (p, 0), bit ("mix"));
}

TEST_F (SlotTest, SlotMetadataFillsShortBaselinesWithTheBottom)
{
    std::vector<float> ten (10, 0.5f);
    // The mask passed in has 40 bits set, two more than there are tracked parameters, and those
    // two must be dropped. A key of blanks becomes the default key.
    p.setSlotMetadata (1, "  ", 0xFFFFFFFFFFull, true, ten);

    EXPECT_EQ (p.getSlotPresetPath (1), "Factory/Default");
    EXPECT_EQ (mask (p, 1), (juce::uint64 (1) << 38) - 1);
    const auto values = baseline (p, 1);
    for (int i = 0; i < numTrackedParameters; ++i)
    {
        const juce::String id (trackedParameterIds[(size_t) i]);
        // Entries 0 to 9 were given as 0.5 and entries 10 to 37 are filled with 0. Both are
        // sanitised, since a stepped parameter may not be able to hold 0.5.
        const float expected = p.sanitiseParameterValue (id, i < 10 ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ (values[(size_t) i], expected) << id;
    }

    // Without a baseline the given mask of 0x3 is discarded. The values are still stored, clamped
    // to 0 to 1, so -1 becomes 0 and 7 becomes 1.
    p.setSlotMetadata (1, "User/A", 0x3, false, { -1.0f, 7.0f });
    EXPECT_EQ (mask (p, 1), 0u);
    EXPECT_FALSE (p.slotHasBaseline (1));
    EXPECT_FLOAT_EQ (baseline (p, 1)[0], 0.0f);
    EXPECT_FLOAT_EQ (baseline (p, 1)[1], 1.0f);

    std::vector<float> read;
    p.getSlotBaseline (1, read);
    EXPECT_EQ (read.size(), 38u);
}

TEST_F (SlotTest, SlotStateBlocksAreNormalised)
{
    juce::MemoryBlock current;
    ASSERT_TRUE (p.getSlotState (0, current));
    const auto values = blockValues (current);
    EXPECT_EQ (values.size(), 38u);
    EXPECT_EQ (values.count ("bypassOn"), 0u);

    // A sparse state with one parameter out of range. Storing it must add the other 37 values,
    // bring mix from 5.0 down to 1.0 and drop the isStateA attribute.
    juce::XmlElement odd ("TarvoloParams");
    odd.setAttribute ("isStateA", 1);
    auto* e = odd.createNewChildElement ("PARAM");
    e->setAttribute ("id", "mix");
    e->setAttribute ("value", 5.0);
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (odd, block);

    ASSERT_TRUE (p.setSlotState (1, block));
    const auto stored = storedBlock (p, 1);
    const auto storedValues = blockValues (stored);
    EXPECT_EQ (storedValues.size(), 38u);
    EXPECT_DOUBLE_EQ (storedValues.at ("mix"), 1.0);
    auto xml = juce::AudioProcessor::getXmlFromBinary (stored.getData(), (int) stored.getSize());
    EXPECT_FALSE (xml->hasAttribute ("isStateA"));

    // A wrong root tag and an empty block are both refused, and the block stored before must
    // survive them unchanged.
    juce::MemoryBlock wrongType;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("Other"), wrongType);
    EXPECT_FALSE (p.setSlotState (1, wrongType));
    EXPECT_FALSE (p.setSlotState (1, juce::MemoryBlock()));
    EXPECT_EQ (storedBlock (p, 1), stored);
}

TEST_F (SlotTest, ApplyingABlockToTheCurrentSlotIsNotAnEdit)
{
    setPlain (p, "mix", 0.2f);
    juce::MemoryBlock edited;
    ASSERT_TRUE (p.getSlotState (0, edited));
    // Back at the baseline value, so the block taken at 0.2 is the only source of a difference
    // later on.
    setPlain (p, "mix", 1.0f);

    // Closed beforehand, so the suppression seen below can only have been opened by setSlotState.
    closeSuppressionWindow (p);
    ASSERT_TRUE (p.setSlotState (0, edited));
    EXPECT_FLOAT_EQ (plain (p, "mix"), 0.2f);
    EXPECT_EQ (mask (p, 0), 0u); // the listener stayed out of it
    EXPECT_TRUE (p.isDirtyTrackingSuppressed());

    p.handleAsyncUpdate(); // the recompute finds the difference all the same
    EXPECT_EQ (mask (p, 0), bit ("mix"));
}

TEST_F (SlotTest, PrepareFillsAnEmptyOtherSlotOnce)
{
    // The block is emptied and the flag cleared together, to put the store back to where the first
    // prepareToPlay finds it.
    SlotStoreTestAccess::setStoredBlock (p.getSlotStore(), 1, {});
    SlotStoreTestAccess::setSlotsInitialised (p.getSlotStore(), false);
    setPlain (p, "mix", 0.7f);

    p.prepareToPlay (48000.0, 256);
    EXPECT_TRUE (SlotStoreTestAccess::slotsInitialised (p.getSlotStore()));
    EXPECT_NEAR (blockValues (storedBlock (p, 1)).at ("mix"), 0.7, 1e-6);

    // A second prepare that filled the slot again would leave 0.1 there instead of 0.7.
    setPlain (p, "mix", 0.1f);
    p.prepareToPlay (48000.0, 512);
    EXPECT_NEAR (blockValues (storedBlock (p, 1)).at ("mix"), 0.7, 1e-6);
}

TEST (SuppressionWindowMaths, DeadlinesAllowForTheCounterWrap)
{
    using namespace SuppressionWindow;
    // This is 16 ticks before the 32-bit counter wraps, so adding 250 gives 234 and adding 200
    // gives 184.
    const juce::uint32 nearWrap = 0xFFFFFFF0u;

    EXPECT_TRUE (isOpen (1250, 1000));
    EXPECT_FALSE (isOpen (1000, 1000));
    EXPECT_FALSE (isOpen (999, 1000));
    // Zero needs a rule of its own: as a signed 32-bit difference, 0 minus 0x90000000 is positive
    // and would look like an open window.
    EXPECT_FALSE (isOpen (0, 0x90000000u)); // never opened, whatever the uptime
    EXPECT_TRUE (isOpen (nearWrap + 250, nearWrap + 200)); // deadline past the wrap
    EXPECT_FALSE (isOpen (nearWrap, 100)); // stale deadline from before the wrap

    // Asks whether a deadline already covers a window of the given length from now: 1250 covers
    // 1000 + 250, while 1080 doesn't.
    EXPECT_TRUE (reaches (1250, 1000, 250));
    EXPECT_FALSE (reaches (1080, 1000, 250));
    EXPECT_TRUE (reaches (1250, 1000, 80));
}

TEST_F (SlotTest, TheDeadlineOnlyMovesForward)
{
    closeSuppressionWindow (p);
    p.suppressDirtyTracking (250);
    const auto longer = SlotStoreTestAccess::suppressedUntil (p.getSlotStore());
    // This window would end before the one of 250 ms just opened, so the deadline must stay where
    // it is.
    p.suppressDirtyTracking (80);
    EXPECT_EQ (SlotStoreTestAccess::suppressedUntil (p.getSlotStore()), longer);
    EXPECT_TRUE (p.isDirtyTrackingSuppressed());
}
