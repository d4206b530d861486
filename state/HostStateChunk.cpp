/*
 * Checks and converts the raw pieces of a state chunk before anything is built from them. Base64
 * text becomes bytes in decodeBase64Block, and parseBinaryXml turns such bytes into an element
 * once the UTF-8 check has passed. Masks travel as decimal text: uint64ToDecimal writes them, and
 * two readers cover the 64-bit and the older 32-bit form. The functions share no state.
 */
#include "HostStateChunk.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>
#include <limits>

bool isWellFormedUtf8 (const juce::uint8* bytes, size_t size) noexcept
{
    size_t i = 0;
    while (i < size)
    {
        const auto lead = bytes[i];
        if (lead == 0)
            return true;

        size_t length;
        if (lead < 0x80)
            length = 1;
        else if (lead >= 0xc2 && lead <= 0xdf)
            length = 2;
        else if (lead >= 0xe0 && lead <= 0xef)
            length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4)
            length = 4;
        else
            return false;

        // i is below size here, so the subtraction cannot wrap. A lone 0xc3 as the last byte needs
        // 2 bytes with 1 left and is refused.
        if (size - i < length)
            return false;

        for (size_t k = 1; k < length; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;

        i += length;
    }
    return true;
}

std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, size_t size)
{
    constexpr juce::uint32 binaryXmlMagic = 0x21324356;

    if (data == nullptr || size <= 8 || size > (size_t) std::numeric_limits<int>::max())
        return {};

    const auto* bytes = static_cast<const juce::uint8*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != binaryXmlMagic)
        return {};

    const auto declaredLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    // The smaller length wins: 100 bytes that declare 500 leave 92 to check, so the check stays
    // inside the buffer.
    const auto textLength = std::min (size - 8, declaredLength);
    if (textLength == 0 || ! isWellFormedUtf8 (bytes + 8, textLength))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (data, (int) size);
}

void assignBlock (juce::MemoryBlock& dest, const juce::MemoryBlock& source)
{
    if (&dest != &source)
        dest.replaceAll (source.getData(), source.getSize());
}

juce::String uint64ToDecimal (juce::uint64 value)
{
    char digits[24];
    // Filled from the end because the lowest digit comes out first; 20 digits and the terminator
    // fit in 24.
    int pos = (int) sizeof (digits);
    digits[--pos] = '\0';

    do
    {
        digits[--pos] = (char) ('0' + (int) (value % 10));
        value /= 10;
    } while (value != 0);

    return juce::String (digits + pos);
}

juce::uint64 readUnsigned64Text (const juce::String& text)
{
    const auto trimmed = text.trim();
    return (juce::uint64) std::strtoull (trimmed.toRawUTF8(), nullptr, 10);
}

juce::uint64 readOlderMaskText (const juce::String& text)
{
    const long long value = std::strtoll (text.toRawUTF8(), nullptr, 10);
    const auto asInt = (juce::int32) juce::jlimit ((long long) std::numeric_limits<juce::int32>::min(),
                                                   (long long) std::numeric_limits<juce::int32>::max(), value);
    // Going through 32 unsigned bits stops sign extension: "-1" gives 4294967295, with bits 32 to
    // 63 clear.
    return (juce::uint64) (juce::uint32) asInt;
}

bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& destination)
{
    destination.reset();

    const auto trimmed = text.trim();
    const int dot = trimmed.indexOfChar ('.');
    if (dot <= 0 || dot > 12)
        return false;

    const auto countText = trimmed.substring (0, dot);
    if (! countText.containsOnly ("0123456789"))
        return false;

    const auto count = (juce::uint64) countText.getLargeIntValue();
    const auto dataChars = (juce::uint64) (trimmed.length() - dot - 1);
    // Each character carries 6 bits, so 4 characters hold at most 3 bytes and "4." followed by 4
    // characters is refused.
    if (count > dataChars * 6 / 8)
        return false;

    return destination.fromBase64Encoding (trimmed);
}
