// tarvolo-wavtool: the WAV work of the host checks. It pads a test signal with leading silence and
// compares what a host recorded with a reference render of the same input.
//
// The recording starts at an arbitrary frame, so it is first aligned with the reference: a coarse
// offset from the two signal onsets, refined by the best normalised cross-correlation nearby.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <iostream>
#include <vector>

namespace
{
const char* const usage =
    "usage: tarvolo-wavtool pad INPUT OUTPUT --lead SECONDS\n"
    "       tarvolo-wavtool exact REFERENCE RECORDING [--tolerance T]\n"
    "       tarvolo-wavtool spectrum REFERENCE RECORDING [--band-tolerance-db D] [--level-tolerance-db L]\n"
    "                                [--residual-against OTHER [--residual-tolerance-db R]]\n"
    "       tarvolo-wavtool differs REFERENCE RECORDING [--min-residual-db D]\n"
    "       tarvolo-wavtool gain REFERENCE RECORDING --window START END DB [--window ...] [--level-tolerance-db L]\n"
    "  pad       OUTPUT is INPUT after SECONDS of silence (32-bit float), so that an effect has\n"
    "            settled from its start-up before the signal arrives\n"
    "  exact     every sample of the aligned recording within T of the reference (default 1e-5)\n"
    "  spectrum  per channel: overall level within L dB (default 1) and octave-band levels within\n"
    "            D dB (default 3) for bands no more than 40 dB below the loudest band; with\n"
    "            --residual-against, the recording must differ from OTHER (e.g. the effect's dry\n"
    "            path) by as much as the reference does, within R dB (default 3)\n"
    "  differs   the aligned recording differs from the reference by at least D dB relative to the\n"
    "            reference's level (default -20), e.g. an effect's output from its dry input\n"
    "  gain      per window of the reference (START to END seconds), the aligned recording's level\n"
    "            is DB above the reference's, within L dB (default 1), e.g. an automated gain\n"
    "exit status: 0 within tolerance, 1 outside it, 2 bad arguments or unreadable files\n";

// Exit codes separate a verdict from a broken run: layouts that do not match, a failed alignment
// or too little coverage count as exitFail, while bad arguments and files that cannot be read or
// written give exitError.
constexpr int exitPass = 0, exitFail = 1, exitError = 2;

struct Audio
{
    juce::AudioBuffer<float> buffer;
    double sampleRate = 0.0;
};

// Loads the whole file into memory as float. Relative paths resolve against the working directory.
// On false the contents of audio must not be used, since a failed read can leave it sized but not
// filled.
bool readWav (const juce::String& path, Audio& audio)
{
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader;
    // The reader takes ownership of the released stream, and the true asks for the stream to be
    // deleted if no reader can be made.
    if (auto stream = file.createInputStream())
        reader.reset (wav.createReaderFor (stream.release(), true));

    // Empty files are refused here, so later code can count on at least one channel and one frame.
    // The cap of 1 << 28 frames (268435456) keeps the length within int for the casts below.
    if (reader == nullptr || reader->numChannels < 1 || reader->lengthInSamples <= 0
        || reader->lengthInSamples > (juce::int64) (1 << 28))
    {
        std::cerr << "tarvolo-wavtool: cannot read " << file.getFullPathName() << std::endl;
        return false;
    }

    audio.sampleRate = reader->sampleRate;
    audio.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    return reader->read (&audio.buffer, 0, audio.buffer.getNumSamples(), 0, true, true);
}

// Largest absolute sample over all channels; 0 for a silent buffer, which onsetOf uses to detect
// silence.
float peakOf (const juce::AudioBuffer<float>& b)
{
    float peak = 0.0f;
    for (int c = 0; c < b.getNumChannels(); ++c)
        peak = std::max (peak, b.getMagnitude (c, 0, b.getNumSamples()));
    return peak;
}

// First frame at which any channel reaches a tenth of the file's peak; -1 for silence.
int onsetOf (const juce::AudioBuffer<float>& b)
{
    // The threshold is relative to the file's own peak, so a gain difference between two files
    // does not by itself move the onset: a peak of 0.5 gives 0.05, a peak of 0.05 gives 0.005.
    const float threshold = 0.1f * peakOf (b);
    if (threshold <= 0.0f)
        return -1;

    // Frames are the outer loop so that the earliest frame in any channel wins; with channels
    // outside, a late onset in channel 0 would hide an earlier one in channel 1.
    for (int i = 0; i < b.getNumSamples(); ++i)
        for (int c = 0; c < b.getNumChannels(); ++c)
            if (std::abs (b.getSample (c, i)) >= threshold)
                return i;
    return -1;
}

// Result of align. The lag and range may be used only when ok is true; otherwise error says why.
struct Alignment
{
    bool ok = false;
    int lag = 0; // recording frame = reference frame + lag
    // Half-open range: first is included, end is not. For each frame i in it, i + lag is a valid
    // frame of the recording.
    int first = 0, end = 0; // the reference frames the recording covers
    // Normalised score of the chosen lag, between -1 and 1. It is printed for the reader and takes
    // no part in ok or in a pass decision.
    double correlation = 0.0;
    juce::String error;
};

// Finds the lag at which the recording best matches the reference, then the range both share. The
// onsets give a first guess, and each lag within 512 frames of it is scored on up to 32768
// reference frames. A true offset further than that from the onset guess cannot be found.
Alignment align (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& recording)
{
    Alignment result;
    const int refOnset = onsetOf (reference), recOnset = onsetOf (recording);
    if (refOnset < 0 || recOnset < 0)
    {
        result.error = refOnset < 0 ? "the reference is silent" : "the recording is silent";
        return result;
    }

    const int channels = std::min (reference.getNumChannels(), recording.getNumChannels());
    // Scoring starts at the reference onset, so leading silence adds nothing, and the window is
    // cut short where the reference ends, which keeps ref[i] in bounds.
    const int window = std::min (32768, reference.getNumSamples() - refOnset);
    const int coarse = recOnset - refOnset;
    constexpr int searchRadius = 512;

    // Below the lowest possible score, so the first lag tried is always taken and result.lag is
    // set even if no lag matches well.
    double best = -2.0;
    for (int lag = coarse - searchRadius; lag <= coarse + searchRadius; ++lag)
    {
        double cross = 0.0, refEnergy = 0.0, recEnergy = 0.0;
        for (int c = 0; c < channels; ++c)
        {
            const float* ref = reference.getReadPointer (c);
            const float* rec = recording.getReadPointer (c);
            for (int i = refOnset; i < refOnset + window; ++i)
            {
                const int j = i + lag;
                const double r = ref[i];
                // Recording frames outside the file count as silence, so lags that hang over
                // either end can still be scored without reading out of bounds.
                const double x = (j >= 0 && j < recording.getNumSamples()) ? (double) rec[j] : 0.0;
                cross += r * x;
                refEnergy += r * r;
                recEnergy += x * x;
            }
        }

        // Dividing by both energies removes level from the score, so a quieter or louder recording
        // aligns equally well: a copy at half gain still scores 1. A lag with no recording energy
        // gets -1 instead of a division by zero.
        const double score = (refEnergy > 0.0 && recEnergy > 0.0) ? cross / std::sqrt (refEnergy * recEnergy) : -1.0;
        // The strict comparison keeps the smallest lag when several score the same.
        if (score > best)
        {
            best = score;
            result.lag = lag;
        }
    }

    result.correlation = best;
    // With lag -100, a reference of 1000 frames and a recording of 800, first is 100 and end is
    // min (1000, 900) = 900, which maps to recording frames 0 up to 800. A positive lag leaves
    // first at 0.
    result.first = std::max (0, -result.lag);
    result.end = std::min (reference.getNumSamples(), recording.getNumSamples() - result.lag);
    result.ok = result.end > result.first;
    if (! result.ok)
        result.error = "the recording and the reference do not overlap";
    return result;
}

// Shared by the failure messages of the exact, spectrum and gain modes, so that a coverage failure
// shows which part of the reference was recorded.
juce::String coverageText (const Alignment& a, int referenceLength, int recordingLength)
{
    return "offset " + juce::String (a.lag) + ", reference frames " + juce::String (a.first) + " to "
         + juce::String (a.end) + " of " + juce::String (referenceLength) + " covered by a recording of "
         + juce::String (recordingLength) + " frames";
}

// Takes an amplitude ratio, not a power ratio: 2 gives about 6.02 dB, 0.1 gives -20 dB. The floor
// turns a ratio of zero into -240 dB, so results stay finite and can be subtracted.
double toDb (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1.0e-12));
}

