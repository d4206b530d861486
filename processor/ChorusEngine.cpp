#include "TarvoloAudioProcessor.h"

// Engine seam: the dry signal passes through until the chorus sections are built.

void TarvoloAudioProcessor::prepareChorusEngine (double sampleRate, int)
{
    hostBpm = 120.0;
    levelSmoother.reset (sampleRate, 0.020);
    levelSmoother.setCurrentAndTargetValue (levelValue->load());
    prepareOutputFilters (sampleRate);
}

void TarvoloAudioProcessor::resetChorusEngine()
{
    for (auto& held : spaceKnobHeld)
        held.store (false, std::memory_order_relaxed);
    for (auto& held : swirlKnobHeld)
        held.store (false, std::memory_order_relaxed);
}

void TarvoloAudioProcessor::processChorusBlock (juce::AudioBuffer<float>&, int, int)
{
}

void TarvoloAudioProcessor::updateSectionRate (int, bool)
{
}

void TarvoloAudioProcessor::updateLfoRates()
{
}
