// The host state chunk: what is written, what a restore reproduces, the older forms and every
// fallback for damaged pieces.

#include "SlotTestSupport.h"

#include "state/HostStateChunk.h"
#include "state/PresetLibrary.h"

#include <cmath>
#include <cstring>

using namespace slottest;

using HostStateTest = ProcessorFixture;

namespace
{
juce::MemoryBlock save (TarvoloAudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

void restore (TarvoloAudioProcessor& p, const juce::MemoryBlock& chunk)
{
    p.setStateInformation (chunk.getData(), (int) chunk.getSize());
}

// Gives null when the bytes are not a wrapped XML chunk, so callers that use the result unchecked
// rely on save having produced it.
std::unique_ptr<juce::XmlElement> parse (const juce::MemoryBlock& chunk)
{
    return juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
}

// The counterpart of parse: a test saves, parses, edits the tree and wraps it again, so the damage
// sits in the content while the wrapper stays valid.
juce::MemoryBlock toChunk (const juce::XmlElement& xml)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (xml, chunk);
    return chunk;
}

juce::XmlElement* child (juce::XmlElement& root, const juce::String& tag)
{
    return root.getChildByName (tag);
}

// The element is deleted along with its removal. A tag that is not there leaves the tree as it
// was.
void removeChild (juce::XmlElement& root, const juce::String& tag)
{
    if (auto* c = root.getChildByName (tag))
        root.removeChildElement (c, true);
}

// The old text is deleted first, because a reader that joins all the text of the element would
// otherwise see the old and new text together. A failed assertion leaves only this helper; the
// calling test carries on.
void setText (juce::XmlElement& root, const juce::String& tag, const juce::String& text)
{
    auto* c = root.getChildByName (tag);
    ASSERT_NE (c, nullptr) << tag;
    c->deleteAllChildElements();
    c->addTextElement (text);
}

// Gives JUCE's own form, a decimal byte count, a dot and the encoded characters, and not standard
// Base64. The slot and baseline elements hold their records this way.
juce::String base64Of (const juce::MemoryBlock& block)
{
    return block.toBase64Encoding();
}

bool controlsLocked (TarvoloAudioProcessor& p)
{
    return p.getPresetLibrary()->controlsLocked;
}

// Compares exactly, with no tolerance, as the values are expected to survive the trip through text
// unchanged. A field added to DeveloperState has to be added here as well, or the round trip test
// will not notice its loss.
bool sameDeveloperState (const DeveloperState& a, const DeveloperState& b)
{
    return a.attackMs == b.attackMs && a.ratio == b.ratio && a.kneeDb == b.kneeDb && a.rmsBlend == b.rmsBlend
        && a.outputTrimDb == b.outputTrimDb && a.tamerAmount == b.tamerAmount && a.tamerSpeed == b.tamerSpeed
        && a.tamerSharpness == b.tamerSharpness && a.silkDriveDb == b.silkDriveDb && a.silkMix == b.silkMix
        && a.silkMode == b.silkMode && a.silkContain == b.silkContain;
}

// A processor in a state that differs from a fresh one in everything the chunk holds.
struct HostStateEditedTest : ProcessorFixture
{
    juce::uint64 maskA = 0, maskB = 0;

    // Each slot gets its preset first and then edits that must show up in its mask, and each mask
    // is read while its slot is current. In slot B levelTwo changes before the preset is assigned,
    // so that value falls on the other side of the step. The settings that belong to no slot come
    // last: bypass, the lock, the shortcuts and the developer values.
    void SetUp() override
    {
        closeSuppressionWindow (p);
        p.setSlotPreset (0, "Bass/Mono Moon");
        setPlain (p, "mix", 0.4f);
        setPlain (p, "hpf", 150.0f);
        maskA = mask (p, 0);

        p.switchToStateB();
        closeSuppressionWindow (p);
        setPlain (p, "levelTwo", -3.5f);
        p.setSlotPreset (1, "User/Mine");
        setPlain (p, "tilt", -2.0f);
        setPlain (p, "waveformTwo", 4.0f);
        maskB = mask (p, 1);

        setPlain (p, "bypassOn", 1.0f);
        p.getPresetLibrary()->controlsLocked = false;
        p.uiShortcutsEnabled = false;
        {
            auto developer = p.getDeveloperState();
            // 3.25 and 0.125 are exact in binary, so their text is short and predictable;
            // ChunkLayout compares these strings literally.
            developer.attackMs = 3.25f;
            developer.ratio = 12.0f;
            developer.rmsBlend = 0.125f;
            developer.silkMode = 1;
            developer.silkContain = true;
            p.setDeveloperState (developer);
        }

        // With empty masks the later comparisons could pass on a fresh processor that had restored
        // nothing. A failure here also keeps the test body from running.
        ASSERT_NE (maskA, 0u);
        ASSERT_NE (maskB, 0u);
    }
};
} // namespace

