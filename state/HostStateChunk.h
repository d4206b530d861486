#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include "../processor/ParameterTable.h"
#include "PresetEntry.h"

#include <array>

// Pieces of the host state chunk: the staging record of one slot while a chunk is read, and the
// texts the chunk stores numbers and blocks in.

struct SlotRecord
{
    juce::MemoryBlock stateBlock;
    juce::ValueTree stateTree;
    juce::String presetKey { factoryDefaultKey };
    std::array<float, numTrackedParameters> baseline {};
    juce::uint64 dirtyMask = 0;
    bool hasState = false;
    bool hasDirtyMask = false;
};

// The framework's binary XML form (magic, length, UTF-8 text) parsed like
// juce::AudioProcessor::getXmlFromBinary, but only after the text was checked to be valid UTF-8:
// the framework's text readers step over a truncated multi-byte sequence, past the end of the
// buffer. Null when the bytes are not such a block.
std::unique_ptr<juce::XmlElement> parseBinaryXml (const void* data, size_t size);

// True when the bytes up to the first zero byte (or all of them) are well-formed UTF-8.
bool isWellFormedUtf8 (const juce::uint8* bytes, size_t size) noexcept;

// dest becomes a copy of source. The framework's assignment hands a null pointer to memcpy when
// the source is empty; this does not.
void assignBlock (juce::MemoryBlock& dest, const juce::MemoryBlock& source);

// Decimal digits, no sign, no leading zeros ("0" for zero).
juce::String uint64ToDecimal (juce::uint64 value);

// The C library's unsigned reading in base 10 of the trimmed text (optional sign, digits up to
// the first other character; out of range saturates); 0 when no digit was read.
juce::uint64 readUnsigned64Text (const juce::String& text);

// The C library's integer reading of a 32-bit decimal value, zero-extended to 64 bits.
juce::uint64 readOlderMaskText (const juce::String& text);

// The framework's base64 form ("count.data") decoded into the block. Unlike the framework's own
// reader it refuses a count that is not plain digits or that the text cannot hold, so a damaged
// chunk can never ask for a huge allocation.
bool decodeBase64Block (const juce::String& text, juce::MemoryBlock& destination);