// Difference between two aligned signals. The RMS values pool all channels into one figure, while
// maxAbs is the single worst sample in any channel.
struct Residual
{
    double maxAbs = 0.0, rmsDifference = 0.0, rmsReference = 0.0;
};

// Over reference frames first..end, which the recording must hold at frame + lag.
Residual residualOf (const juce::AudioBuffer<float>& reference, const juce::AudioBuffer<float>& recording, int lag,
                     int first, int end)
{
    Residual r;
    double differenceEnergy = 0.0, referenceEnergy = 0.0;
    // Channels are counted on the reference alone, so callers must already have checked that the
    // recording has as many.
    for (int c = 0; c < reference.getNumChannels(); ++c)
    {
        const float* ref = reference.getReadPointer (c);
        const float* rec = recording.getReadPointer (c);
        for (int i = first; i < end; ++i)
        {
            // Subtracting in double avoids adding float rounding to differences that are compared
            // with tolerances as small as 1e-5.
            const double d = (double) rec[i + lag] - (double) ref[i];
            r.maxAbs = std::max (r.maxAbs, std::abs (d));
            differenceEnergy += d * d;
            referenceEnergy += (double) ref[i] * (double) ref[i];
        }
    }

    // The energies are summed over frames and channels, so the mean divides by both: 48000 stereo
    // frames give a count of 96000. The minimum of 1 covers an empty range.
    const double count = (double) std::max (1, end - first) * reference.getNumChannels();
    r.rmsDifference = std::sqrt (differenceEnergy / count);
    r.rmsReference = std::sqrt (referenceEnergy / count);
    return r;
}