// Compares the restored processor with the saved one piece by piece, so a failure names the part
// that was lost, and only then checks that the two chunks are equal byte for byte.
TEST_F (HostStateEditedTest, RestoreIntoAFreshInstanceReproducesEverything)
{
    const auto chunk = save (p);

    TarvoloAudioProcessor fresh;
    restore (fresh, chunk);

    // SetUp leaves slot B current, while a fresh processor would have to be told so by the chunk.
    EXPECT_FALSE (fresh.isStateA());
    EXPECT_EQ (fresh.getSlotPresetPath (0), "Bass/Mono Moon");
    EXPECT_EQ (fresh.getSlotPresetPath (1), "User/Mine");
    EXPECT_EQ (baseline (fresh, 0), baseline (p, 0));
    EXPECT_EQ (baseline (fresh, 1), baseline (p, 1));
    EXPECT_EQ (mask (fresh, 0), maskA);
    EXPECT_EQ (mask (fresh, 1), maskB);
    EXPECT_EQ (allValues (fresh), allValues (p));
    EXPECT_FLOAT_EQ (plain (fresh, "bypassOn"), 1.0f);
    EXPECT_FALSE (controlsLocked (fresh));
    EXPECT_FALSE (fresh.uiShortcutsEnabled);
    EXPECT_TRUE (sameDeveloperState (fresh.getDeveloperState(), p.getDeveloperState()));
    // Slot A is not current, so its values can only be seen through its stored block until the
    // switch below.
    EXPECT_EQ (blockValues (storedBlock (fresh, 0)), blockValues (storedBlock (p, 0)));
    EXPECT_TRUE (SlotStoreTestAccess::slotsInitialised (fresh.getSlotStore()));

    // The recompute that the restore's parameter changes asked for agrees with the chunk.
    fresh.handleAsyncUpdate();
    EXPECT_EQ (mask (fresh, 1), maskB);

    // And slot A comes back with its own values.
    fresh.switchToStateA();
    EXPECT_FLOAT_EQ (plain (fresh, "mix"), 0.4f);
    EXPECT_FLOAT_EQ (plain (fresh, "hpf"), 150.0f);
    EXPECT_FLOAT_EQ (plain (fresh, "bypassOn"), 1.0f);
    EXPECT_EQ (mask (fresh, 0), maskA);

    // Saving the restored instance gives the same chunk again.
    fresh.switchToStateB();
    // The chunk records which slot is current, so B has to be current again before the two can be
    // equal.
    EXPECT_EQ (save (fresh), chunk);
}

