#pragma once

#include "DspUnits.h"

#include <array>

// Plain control values the engine reads for a block, taken from the parameters by the processor.
// The defaults are the values a control reads as when the parameter tree does not hold it.

// One section's controls in layout order.
struct SectionControls
{
    float power = 1.0f;
    float phase = 0.0f;
    float time = 0.0f;
    float waveform = 0.0f;
    float tarv = 0.0f;
    float rate = 0.5f;
    float rateBpm = 0.5f;
    float depth = 1.0f;
    float detune = 0.0f;
    float react = 0.0f;
    float space = 5.0f;
    float swirl = 0.0f;
    float pan = 0.0f;
    float level = 0.0f;

    static constexpr int numControls = 14;

    // Pointers to the members in layout order, for filling from parameters.
    static constexpr std::array<float SectionControls::*, numControls> members {
        &SectionControls::power,  &SectionControls::phase,   &SectionControls::time,  &SectionControls::waveform,
        &SectionControls::tarv,   &SectionControls::rate,    &SectionControls::rateBpm, &SectionControls::depth,
        &SectionControls::detune, &SectionControls::react,   &SectionControls::space, &SectionControls::swirl,
        &SectionControls::pan,    &SectionControls::level
    };
};

// The global chain's controls.
struct GlobalControls
{
    float mix = 1.0f;
    float depth = 0.0f;
    float tilt = 0.0f;
    float sat = 0.0f;
    float width = 1.0f;
    float hpf = FilterLimits::highPassOffHz;
    float lpf = FilterLimits::lowPassOffHz;
    float vintage = 0.0f;
};

// Everything the engine reads for one block.
struct EngineControls
{
    std::array<SectionControls, 2> sections;
    GlobalControls global;
};