// Welch-averaged power in octave bands centred on 31.5 Hz ... 16 kHz, in dB.
std::vector<double> octaveBandLevels (const float* x, int n, double sampleRate)
{
    // Frames of 4096 samples overlapping by half. At 48 kHz the bins are about 11.7 Hz apart,
    // which puts two bins, near 23.4 and 35.2 Hz, in the lowest band.
    constexpr int order = 12, size = 1 << order, hop = size / 2;
    juce::dsp::FFT fft (order);
    // The window is left unnormalised. Its fixed scale raises all levels alike and cancels when
    // the levels of two signals are subtracted, so a single level is not an absolute figure.
    juce::dsp::WindowingFunction<float> window ((size_t) size, juce::dsp::WindowingFunction<float>::hann, false);
    // Twice the FFT size, because the in-place transform needs the extra room as working space.
    std::vector<float> frame ((size_t) (2 * size));
    std::vector<double> power ((size_t) (size / 2 + 1), 0.0);

    // Only full frames are analysed, so samples after the last one are ignored, and an input under
    // 4096 samples leaves every band at the floor. Power is summed, not divided by the frame
    // count, so levels are comparable only between inputs of equal length.
    for (int start = 0; start + size <= n; start += hop)
    {
        // The transform overwrote the whole buffer in the previous round, so it is cleared before
        // the next frame is copied in.
        std::fill (frame.begin(), frame.end(), 0.0f);
        std::copy (x + start, x + start + size, frame.begin());
        window.multiplyWithWindowingTable (frame.data(), (size_t) size);
        fft.performFrequencyOnlyForwardTransform (frame.data());
        for (size_t k = 0; k < power.size(); ++k)
            power[k] += (double) frame[k] * (double) frame[k];
    }

    std::vector<double> levels;
    // Doubling from 31.25 up to 16000 gives ten bands. The list has the same length at every
    // sample rate, so two results can be compared index by index.
    for (double centre = 31.25; centre < 20000.0; centre *= 2.0)
    {
        double sum = 0.0;
        // Starts at bin 1 to leave out DC, so a constant offset does not count as bass.
        for (size_t k = 1; k < power.size(); ++k)
        {
            const double hz = (double) k * sampleRate / size;
            // Band edges lie half an octave either side of the centre: 1000 Hz covers about 707 to
            // 1414 Hz. The lower edge is included and the upper is not, so neighbouring bands do
            // not share a bin.
            if (hz >= centre / std::sqrt (2.0) && hz < centre * std::sqrt (2.0))
                sum += power[k];
        }
        // These are powers, hence 10 rather than 20 times the logarithm. A band without energy,
        // such as one above half the sample rate, comes out at -300 dB.
        levels.push_back (10.0 * std::log10 (std::max (sum, 1.0e-30)));
    }
    return levels;
}

