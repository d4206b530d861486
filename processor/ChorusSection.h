#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>

// The engine of one chorus section ("One" or "Two"), held by value in the processor.
class ChorusSection
{
public:
    ChorusSection() = default;

    // Live parameter values, bound by the processor; never null.
    const std::atomic<float>* powerValue = nullptr;
    const std::atomic<float>* phaseValue = nullptr;
    const std::atomic<float>* timeValue = nullptr;
    const std::atomic<float>* waveformValue = nullptr;
    const std::atomic<float>* tarvValue = nullptr;
    const std::atomic<float>* rateValue = nullptr;
    const std::atomic<float>* rateBpmValue = nullptr;
    const std::atomic<float>* depthValue = nullptr;
    const std::atomic<float>* detuneValue = nullptr;
    const std::atomic<float>* reactValue = nullptr;
    const std::atomic<float>* spaceValue = nullptr;
    const std::atomic<float>* swirlValue = nullptr;
    const std::atomic<float>* panValue = nullptr;
    const std::atomic<float>* levelValue = nullptr;

    // Requested LFO shape, written by the parameter listener from any thread.
    std::atomic<int> waveformIndex { 0 };

private:
    JUCE_DECLARE_NON_COPYABLE (ChorusSection)
};
