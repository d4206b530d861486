// Feeds arbitrary bytes to the host state reader: as a whole chunk, as the XML text inside the
// framework's binary wrapper, and, inside an otherwise good chunk, as slot A's parameter tree
// and as slot A's baseline record. After each restore it checks that the processor is whole: masks within 38 bits, a valid current slot, finite parameter values, readable slot
// blocks, developer values in range; and that a chunk which was refused changed nothing.
//
// TARVOLO_FUZZ_WRITE_SEEDS=<folder> makes the first run write real chunks there as seeds.

#include "processor/TarvoloAudioProcessor.h"
#include "state/PresetLibrary.h"
#include "tests/SlotStoreTestAccess.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
void check (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "state chunk invariant broken: %s\n", what);
        std::abort();
    }
}

juce::MemoryBlock save (TarvoloAudioProcessor& p)
{
    juce::MemoryBlock chunk;
    p.getStateInformation (chunk);
    return chunk;
}

void setPlain (TarvoloAudioProcessor& p, const char* id, float value)
{
    if (auto* parameter = p.parameters.getParameter (id))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

struct Harness
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    std::unique_ptr<TarvoloAudioProcessor> processor;
    juce::MemoryBlock known;
    std::unique_ptr<juce::XmlElement> knownXml;

    Harness()
    {
        processor = std::make_unique<TarvoloAudioProcessor>();
        auto& p = *processor;

        // A state with something in every part of the chunk.
        p.setSlotPreset (0, "Bass/Mono Moon");
        setPlain (p, "mix", 0.4f);
        setPlain (p, "hpf", 150.0f);
        p.switchToStateB();
        p.setSlotPreset (1, "User/Mine");
        setPlain (p, "tilt", -2.0f);
        setPlain (p, "waveformTwo", 4.0f);
        p.recomputeDirtyMask (1);
        known = save (p);
        knownXml = juce::AudioProcessor::getXmlFromBinary (known.getData(), (int) known.getSize());
    }

    void writeSeeds (const juce::File& folder)
    {
        folder.createDirectory();
        auto& p = *processor;
        int n = 0;
        auto write = [&folder, &n] (const juce::MemoryBlock& chunk)
        {
            folder.getChildFile ("chunk-" + juce::String (n++) + ".bin").replaceWithData (chunk.getData(), chunk.getSize());
        };
        auto writeText = [&folder, &n] (const juce::XmlElement& xml)
        {
            folder.getChildFile ("text-" + juce::String (n++) + ".xml")
                .replaceWithText (xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        };

        write (known);
        auto xml = juce::AudioProcessor::getXmlFromBinary (known.getData(), (int) known.getSize());
        writeText (*xml);

        // The same state with the older pieces: 32-bit masks, bare-float baselines, no B.
        juce::XmlElement older (*xml);
        older.removeAttribute ("dirtyMaskA64");
        older.setAttribute ("dirtyMaskA", "3");
        juce::MemoryOutputStream floats;
        for (int i = 0; i < numTrackedParameters; ++i)
            floats.writeFloat (0.5f);
        if (auto* b = older.getChildByName ("BASELINE_A"))
        {
            b->deleteAllChildElements();
            b->addTextElement (floats.getMemoryBlock().toBase64Encoding());
        }
        if (auto* s = older.getChildByName ("STATE_B"))
            older.removeChildElement (s, true);
        writeText (older);

        // A bare parameter tree of older versions.
        const auto tree = p.parameters.copyState();
        if (auto bare = tree.createXml())
        {
            writeText (*bare);
            juce::MemoryBlock chunk;
            juce::AudioProcessor::copyXmlToBinary (*bare, chunk);
            write (chunk);
        }

        // A baseline record, for the runs that place the bytes there.
        write (p.writeBaselineRecord (0));

        p.setStateInformation (known.getData(), (int) known.getSize());
    }
};

Harness* harness = nullptr;

void makeTemporaryHome()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr && *base != '\0' ? base : "/tmp") + "/tarvolo-fuzz-home-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        std::abort();
    setenv ("HOME", pattern.c_str(), 1);
    setenv ("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    setenv ("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
}

