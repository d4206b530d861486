// tarvolo-lv2-state: writes an LV2 state file (for `jalv -l`) holding the plug-in's own chunk for
// the given parameter settings, so that an LV2 host starts with exactly those settings.

#include "OfflineRenderer.h"

#include "processor/TarvoloAudioProcessor.h"

#include <iostream>

namespace
{
// Turns id=value arguments into an LV2 preset file. The arguments are all parsed first, then
// applied together to a newly built processor, whose own state chunk is encoded and placed in a
// short Turtle document. Each error path returns 1, and those ahead of the final write leave an
// existing output file untouched.
const char* const usage = "usage: tarvolo-lv2-state -o FILE [id=value ...]\n"
                          "  id=value   a parameter in its own units, as tarvolo-render takes them\n";

int fail (const juce::String& message)
{
    std::cerr << "tarvolo-lv2-state: " << message << std::endl;
    return 1;
}

// The framework's LV2 wrapper keeps its whole state as one string property (its base64 form).
juce::String stateFileText (const juce::MemoryBlock& chunk)
{
    const juce::String uri (JucePlugin_LV2URI);
    // The empty subject <> stands for the document itself, so the preset needs no URI of its own.
    // The encoded chunk can stand between quotes without escaping, since JUCE's base64 form holds
    // only letters, digits, plus and dot.
    return "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
           "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
           "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
           "\n"
           "<>\n"
           "\ta pset:Preset ;\n"
           "\tlv2:appliesTo <" + uri + "> ;\n"
           "\tstate:state [\n"
           "\t\t<" + uri + ":StateString> \"" + chunk.toBase64Encoding() + "\"\n"
           "\t] .\n";
}
} // namespace

int main (int argc, char* argv[])
{
    // Declared before the processor so that JUCE's message system is up first and goes down last.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::String outputPath;
    std::vector<OfflineRenderer::ParameterSetting> settings;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg { juce::CharPointer_UTF8 (argv[i]) };
        if (arg == "-o" || arg == "--output")
        {
            if (i + 1 >= argc)
                return fail ("missing file after " + arg);
            // Stepping i consumes the file name, so a name such as a=b.ttl is not read as a
            // setting. A repeated -o replaces the earlier path.
            outputPath = juce::String (juce::CharPointer_UTF8 (argv[++i]));
        }
        else if (arg.containsChar ('='))
        {
            const auto parsed = OfflineRenderer::parseParameterSetting (arg);
            if (! parsed.ok)
                return fail (parsed.error);
            settings.push_back (parsed.setting);
        }
        else
        {
            std::cerr << usage;
            return 1;
        }
    }

    if (outputPath.isEmpty())
    {
        std::cerr << usage;
        return 1;
    }

    TarvoloAudioProcessor processor;
    juce::String error;
    if (! OfflineRenderer::applyParameterSettings (processor.parameters, settings, error))
        return fail (error);

    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    if (chunk.isEmpty())
        return fail ("the processor gave an empty state");

    // A relative path is resolved against the working directory, while an absolute one is taken as
    // it is.
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (outputPath);
    if (! file.replaceWithText (stateFileText (chunk)))
        return fail ("cannot write " + file.getFullPathName());

    std::cout << "wrote " << file.getFullPathName() << " (" << chunk.getSize() << " byte chunk)" << std::endl;
    return 0;
}
