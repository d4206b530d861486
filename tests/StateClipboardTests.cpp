// The process-wide state clipboard between processors: what a copy carries, what a paste
// sets, and copies and pastes from several threads at once (run under ThreadSanitizer).

#include "SlotTestSupport.h"
#include "tests/SlotStoreTestAccess.h"

#include "editor/StateClipboard.h"

#include <atomic>
#include <thread>

using namespace slottest;

namespace
{
// Two processors around the one clipboard of the process. It is cleared before and after each
// test, so no test can paste what another one copied.
struct StateClipboardTest : ::testing::Test
{
    StateClipboardTest() { stateClipboard().clear(); }
    ~StateClipboardTest() override { stateClipboard().clear(); }

    std::unique_ptr<TarvoloAudioProcessor> one = std::make_unique<TarvoloAudioProcessor>();
    std::unique_ptr<TarvoloAudioProcessor> two = std::make_unique<TarvoloAudioProcessor>();
};

juce::MemoryBlock slotBlock (TarvoloAudioProcessor& p, int slot)
{
    juce::MemoryBlock block;
    p.getSlotState (slot, block);
    return block;
}
} // namespace

TEST_F (StateClipboardTest, CopyCarriesKeyModifiedFlagAndBaselineAndPasteSetsThem)
{
    auto& clipboard = stateClipboard();
    // Nothing has been copied yet, so both the query and the paste itself must refuse.
    EXPECT_FALSE (clipboard.canPasteInto (*two));
    EXPECT_FALSE (clipboard.pasteInto (*two, 1));

    // Holds what is set on the source slot and what must arrive. Only whether the slot was
    // modified travels, not which bits were set, so masks of 0x80 and 0x3 both paste as 1.
    struct Case
    {
        const char* key;
        juce::uint64 mask;
        const char* copiedKey;
        juce::uint64 pastedMask;
    };
    const Case cases[] = {
        { "  Bass/Rubber Low End ", 0x80, "Bass/Rubber Low End", 1 },
        { "", 0, "Factory/Default", 0 },
        { "User/Mine", 0x3, "User/Mine", 1 },
    };
    for (const auto& c : cases)
    {
        std::vector<float> baseline (numTrackedParameters, 0.25f);
        one->setSlotMetadata (1, c.key, c.mask, true, baseline);
        {
            // setSlotMetadata fills an empty key with the default; keep the raw one here.
            SlotStoreTestAccess::setPresetPath (one->getSlotStore(), 1, c.key);
        }
        std::vector<float> stored; // the slot keeps the values snapped to their parameters
        one->getSlotBaseline (1, stored);
        ASSERT_TRUE (clipboard.copyFrom (*one, 1)) << c.key;
        {
            // The fields are read directly here, so the test takes the lock that guards them.
            const juce::ScopedLock lock (clipboard.lock);
            EXPECT_EQ (clipboard.presetPath, c.copiedKey) << c.key;
            EXPECT_EQ (clipboard.wasModified, c.mask != 0) << c.key;
            EXPECT_TRUE (clipboard.hasBaseline) << c.key;
            EXPECT_EQ (clipboard.baseline, stored) << c.key;
            EXPECT_EQ (clipboard.stateBlock, slotBlock (*one, 1)) << c.key;
        }

        ASSERT_TRUE (clipboard.canPasteInto (*two)) << c.key;
        ASSERT_TRUE (clipboard.pasteInto (*two, 7)) << "a slot past B is B: " << c.key;
        EXPECT_EQ (two->getSlotPresetPath (1), c.copiedKey) << c.key;
        // A modified slot arrives with bit 0 alone, whichever parameters had been edited at the
        // source.
        EXPECT_EQ (two->getSlotDirtyMask (1), c.pastedMask) << c.key;
        EXPECT_EQ (slotBlock (*two, 1), slotBlock (*one, 1)) << c.key;
        std::vector<float> pasted;
        two->getSlotBaseline (1, pasted);
        EXPECT_EQ (pasted, stored) << c.key;
    }
}

TEST_F (StateClipboardTest, ThreadSafetyOfCopiesAndPastesAcrossProcessors)
{
    auto& clipboard = stateClipboard();
    // The copier thread only records a failure here, and the test checks it once both threads have
    // been joined.
    std::atomic<bool> failed { false };
    constexpr int rounds = 300;

    std::thread copier ([&] {
        for (int i = 0; i < rounds; ++i)
            if (! clipboard.copyFrom (*one, i % 2))
                failed = true;
    });
    std::thread paster ([&] {
        for (int i = 0; i < rounds; ++i)
        {
            // The copier may not have finished its first copy yet, so an empty clipboard is normal
            // here and isn't counted as a failure.
            if (clipboard.canPasteInto (*two))
                clipboard.pasteInto (*two, 1);
        }
    });
    // Meanwhile the message thread changes what is copied, taking stateLock before nothing else.
    for (int i = 0; i < rounds; ++i)
        one->setSlotMetadata (i % 2, i % 3 == 0 ? "User/Mine" : "Bass/Other", (juce::uint64) (i % 2), false, {});

    // Both threads must be done before the last copy and paste, or a late paste could overwrite
    // slot B before it is compared.
    copier.join();
    paster.join();
    EXPECT_FALSE (failed.load());

    ASSERT_TRUE (clipboard.copyFrom (*one, 0));
    ASSERT_TRUE (clipboard.pasteInto (*two, 1));
    // After all the contention one plain copy and paste must still carry block and key across
    // whole.
    EXPECT_EQ (slotBlock (*two, 1), slotBlock (*one, 0));
    EXPECT_EQ (two->getSlotPresetPath (1), one->getSlotPresetPath (0));
}