double rmsOf (const float* x, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * (double) x[i];
    return std::sqrt (sum / std::max (1, n));
}

// Frames start..start+length of a buffer.
juce::AudioBuffer<float> partOf (const juce::AudioBuffer<float>& audio, int start, int length)
{
    // The part owns a copy of its samples. The caller must have checked that start and length lie
    // inside the buffer.
    juce::AudioBuffer<float> part (audio.getNumChannels(), length);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        part.copyFrom (c, 0, audio, c, start, length);
    return part;
}

// One --window argument: a time range in seconds on the reference's clock, not the recording's,
// and the gain expected there.
struct GainWindow
{
    double start = 0.0, end = 0.0, gainDb = 0.0;
};

struct Options
{
    // In pad mode referencePath holds the input and recordingPath the output to be written.
    juce::String mode, referencePath, recordingPath, residualAgainstPath;
    double tolerance = 1.0e-5, bandToleranceDb = 3.0, levelToleranceDb = 1.0, residualToleranceDb = 3.0;
    // The negative lead marks --lead as not given, which parseOptions rejects in pad mode.
    double leadSeconds = -1.0, minResidualDb = -20.0;
    std::vector<GainWindow> windows;
};

// Returns false on any malformed argument, and main then prints the usage. Options are not matched
// to the mode: one that the mode does not use is accepted and has no effect. When an option is
// repeated the last value wins, except for --window, which adds up.
bool parseOptions (int argc, char* argv[], Options& options)
{
    juce::StringArray positional;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // Reads the argument after the current one and moves i past it, so the main loop does not
        // see it again. That is why a value such as -20 is accepted here although it starts with a
        // dash.
        const auto number = [&] (double& out)
        {
            if (i + 1 >= argc)
                return false;
            const juce::String text (argv[++i]);
            // getDoubleValue gives 0 for text it cannot parse, so words are refused by their
            // characters first; otherwise a forgotten value could silently become 0.
            if (! text.containsOnly ("0123456789.eE+-") || text.isEmpty())
                return false;
            out = text.getDoubleValue();
            return true;
        };

        if (arg == "--tolerance")
        {
            if (! number (options.tolerance))
                return false;
        }
        else if (arg == "--band-tolerance-db")
        {
            if (! number (options.bandToleranceDb))
                return false;
        }
        else if (arg == "--level-tolerance-db")
        {
            if (! number (options.levelToleranceDb))
                return false;
        }
        else if (arg == "--lead")
        {
            if (! number (options.leadSeconds))
                return false;
        }
        else if (arg == "--residual-tolerance-db")
        {
            if (! number (options.residualToleranceDb))
                return false;
        }
        else if (arg == "--min-residual-db")
        {
            if (! number (options.minResidualDb))
                return false;
        }
        else if (arg == "--window")
        {
            GainWindow w;
            // The operands run left to right, so the three numbers are taken in the order START
            // END DB, and the range checks run only once all have been read.
            if (! number (w.start) || ! number (w.end) || ! number (w.gainDb) || w.start < 0.0 || w.end <= w.start)
                return false;
            options.windows.push_back (w);
        }
        else if (arg == "--residual-against")
        {
            if (i + 1 >= argc)
                return false;
            options.residualAgainstPath = argv[++i];
        }
        else if (arg.startsWith ("-"))
            return false;
        else
            positional.add (arg);
    }

    const juce::StringArray modes { "exact", "spectrum", "pad", "differs", "gain" };
    if (positional.size() != 3 || ! modes.contains (positional[0]))
        return false;
    if (positional[0] == "gain" && options.windows.empty())
        return false;
    if (positional[0] == "pad" && (options.leadSeconds < 0.0 || options.leadSeconds > 60.0))
        return false;

    options.mode = positional[0];
    options.referencePath = positional[1];
    options.recordingPath = positional[2];
    return true;
}

