/*
 * Turns a set of values into a byte record and back. Writing stores each value beside its id, so
 * reading matches entries by id and not by position, except in the bare form, where position is
 * all there is. A value read must be finite and then passes through the caller's sanitiser into
 * staging. Ids absent from the record leave their staging values untouched, so the caller fills
 * staging beforehand.
 */
#include "BaselineRecord.h"

#include <cmath>
#include <cstring>

namespace BaselineRecord
{
namespace
{
float readFloat (const juce::uint8* bytes) noexcept
{
    const auto bits = juce::ByteOrder::littleEndianInt (bytes);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

int findId (const Ids& ids, const juce::uint8* bytes, size_t length) noexcept
{
    for (int i = 0; i < numEntries; ++i)
    {
        const auto* id = ids[(size_t) i];
        // The stored id has no terminator, so the length is compared first; a mere prefix of a
        // known id does not match.
        if (std::strlen (id) == length && std::memcmp (id, bytes, length) == 0)
            return i;
    }
    return -1;
}

bool readBareFloats (const Ids&, Values& staging, const juce::uint8* bytes, const Sanitiser& sanitise)
{
    for (int i = 0; i < numEntries; ++i)
    {
        const float value = readFloat (bytes + (size_t) i * 4);
        if (! std::isfinite (value))
            return false;
        staging[(size_t) i] = sanitise (i, value);
    }
    return true;
}
} // namespace

juce::MemoryBlock write (const Ids& ids, const Values& values)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) magic);
    out.writeShort ((short) version);
    out.writeShort ((short) numEntries);

    for (int i = 0; i < numEntries; ++i)
    {
        // read refuses ids outside 1 to 127 bytes, so the ids given here must stay within that.
        const auto length = std::strlen (ids[(size_t) i]);
        out.writeShort ((short) length);
        out.write (ids[(size_t) i], length);
        out.writeFloat (values[(size_t) i]);
    }

    return out.getMemoryBlock();
}

bool read (const Ids& ids, Values& staging, const void* data, size_t size, const Sanitiser& sanitise)
{
    if (data == nullptr)
        return false;

    const auto* bytes = static_cast<const juce::uint8*> (data);

    // A record that starts with the magic is never the bare form, even at that length: the first
    // bare float would be far outside 0..1.
    const bool hasMagic = size >= headerBytes && juce::ByteOrder::littleEndianInt (bytes) == magic;

    if (size == bareFloatsBytes && ! hasMagic)
        return readBareFloats (ids, staging, bytes, sanitise);

    if (! hasMagic)
        return false;

    // The version field is informative only: later writers keep the same entry layout.
    const size_t count = juce::ByteOrder::littleEndianShort (bytes + 6);
    // hasMagic implies at least 8 bytes, so the subtraction cannot wrap. A size of 22 leaves 14,
    // room for two smallest entries, so a count of 3 is refused before the loop.
    if (count < 1 || (size - headerBytes) / smallestEntryBytes < count)
        return false;

    std::array<bool, numEntries> seen {};
    bool anyKnown = false;
    size_t pos = headerBytes;

    for (size_t entry = 0; entry < count; ++entry)
    {
        if (size - pos < 2)
            return false;

        const size_t length = juce::ByteOrder::littleEndianShort (bytes + pos);
        pos += 2;

        if (length < 1 || length > longestIdBytes || size - pos < length + 4)
            return false;

        const int index = findId (ids, bytes + pos, length);
        pos += length;

        const float value = readFloat (bytes + pos);
        pos += 4;

        if (! std::isfinite (value))
            return false;

        // Unknown ids are skipped, but only after their value has passed the finite test.
        if (index < 0)
            continue;

        const float sanitised = sanitise (index, value);
        // A repeated id is tolerated only when both values come out equal after sanitising.
        if (seen[(size_t) index] && staging[(size_t) index] != sanitised)
            return false;

        staging[(size_t) index] = sanitised;
        seen[(size_t) index] = true;
        anyKnown = true;
    }

    // Bytes left over after the last entry, or a record without a known id, lead to refusal.
    return anyKnown && pos == size;
}
} // namespace BaselineRecord
