#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <functional>

// The stored form of one slot's baseline: "LBVT", version, count, then per entry a 16-bit id
// length, the id's UTF-8 bytes and a 32-bit float (all little-endian). The oldest form is 38
// bare floats.
namespace BaselineRecord
{
inline constexpr int numEntries = 38;
inline constexpr juce::uint32 magic = 0x5456424cu; // "LBVT" read as a little-endian integer
inline constexpr juce::uint16 version = 1;
inline constexpr size_t headerBytes = 8;
inline constexpr size_t smallestEntryBytes = 7;
inline constexpr size_t longestIdBytes = 127;
inline constexpr size_t bareFloatsBytes = (size_t) numEntries * 4;

using Values = std::array<float, numEntries>;
using Ids = std::array<const char*, numEntries>;

// Index of an id among the tracked ids, and a value pulled onto that parameter's grid.
using Sanitiser = std::function<float (int index, float value)>;

juce::MemoryBlock write (const Ids& ids, const Values& values);

// True when the record was accepted. Values read before a failure stay in the staging values.
bool read (const Ids& ids, Values& staging, const void* data, size_t size, const Sanitiser& sanitise);
} // namespace BaselineRecord
