/*
 * Runs the reference engine through the seed recorder, so callers need not include that engine's
 * header.
 */
#include "RandomDrawRecorder.h"

#include "reference/ChorusEngine.h"

#include <memory>

namespace enginetest
{
std::vector<juce::int64> referenceRandomSeeds (const EngineRun& run, const juce::AudioBuffer<float>& input)
{
    auto engine = std::make_unique<RandomDrawRecorder<reference::ChorusEngine>>();
    runEngine (*engine, run, input);
    return engine->seeds;
}
} // namespace enginetest
