#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Reference signals stored as text under tests/golden/: a comment line, then one line per stored
// frame with one column per channel. TARVOLO_UPDATE_GOLDEN=1 asks the tests to rewrite them.
namespace goldenfile
{
using Channels = std::vector<std::vector<float>>;

juce::File referenceFile (const juce::String& relativePath);

bool updateRequested();

// Every stride-th frame of the channels (all of the same length) as the stored text.
juce::String toText (const Channels& channels, int stride);

// Reads a stored file into `channels` columns; false when the file is missing or malformed.
bool read (const juce::File& file, int numChannels, Channels& channels);

// Residual energy of `actual` against `expected` relative to the reference's energy, in dB, for
// one channel (the shorter length counts). -inf for an exact match, +inf for a silent reference.
double residualDb (const std::vector<float>& expected, const std::vector<float>& actual);

struct SampleComparison
{
    int mismatches = 0;
    int firstMismatch = -1;
    int firstChannel = -1;
    float worst = 0.0f;
};

// Compares stored frame f of every channel with actual[c][f * stride] within `tolerance`.
SampleComparison compareSamples (const Channels& expected, const Channels& actual, int stride, float tolerance);
} // namespace goldenfile
