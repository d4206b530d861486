// The host-state codec on its own, over a bare parameter tree and a slot store without a
// processor or preset library: a round trip between two independent sets of parts.

#include <gtest/gtest.h>

#include "ParameterOnlyProcessor.h"
#include "state/DeveloperState.h"
#include "state/HostStateCodec.h"
#include "state/SlotStore.h"

namespace
{
// The order of the members matters: slots is built from owner.tree and lock, and codec from all of
// the members above it, so each must be declared after the ones it uses.
struct CodecParts
{
    ParameterOnlyProcessor owner;
    juce::CriticalSection lock;
    SlotStore slots { owner.tree, lock, [] {} };
    DeveloperRecord developer;
    bool shortcuts = true;
    HostStateCodec codec { { owner.tree, lock, slots, developer, shortcuts } };

    CodecParts() { slots.initialiseFromLiveState (true); }

    // Goes through the normalised 0 to 1 range, as the parameter itself stores it. The id must
    // exist in the tree, since the pointer is used unchecked.
    void setPlain (const char* id, float value)
    {
        auto* p = owner.tree.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    float plain (const char* id)
    {
        auto* p = owner.tree.getParameter (id);
        return p->convertFrom0to1 (p->getValue());
    }
};
} // namespace

TEST (HostStateCodec, RoundTripBetweenIndependentParts)
{
    CodecParts from;
    from.slots.switchToSlot (1);
    // mix is set before the preset is assigned and tilt after it. The order decides the mask
    // expected below, which holds the tilt bit alone.
    from.setPlain (ParamId::mix, 0.25f);
    from.slots.setSlotPreset (1, "User/Codec");
    from.setPlain (ParamId::tilt, 2.0f);
    from.setPlain (ParamId::bypassOn, 1.0f);
    // Brings slot B's mask up to date by hand before the write, so the chunk carries the edit to
    // tilt.
    from.slots.recomputeDirtyMask (1);
    from.shortcuts = false;
    auto developer = from.developer.get();
    developer.kneeDb = 12.5f;
    from.developer.set (developer);

    juce::MemoryBlock chunk;
    from.codec.write (chunk);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("pluginVersion"), juce::String (JucePlugin_VersionString));
    EXPECT_EQ (xml->getStringAttribute ("controlsLocked"), "1"); // no library counts as locked

    CodecParts to;
    to.codec.read (chunk.getData(), (int) chunk.getSize());

    EXPECT_FALSE (to.slots.isStateA());
    EXPECT_FLOAT_EQ (to.plain (ParamId::mix), 0.25f);
    EXPECT_FLOAT_EQ (to.plain (ParamId::tilt), 2.0f);
    EXPECT_FLOAT_EQ (to.plain (ParamId::bypassOn), 1.0f);
    EXPECT_EQ (to.slots.getSlotPresetPath (1), "User/Codec");
    EXPECT_EQ (to.slots.getDirtyMask (1), from.slots.getDirtyMask (1));
    // bypassOn was changed after the preset too, yet it sets no bit here.
    EXPECT_EQ (to.slots.getDirtyMask (1), juce::uint64 (1) << trackedIndexOf (ParamId::tilt));
    EXPECT_FALSE (to.shortcuts);
    EXPECT_FLOAT_EQ (to.developer.get().kneeDb, 12.5f);

    // Slot A came along untouched.
    to.slots.switchToSlot (0);
    // mix was edited only after the switch to slot 1, so slot A still has its starting value of
    // 1.0.
    EXPECT_FLOAT_EQ (to.plain (ParamId::mix), 1.0f);
    EXPECT_FLOAT_EQ (to.plain (ParamId::bypassOn), 1.0f); // the bypass stays with the instance
}

TEST (HostStateCodec, DamagedChunksChangeNothing)
{
    CodecParts parts;
    parts.setPlain (ParamId::mix, 0.5f);
    // Read after the edit to mix, so that edit is not mistaken for an effect of the damaged
    // chunks.
    const auto counter = parts.slots.getStateChangeCounter();

    const juce::MemoryBlock noise ("not a chunk at all", 18);
    parts.codec.read (noise.getData(), (int) noise.getSize());
    parts.codec.read (nullptr, 0);

    // This chunk has a valid wrapper and parses as XML, so it is the root tag that has to stop it.
    juce::MemoryBlock otherRoot;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomethingElse"), otherRoot);
    parts.codec.read (otherRoot.getData(), (int) otherRoot.getSize());

    EXPECT_FLOAT_EQ (parts.plain (ParamId::mix), 0.5f);
    EXPECT_EQ (parts.slots.getStateChangeCounter(), counter);
}
