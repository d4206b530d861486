#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// The 39 parameters in one typed table: identifier, layout group, kind, comparison group,
// range and default. The layout, sanitising, modified tracking, randomise and presets read it.

namespace ParamId
{
inline constexpr const char* powerOne = "powerOne";
inline constexpr const char* phaseOne = "phaseOne";
inline constexpr const char* timeOne = "timeOne";
inline constexpr const char* waveformOne = "waveformOne";
inline constexpr const char* tarvOne = "tarvOne";
inline constexpr const char* rateOne = "rateOne";
inline constexpr const char* rateBpmOne = "rateBpmOne";
inline constexpr const char* depthOne = "depthOne";
inline constexpr const char* detuneOne = "detuneOne";
inline constexpr const char* reactOne = "reactOne";
inline constexpr const char* spaceOne = "spaceOne";
inline constexpr const char* swirlOne = "swirlOne";
inline constexpr const char* panOne = "panOne";
inline constexpr const char* levelOne = "levelOne";

inline constexpr const char* powerTwo = "powerTwo";
inline constexpr const char* phaseTwo = "phaseTwo";
inline constexpr const char* timeTwo = "timeTwo";
inline constexpr const char* waveformTwo = "waveformTwo";
inline constexpr const char* tarvTwo = "tarvTwo";
inline constexpr const char* rateTwo = "rateTwo";
inline constexpr const char* rateBpmTwo = "rateBpmTwo";
inline constexpr const char* depthTwo = "depthTwo";
inline constexpr const char* detuneTwo = "detuneTwo";
inline constexpr const char* reactTwo = "reactTwo";
inline constexpr const char* spaceTwo = "spaceTwo";
inline constexpr const char* swirlTwo = "swirlTwo";
inline constexpr const char* panTwo = "panTwo";
inline constexpr const char* levelTwo = "levelTwo";

inline constexpr const char* bypassOn = "bypassOn";
inline constexpr const char* level = "level";
inline constexpr const char* mix = "mix";
inline constexpr const char* depth = "depth";
inline constexpr const char* tilt = "tilt";
inline constexpr const char* sat = "sat";
inline constexpr const char* width = "width";
inline constexpr const char* hpf = "hpf";
inline constexpr const char* lpf = "lpf";
inline constexpr const char* vintage = "vintage";
inline constexpr const char* safeLimiterMode = "safeLimiterMode";
} // namespace ParamId

inline constexpr int numParameters = 39;
inline constexpr int numTrackedParameters = 38;
inline constexpr int numSectionParameters = 14;

// Bits 0..37 of a dirty mask; the others are always clear.
inline constexpr std::uint64_t trackedBitsMask = (std::uint64_t (1) << numTrackedParameters) - 1;

enum class ParameterKind
{
    toggle,     // juce::AudioParameterBool
    choice,     // juce::AudioParameterChoice, 0 .. choices - 1
    continuous  // juce::AudioParameterFloat
};

// Resolution at which modified tracking compares values (parameter units).
enum class DirtyGroup
{
    switches,   // bools and choices: whole numbers
    highPass,   // hpf: whole Hz, below 10 is off
    lowPass,    // lpf: whole Hz, above 20000 is off
    rates,      // 0.0001
    levels,     // 0.01
    tenths,     // 0.1
    percent,    // 0.001, compared as percent with one decimal
    other       // 0.01
};

struct ParameterInfo
{
    const char* id;
    int section;            // 0 "One", 1 "Two", -1 global
    ParameterKind kind;
    DirtyGroup dirtyGroup;
    float start, end, interval, skew; // hpf and lpf map through their own custom ranges
    float defaultValue;     // in parameter units
    int trackedIndex;       // bit of a dirty mask; -1 for bypassOn
};

namespace ParameterTableDetail
{
using K = ParameterKind;
using G = DirtyGroup;

constexpr ParameterInfo toggle (const char* id, int section, bool on, int tracked)
{
    return { id, section, K::toggle, G::switches, 0.0f, 1.0f, 1.0f, 1.0f, on ? 1.0f : 0.0f, tracked };
}

constexpr ParameterInfo choice (const char* id, int section, int count, int defaultIndex, int tracked)
{
    return { id, section, K::choice, G::switches, 0.0f, float (count - 1), 1.0f, 1.0f, float (defaultIndex), tracked };
}

constexpr ParameterInfo number (const char* id, int section, G group, float start, float end, float interval,
                                float skew, float defaultValue, int tracked)
{
    return { id, section, K::continuous, group, start, end, interval, skew, defaultValue, tracked };
}

// hzToRate (0.23f), the normalised rate of 0.23 Hz (a test keeps the two equal).
inline constexpr float rateTwoDefault = 0.460939765f;
} // namespace ParameterTableDetail