// Pins the written form itself, including the order of attributes and elements. A round trip alone
// would not notice a renamed attribute, as the writer and reader would change together, but
// sessions already saved would no longer restore fully.
TEST_F (HostStateEditedTest, ChunkLayout)
{
    const auto xml = parse (save (p));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "TarvoloState");

    const juce::StringArray attributes { "isStateA", "controlsLocked", "uiShortcutsEnabled", "globalBypassOn",
                                         "presetAPath", "presetBPath", "dirtyMaskA64", "dirtyMaskB64",
                                         "pluginVersion" };
    // The count is asserted first, so an added attribute fails here and the loop below stays
    // within range.
    ASSERT_EQ (xml->getNumAttributes(), attributes.size());
    for (int i = 0; i < attributes.size(); ++i)
        EXPECT_EQ (xml->getAttributeName (i), attributes[i]);

    EXPECT_EQ (xml->getStringAttribute ("isStateA"), "0");
    EXPECT_EQ (xml->getStringAttribute ("controlsLocked"), "0");
    EXPECT_EQ (xml->getStringAttribute ("uiShortcutsEnabled"), "0");
    EXPECT_EQ (xml->getStringAttribute ("globalBypassOn"), "1");
    // The mask is written as a decimal number in text, which keeps all 64 bits; a signed 32-bit
    // attribute could not hold the 38 bits in use.
    EXPECT_EQ (xml->getStringAttribute ("dirtyMaskA64"), juce::String ((juce::uint64) maskA));
    EXPECT_EQ (xml->getStringAttribute ("pluginVersion"), "1.5.0");

    const juce::StringArray children { "STATE_A", "STATE_B", "BASELINE_A", "BASELINE_B", "DEV_STATE" };
    ASSERT_EQ (xml->getNumChildElements(), children.size());
    for (int i = 0; i < children.size(); ++i)
        EXPECT_EQ (xml->getChildElement (i)->getTagName(), children[i]);

    juce::MemoryBlock block;
    ASSERT_TRUE (block.fromBase64Encoding (xml->getChildByName ("STATE_B")->getAllSubText()));
    // Slot B is the current one, so this also shows that the stored block has the edits made since
    // the switch to it.
    EXPECT_EQ (block, storedBlock (p, 1));
    EXPECT_NEAR (blockValues (block).at ("tilt"), -2.0, 1e-6);

    ASSERT_TRUE (block.fromBase64Encoding (xml->getChildByName ("BASELINE_A")->getAllSubText()));
    EXPECT_EQ (block, p.writeBaselineRecord (0));
    // The record's size is fixed, so a change to its form fails here even if reading and writing
    // still agree with each other.
    EXPECT_EQ (block.getSize(), 515u);

    const auto* dev = xml->getChildByName ("DEV_STATE");
    const juce::StringArray devAttributes { "attackMs", "ratio", "kneeDb", "rmsBlend", "outputTrimDb", "tamerAmount",
                                            "tamerSpeed", "tamerSharpness", "silkDriveDb", "silkMix", "silkMode",
                                            "silkContain" };
    ASSERT_EQ (dev->getNumAttributes(), devAttributes.size());
    for (int i = 0; i < devAttributes.size(); ++i)
        EXPECT_EQ (dev->getAttributeName (i), devAttributes[i]);
    EXPECT_EQ (dev->getStringAttribute ("attackMs"), "3.25");
    EXPECT_EQ (dev->getStringAttribute ("rmsBlend"), "0.125");
    EXPECT_EQ (dev->getStringAttribute ("silkMode"), "1");
    EXPECT_EQ (dev->getStringAttribute ("silkContain"), "1");
    EXPECT_EQ (dev->getNumChildElements(), 0);

    // The wrapper: magic, length, one line of XML and a terminating zero.
    const auto chunk = save (p);
    const auto* bytes = static_cast<const char*> (chunk.getData());
    // The length leaves out the 4 bytes of magic, the 4 bytes of the length itself and the final
    // zero, 9 in all: a chunk of 109 bytes stores 100.
    EXPECT_EQ (juce::ByteOrder::littleEndianInt (bytes + 4), (juce::uint32) chunk.getSize() - 9);
    EXPECT_EQ (bytes[chunk.getSize() - 1], 0);
    EXPECT_EQ (juce::String (bytes + 8).indexOfChar ('\n'), -1);
}

// Covers the outer tags only. The parameter tree inside a slot is treated differently:
// UnreadableChunksChangeNothing expects a lower-case root there to be refused.
TEST_F (HostStateEditedTest, TagsAreFoundInAnyLetterCase)
{
    auto xml = parse (save (p));
    xml->setTagName ("tarvolostate");
    child (*xml, "STATE_A")->setTagName ("state_a");
    child (*xml, "BASELINE_B")->setTagName ("Baseline_B");
    child (*xml, "DEV_STATE")->setTagName ("dev_state");

    TarvoloAudioProcessor fresh;
    restore (fresh, toChunk (*xml));
    EXPECT_FALSE (fresh.isStateA());
    EXPECT_EQ (blockValues (storedBlock (fresh, 0)), blockValues (storedBlock (p, 0)));
    EXPECT_EQ (baseline (fresh, 1), baseline (p, 1));
    // If the renamed baseline had not been found, the slot would have fallen back to its restored
    // values and this mask would be 0.
    EXPECT_EQ (mask (fresh, 1), maskB);
    // A fresh processor has 1.0 here, so 3.25 can only come from the renamed element.
    EXPECT_FLOAT_EQ (fresh.getDeveloperState().attackMs, 3.25f);
}

