#pragma once

#include <gtest/gtest.h>

#include "processor/TarvoloAudioProcessor.h"
#include "tools/OfflineRenderer.h"

#include <vector>

namespace enginetest
{
using Settings = std::vector<OfflineRenderer::ParameterSetting>;

// The engine controls the processor reads for a set of parameter values.
inline EngineControls controlsFor (const Settings& settings)
{
    TarvoloAudioProcessor processor;
    juce::String error;
    EXPECT_TRUE (OfflineRenderer::applyParameterSettings (processor.parameters, settings, error)) << error;
    return processor.readEngineControls();
}
} // namespace enginetest
