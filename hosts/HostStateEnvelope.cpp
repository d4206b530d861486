/*
 * Peels the host's wrapping off a saved state, decodes the base64 text inside it and cuts the
 * resulting bytes into the part before the plug-in's chunk, the chunk itself and the part after
 * it. The wrapping and the three parts stay in the object, and wrap() joins them again around
 * another chunk. So unwrap() must have returned true before wrap(), chunk() or describe() can be
 * relied on for that state.
 */
#include "HostStateEnvelope.h"

#include <cstring>

namespace
{
// The closing angle bracket is part of the search text, so a longer property name that starts the
// same way does not match.
constexpr const char* lv2StateProperty = "https://olvrin.audio/plugins/tarvolo:StateString>";

juce::MemoryBlock slice (const juce::MemoryBlock& bytes, size_t start, size_t length)
{
    juce::MemoryBlock result;
    if (length > 0)
        result.append (static_cast<const char*> (bytes.getData()) + start, length);
    return result;
}

juce::MemoryBlock joined (const juce::MemoryBlock& a, const juce::MemoryBlock& b, const juce::MemoryBlock& c)
{
    juce::MemoryBlock result;
    for (const auto* part : { &a, &b, &c })
        if (! part->isEmpty())
            result.append (part->getData(), part->getSize());
    return result;
}
} // namespace

bool HostStateEnvelope::fromBase64 (const juce::String& text, juce::MemoryBlock& block)
{
    // The framework's reader accepts anything before the dot; insist on plain digits.
    const auto count = text.upToFirstOccurrenceOf (".", false, false).trim();
    // Text without a dot comes back whole as the count, so "123" passes the digit test and is
    // refused only by the last condition.
    if (count.isEmpty() || ! count.containsOnly ("0123456789") || ! text.containsChar ('.'))
        return false;
    return block.fromBase64Encoding (text.trim());
}

bool HostStateEnvelope::findBinaryXml (const juce::MemoryBlock& bytes, size_t& offset, size_t& length)
{
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const size_t size = bytes.getSize();
    for (size_t i = 0; i + 9 <= size; ++i)
    {
        if (std::memcmp (data + i, "VC2!", 4) != 0)
            continue;

        const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (data + i + 4);
        // The loop condition keeps size - i - 9 from wrapping below zero. With 30 bytes and a
        // match at 0, a text length of 21 still fits, its zero byte being at index 29, while 22 is
        // refused. A failed match only moves the search on, since the four letters can occur by
        // chance in other data.
        if (textLength > size - i - 9 || data[i + 8 + textLength] != 0)
            continue;

        offset = i;
        length = textLength + 9;
        return true;
    }
    return false;
}

bool HostStateEnvelope::splitAroundChunk (const juce::MemoryBlock& carrier, juce::String& error)
{
    size_t offset = 0, length = 0;
    if (! findBinaryXml (carrier, offset, length))
    {
        error = "no \"VC2!\" block in the " + juce::String ((int) carrier.getSize()) + " byte carrier";
        return false;
    }

    // The three lengths add up to the carrier's size: 100 bytes with a 60 byte chunk at offset 8
    // give 8, 60 and 32.
    before = slice (carrier, 0, offset);
    pluginChunk = slice (carrier, offset, length);
    after = slice (carrier, offset + length, carrier.getSize() - offset - length);
    return true;
}

bool HostStateEnvelope::unwrap (HostedPlugin::Format formatToRead, const juce::MemoryBlock& hostState, juce::String& error)
{
    // wrap() picks its branch by this field. Clearing the rest keeps the wrapping of an earlier
    // state out of this one.
    format = formatToRead;
    vst3State.reset();
    lv2Before.clear();
    lv2After.clear();
    return format == HostedPlugin::Format::vst3 ? unwrapVst3 (hostState, error) : unwrapLv2 (hostState, error);
}

bool HostStateEnvelope::unwrapVst3 (const juce::MemoryBlock& hostState, juce::String& error)
{
    vst3State = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    if (vst3State == nullptr || ! vst3State->hasTagName ("VST3PluginState"))
    {
        error = "the host state is not a VST3PluginState element";
        return false;
    }

    auto* component = vst3State->getChildByName ("IComponent");
    juce::MemoryBlock stream;
    if (component == nullptr || ! fromBase64 (component->getAllSubText(), stream))
    {
        error = "no readable IComponent stream in the host state";
        return false;
    }
    return splitAroundChunk (stream, error);
}

bool HostStateEnvelope::unwrapLv2 (const juce::MemoryBlock& hostState, juce::String& error)
{
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (hostState.getData()), (int) hostState.getSize());
    const int property = text.indexOf (lv2StateProperty);
    if (property < 0)
    {
        error = "no StateString property in the LV2 state";
        return false;
    }

    const int open = text.indexOfChar (property + (int) std::strlen (lv2StateProperty), '"');
    // Without the test for a missing opening quote, the search would start at index 0 and could
    // find a quote that precedes the property.
    const int close = open < 0 ? -1 : text.indexOfChar (open + 1, '"');
    if (close < 0)
    {
        error = "the StateString property holds no string literal";
        return false;
    }

    juce::MemoryBlock decoded;
    if (! fromBase64 (text.substring (open + 1, close), decoded))
    {
        error = "the StateString literal is not base64";
        return false;
    }

    // Both quotes stay with the surrounding text, so wrap() only has to put new base64 between
    // them. The framework's base64 alphabet has no quote or backslash, so nothing needs escaping.
    lv2Before = text.substring (0, open + 1);
    lv2After = text.substring (close);
    return splitAroundChunk (decoded, error);
}

juce::MemoryBlock HostStateEnvelope::wrap (const juce::MemoryBlock& newChunk) const
{
    const auto carrier = joined (before, newChunk, after);
    juce::MemoryBlock result;

    if (format == HostedPlugin::Format::vst3)
    {
        // The element is null before any unwrap(), and the caller then gets an empty block.
        if (vst3State == nullptr)
            return result;

        juce::XmlElement state (*vst3State);
        if (auto* component = state.getChildByName ("IComponent"))
        {
            // The old text has to go first, or the new base64 would be added behind it. The edit
            // is made on a copy, so wrap() can be called again with another chunk.
            component->deleteAllTextElements();
            component->addTextElement (toBase64 (carrier));
        }
        juce::AudioProcessor::copyXmlToBinary (state, result);
        return result;
    }

    const auto text = lv2Before + toBase64 (carrier) + lv2After;
    result.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
    return result;
}

juce::String HostStateEnvelope::describe() const
{
    const juce::String carrier = format == HostedPlugin::Format::vst3 ? "IComponent stream" : "LV2 StateString";
    return juce::String ((int) pluginChunk.getSize()) + " byte chunk in the " + carrier + " after "
         + juce::String ((int) before.getSize()) + " and before " + juce::String ((int) after.getSize()) + " bytes";
}