// The chunk still has slot B's own preset path, baseline and mask, yet all of them give way to
// slot A's. Values from A next to a baseline from B would make the mask meaningless, so the slot
// is copied as a whole.
TEST_F (HostStateEditedTest, AMissingSlotBecomesACopyOfTheOther)
{
    auto xml = parse (save (p));
    removeChild (*xml, "STATE_B");

    TarvoloAudioProcessor fresh;
    restore (fresh, toChunk (*xml));

    EXPECT_TRUE (fresh.isStateA()); // B was current but cannot be read
    EXPECT_EQ (fresh.getSlotPresetPath (1), "Bass/Mono Moon");
    EXPECT_EQ (baseline (fresh, 1), baseline (p, 0));
    EXPECT_EQ (mask (fresh, 1), maskA);
    EXPECT_EQ (blockValues (storedBlock (fresh, 1)), blockValues (storedBlock (p, 0)));
    EXPECT_FLOAT_EQ (plain (fresh, "mix"), 0.4f);
}

// Here the element is present but its text has no byte count, so it does not decode. The outcome
// must be the same as for a missing element: the readable slot becomes current and its values are
// the live ones.
TEST_F (HostStateEditedTest, AnUnreadableCurrentSlotMakesTheOtherCurrent)
{
    auto xml = parse (save (p));
    xml->setAttribute ("isStateA", "0");
    setText (*xml, "STATE_B", "garbage");

    TarvoloAudioProcessor fresh;
    restore (fresh, toChunk (*xml));
    EXPECT_TRUE (fresh.isStateA());
    EXPECT_FLOAT_EQ (plain (fresh, "mix"), 0.4f);
}

// Each case edits only slot A's mask, and slot B's must come through unchanged. Slot A is made
// current to show that a mask given in the chunk is used as read even there, and is not replaced
// by one worked out from the values.
TEST_F (HostStateEditedTest, MaskAttributes)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::XmlElement&)> edit;
        juce::uint64 expectedA;
    };
    // The first input is 2^40 - 1 and the expected result 2^38 - 1, one bit for each of the 38
    // tracked parameters. Text without digits counts as a mask of 0 and not as a missing one. In
    // the last case -1 fills the low 32 bits and leaves bits 32 to 37 clear; sign extension would
    // have set those too and given 274877906943.
    const std::vector<Case> cases {
        { "40-bit mask keeps its low 38 bits",
          [] (juce::XmlElement& x) { x.setAttribute ("dirtyMaskA64", "1099511627775"); }, 274877906943ull },
        { "no digits read as 0",
          [] (juce::XmlElement& x) { x.setAttribute ("dirtyMaskA64", "abc"); }, 0 },
        { "blanks around the digits",
          [] (juce::XmlElement& x) { x.setAttribute ("dirtyMaskA64", "  12 "); }, 12 },
        { "older 32-bit mask",
          [] (juce::XmlElement& x) { x.removeAttribute ("dirtyMaskA64"); x.setAttribute ("dirtyMaskA", "5"); }, 5 },
        { "older negative mask is zero-extended",
          [] (juce::XmlElement& x) { x.removeAttribute ("dirtyMaskA64"); x.setAttribute ("dirtyMaskA", "-1"); },
          0xFFFFFFFFull },
    };

    const auto saved = parse (save (p));
    for (const auto& c : cases)
    {
        // Works on a copy, so one case's edit does not reach the next.
        juce::XmlElement xml (*saved);
        xml.setAttribute ("isStateA", "1");
        c.edit (xml);

        TarvoloAudioProcessor fresh;
        restore (fresh, toChunk (xml));
        EXPECT_EQ (mask (fresh, 0), c.expectedA) << c.name;
        EXPECT_EQ (mask (fresh, 1), maskB) << c.name;
    }
}

// Only the current slot has live values to compare with its baseline, so only its mask is worked
// out anew. The other slot starts at 0 although it had edits, as maskB is known not to be 0.
TEST_F (HostStateEditedTest, WithoutMasksTheCurrentSlotIsRecomputed)
{
    auto xml = parse (save (p));
    xml->setAttribute ("isStateA", "1");
    xml->removeAttribute ("dirtyMaskA64");
    xml->removeAttribute ("dirtyMaskB64");

    TarvoloAudioProcessor fresh;
    restore (fresh, toChunk (*xml));
    EXPECT_EQ (mask (fresh, 0), maskA); // recomputed from the values and baseline
    EXPECT_EQ (mask (fresh, 1), 0u);
}

