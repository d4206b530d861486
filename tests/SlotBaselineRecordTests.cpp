// The stored form of a slot's baseline: writing, and reading every accepted and refused shape.

#include "SlotTestSupport.h"

#include "state/BaselineRecord.h"

#include <cmath>
#include <cstring>
#include <limits>

using namespace slottest;

using BaselineRecordTest = ProcessorFixture;

namespace
{
// Writes a record piece by piece without checking it, so a case can claim a count its entries
// don't match. The calls chain on a temporary, and block() copies the bytes out before that
// temporary dies.
struct RecordBuilder
{
    juce::MemoryOutputStream out;

    // The header takes 8 bytes: four of magic, then version and count as little-endian shorts.
    RecordBuilder (int version, int count)
    {
        out.write ("LBVT", 4);
        out.writeShort ((short) version);
        out.writeShort ((short) count);
    }

    // An entry takes 2 + id length + 4 bytes, with no terminator after the id; "mix" makes 9.
    RecordBuilder& entry (const std::string& id, float value)
    {
        out.writeShort ((short) id.size());
        out.write (id.data(), id.size());
        out.writeFloat (value);
        return *this;
    }

    RecordBuilder& byte (int b)
    {
        out.writeByte ((char) b);
        return *this;
    }

    juce::MemoryBlock block() { return out.getMemoryBlock(); }
};

// The form without header or ids: 38 floats of 4 bytes, 152 in all, told apart by position alone.
juce::MemoryBlock bareFloats (float first, float rest)
{
    juce::MemoryOutputStream out;
    out.writeFloat (first);
    for (int i = 1; i < numTrackedParameters; ++i)
        out.writeFloat (rest);
    return out.getMemoryBlock();
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
} // namespace

TEST_F (BaselineRecordTest, WrittenRecordHasTheDocumentedLayout)
{
    setPlain (p, "mix", 0.25f);
    p.captureBaseline (0);

    const auto record = p.writeBaselineRecord (0);
    // 8 header bytes, 38 entries with 6 bytes each around the id, and 279 id characters give 515.
    // The assert stops the test before raw offsets are read from a block of another size.
    ASSERT_EQ (record.getSize(), 515u);
    const auto stored = baseline (p, 0);

    const auto* bytes = static_cast<const juce::uint8*> (record.getData());
    EXPECT_EQ (std::memcmp (bytes, "LBVT", 4), 0);
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (bytes + 4), 1);
    EXPECT_EQ (juce::ByteOrder::littleEndianShort (bytes + 6), 38);

    // Walk the entries: ids in tracked order, the slot's baseline values.
    size_t pos = 8;
    for (size_t i = 0; i < trackedParameterIds.size(); ++i)
    {
        const size_t n = juce::ByteOrder::littleEndianShort (bytes + pos);
        // Asserted, not just expected, because n decides where the value and the next entry are
        // read.
        ASSERT_EQ (n, std::strlen (trackedParameterIds[i]));
        EXPECT_EQ (std::memcmp (bytes + pos + 2, trackedParameterIds[i], n), 0);
        float value;
        const auto bits = juce::ByteOrder::littleEndianInt (bytes + pos + 2 + n);
        // Copies the bit pattern into the float; a cast of the integer would convert its number
        // instead.
        std::memcpy (&value, &bits, 4);
        EXPECT_EQ (value, stored[i]) << trackedParameterIds[i];
        pos += 2 + n + 4;
    }
    EXPECT_EQ (pos, record.getSize());

    std::array<float, numTrackedParameters> staging {};
    // The round trip must be exact, so sanitising on read may not shift values that came from a
    // captured baseline.
    EXPECT_TRUE (p.readBaselineRecord (staging, record));
    EXPECT_EQ (staging, baseline (p, 0));
}