int pad (const Audio& input, const juce::String& outputPath, double leadSeconds)
{
    // Rounded to the nearest frame: 0.5 s at 48000 Hz is 24000 frames.
    const int lead = (int) std::lround (leadSeconds * input.sampleRate);
    juce::AudioBuffer<float> padded (input.buffer.getNumChannels(), lead + input.buffer.getNumSamples());
    // A new AudioBuffer holds undefined samples, so the lead is silent only because of this call.
    padded.clear();
    for (int c = 0; c < padded.getNumChannels(); ++c)
        padded.copyFrom (c, lead, input.buffer, c, 0, input.buffer.getNumSamples());

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    // An output stream on an existing file continues at its end, so an old file has to go first or
    // the new WAV would be appended to it.
    file.deleteFile();
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer;
    if (auto stream = file.createOutputStream())
        writer.reset (wav.createWriterFor (stream.release(), input.sampleRate, (unsigned int) padded.getNumChannels(),
                                           32, {}, 0));

    if (writer == nullptr || ! writer->writeFromAudioSampleBuffer (padded, 0, padded.getNumSamples()))
    {
        std::cerr << "tarvolo-wavtool: cannot write " << file.getFullPathName() << std::endl;
        return exitError;
    }
    return exitPass;
}

int compareExact (const Audio& reference, const Audio& recording, const Alignment& alignment, const Options& options)
{
    const int n = reference.buffer.getNumSamples();
    // A missing frame at either end fails at once: the mode vouches for every reference sample,
    // and residualOf with the range 0 to n would otherwise read outside the recording.
    if (alignment.first != 0 || alignment.end != n)
    {
        std::cerr << "tarvolo-wavtool: the recording does not cover the whole reference ("
                  << coverageText (alignment, n, recording.buffer.getNumSamples()) << ")" << std::endl;
        return exitFail;
    }

    const auto r = residualOf (reference.buffer, recording.buffer, alignment.lag, 0, n);
    // The ratio needs no guard against zero: align has already refused a silent reference, and the
    // residual covers the whole of it.
    std::cout << "exact: offset " << alignment.lag << " frames, correlation " << alignment.correlation
              << ", max |difference| " << r.maxAbs << ", residual " << toDb (r.rmsDifference / r.rmsReference)
              << " dB (tolerance " << options.tolerance << ")" << std::endl;
    return r.maxAbs <= options.tolerance ? exitPass : exitFail;
}