// A baseline that can be read keeps the mask from the chunk. One that cannot be read is replaced
// by the slot's restored values, and the mask from the chunk is then dropped, since it described
// differences from a baseline that is gone.
TEST_F (HostStateEditedTest, BaselineRecords)
{
    const auto saved = parse (save (p));

    {
        // The oldest record form, 38 bare floats.
        juce::MemoryOutputStream floats;
        // 38 floats of 4 bytes make 152 bytes, with nothing in front to mark the form.
        for (int i = 0; i < numTrackedParameters; ++i)
            floats.writeFloat (0.5f);
        juce::XmlElement xml (*saved);
        setText (xml, "BASELINE_B", base64Of (floats.getMemoryBlock()));

        TarvoloAudioProcessor fresh;
        restore (fresh, toChunk (xml));
        // The value 0.5 is not kept as it stands for each parameter; it goes through the same
        // sanitising as other parameter values, so the expected result has to do so too.
        for (int i = 0; i < numTrackedParameters; ++i)
            EXPECT_FLOAT_EQ (baseline (fresh, 1)[(size_t) i], fresh.sanitiseParameterValue (trackedParameterIds[(size_t) i], 0.5f));
        EXPECT_EQ (mask (fresh, 1), maskB); // a good record: the mask is read
    }

    // Three kinds of damage: no element, text without a byte count, and text in the count-and-dot
    // form that still does not give a usable record.
    for (const juce::String damage : { "remove", "garbage", "8.AAAAAAAAAAA" })
    {
        juce::XmlElement xml (*saved);
        if (damage == "remove")
            removeChild (xml, "BASELINE_B");
        else
            setText (xml, "BASELINE_B", damage);

        TarvoloAudioProcessor fresh;
        restore (fresh, toChunk (xml));

        // The baseline becomes the restored values, so slot B (current) is unmodified.
        EXPECT_EQ (mask (fresh, 1), 0u) << damage;
        const auto restoredBaseline = baseline (fresh, 1);
        for (int i = 0; i < numTrackedParameters; ++i)
        {
            const juce::String id (trackedParameterIds[(size_t) i]);
            // Uses the processor's own test for a modified value instead of exact equality, as
            // that is the comparison that decides the mask. Both arguments are normalised values.
            EXPECT_TRUE (fresh.valuesMatchForDirty (id, restoredBaseline[(size_t) i], parameter (fresh, id).getValue()))
                << damage << " " << id;
        }
        // Damage to one slot's baseline must not reach the other slot.
        EXPECT_EQ (baseline (fresh, 0), baseline (p, 0)) << damage;
    }
}

// Missing pieces fall back in two ways. The lock, the shortcuts and the preset path return to
// fixed defaults, while the bypass and the developer values keep what the instance already has.
// The fresh processor is first set away from the defaults, so that the two ways can be told apart.
TEST_F (HostStateEditedTest, MissingFlagsFallBack)
{
    auto xml = parse (save (p));
    for (auto* name : { "globalBypassOn", "controlsLocked", "uiShortcutsEnabled", "presetAPath" })
        xml->removeAttribute (name);
    removeChild (*xml, "DEV_STATE");

    TarvoloAudioProcessor fresh;
    fresh.getPresetLibrary()->controlsLocked = false;
    fresh.uiShortcutsEnabled = false;
    setPlain (fresh, "bypassOn", 1.0f);
    {
        auto developer = fresh.getDeveloperState();
        developer.kneeDb = 21.0f;
        fresh.setDeveloperState (developer);
    }

    restore (fresh, toChunk (*xml));
    EXPECT_FLOAT_EQ (plain (fresh, "bypassOn"), 1.0f); // kept its value
    EXPECT_TRUE (controlsLocked (fresh));
    EXPECT_TRUE (fresh.uiShortcutsEnabled);
    EXPECT_EQ (fresh.getSlotPresetPath (0), "Factory/Default");
    EXPECT_EQ (fresh.getSlotPresetPath (1), "User/Mine");
    EXPECT_FLOAT_EQ (fresh.getDeveloperState().kneeDb, 21.0f);
    // The saved state had 3.25, so the 1.0 shows that nothing was taken from the removed element.
    EXPECT_FLOAT_EQ (fresh.getDeveloperState().attackMs, 1.0f);

    // An empty key is kept as it is.
    xml->setAttribute ("presetAPath", "");
    // An attribute that is present but empty differs from a missing one, which gave
    // Factory/Default above.
    restore (fresh, toChunk (*xml));
    EXPECT_EQ (fresh.getSlotPresetPath (0), "");
}

