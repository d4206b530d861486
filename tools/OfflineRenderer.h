#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

class TarvoloAudioProcessor;

// Runs the processor over audio off-line: the harness of the render tool, golden renders and benchmarks.
namespace OfflineRenderer
{
struct ParameterSetting
{
    juce::String id;
    float value = 0.0f; // in parameter units (dB, Hz, ms, choice index, 0/1 for switches)
};

struct ParseResult
{
    bool ok = false;
    ParameterSetting setting;
    juce::String error;
};

// Reads "id=value"; the value must be a finite number.
ParseResult parseParameterSetting (const juce::String& text);

// Sets each parameter through the host path; stops at the first unknown id.
bool applyParameterSettings (juce::AudioProcessorValueTreeState& parameters,
                             const std::vector<ParameterSetting>& settings,
                             juce::String& error);

struct Transport
{
    double bpm = 120.0;
    bool playing = true;
};

// Processes `audio` in place in host blocks of `blockSize`. The processor is set to
// inputChannels in and audio.getNumChannels() out, prepared at sampleRate, and fed the transport.
bool render (TarvoloAudioProcessor& processor, juce::AudioBuffer<float>& audio, int inputChannels,
             double sampleRate, int blockSize, const Transport& transport, juce::String& error);

enum class Signal
{
    noise,
    sine,
    chord,
    pulses
};

bool parseSignal (const juce::String& name, Signal& signal);
juce::AudioBuffer<float> makeTestSignal (Signal signal, double sampleRate, double seconds, int channels,
                                         juce::int64 seed = 1);

struct WavData
{
    juce::AudioBuffer<float> audio;
    double sampleRate = 0.0;
};

bool readWav (const juce::File& file, WavData& data, juce::String& error);

// Writes a 32-bit float WAV through a temporary file that replaces the target only when complete.
bool writeWavAtomically (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                         juce::String& error);
} // namespace OfflineRenderer
