/*
 * Creates a new engine on the heap for each call and passes it to the runner, so no state carries
 * over.
 */
#include "ReferenceRender.h"

#include "ChorusEngine.h"

#include <memory>

namespace reference
{
juce::AudioBuffer<float> renderReferenceEngine (const enginetest::EngineRun& run, const juce::AudioBuffer<float>& input,
                                                enginetest::DelayTrace* trace)
{
    auto engine = std::make_unique<ChorusEngine>();
    return enginetest::runEngine (*engine, run, input, trace);
}
} // namespace reference
