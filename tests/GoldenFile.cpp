/*
 * Turns channels of samples into text and back, and measures how far two signals lie apart. toText
 * keeps every stride-th frame, and read returns those frames without their stride, so
 * compareSamples must be given the stride the text was written with. residualDb judges one channel
 * by its total energy, while compareSamples looks at each stored sample. The functions share no
 * state.
 */
#include "GoldenFile.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace goldenfile
{
juce::File referenceFile (const juce::String& relativePath)
{
    return juce::File (TARVOLO_SOURCE_DIR).getChildFile ("tests/golden").getChildFile (relativePath);
}

bool updateRequested()
{
    // Only the variable's presence counts; its value is not read.
    return std::getenv ("TARVOLO_UPDATE_GOLDEN") != nullptr;
}

juce::String toText (const Channels& channels, int stride)
{
    juce::String text;
    text << "# every " << stride << (stride == 1 ? "st" : "th")
         << " frame, one line per frame, one column per channel\n";
    // The first channel sets the frame count, so the others must be at least as long.
    const size_t length = channels.empty() ? 0 : channels.front().size();
    for (size_t i = 0; i < length; i += (size_t) stride)
    {
        for (size_t c = 0; c < channels.size(); ++c)
            text << (c > 0 ? " " : "") << juce::String (channels[c][i], 7);
        text << "\n";
    }
    return text;
}

bool read (const juce::File& file, int numChannels, Channels& channels)
{
    if (! file.existsAsFile())
        return false;

    channels.assign ((size_t) numChannels, {});
    juce::StringArray lines;
    file.readLines (lines);
    for (const auto& line : lines)
    {
        if (line.startsWithChar ('#') || line.trim().isEmpty())
            continue;
        juce::StringArray columns;
        columns.addTokens (line, " ", "");
        columns.removeEmptyStrings();
        // One bad row rejects the file, but channels keeps the rows read before it.
        if (columns.size() != numChannels)
            return false;
        for (int c = 0; c < numChannels; ++c)
            channels[(size_t) c].push_back (columns[c].getFloatValue());
    }
    return true;
}

double residualDb (const std::vector<float>& expected, const std::vector<float>& actual)
{
    double reference = 0.0, residual = 0.0;
    const size_t length = std::min (expected.size(), actual.size());
    for (size_t i = 0; i < length; ++i)
    {
        const double e = expected[i];
        const double d = (double) actual[i] - e;
        reference += e * e;
        residual += d * d;
    }
    if (reference <= 0.0)
        return std::numeric_limits<double>::infinity();
    if (residual <= 0.0)
        return -std::numeric_limits<double>::infinity();
    // A ratio of energies, hence the factor 10: residual 0.0001 against reference 1 gives -40 dB.
    return 10.0 * std::log10 (residual / reference);
}

SampleComparison compareSamples (const Channels& expected, const Channels& actual, int stride, float tolerance)
{
    SampleComparison result;
    for (size_t c = 0; c < expected.size() && c < actual.size(); ++c)
    {
        for (size_t f = 0; f < expected[c].size(); ++f)
        {
            // Stored frame 3 at stride 16 is sample 48.
            const size_t i = f * (size_t) stride;
            const float got = i < actual[c].size() ? actual[c][i] : std::numeric_limits<float>::quiet_NaN();
            const float diff = std::abs (got - expected[c][f]);
            // Written as a negation so that NaN, which also stands for a frame past the end of
            // actual, counts as a mismatch.
            if (! (diff <= tolerance))
            {
                if (result.mismatches++ == 0)
                {
                    result.firstMismatch = (int) i;
                    result.firstChannel = (int) c;
                }
            }
            // worst covers finite differences only.
            if (std::isfinite (diff))
                result.worst = std::max (result.worst, diff);
        }
    }
    return result;
}
} // namespace goldenfile
