#pragma once

#include <juce_core/juce_core.h>

// Resolution at which modified tracking compares parameter values, by parameter group.
// Values here are in parameter units (dB, Hz, ms, choice index, 0/1), as PARAM values hold them.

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

// Exact comparison of the identifier; allocation free.
DirtyGroup dirtyGroupOf (const juce::String& parameterId) noexcept;

// Pulls a value onto its group's grid (halves away from zero; the filters' own off rules).
double quantiseForDirtyGroup (DirtyGroup group, double value) noexcept;

// The key two values must share to count as equal; -1 stands for a filter that is off.
double dirtyComparisonKey (const juce::String& parameterId, double value) noexcept;
double dirtyComparisonKey (DirtyGroup group, double value) noexcept;