int compareSpectrum (const Audio& reference, const Audio& recording, const Alignment& alignment, const Options& options)
{
    // A time-varying effect has no exact offset: compare what overlaps, at least 90 % of the reference.
    const int n = alignment.end - alignment.first;
    // For a reference of 48000 frames, at least 43200 must overlap.
    if (n < reference.buffer.getNumSamples() * 9 / 10)
    {
        std::cerr << "tarvolo-wavtool: the recording covers too little of the reference ("
                  << coverageText (alignment, reference.buffer.getNumSamples(), recording.buffer.getNumSamples())
                  << ")" << std::endl;
        return exitFail;
    }

    // Both parts are cut to the same n frames, which makes their band levels comparable, since
    // octaveBandLevels sums over frames.
    const auto referencePart = partOf (reference.buffer, alignment.first, n);
    const auto aligned = partOf (recording.buffer, alignment.first + alignment.lag, n);
    bool pass = true;

    std::cout << "spectrum: offset " << alignment.lag << " frames, correlation " << alignment.correlation << std::endl;
    for (int c = 0; c < reference.buffer.getNumChannels(); ++c)
    {
        const float* ref = referencePart.getReadPointer (c);
        const float* rec = aligned.getReadPointer (c);
        const double levelDifference = toDb (rmsOf (rec, n) / std::max (rmsOf (ref, n), 1.0e-12));
        const auto refBands = octaveBandLevels (ref, n, reference.sampleRate);
        const auto recBands = octaveBandLevels (rec, n, reference.sampleRate);
        const double loudest = *std::max_element (refBands.begin(), refBands.end());

        double worstBand = 0.0;
        juce::String bandTexts;
        for (size_t b = 0; b < refBands.size(); ++b)
        {
            // Bands far below the loudest are mostly noise or leakage, where a few dB mean little.
            // With the loudest at 60 dB, a band at 15 dB is skipped and one at 25 dB is compared.
            // The choice depends on the reference only.
            if (refBands[b] < loudest - 40.0)
                continue;
            const double d = recBands[b] - refBands[b];
            bandTexts << juce::String (31.25 * std::pow (2.0, (double) b), 0) << ":" << juce::String (d, 2) << " ";
            worstBand = std::max (worstBand, std::abs (d));
        }

        const bool channelPass = std::abs (levelDifference) <= options.levelToleranceDb
                              && worstBand <= options.bandToleranceDb;
        // A failing channel does not end the loop, so the report covers every channel.
        pass = pass && channelPass;
        std::cout << "  channel " << c + 1 << ": level " << juce::String (levelDifference, 2) << " dB, worst band "
                  << juce::String (worstBand, 2) << " dB [" << bandTexts.trimEnd() << "] "
                  << (channelPass ? "ok" : "OUTSIDE TOLERANCE") << std::endl;
    }

    // Matching levels do not prove that the effect ran, since a subtle effect may leave the
    // spectrum close to its input. This step therefore measures how far the reference and the
    // recording each depart from a third file, and compares the two distances.
    if (options.residualAgainstPath.isNotEmpty())
    {
        Audio other;
        if (! readWav (options.residualAgainstPath, other))
            return exitError;

        double residualDb[2] {};
        const Audio* files[2] { &reference, &recording };
        for (int f = 0; f < 2; ++f)
        {
            if (other.buffer.getNumChannels() != files[f]->buffer.getNumChannels())
            {
                std::cerr << "tarvolo-wavtool: " << options.residualAgainstPath << " differs in channel count" << std::endl;
                return exitError;
            }

            // The third file plays the reference role here and each file gets its own lag, because
            // the recording starts at a different frame from the reference.
            const auto a = align (other.buffer, files[f]->buffer);
            if (! a.ok)
            {
                std::cerr << "tarvolo-wavtool: cannot align " << options.residualAgainstPath << ": " << a.error << std::endl;
                return exitFail;
            }
            const auto r = residualOf (other.buffer, files[f]->buffer, a.lag, a.first, a.end);
            residualDb[f] = toDb (r.rmsDifference / std::max (r.rmsReference, 1.0e-12));
        }

        // With -6 dB for the reference and -7.5 dB for the recording the gap is 1.5 dB, inside the
        // default of 3. An untouched dry recording would have a far lower residual and fail.
        const bool residualPass = std::abs (residualDb[1] - residualDb[0]) <= options.residualToleranceDb;
        pass = pass && residualPass;
        std::cout << "  residual against " << options.residualAgainstPath << ": reference " << juce::String (residualDb[0], 2)
                  << " dB, recording " << juce::String (residualDb[1], 2) << " dB "
                  << (residualPass ? "ok" : "OUTSIDE TOLERANCE") << std::endl;
    }

    return pass ? exitPass : exitFail;
}
// The reverse of the other comparisons: it passes when the signals are far enough apart. A
// difference RMS of 0.05 against a reference RMS of 0.25 is a ratio of 0.2, about -14 dB, which
// passes the default of -20. A plain level change also counts as a difference.
int compareDiffers (const Audio& reference, const Audio& recording, const Alignment& alignment, const Options& options)
{
    const auto r = residualOf (reference.buffer, recording.buffer, alignment.lag, alignment.first, alignment.end);
    const double residualDb = toDb (r.rmsDifference / std::max (r.rmsReference, 1.0e-12));
    const bool pass = residualDb >= options.minResidualDb;
    std::cout << "differs: offset " << alignment.lag << " frames, correlation " << alignment.correlation
              << ", residual " << juce::String (residualDb, 2) << " dB (at least " << options.minResidualDb << ") "
              << (pass ? "ok" : "TOO CLOSE TO THE REFERENCE") << std::endl;
    return pass ? exitPass : exitFail;
}

