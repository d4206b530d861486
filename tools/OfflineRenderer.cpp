/*
 * Runs audio through the processor without a host. A caller parses text settings, applies them to
 * the processor's parameters, gets audio from a WAV file or the signal generator, passes it
 * through render() and writes the result. The functions share no state, so the order lies with the
 * caller; settings should be applied before render(), which prepares the processor and releases it
 * again. Failures come back as return values with an error text, except that parseSignal just
 * returns false.
 */
#include "OfflineRenderer.h"

#include "processor/TarvoloAudioProcessor.h"

#include <cmath>
#include <cstdlib>

namespace OfflineRenderer
{
namespace
{
// Reports a tempo and play state that stay constant for the whole render; render() moves
// samplePosition ahead of each block.
class FixedPlayHead : public juce::AudioPlayHead
{
public:
    explicit FixedPlayHead (const Transport& t) : transport (t) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        // Just tempo, play state and sample position are filled in. The other fields stay empty
        // Optionals, so the processor gets no musical (PPQ) position or time signature from here.
        PositionInfo info;
        info.setBpm (transport.bpm);
        info.setIsPlaying (transport.playing);
        info.setTimeInSamples (samplePosition);
        return info;
    }

    juce::int64 samplePosition = 0;

private:
    Transport transport;
};

// Accepts text that is one number from end to end, apart from surrounding spaces. On failure value
// keeps what it held.
bool parseFiniteNumber (const juce::String& text, float& value)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;

    // The string needs a name of its own because end points into its buffer after strtod returns.
    const auto utf8 = trimmed.toStdString();
    char* end = nullptr;
    const double parsed = std::strtod (utf8.c_str(), &end);
    // An end pointer still at the start means no number was found, and a character left over means
    // trailing text, as in "3dB". strtod also reads "inf" and "nan", which the last check refuses.
    if (end == utf8.c_str() || *end != '\0' || ! std::isfinite (parsed))
        return false;

    value = (float) parsed;
    return true;
}
} // namespace

ParseResult parseParameterSetting (const juce::String& text)
{
    ParseResult result;
    const int equals = text.indexOfChar ('=');
    // indexOfChar gives -1 when there is no '=' and 0 for "=3"; both lack an id. The first '='
    // splits the text, so "a=b=1" fails later on the value "b=1".
    if (equals <= 0)
    {
        result.error = "expected id=value, got '" + text + "'";
        return result;
    }

    result.setting.id = text.substring (0, equals).trim();
    const auto valueText = text.substring (equals + 1);
    if (! parseFiniteNumber (valueText, result.setting.value))
    {
        result.error = "value of '" + result.setting.id + "' is not a number: '" + valueText.trim() + "'";
        return result;
    }

    result.ok = true;
    return result;
}

bool applyParameterSettings (juce::AudioProcessorValueTreeState& parameters,
                             const std::vector<ParameterSetting>& settings,
                             juce::String& error)
{
    // Settings apply in list order: a repeated id ends with its last value, and those ahead of an
    // unknown id stay applied when this returns false.
    for (const auto& s : settings)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters.getParameter (s.id));
        if (parameter == nullptr)
        {
            error = "unknown parameter id '" + s.id + "'";
            return false;
        }

        parameter->beginChangeGesture();
        // The host path takes a normalised 0 to 1 value. convertTo0to1 first snaps to the
        // parameter's legal range, so a value beyond it is clamped and not reported.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (s.value));
        parameter->endChangeGesture();
    }
    return true;
}

bool render (TarvoloAudioProcessor& processor, juce::AudioBuffer<float>& audio, int inputChannels,
             double sampleRate, int blockSize, const Transport& transport, juce::String& error)
{
    const int outputChannels = audio.getNumChannels();
    // The argument checks come before the processor is touched, so a refused call leaves its
    // layout and state as they were.
    if (inputChannels < 1 || inputChannels > 2 || outputChannels < 1 || outputChannels > 2)
    {
        error = "only mono or stereo audio can be rendered";
        return false;
    }
    if (sampleRate < 8000.0 || sampleRate > 384000.0)
    {
        error = "sample rate must lie between 8000 and 384000 Hz";
        return false;
    }
    if (blockSize < 1 || blockSize > 65536)
    {
        error = "block size must lie between 1 and 65536";
        return false;
    }

    // The bus layout must be settled before prepareToPlay, since the processor prepares for the
    // channels it has then.
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (inputChannels));
    layout.outputBuses.add (juce::AudioChannelSet::canonicalChannelSet (outputChannels));
    if (! processor.setBusesLayout (layout))
    {
        error = "the plug-in refuses " + juce::String (inputChannels) + " in, " + juce::String (outputChannels)
              + " out";
        return false;
    }

    FixedPlayHead playHead (transport);
    processor.setPlayHead (&playHead);
    // prepareToPlay does not store these values itself; without this call getSampleRate() and
    // getBlockSize() would not match the render.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::MidiBuffer midi;
    const int total = audio.getNumSamples();
    // The last block may be shorter: 1000 samples in blocks of 512 run as 512 and 488. The loop
    // ends with the input, so any tail the processor would still produce is cut off.
    for (int offset = 0; offset < total; offset += blockSize)
    {
        const int n = std::min (blockSize, total - offset);
        // This buffer refers to the caller's samples from offset on without copying, so
        // processBlock writes its output straight into audio.
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), outputChannels, offset, n);
        playHead.samplePosition = offset;
        processor.processBlock (block, midi);
    }

    processor.releaseResources();
    // The play head is a local of this function, so the processor must drop its pointer before
    // returning.
    processor.setPlayHead (nullptr);
    return true;
}