TEST_F (BaselineRecordTest, RecordReaderAcceptsAndRefuses)
{
    const std::string longId (128, 'x');
    struct Case
    {
        const char* name;
        juce::MemoryBlock record;
        bool accepted;
    };

    std::vector<Case> cases;
    cases.push_back ({ "version 7 reads like version 1", RecordBuilder (7, 1).entry ("mix", 0.25f).block(), true });
    // Seven zero bytes bring this to 15, the size of a header plus the smallest entry (2 + 1 + 4),
    // so the length alone doesn't give it away.
    cases.push_back ({ "count 0", RecordBuilder (1, 0).byte (0).byte (0).byte (0).byte (0).byte (0).byte (0).byte (0).block(), false });
    cases.push_back ({ "id of 128 bytes", RecordBuilder (1, 1).entry (longId, 0.5f).block(), false });
    cases.push_back ({ "id of 127 bytes is skipped, no known id", RecordBuilder (1, 1).entry (std::string (127, 'x'), 0.5f).block(), false });
    // bypassOn is a real parameter but not a tracked one, so it counts as unknown here.
    cases.push_back ({ "only unknown ids", RecordBuilder (1, 2).entry ("nope", 0.5f).entry ("bypassOn", 1.0f).block(), false });
    cases.push_back ({ "unknown ids beside a known one", RecordBuilder (1, 2).entry ("nope", 0.5f).entry ("mix", 0.25f).block(), true });
    cases.push_back ({ "one trailing byte", RecordBuilder (1, 1).entry ("mix", 0.25f).byte (0).block(), false });
    // A repeated id is harmless while its values agree; the next case makes them conflict and is
    // refused.
    cases.push_back ({ "same id twice, same value", RecordBuilder (1, 2).entry ("mix", 0.25f).entry ("mix", 0.25f).block(), true });
    cases.push_back ({ "same id twice, other value", RecordBuilder (1, 2).entry ("mix", 0.25f).entry ("mix", 0.5f).block(), false });
    cases.push_back ({ "not finite", RecordBuilder (1, 1).entry ("mix", notANumber).block(), false });
    // Three entries need at least 21 bytes after the header, and only 9 follow.
    cases.push_back ({ "count larger than the bytes allow", RecordBuilder (1, 3).entry ("mix", 0.25f).block(), false });
    cases.push_back ({ "id length 0", RecordBuilder (1, 1).entry ("", 0.25f).byte (0).block(), false });
    cases.push_back ({ "truncated float", [] { auto b = RecordBuilder (1, 1).entry ("tilt", 0.5f).block(); b.setSize (b.getSize() - 1); return b; }(), false });
    // Without the magic only the bare form is left, and 17 bytes is not its length of 152.
    cases.push_back ({ "wrong magic", [] { auto b = RecordBuilder (1, 1).entry ("mix", 0.25f).block(); static_cast<char*> (b.getData())[0] = 'X'; return b; }(), false });
    cases.push_back ({ "header only", RecordBuilder (1, 1).block(), false });
    cases.push_back ({ "empty", juce::MemoryBlock(), false });
    cases.push_back ({ "152 bare floats", bareFloats (0.5f, 0.0f), true });
    cases.push_back ({ "152 bare floats with a NaN", bareFloats (notANumber, 0.0f), false });
    cases.push_back ({ "153 bare bytes", [] { auto b = bareFloats (0.5f, 0.0f); b.append ("", 1); return b; }(), false });

    for (auto& c : cases)
    {
        // Fresh for each case, so nothing a previous read wrote carries over.
        std::array<float, numTrackedParameters> staging {};
        EXPECT_EQ (p.readBaselineRecord (staging, c.record), c.accepted) << c.name;
    }
}

TEST_F (BaselineRecordTest, ARecordOfTheBareLengthWithTheMagicIsReadAsEntries)
{
    // 8 + 16 * 9 = 152, exactly the bare length, so the magic has to be tested before the size.
    // Repeating one id with one value keeps the record acceptable.
    RecordBuilder builder (1, 16);
    for (int i = 0; i < 16; ++i)
        builder.entry ("mix", 0.25f);
    const auto record = builder.block();
    ASSERT_EQ (record.getSize(), 152u);

    std::array<float, numTrackedParameters> staging {};
    staging.fill (0.75f);
    ASSERT_TRUE (p.readBaselineRecord (staging, record));
    EXPECT_FLOAT_EQ (staging[(size_t) bitOf ("mix")], p.sanitiseParameterValue ("mix", 0.25f));
    // Entry 0 keeps its fill; a read as bare floats would have overwritten it with the header's
    // bytes.
    EXPECT_FLOAT_EQ (staging[0], 0.75f);
}

TEST_F (BaselineRecordTest, RecordValuesAreSanitisedIntoTheirEntries)
{
    std::array<float, numTrackedParameters> staging {};
    // -1 lies outside the normalised range, so an entry that was never written stands out.
    staging.fill (-1.0f);

    auto& mixRange = parameter (p, "mix").getNormalisableRange();
    // 0.5004 falls between two steps of the range, and the read is expected to snap it to 0.5.
    const float offGrid = mixRange.convertTo0to1 (0.5004f);
    ASSERT_TRUE (p.readBaselineRecord (staging, RecordBuilder (1, 2).entry ("mix", offGrid).entry ("vintage", 0.7f).block()));

    EXPECT_NEAR (mixRange.convertFrom0to1 (staging[(size_t) bitOf ("mix")]), 0.5, 1e-6);
    EXPECT_FLOAT_EQ (staging[(size_t) bitOf ("vintage")], 1.0f);
    EXPECT_FLOAT_EQ (staging[(size_t) bitOf ("tilt")], -1.0f); // not in the record: untouched

    // The oldest form fills all 38 in order, also sanitised.
    ASSERT_TRUE (p.readBaselineRecord (staging, bareFloats (2.0f, 0.0f)));
    // 2.0 is above the normalised range and comes back as 1.0.
    EXPECT_FLOAT_EQ (staging[0], 1.0f);
}