// One attribute at a time is replaced in an otherwise good record. Numbers outside the range stop
// at its edge, as 30 dB of trim becomes 24; an overflowing 1e999 for kneeDb gives 9.0. Blanks
// around a number and text after it are ignored, so 42.5xyz reads as 42.5.
TEST_F (HostStateTest, DeveloperRecordIsClampedOnRead)
{
    struct Case
    {
        const char* attribute;
        const char* text;
        std::function<bool (const DeveloperState&)> check;
    };
    const std::vector<Case> cases {
        { "attackMs", "0.001", [] (const DeveloperState& d) { return d.attackMs == 0.05f; } },
        { "ratio", "no number", [] (const DeveloperState& d) { return d.ratio == 1.0f; } },
        { "kneeDb", "1e999", [] (const DeveloperState& d) { return d.kneeDb == 9.0f; } },
        { "rmsBlend", "-3", [] (const DeveloperState& d) { return d.rmsBlend == 0.0f; } },
        { "outputTrimDb", "30", [] (const DeveloperState& d) { return d.outputTrimDb == 24.0f; } },
        { "tamerAmount", "150", [] (const DeveloperState& d) { return d.tamerAmount == 100.0f; } },
        { "silkDriveDb", " 12.5 ", [] (const DeveloperState& d) { return d.silkDriveDb == 12.5f; } },
        { "silkMix", "42.5xyz", [] (const DeveloperState& d) { return d.silkMix == 42.5f; } },
        { "silkMode", "5", [] (const DeveloperState& d) { return d.silkMode == 1; } },
        { "silkMode", "-2", [] (const DeveloperState& d) { return d.silkMode == 0; } },
        { "silkContain", "2", [] (const DeveloperState& d) { return d.silkContain; } },
        { "silkContain", "0", [] (const DeveloperState& d) { return ! d.silkContain; } },
    };

    const auto saved = parse (save (p));
    for (const auto& c : cases)
    {
        juce::XmlElement xml (*saved);
        // The attribute is overwritten as raw text, which allows input that the writer itself
        // would not produce.
        xml.getChildByName ("DEV_STATE")->setAttribute (c.attribute, c.text);

        TarvoloAudioProcessor fresh;
        restore (fresh, toChunk (xml));
        EXPECT_TRUE (c.check (fresh.getDeveloperState())) << c.attribute << " = " << c.text;
    }
}