int compareGain (const Audio& reference, const Audio& recording, const Alignment& alignment, const Options& options)
{
    bool pass = true;
    std::cout << "gain: offset " << alignment.lag << " frames" << std::endl;
    for (const auto& w : options.windows)
    {
        const int first = (int) std::lround (w.start * reference.sampleRate);
        const int end = (int) std::lround (w.end * reference.sampleRate);
        // Checked before the parts are cut, because partOf does no range check of its own. One
        // uncovered window ends the whole comparison as failed.
        if (first < alignment.first || end > alignment.end)
        {
            std::cerr << "tarvolo-wavtool: the window " << w.start << " to " << w.end << " s is not covered ("
                      << coverageText (alignment, reference.buffer.getNumSamples(), recording.buffer.getNumSamples())
                      << ")" << std::endl;
            return exitFail;
        }

        const auto referencePart = partOf (reference.buffer, first, end - first);
        const auto aligned = partOf (recording.buffer, first + alignment.lag, end - first);
        for (int c = 0; c < reference.buffer.getNumChannels(); ++c)
        {
            // The level of the recording over that of the reference, each over the same window.
            // With 6 dB expected, a measured 5.4 dB is off by 0.6 and passes the default tolerance
            // of 1.
            const double gainDb = toDb (rmsOf (aligned.getReadPointer (c), end - first)
                                        / std::max (rmsOf (referencePart.getReadPointer (c), end - first), 1.0e-12));
            const bool windowPass = std::abs (gainDb - w.gainDb) <= options.levelToleranceDb;
            pass = pass && windowPass;
            std::cout << "  " << w.start << " to " << w.end << " s, channel " << c + 1 << ": "
                      << juce::String (gainDb, 2) << " dB, expected " << w.gainDb << " dB "
                      << (windowPass ? "ok" : "OUTSIDE TOLERANCE") << std::endl;
        }
    }
    return pass ? exitPass : exitFail;
}
} // namespace

int main (int argc, char* argv[])
{
    Options options;
    if (! parseOptions (argc, argv, options))
    {
        std::cerr << usage;
        return exitError;
    }

    Audio reference, recording;
    // Handled before the second file is read, because in this mode the second path is the output
    // and need not exist yet.
    if (options.mode == "pad")
        return readWav (options.referencePath, reference) ? pad (reference, options.recordingPath, options.leadSeconds)
                                                          : exitError;

    if (! readWav (options.referencePath, reference) || ! readWav (options.recordingPath, recording))
        return exitError;

    // The comparisons rely on this check: they index both buffers by the reference's channel count
    // and use its sample rate for both files. Rates may differ by up to 0.5 Hz, so a small
    // rounding difference is tolerated.
    if (reference.buffer.getNumChannels() != recording.buffer.getNumChannels()
        || std::abs (reference.sampleRate - recording.sampleRate) > 0.5)
    {
        std::cerr << "tarvolo-wavtool: the files differ in channel count or sample rate ("
                  << reference.buffer.getNumChannels() << " ch at " << reference.sampleRate << " Hz against "
                  << recording.buffer.getNumChannels() << " ch at " << recording.sampleRate << " Hz)" << std::endl;
        return exitFail;
    }

    const auto alignment = align (reference.buffer, recording.buffer);
    if (! alignment.ok)
    {
        std::cerr << "tarvolo-wavtool: cannot align the recording: " << alignment.error << std::endl;
        return exitFail;
    }

    if (options.mode == "differs")
        return compareDiffers (reference, recording, alignment, options);
    if (options.mode == "gain")
        return compareGain (reference, recording, alignment, options);
    // parseOptions lets only five modes through and three have returned by now, so anything other
    // than exact is spectrum.
    return options.mode == "exact" ? compareExact (reference, recording, alignment, options)
                                   : compareSpectrum (reference, recording, alignment, options);
}
