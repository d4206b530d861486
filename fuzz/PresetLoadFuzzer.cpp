// libFuzzer target: arbitrary bytes as a preset file, loaded into the real parameter tree.
//
// Checks on every input: a refused file leaves the tree exactly as it was; a loaded file leaves
// every parameter finite and inside its range with one PARAM per parameter, keeps the locked
// controls while the lock is on, and saves to a file that loads back to the same values.

#include "tests/ParameterOnlyProcessor.h"
#include "processor/ParameterLayout.h"
#include "state/PresetLibrary.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{

// Members are constructed in declaration order: JUCE has to be initialised before the processor,
// and the processor must exist before the library is built from its tree.
struct Harness
{
    explicit Harness (const juce::File& folder)
        : base (folder),
          library (processor.tree, "Tarvolo", folder),
          input (folder.getChildFile ("input.olv")),
          resaved (folder.getChildFile ("resaved.olv"))
    {
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::File base;
    ParameterOnlyProcessor processor;
    PresetLibrary library;
    juce::File input, resaved;
};

// Created once and shared by all inputs, so each run has to reset what the previous one left
// behind.
Harness* harness = nullptr;

// The abort is what makes libFuzzer report the input as a crash. It also skips exit handlers, so
// the temporary folder stays behind after a failure.
[[noreturn]] void fail (const char* what, const juce::String& detail = {})
{
    std::fprintf (stderr, "PresetLoadFuzzer: %s %s\n", what, detail.toRawUTF8());
    std::abort();
}

// Opening with "wb" truncates, so a short input keeps no tail from a longer one before it. An
// empty input skips fwrite and leaves an empty file.
void writeBytes (const juce::File& file, const uint8_t* data, size_t size)
{
    std::FILE* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (out == nullptr)
        fail ("cannot write the input file");
    if (size > 0 && std::fwrite (data, 1, size, out) != size)
        fail ("short write of the input file");
    std::fclose (out);
}

// Gives the value in the parameter's own units, not the normalised 0 to 1. The id must exist, as
// the lookup is not tested for null.
float valueOf (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    auto* parameter = tree.getParameter (id);
    return parameter->convertFrom0to1 (parameter->getValue());
}

void checkLoadedState (Harness& h)
{
    const auto state = h.processor.tree.copyState();
    juce::StringArray ids;
    for (const auto& child : state)
        if (child.hasType ("PARAM"))
        {
            const auto id = child["id"].toString();
            if (ids.contains (id))
                fail ("duplicate PARAM after load:", id);
            ids.add (id);
        }

    for (auto* parameter : h.processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;
        if (! ids.contains (ranged->paramID))
            fail ("parameter missing from the loaded state:", ranged->paramID);
        const auto value = valueOf (h.processor.tree, ranged->paramID);
        const auto& range = ranged->getNormalisableRange();
        // NaN compares false against both bounds, so the range tests alone would let it through.
        if (! std::isfinite (value) || value < range.start || value > range.end)
            fail ("parameter out of range:", ranged->paramID + " " + juce::String (value));
    }
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    const char* shm = "/dev/shm";
    // Prefers the shared-memory folder when it is writable. mkdtemp replaces the six X characters
    // in place, so the string then holds the real path.
    std::string pattern = std::string (access (shm, W_OK) == 0 ? shm : "/tmp") + "/tarvolo-fuzz-XXXXXX";
    if (mkdtemp (pattern.data()) == nullptr)
        fail ("cannot make a temporary folder");

    // The library must never see the real user's folders.
    setenv ("HOME", pattern.c_str(), 1);
    harness = new Harness (juce::File (juce::String (pattern)));
    std::atexit ([] { harness->base.deleteRecursively(); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& h = *harness;
    auto& tree = h.processor.tree;

    // Starting from defaults makes the outcome depend on this input alone.
    for (auto* parameter : h.processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
    tree.getParameter ("level")->setValueNotifyingHost (0.25f);
    tree.getParameter ("mix")->setValueNotifyingHost (0.5f);

    // The length's lowest bit picks the mode: 101 bytes run with the lock on, 100 with it off.
    const bool locked = (size & 1) != 0;
    h.library.controlsLocked = locked;

    // Taken after the reset and before loading, as the reference for a refused file.
    const auto before = tree.copyState().toXmlString();
    const float lockedBefore[] { valueOf (tree, "level"), valueOf (tree, "mix"), valueOf (tree, "depth"), valueOf (tree, "tilt") };

    writeBytes (h.input, data, size);

    if (! h.library.loadPresetFile (h.input))
    {
        if (tree.copyState().toXmlString() != before)
            fail ("a refused preset changed the parameters");
        return 0;
    }

    checkLoadedState (h);

    if (locked)
    {
        // Compared exactly, since a locked control must come through unchanged, not merely close.
        const float lockedAfter[] { valueOf (tree, "level"), valueOf (tree, "mix"), valueOf (tree, "depth"), valueOf (tree, "tilt") };
        for (int i = 0; i < 4; ++i)
            if (lockedAfter[i] != lockedBefore[i])
                fail ("a locked control changed");
    }

    // What was loaded saves and loads back to the same values.
    std::vector<float> loaded;
    // Stored by position, so the final loop must walk the parameters in the same order.
    for (auto* parameter : h.processor.getParameters())
        loaded.push_back (parameter->getValue());

    const auto saved = h.library.writePresetFile (h.resaved);
    if (saved.code != 0)
        fail ("saving a loaded preset failed:", saved.message);

    // With the lock on, the reload would keep the four locked controls and hide a wrong saved
    // value for them. The next input sets the lock again.
    h.library.controlsLocked = false;
    if (! h.library.loadPresetFile (h.resaved))
        fail ("a saved preset does not load");

    // Exact comparison of normalised values, so the file must hold enough digits to restore each
    // float.
    size_t i = 0;
    for (auto* parameter : h.processor.getParameters())
        if (parameter->getValue() != loaded[i++])
            fail ("a value changed in the save and reload");

    return 0;
}