// The older form is a bare parameter tree with no slots, masks or baselines. Both slots are filled
// from it, with the default preset path and no modifications, and slot A becomes current.
TEST_F (HostStateTest, OlderBareParameterChunks)
{
    for (const bool withBypassEntry : { true, false })
    {
        juce::XmlElement older ("TarvoloParams");
        auto addParam = [&older] (const char* id, const char* value)
        {
            auto* e = older.createNewChildElement ("PARAM");
            e->setAttribute ("id", id);
            e->setAttribute ("value", value);
        };
        addParam ("mix", "0.3");
        addParam ("tilt", " 2.5 ");
        if (withBypassEntry)
            addParam ("bypassOn", "1");

        TarvoloAudioProcessor fresh;
        // Each setting starts opposite to what the restore should leave, so none of the checks can
        // pass by chance: slot B is current, the controls are unlocked and the bypass has the
        // other value.
        fresh.switchToStateB();
        fresh.getPresetLibrary()->controlsLocked = false;
        setPlain (fresh, "bypassOn", withBypassEntry ? 0.0f : 1.0f);
        restore (fresh, toChunk (older));

        EXPECT_TRUE (fresh.isStateA());
        // Without an entry the bypass goes to its default of 0. This differs from the newer form,
        // where a missing globalBypassOn keeps the current value.
        EXPECT_FLOAT_EQ (plain (fresh, "bypassOn"), withBypassEntry ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ (plain (fresh, "mix"), 0.3f);
        EXPECT_FLOAT_EQ (plain (fresh, "tilt"), 2.5f);
        EXPECT_FLOAT_EQ (plain (fresh, "sat"), 0.0f); // missing entries take their defaults
        EXPECT_TRUE (controlsLocked (fresh));
        for (int slot = 0; slot < 2; ++slot)
        {
            EXPECT_EQ (fresh.getSlotPresetPath (slot), "Factory/Default");
            EXPECT_NEAR (blockValues (storedBlock (fresh, slot)).at ("mix"), 0.3, 1e-6);
            // The bypass belongs to the instance, so it is left out of the slot blocks even when
            // the older chunk had an entry for it.
            EXPECT_EQ (blockValues (storedBlock (fresh, slot)).count ("bypassOn"), 0u);
            EXPECT_EQ (mask (fresh, slot), 0u);
        }
        EXPECT_EQ (baseline (fresh, 0), baseline (fresh, 1));
        // Baselines hold normalised values, in the same order as the mask bits, so bitOf also
        // finds the index here.
        EXPECT_NEAR (parameter (fresh, "mix").convertFrom0to1 (baseline (fresh, 0)[(size_t) bitOf ("mix")]), 0.3, 1e-6);
    }
}

// A chunk that cannot be used must leave the processor exactly as it was, with no partial restore.
// Values, the saved chunk and the change counter are all compared, as the counter would also
// reveal a change that was made and then undone.
TEST_F (HostStateEditedTest, UnreadableChunksChangeNothing)
{
    const auto good = save (p);
    const auto saved = parse (good);

    // Each call starts from a copy of the good tree, so the cases do not build on one another.
    auto edited = [&saved] (std::function<void (juce::XmlElement&)> edit)
    {
        juce::XmlElement xml (*saved);
        edit (xml);
        return toChunk (xml);
    };
    // A slot's text is itself a wrapped XML chunk in Base64, so a wrong parameter tree needs both
    // layers around it to be reached at all.
    auto slotXml = [] (const juce::XmlElement& slot)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (slot, block);
        return block.toBase64Encoding();
    };
    // Both slots have to be damaged. With one still readable, the restore would succeed by copying
    // it to the other, as AMissingSlotBecomesACopyOfTheOther shows.
    auto bothSlots = [&edited] (const juce::String& text)
    {
        return edited ([text] (juce::XmlElement& x)
        {
            setText (x, "STATE_A", text);
            setText (x, "STATE_B", text);
        });
    };

    // These trees decode and parse well but have wrong content. A single bad entry is enough to
    // refuse the tree; a value such as abc is not read as 0, unlike in the mask attributes.
    juce::XmlElement strayElement ("TarvoloParams");
    strayElement.createNewChildElement ("STATE");
    juce::XmlElement unknownId ("TarvoloParams");
    unknownId.createNewChildElement ("PARAM")->setAttribute ("id", "nope");
    unknownId.getChildElement (0)->setAttribute ("value", "1");
    juce::XmlElement badValue ("TarvoloParams");
    badValue.createNewChildElement ("PARAM")->setAttribute ("id", "mix");
    badValue.getChildElement (0)->setAttribute ("value", "abc");
    juce::XmlElement lowerCaseRoot ("tarvoloparams");

    juce::MemoryBlock random;
    {
        // The fixed seed gives the same bytes on each run, so a failure can be repeated.
        juce::Random r (7);
        for (int i = 0; i < 300; ++i)
        {
            const auto b = (char) r.nextInt (256);
            random.append (&b, 1);
        }
    }

    // The header is complete and still announces the full length, but the XML breaks off halfway.
    juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);

    // A multi-byte sequence cut off by the end of the text.
    juce::MemoryBlock badUtf8;
    {
        const char text[] = "<TarvoloState isStateA=\"1\">\xf0";
        // The wrapper is written by hand because the text is not a complete document and so cannot
        // come from an XmlElement. The stream may allocate more than it writes and trims the block
        // when it is destroyed, so the inner scope has to end before badUtf8 is used.
        juce::MemoryOutputStream out (badUtf8, false);
        out.writeInt (0x21324356);
        // sizeof counts the literal's terminating zero, hence the 1 taken off. The block then ends
        // right at the byte 0xf0, which announces a sequence of four bytes.
        out.writeInt ((int) sizeof (text) - 1);
        out.write (text, sizeof (text) - 1);
    }

    const std::vector<std::pair<const char*, juce::MemoryBlock>> cases {
        { "random bytes", random },
        { "truncated chunk", truncated },
        { "text ending inside a character", badUtf8 },
        { "root of another type", toChunk (juce::XmlElement ("SomethingElse")) },
        { "no slot children", edited ([] (juce::XmlElement& x) { removeChild (x, "STATE_A"); removeChild (x, "STATE_B"); }) },
        { "negative byte counts", bothSlots ("-5.abcdef") },
        { "huge byte counts", bothSlots ("99999999999.abc") },
        { "counts the text cannot hold", bothSlots ("4000000.abc") },
        { "no dot", bothSlots ("abc") },
        { "junk bytes", bothSlots (juce::MemoryBlock ("junkjunkjunk", 12).toBase64Encoding()) },
        { "stray element", bothSlots (slotXml (strayElement)) },
        { "unknown id", bothSlots (slotXml (unknownId)) },
        { "value not a number", bothSlots (slotXml (badValue)) },
        { "root in lower case", bothSlots (slotXml (lowerCaseRoot)) },
        { "older form in lower case", toChunk (lowerCaseRoot) },
        { "older form with a stray element", toChunk (strayElement) },
    };

    // Taken once for all cases, which run one after another on the same processor. If one case
    // changes something, the cases after it will probably fail too, so the first name reported is
    // the one to look at.
    const auto values = allValues (p);
    const auto counter = p.getStateChangeCounter();

    for (const auto& [name, chunk] : cases)
    {
        restore (p, chunk);
        EXPECT_EQ (allValues (p), values) << name;
        EXPECT_EQ (save (p), good) << name;
        EXPECT_EQ (p.getStateChangeCounter(), counter) << name;
    }

    // A null pointer with a size and good data with size 0 are both ignored.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (good.getData(), 0);
    EXPECT_EQ (save (p), good);
}

