#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include "RampBlock.h"

#include <array>
#include <vector>

// A stereo chorus with the behaviour of juce::dsp::Chorus<float> (sine oscillator, 50 ms setting
// ramps, linear-interpolated line, feedback from the last output, linear dry/wet mix): the same
// arithmetic in the same order, except that the oscillator's sine is a polynomial taken at control
// points up to 32 samples apart and joined by straight lines (within 2.2e-7 of the true sine);
// inline, without the framework's per-sample std::function call and mixer buffers, and in block
// loops: the ramps are written out per chunk, the delays computed for the whole chunk (with the
// oscillator's straight lines, four samples at a time), and the lines read a run of samples at a
// time (as long as the shortest delay in the run, so no read needs a sample of the same run), each
// stretch of one whole delay as one contiguous loop that also writes the next samples' line inputs.
// While its output is not heard it can idle: the lines keep taking the input and the oscillator
// and ramps keep moving, without the reads.
class TarvChorus
{
public:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    TarvChorus();

    // Sizes the lines for the rate, then resets. Allocates.
    void prepare (double newSampleRate);
    // Clears the lines and the feedback, restarts the oscillator and settles every ramp.
    void reset() noexcept;

    void setRate (float newRateHz) noexcept;
    void setDepth (float newDepth) noexcept;
    void setCentreDelay (float newDelayMs) noexcept;
    void setFeedback (float newFeedback) noexcept;
    void setMix (float newMix) noexcept;

    // Processes both channels in place.
    void process (float* left, float* right, int numSamples) noexcept;
    // Processes the input into the output (different buffers).
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int numSamples) noexcept;
    // Writes the input into the lines and moves the oscillator and ramps by numSamples, without
    // computing the output; the feedback restarts from silence.
    void idle (const float* left, const float* right, int numSamples) noexcept;

private:
    static constexpr int chunkLength = 512;
    static constexpr int maxControlSpacing = 32;
    static constexpr float maximumDelayModulation = 20.0f;
    static constexpr float oscVolumeMultiplier = 0.5f;
    static constexpr float maxCentreDelayMs = 100.0f;

    void update() noexcept;
    // Samples between the oscillator's control points for the current frequency ramp.
    int controlSpacing() const noexcept;
    // The oscillator over the chunk (its phase and frequency ramp move on): its values at control
    // points spacingUsed samples apart, the last one closing the chunk (at a spacing of 1, its
    // value at every sample); true when it is known to rise or fall throughout.
    bool runOscillator (float* points, int numSamples, int& spacingUsed) noexcept;
    // The chunk's delays from the oscillator's points, split into whole and fractional samples.
    void splitChunkDelays (const float* points, int spacing, const float* volumes, int* delayInt, float* delayFrac,
                           int numSamples) const noexcept;
    // The oscillator moved on by numSamples without its values.
    void skipOscillator (int numSamples) noexcept;
    // Input and output may be the same buffers.
    void processChunk (const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                       int numSamples) noexcept;
    // The chunk's stretches of one whole delay into segments (monotone: the delays are known to
    // rise or fall throughout).
    void findSegments (const int* delayInt, int numSamples, bool monotone) noexcept;
    // Both lines over a chunk: each writes its input minus its feedback and reads its output
    // (input and output are different buffers).
    void runLines (const float* const (&input)[2], float* const (&output)[2], const int* delayInt,
                   const float* delayFrac, int numSamples) noexcept;
    // Reads both lines for samples [from, to) of the chunk, none of them written in that stretch,
    // and writes the line input of each sample after one of them (but past the chunk's end) to
    // dest, dest[k] being sample from + k's: input minus output times its feedback gain (a gain
    // per sample, or one for all). segment is the index of the segment holding from, moved on to
    // the one holding to - 1.
    template <typename Gain>
    void readAndFeed (const float* const (&input)[2], float* const (&output)[2], const float* delayFrac, Gain gainsL,
                      Gain gainsR, float* const (&dest)[2], int from, int to, int numSamples, int& segment) noexcept;
    // Appends samples to a line at the write position.
    void writeLine (int channel, const float* samples, int numSamples) noexcept;

    double sampleRate = 44100.0;
    float oscSampleRate = 44100.0f;
    // rate / 1000 where a float product gives the framework's double conversion exactly, else 0.
    float floatSamplesPerMs = 0.0f;
    float rate = 1.0f, depth = 0.25f, feedback = 0.0f, mix = 0.5f, centreDelay = 7.0f;

    float phase = 0.0f;
    Ramp frequency { 440.0f };
    Ramp oscVolume;
    std::array<Ramp, 2> feedbackVolume;
    Ramp dryVolume, wetVolume;
    std::array<float, 2> lastOutput {};

    // The lines: power-of-two rings written forwards in time, both channels at writeIndex (the
    // slot of the next sample). A delay of d reads the sample written d samples before the current
    // one and the one before it, as the framework line does; maxDelay is its longest delay.
    std::array<std::vector<float>, 2> lines;
    int ringMask = 0;
    int writeIndex = 0;
    float maxDelay = 0.0f;

    // The current chunk's stretches of one whole delay: segment k covers [start[k], start[k + 1]).
    struct Segments
    {
        int count = 0, shortest = 0;
        int start[chunkLength + 1] {};
        int delay[chunkLength] {};
    };
    Segments segments;
};