// Names match case-sensitively; for an unknown one, signal keeps its earlier value.
bool parseSignal (const juce::String& name, Signal& signal)
{
    if (name == "noise")
        signal = Signal::noise;
    else if (name == "sine")
        signal = Signal::sine;
    else if (name == "chord")
        signal = Signal::chord;
    else if (name == "pulses")
        signal = Signal::pulses;
    else
        return false;
    return true;
}

juce::AudioBuffer<float> makeTestSignal (Signal signal, double sampleRate, double seconds, int channels,
                                         juce::int64 seed)
{
    // At least one sample is made, so a very short length still gives a buffer that can be
    // processed.
    const int n = std::max (1, (int) std::lround (sampleRate * seconds));
    juce::AudioBuffer<float> audio (channels, n);
    // A fixed seed makes the noise repeatable from run to run.
    juce::Random random (seed);

    for (int i = 0; i < n; ++i)
    {
        const double t = (double) i / sampleRate;
        for (int c = 0; c < channels; ++c)
        {
            float x = 0.0f;
            switch (signal)
            {
                case Signal::noise:
                    // nextFloat() lies in 0 to 1, so the noise spans -0.25 to 0.25. Channels draw
                    // from the generator in turn and therefore differ.
                    x = 0.25f * (random.nextFloat() * 2.0f - 1.0f);
                    break;
                case Signal::sine:
                    x = 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * t);
                    break;
                case Signal::chord:
                {
                    const double f[] = { 220.0, 277.18, 329.63, 440.0 };
                    // Four partials of 0.15 keep the sum within 0.6. The phase shift of 0.3
                    // radians per channel makes left and right differ.
                    for (double hz : f)
                        x += 0.15f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * t + 0.3 * c);
                    break;
                }
                case Signal::pulses:
                {
                    // At 48000 Hz the period is 12000 samples, each starting with 32 samples at
                    // 0.8. The minimum of 1 keeps the modulo below from dividing by zero.
                    const int period = std::max (1, (int) (sampleRate * 0.25));
                    x = (i % period) < 32 ? 0.8f : 0.0f;
                    break;
                }
            }
            audio.setSample (c, i, x);
        }
    }
    return audio;
}

bool readWav (const juce::File& file, WavData& data, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "input file not found: " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    // The reader takes ownership of the stream, hence release(); the true flag has the stream
    // deleted when it is not a WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
    {
        error = "not a readable WAV file: " + file.getFullPathName();
        return false;
    }

    // The length is 64-bit while AudioBuffer counts in int, so the upper limit keeps the casts
    // below from losing digits.
    if (reader->numChannels < 1 || reader->numChannels > 2 || reader->lengthInSamples <= 0
        || reader->lengthInSamples > (juce::int64) std::numeric_limits<int>::max())
    {
        error = "WAV file must be mono or stereo and not empty: " + file.getFullPathName();
        return false;
    }

    data.sampleRate = reader->sampleRate;
    data.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&data.audio, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        error = "could not read the samples of " + file.getFullPathName();
        return false;
    }
    return true;
}

bool writeWavAtomically (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate,
                         juce::String& error)
{
    if (file.isDirectory())
    {
        error = "output path is a folder: " + file.getFullPathName();
        return false;
    }

    const auto parent = file.getParentDirectory();
    if (! parent.isDirectory())
    {
        error = "output folder does not exist: " + parent.getFullPathName();
        return false;
    }

    // The temporary file sits beside the target, so replacing it needs no copy between file
    // systems. Its destructor deletes it on the early returns.
    juce::TemporaryFile temp (file, juce::TemporaryFile::useHiddenFile);
    {
        // The inner scope destroys the writer and closes the stream before the file is moved over
        // the target.
        auto stream = std::make_unique<juce::FileOutputStream> (temp.getFile());
        if (! stream->openedOk())
        {
            error = "cannot write " + temp.getFile().getFullPathName();
            return false;
        }

        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), 32, {}, 0));
        // On failure createWriterFor leaves the stream with the caller, so the unique_ptr must
        // keep it until this check has passed.
        if (writer == nullptr)
        {
            error = "cannot create a WAV writer";
            return false;
        }
        stream.release(); // the writer owns the stream now

        // Flushing here brings a late write error out as a return value; the writer's destructor
        // could not report it.
        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
        {
            error = "writing " + temp.getFile().getFullPathName() + " failed";
            return false;
        }
    }

    if (! temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }
    return true;
}
} // namespace OfflineRenderer