// Checks the text helpers directly, for inputs that are hard to tell apart through a whole
// restore.
TEST (HostStateText, DecimalAndBase64Helpers)
{
    EXPECT_EQ (uint64ToDecimal (0), "0");
    EXPECT_EQ (uint64ToDecimal (274877906943ull), "274877906943");
    EXPECT_EQ (uint64ToDecimal (~juce::uint64 (0)), "18446744073709551615");

    EXPECT_EQ (readUnsigned64Text (" 42 "), 42u);
    EXPECT_EQ (readUnsigned64Text ("12abc"), 12u);
    EXPECT_EQ (readUnsigned64Text ("x"), 0u);
    // A number too large for 64 bits stops at the largest value and does not wrap around.
    EXPECT_EQ (readUnsigned64Text ("99999999999999999999999"), ~juce::uint64 (0));
    EXPECT_EQ (readOlderMaskText ("7"), 7u);
    EXPECT_EQ (readOlderMaskText ("-1"), 0xFFFFFFFFull);

    // The failing entries cover sequences cut short, a continuation byte with no lead byte, an
    // overlong form of a one-byte character and a lead byte for five bytes, which UTF-8 does not
    // have.
    const struct
    {
        const char* bytes;
        bool wellFormed;
    } utf8[] = { { "plain", true }, { "caf\xc3\xa9", true }, { "\xe2\x82\xac end", true }, { "\xf0\x9f\x8e\xb5", true },
                 { "cut \xf0\x9f", false }, { "lone \x80", false }, { "overlong \xc0\xaf", false },
                 { "\xf8\x88\x80\x80\x80", false }, { "\xe2\x82", false } };
    for (const auto& c : utf8)
        EXPECT_EQ (isWellFormedUtf8 (reinterpret_cast<const juce::uint8*> (c.bytes), std::strlen (c.bytes)), c.wellFormed)
            << c.bytes;
    // Only the text up to the first zero byte counts.
    EXPECT_TRUE (isWellFormedUtf8 (reinterpret_cast<const juce::uint8*> ("ok\0\xff"), 4));

    juce::MemoryBlock abc ("abc", 3);
    // 3 bytes are 24 bits, which take 4 characters of 6 bits each after the count and the dot.
    EXPECT_EQ (abc.toBase64Encoding(), "3.gI1X");
    juce::MemoryBlock decoded;
    EXPECT_TRUE (decodeBase64Block (" 3.gI1X\n", decoded));
    EXPECT_EQ (decoded, abc);
    // A count of 0 with nothing after the dot is valid and gives an empty block, while text
    // without a count or a dot is refused below.
    EXPECT_TRUE (decodeBase64Block ("0.", decoded));
    EXPECT_TRUE (decoded.isEmpty());
    // A sign before the count is refused, even a plus. The count must also fit the text: 4 bytes
    // are 32 bits and need 6 characters, but only 4 follow.
    for (auto* bad : { "", ".gI1X", "-3.gI1X", "+3.gI1X", "4.gI1X", "12345678901234.x", "gI1X" })
        EXPECT_FALSE (decodeBase64Block (bad, decoded)) << bad;
}
