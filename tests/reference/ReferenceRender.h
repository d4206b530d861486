#pragma once

#include "EngineRunner.h"

namespace reference
{
// The run through the engine as it was before the block-wise rework (test-only copy).
juce::AudioBuffer<float> renderReferenceEngine (const enginetest::EngineRun& run, const juce::AudioBuffer<float>& input,
                                                enginetest::DelayTrace* trace = nullptr);
} // namespace reference
