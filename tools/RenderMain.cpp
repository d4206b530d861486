// tarvolo-render: runs the plug-in's processor over a WAV file or a generated signal.

#include "OfflineRenderer.h"

#include "processor/TarvoloAudioProcessor.h"

#include <iostream>

namespace
{
// The defaults named here repeat the initial values at the top of main, so a change to one needs
// the other.
const char* const usage =
    "usage: tarvolo-render [options] [id=value ...]\n"
    "  -i, --input FILE     WAV file to process (mono or stereo); without it a test signal is used\n"
    "  -o, --output FILE    WAV file to write (default: tarvolo-out.wav)\n"
    "  -r, --rate HZ        sample rate of the generated signal (default 48000)\n"
    "  -b, --block N        host block size (default 512)\n"
    "  -s, --signal NAME    generated signal: noise, sine, chord, pulses (default chord)\n"
    "  -d, --seconds S      length of the generated signal (default 4)\n"
    "      --mono           mono in, mono out (default: mono files in, stereo out)\n"
    "      --bpm BPM        host tempo (default 120)\n"
    "      --stopped        host transport stopped (default playing)\n"
    "  id=value             a parameter in its own units, e.g. mix=0.5 level=-3 hpf=120 waveformOne=2\n";

// Returns the exit code, so a caller can report and leave with one return statement; errors go to
// stderr and leave stdout for the result.
int fail (const juce::String& message)
{
    std::cerr << "tarvolo-render: " << message << std::endl;
    return 1;
}

// Borrows the id=value parser by adding a dummy id: "48000" is read as "x=48000". The number
// passes through a float, so whole numbers up to 16777216 stay exact. On failure value becomes 0,
// and callers quit then.
bool parseNumberArgument (const juce::String& text, double& value)
{
    const auto parsed = OfflineRenderer::parseParameterSetting ("x=" + text);
    value = parsed.setting.value;
    return parsed.ok;
}
} // namespace

int main (int argc, char* argv[])
{
    // Declared first so that it is destroyed last: the processor below needs the framework running
    // for its whole life.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::String inputPath, outputPath { "tarvolo-out.wav" };
    // The block size is a double so that it can go through the same number parser; it is checked
    // for a whole number below and cast for render().
    double rate = 48000.0, seconds = 4.0, bpm = 120.0, block = 512.0;
    bool rateGiven = false, mono = false, playing = true;
    auto signal = OfflineRenderer::Signal::chord;
    std::vector<OfflineRenderer::ParameterSetting> settings;

    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg { juce::CharPointer_UTF8 (argv[i]) };
        // Advances the loop's own index, so the value is not read again as an argument. It takes
        // whatever follows, even text starting with '-', which lets negative numbers through to
        // the parser.
        const auto next = [&] (juce::String& out)
        {
            if (i + 1 >= argc)
                return false;
            out = juce::String (juce::CharPointer_UTF8 (argv[++i]));
            return true;
        };
        const auto nextNumber = [&] (double& out)
        {
            juce::String text;
            if (! next (text))
                return false;
            return parseNumberArgument (text, out);
        };

        if (arg == "-h" || arg == "--help")
        {
            std::cout << usage;
            return 0;
        }
        if (arg == "-i" || arg == "--input")
        {
            if (! next (inputPath))
                return fail ("missing file after " + arg);
        }
        else if (arg == "-o" || arg == "--output")
        {
            if (! next (outputPath))
                return fail ("missing file after " + arg);
        }
        else if (arg == "-r" || arg == "--rate")
        {
            if (! nextNumber (rate))
                return fail ("missing or bad number after " + arg);
            // Separates a rate the user asked for from the default, which must not clash with an
            // input file's rate.
            rateGiven = true;
        }
        else if (arg == "-b" || arg == "--block")
        {
            // 512.5 is refused here; the range of 1 to 65536 is left to render().
            if (! nextNumber (block) || block != std::floor (block))
                return fail ("missing or bad whole number after " + arg);
        }
        else if (arg == "-d" || arg == "--seconds")
        {
            // The upper limit bounds the sample count: an hour at 384000 Hz, the highest rate
            // render() takes, is 1382400000 samples and still fits an int.
            if (! nextNumber (seconds) || seconds <= 0.0 || seconds > 3600.0)
                return fail ("missing or bad length after " + arg);
        }
        else if (arg == "--bpm")
        {
            if (! nextNumber (bpm) || bpm <= 0.0)
                return fail ("missing or bad tempo after " + arg);
        }
        else if (arg == "-s" || arg == "--signal")
        {
            juce::String name;
            if (! next (name) || ! OfflineRenderer::parseSignal (name, signal))
                return fail ("unknown signal '" + name + "' (noise, sine, chord, pulses)");
        }
        else if (arg == "--mono")
            mono = true;
        else if (arg == "--stopped")
            playing = false;
        else if (arg.containsChar ('='))
        {
            // A file name containing '=' does not get here when it follows -i or -o, because
            // next() has already consumed it. Ids are checked later, once there is a processor to
            // look them up in.
            const auto parsed = OfflineRenderer::parseParameterSetting (arg);
            if (! parsed.ok)
                return fail (parsed.error);
            settings.push_back (parsed.setting);
        }
        else
            return fail ("unknown argument '" + arg + "' (see --help)");
    }

    OfflineRenderer::WavData input;
    juce::String error;
    if (inputPath.isNotEmpty())
    {
        // getChildFile returns an absolute path unchanged, so relative and absolute inputs both
        // work.
        if (! OfflineRenderer::readWav (juce::File::getCurrentWorkingDirectory().getChildFile (inputPath), input, error))
            return fail (error);
        // There is no resampling, so an explicit rate has to agree with the file: 48000 against a
        // 44100 Hz file stops here, while a difference within 0.5 Hz passes.
        if (rateGiven && std::abs (rate - input.sampleRate) > 0.5)
            return fail ("--rate differs from the input file's rate " + juce::String (input.sampleRate));
        rate = input.sampleRate;
    }
    else
    {
        input.audio = OfflineRenderer::makeTestSignal (signal, rate, seconds, mono ? 1 : 2);
        input.sampleRate = rate;
    }

    const int inputChannels = input.audio.getNumChannels();
    // A generated signal is already mono under --mono, so this can stop file input only.
    if (mono && inputChannels != 1)
        return fail ("--mono needs a mono input");

    juce::AudioBuffer<float> audio (mono ? 1 : 2, input.audio.getNumSamples());
    // The source channel is capped at the last input channel: mono input fills both outputs from
    // channel 0, and stereo maps one to one.
    for (int c = 0; c < audio.getNumChannels(); ++c)
        audio.copyFrom (c, 0, input.audio, std::min (c, inputChannels - 1), 0, audio.getNumSamples());

    TarvoloAudioProcessor processor;
    // Applied before render() so that prepareToPlay already sees the chosen values.
    if (! OfflineRenderer::applyParameterSettings (processor.parameters, settings, error))
        return fail (error);

    // The braces fill Transport in member order, tempo and then play state. inputChannels is the
    // source's count, so a mono file runs as 1 in, 2 out.
    if (! OfflineRenderer::render (processor, audio, inputChannels, rate, (int) block, { bpm, playing }, error))
        return fail (error);

    const auto outputFile = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    // Writing comes last, so a failed render leaves an existing output file untouched.
    if (! OfflineRenderer::writeWavAtomically (outputFile, audio, rate, error))
        return fail (error);

    std::cout << "wrote " << outputFile.getFullPathName() << " (" << audio.getNumChannels() << " ch, "
              << audio.getNumSamples() << " samples at " << rate << " Hz)" << std::endl;
    return 0;
}