void checkWhole (TarvoloAudioProcessor& p)
{
    for (int slot = 0; slot < 2; ++slot)
    {
        check ((p.getSlotDirtyMask (slot) >> numTrackedParameters) == 0, "mask bits above 37");
        const auto block = SlotStoreTestAccess::storedBlock (p.getSlotStore(), slot);
        check (p.isValidSlotState (block), "slot block readable");
        std::vector<float> baseline;
        p.getSlotBaseline (slot, baseline);
        for (size_t i = 0; i < (size_t) numTrackedParameters; ++i)
        {
            const float b = baseline[i];
            check (std::isfinite (b) && b >= 0.0f && b <= 1.0f, "baseline within 0..1");
        }
    }

    const int current = p.getCurrentSlot();
    check (current == 0 || current == 1, "current slot");

    for (auto* parameter : p.getParameters())
    {
        const float v = parameter->getValue();
        check (std::isfinite (v) && v >= 0.0f && v <= 1.0f, "parameter value within 0..1");
    }

    const auto dev = p.getDeveloperState();
    check (dev.attackMs >= 0.05f && dev.attackMs <= 50.0f && dev.ratio >= 1.0f && dev.ratio <= 30.0f
               && dev.kneeDb >= 0.0f && dev.kneeDb <= 30.0f && dev.rmsBlend >= 0.0f && dev.rmsBlend <= 1.0f
               && dev.outputTrimDb >= -24.0f && dev.outputTrimDb <= 24.0f && dev.silkMode >= 0 && dev.silkMode <= 1,
           "developer values in range");
}

juce::MemoryBlock wrapAsBinaryXml (const void* data, size_t size)
{
    juce::MemoryOutputStream wrapped;
    wrapped.writeInt (0x21324356); // the framework's binary XML magic
    wrapped.writeInt ((int) std::min (size + 1, (size_t) std::numeric_limits<int>::max() / 2));
    wrapped.write (data, size);
    wrapped.writeByte (0);
    return wrapped.getMemoryBlock();
}

juce::MemoryBlock withChildText (const juce::XmlElement& root, const char* tag, const juce::String& text)
{
    juce::XmlElement edited (root);
    if (auto* child = edited.getChildByName (tag))
    {
        child->deleteAllChildElements();
        child->addTextElement (text);
    }
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (edited, chunk);
    return chunk;
}

void restoreAndCheck (TarvoloAudioProcessor& p, const void* data, size_t size)
{
    const auto before = save (p);
    const auto counter = p.getStateChangeCounter();

    p.setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));
    checkWhole (p);

    // A refused chunk sends no notification, and must have left everything as it was.
    if (p.getStateChangeCounter() == counter)
        check (save (p) == before, "a refused chunk changed the state");
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    makeTemporaryHome();
    harness = new Harness();

    if (const char* seeds = std::getenv ("TARVOLO_FUZZ_WRITE_SEEDS"); seeds != nullptr && *seeds != '\0')
        harness->writeSeeds (juce::File (juce::String (seeds)));

    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    auto& p = *harness->processor;

    restoreAndCheck (p, data, size);

    // The same bytes as the XML text of a chunk, so that mutations reach the XML reader.
    const auto wrapped = wrapAsBinaryXml (data, size);
    restoreAndCheck (p, wrapped.getData(), wrapped.getSize());
    p.setStateInformation (harness->known.getData(), (int) harness->known.getSize());

    // As slot A's tree and as slot A's baseline record inside the known chunk.
    const auto& root = *harness->knownXml;
    const auto withSlot = withChildText (root, "STATE_A", wrapped.toBase64Encoding());
    restoreAndCheck (p, withSlot.getData(), withSlot.getSize());
    p.setStateInformation (harness->known.getData(), (int) harness->known.getSize());

    const auto withBaseline = withChildText (root, "BASELINE_A", juce::MemoryBlock (data, size).toBase64Encoding());
    restoreAndCheck (p, withBaseline.getData(), withBaseline.getSize());

    p.setStateInformation (harness->known.getData(), (int) harness->known.getSize());
    return 0;
}