// In layout order: section One, section Two, then the global group.
inline constexpr std::array<ParameterInfo, numParameters> parameterTable = []
{
    using namespace ParameterTableDetail;
    using namespace ParamId;
    return std::array<ParameterInfo, numParameters> { {
        toggle (powerOne, 0, true, 0),
        toggle (phaseOne, 0, false, 1),
        toggle (timeOne, 0, false, 2),
        choice (waveformOne, 0, 5, 0, 3),
        toggle (tarvOne, 0, true, 4),
        number (rateOne, 0, G::rates, 0.0f, 1.0f, 0.0001f, 1.0f, 0.1f, 5),
        number (rateBpmOne, 0, G::rates, 0.0f, 1.0f, 0.0001f, 1.0f, 12.0f / 18.0f, 6),
        number (depthOne, 0, G::percent, 0.0f, 1.0f, 0.001f, 1.0f, 1.0f, 7),
        number (detuneOne, 0, G::percent, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f, 8),
        number (reactOne, 0, G::percent, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 9),
        number (spaceOne, 0, G::tenths, 0.0f, 500.0f, 0.1f, 0.35f, 5.0f, 10),
        number (swirlOne, 0, G::percent, 0.0f, 1.0f, 0.001f, 1.0f, 0.1f, 11),
        number (panOne, 0, G::percent, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, 12),
        number (levelOne, 0, G::levels, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f, 13),

        toggle (powerTwo, 1, true, 14),
        toggle (phaseTwo, 1, false, 15),
        toggle (timeTwo, 1, false, 16),
        choice (waveformTwo, 1, 5, 1, 17),
        toggle (tarvTwo, 1, false, 18),
        number (rateTwo, 1, G::rates, 0.0f, 1.0f, 0.0001f, 1.0f, rateTwoDefault, 19),
        number (rateBpmTwo, 1, G::rates, 0.0f, 1.0f, 0.0001f, 1.0f, 12.0f / 18.0f, 20),
        number (depthTwo, 1, G::percent, 0.0f, 1.0f, 0.001f, 1.0f, 1.0f, 21),
        number (detuneTwo, 1, G::percent, 0.0f, 1.0f, 0.001f, 1.0f, 0.5f, 22),
        number (reactTwo, 1, G::percent, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 23),
        number (spaceTwo, 1, G::tenths, 0.0f, 500.0f, 0.1f, 0.35f, 16.0f, 24),
        number (swirlTwo, 1, G::percent, 0.0f, 1.0f, 0.001f, 1.0f, 0.23f, 25),
        number (panTwo, 1, G::percent, -1.0f, 1.0f, 0.001f, 1.0f, 0.0f, 26),
        number (levelTwo, 1, G::levels, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f, 27),

        toggle (bypassOn, -1, false, -1),
        number (level, -1, G::levels, -24.0f, 24.0f, 0.01f, 1.0f, 0.0f, 28),
        number (mix, -1, G::percent, 0.0f, 1.0f, 0.001f, 1.0f, 1.0f, 29),
        number (depth, -1, G::tenths, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, 30),
        number (tilt, -1, G::tenths, -12.0f, 12.0f, 0.01f, 1.0f, 0.0f, 31),
        number (sat, -1, G::percent, 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 32),
        number (width, -1, G::percent, 0.0f, 2.0f, 0.001f, 1.0f, 1.0f, 33),
        number (hpf, -1, G::highPass, 0.0f, 20000.0f, 1.0f, 1.0f, 0.0f, 34),
        number (lpf, -1, G::lowPass, 10.0f, 20001.0f, 1.0f, 1.0f, 20001.0f, 35),
        toggle (vintage, -1, false, 36),
        choice (safeLimiterMode, -1, 3, 1, 37),
    } };
}();

namespace ParameterTableDetail
{
constexpr std::array<const char*, numTrackedParameters> makeTrackedIds()
{
    std::array<const char*, numTrackedParameters> ids {};
    for (const auto& info : parameterTable)
        if (info.trackedIndex >= 0)
            ids[(size_t) info.trackedIndex] = info.id;
    return ids;
}
} // namespace ParameterTableDetail

// Every parameter but bypassOn; position i is bit i of a dirty mask and entry i of a baseline.
inline constexpr std::array<const char*, numTrackedParameters> trackedParameterIds =
    ParameterTableDetail::makeTrackedIds();

// The entry of an identifier (exact comparison), or null.
constexpr const ParameterInfo* findParameterInfo (std::string_view id) noexcept
{
    for (const auto& info : parameterTable)
        if (id == info.id)
            return &info;
    return nullptr;
}

// Position among the tracked identifiers (exact comparison), or -1.
constexpr int trackedIndexOf (std::string_view id) noexcept
{
    for (const auto& info : parameterTable)
        if (id == info.id)
            return info.trackedIndex;
    return -1;
}

// The table entry of tracked position i.
constexpr const ParameterInfo& trackedParameterInfo (int trackedIndex) noexcept
{
    return *findParameterInfo (trackedParameterIds[(size_t) trackedIndex]);
}
