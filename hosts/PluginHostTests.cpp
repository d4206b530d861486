// The built VST3 and LV2 plug-ins loaded through the framework's own hosting, as a host sees them.

#include "HostedPlugin.h"

// Loads the built plug-ins through the HostedPlugin helpers and checks what a host can observe:
// identity, parameters, sound, state, bus layouts, editor and program list. The AnyFormat tests
// run once for VST3 and once for LV2, while the Vst3Host and Lv2Host tests cover what only one
// format offers or what differs between them. Each test loads its own instances, so no settings
// carry over from one test to the next. Expected names and default texts come from one table in
// layout order, which VST3 is compared with by index and LV2 by sorted names.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor", "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <gtest/gtest.h>

#include <algorithm>

using HostedPlugin::Format;

namespace
{
// One row of the expected parameter table. The row's position matters as well as its content,
// because the VST3 tests compare row i with the host's parameter i.
struct ParameterCase
{
    const char* name;
    const char* defaultText; // the plug-in's own text of the value it starts with
};

// The 39 parameters in layout order, with the texts of the factory default settings.
const ParameterCase parameterCases[HostedPlugin::numPluginParameters] = {
    { "One Power", "On" },
    { "One Phase", "Off" },
    { "One BPM", "Hz" },
    { "One Waveform", "Sine" },
    { "One Tarv", "On" },
    { "One Rate", "0.02 Hz" },
    { "One BPM Subdivision", "1/4" },
    { "One Depth", "100.0%" },
    { "One Detune", "50.0%" },
    { "One Weave", "0.0%" },
    { "One Space", "5.0 ms" },
    { "One Swirl", "10.0%" },
    { "One Pan", "0.0%" },
    { "One Level", "0.00 dB" },
    { "Two Power", "On" },
    { "Two Phase", "Off" },
    { "Two BPM", "Hz" },
    { "Two Waveform", "Triangle" },
    { "Two Tarv", "Off" },
    { "Two Rate", "0.23 Hz" },
    { "Two BPM Subdivision", "1/4" },
    { "Two Depth", "100.0%" },
    { "Two Detune", "50.0%" },
    { "Two Weave", "0.0%" },
    { "Two Space", "16.0 ms" },
    { "Two Swirl", "23.0%" },
    { "Two Pan", "0.0%" },
    { "Two Level", "0.00 dB" },
    { "Bypass", "Off" },
    { "Level", "0.00 dB" },
    { "Mix", "100.0%" },
    { "Depth", "0.0 dB" },
    { "Tilt", "0.0 dB" },
    { "Saturation", "0.0%" },
    { "Width", "100.0%" },
    { "HPF", "Off" },
    { "LPF", "Off" },
    { "Vintage", "Off" },
    { "Limiter Mode", "Safe" },
};

// A failed load is reported here but does not end the test: googletest's ASSERT macros need a
// function returning void, so this one uses EXPECT and may return null. Each caller therefore has
// to assert the pointer before using it.
std::unique_ptr<juce::AudioPluginInstance> load (Format format, double sampleRate = 48000.0, int blockSize = 512)
{
    juce::String error;
    auto instance = HostedPlugin::create (format, sampleRate, blockSize, error);
    EXPECT_NE (instance, nullptr) << error;
    return instance;
}

// Builds a layout with exactly one input bus and one output bus.
juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (in);
    layout.outputBuses.add (out);
    return layout;
}

// Pairs the parameters by index, so both instances should come from the same format. The size
// assertion guards the indexing of b in the loop, but when it fails it leaves only this helper,
// and the calling test goes on.
void expectSameSettings (juce::AudioPluginInstance& expected, juce::AudioPluginInstance& actual, bool compareTexts)
{
    const auto a = HostedPlugin::pluginParameters (expected);
    const auto b = HostedPlugin::pluginParameters (actual);
    ASSERT_EQ (a.size(), b.size());

    for (int i = 0; i < a.size(); ++i)
    {
        juce::String difference;
        EXPECT_TRUE (HostedPlugin::sameSetting (*a[i], *b[i], 3.0e-3f, difference)) << difference;
        if (compareTexts)
        {
            // VST3 texts are the plug-in's own; the LV2 host makes its own from numbers.
            EXPECT_EQ (b[i]->getCurrentValueAsText(), a[i]->getCurrentValueAsText()) << a[i]->getName (1024);
        }
    }
}

// The hosted VST3 component, for the interfaces the framework's host does not pass on.
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    // getExtensions calls back the visit function that fits the instance's format. For anything
    // but a VST3 instance the override is not reached and the pointer stays null, so callers
    // assert it. The component is borrowed from the instance and must not be used after the
    // instance is gone.
    struct Visitor : juce::ExtensionsVisitor
    {
        Steinberg::Vst::IComponent* component = nullptr;
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
    } visitor;

    instance.getExtensions (visitor);
    return visitor.component;
}

// Adds nothing to the base class; it only gives the tests a name and the format through GetParam.
class AnyFormat : public testing::TestWithParam<Format>
{
};

// The lambda's result becomes the end of each test name, so the format names must consist of
// characters googletest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P (Hosts, AnyFormat, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& format)
                          { return HostedPlugin::formatName (format.param).toStdString(); });
} // namespace

TEST_P (AnyFormat, FindsThePluginUnderItsName)
{
    juce::PluginDescription description;
    juce::String error;
    ASSERT_TRUE (HostedPlugin::describe (GetParam(), description, error)) << error;

    EXPECT_EQ (description.name, "Tarvolo");
    EXPECT_EQ (description.manufacturerName, "Olvrin");
    EXPECT_FALSE (description.isInstrument);
    EXPECT_EQ (description.numInputChannels, 2);
    EXPECT_EQ (description.numOutputChannels, 2);

    // The first half reads the description obtained without a live instance; from here the same
    // name is expected from a loaded one.
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->getName(), "Tarvolo");
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
}

TEST_P (AnyFormat, ExposesTheThirtyNineParameters)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);

    // Beside them the host sees one bypass switch: the VST3 wrapper's own, or the LV2 "enabled" port.
    ASSERT_NE (instance->getBypassParameter(), nullptr);
    // The bypass seen by the host comes on top of the plug-in's 39, one of which is itself called
    // Bypass, so the full list holds 40. The pluginParameters helper has to return the 39 alone.
    EXPECT_EQ (instance->getParameters().size(), HostedPlugin::numPluginParameters + 1);

    const auto parameters = HostedPlugin::pluginParameters (*instance);
    ASSERT_EQ (parameters.size(), HostedPlugin::numPluginParameters);

    juce::StringArray expected, actual;
    for (int i = 0; i < HostedPlugin::numPluginParameters; ++i)
    {
        expected.add (parameterCases[i].name);
        actual.add (parameters[i]->getName (1024));
        EXPECT_TRUE (parameters[i]->isAutomatable()) << parameterCases[i].name;
    }

    // LV2 carries no parameter order; VST3 keeps the layout order.
    if (GetParam() == Format::lv2)
    {
        // Sorting both lists takes the order out of the comparison but still shows a missing,
        // extra or doubled name.
        expected.sort (false);
        actual.sort (false);
    }
    EXPECT_EQ (actual, expected);
}

TEST_P (AnyFormat, ProcessesAChordIntoFiniteSound)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);

    constexpr double sampleRate = 48000.0;
    instance->prepareToPlay (sampleRate, 512);

    // Two seconds give 96000 samples, which is 187 full blocks of 512 and a remainder of 256, so
    // the length is not a whole number of blocks.
    auto audio = HostedPlugin::makeChord (2, (int) sampleRate * 2, sampleRate);
    HostedPlugin::OutputCheck check;
    HostedPlugin::processInBlocks (*instance, audio, 512, check);
    instance->releaseResources();

    EXPECT_TRUE (check.clean()) << check.describe();
    // The lower bound rules out silence, which the peak limit below would accept.
    EXPECT_GT (check.rms(), 0.05) << check.describe();
    EXPECT_LE (check.peak, 1.0f) << check.describe(); // the Safe limiter is on by default
}

TEST_P (AnyFormat, RestoresItsStateIntoANewInstance)
{
    auto first = load (GetParam());
    ASSERT_NE (first, nullptr);
    first->prepareToPlay (48000.0, 512);

    // The fixed seed gives the same random sequence on each run, so a failure can be repeated.
    juce::Random random (7);
    HostedPlugin::moveParametersAway (*first, random);

    juce::MemoryBlock state;
    first->getStateInformation (state);
    // Without any bytes the restore below would have nothing to prove, so the test stops here.
    ASSERT_GT (state.getSize(), 0u);

    auto second = load (GetParam());
    ASSERT_NE (second, nullptr);
    second->prepareToPlay (48000.0, 512);
    second->setStateInformation (state.getData(), (int) state.getSize());

    // The LV2 host learns the restored values from the plug-in's output events.
    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    juce::MidiBuffer midi;
    second->processBlock (silence, midi);

    // Texts are compared for VST3 only; for LV2 the values alone have to agree.
    expectSameSettings (*first, *second, GetParam() == Format::vst3);
}

//==============================================================================
TEST (Vst3Host, CarriesTheRegisteredValues)
{
    juce::PluginDescription description;
    juce::String error;
    ASSERT_TRUE (HostedPlugin::describe (Format::vst3, description, error)) << error;

    EXPECT_EQ (description.version, "1.5.0");
    EXPECT_EQ (description.category, "Fx|Dynamics");
    EXPECT_EQ (description.pluginFormatName, "VST3");

    auto instance = load (Format::vst3);
    ASSERT_NE (instance, nullptr);
    instance->prepareToPlay (48000.0, 512);
    EXPECT_DOUBLE_EQ (instance->getTailLengthSeconds(), 2.0);
    EXPECT_EQ (instance->getLatencySamples(), 0);
    instance->releaseResources();

    // The component's controller class id carries the manufacturer and product codes.
    auto* component = componentOf (*instance);
    ASSERT_NE (component, nullptr);

    // The id is 16 raw bytes whose layout depends on the platform. Reading it through FUID gives
    // four 32-bit words independent of that, and the last two hold the codes, one ASCII character
    // per byte: 0x4f, 0x4c, 0x56, 0x52 read as O, L, V, R.
    Steinberg::TUID controllerId {};
    ASSERT_EQ (component->getControllerClassId (controllerId), Steinberg::kResultOk);
    const Steinberg::FUID fuid = Steinberg::FUID::fromTUID (controllerId);
    EXPECT_EQ (fuid.getLong3(), (Steinberg::uint32) 0x4f4c5652); // 'OLVR'
    EXPECT_EQ (fuid.getLong4(), (Steinberg::uint32) 0x5452564c); // 'TRVL'
}

TEST (Vst3Host, ShowsTheDefaultValueTexts)
{
    auto instance = load (Format::vst3);
    ASSERT_NE (instance, nullptr);

    const auto parameters = HostedPlugin::pluginParameters (*instance);
    ASSERT_EQ (parameters.size(), HostedPlugin::numPluginParameters);
    // Nothing has been changed since loading, so the current texts are the defaults. Names are
    // compared by index here, so a parameter added to the plug-in needs its table row at the same
    // position.
    for (int i = 0; i < HostedPlugin::numPluginParameters; ++i)
    {
        EXPECT_EQ (parameters[i]->getName (1024), parameterCases[i].name);
        EXPECT_EQ (parameters[i]->getCurrentValueAsText(), parameterCases[i].defaultText) << parameterCases[i].name;
    }
}

TEST (Vst3Host, AcceptsOnlyTheDesignedLayouts)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const struct
    {
        juce::AudioChannelSet in, out;
        bool accepted;
    } cases[] = {
        { mono, mono, true },
        { mono, stereo, true },
        { stereo, stereo, true },
        { stereo, mono, false },
    };

    auto instance = load (Format::vst3);
    ASSERT_NE (instance, nullptr);
    // The cases share one instance, so each accepted layout is set on top of the one before: mono
    // to mono, then mono to stereo, then stereo to stereo. The refused layout is only queried and
    // never set.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((c.in.getDescription() + " to " + c.out.getDescription()).toStdString());
        const auto layout = layoutOf (c.in, c.out);
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), c.accepted);
        if (c.accepted)
        {
            ASSERT_TRUE (instance->setBusesLayout (layout));
            EXPECT_EQ (instance->getBusesLayout(), layout);
        }
    }
}

TEST (Vst3Host, ProcessesMonoIntoStereo)
{
    auto instance = load (Format::vst3);
    ASSERT_NE (instance, nullptr);
    // The layout has to be set before prepareToPlay, since buses are not to be rearranged while
    // the plug-in is prepared.
    ASSERT_TRUE (instance->setBusesLayout (layoutOf (juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo())));

    constexpr double sampleRate = 48000.0;
    instance->prepareToPlay (sampleRate, 512);

    // The buffer is processed in place, so it needs two channels for the output although the input
    // uses only the first.
    auto audio = HostedPlugin::makeChord (2, (int) sampleRate, sampleRate);
    // Clearing the second channel means that sound found there afterwards was produced by the
    // plug-in and is not left over from the test chord.
    audio.clear (1, 0, audio.getNumSamples());
    HostedPlugin::OutputCheck check;
    HostedPlugin::processInBlocks (*instance, audio, 512, check);
    instance->releaseResources();

    EXPECT_TRUE (check.clean()) << check.describe();
    // Each channel is measured by itself, because a level taken over both could hide a silent one.
    for (int c = 0; c < 2; ++c)
        EXPECT_GT (audio.getRMSLevel (c, 0, audio.getNumSamples()), 0.02f) << "output channel " << c + 1;
}

// As a host shows it: the plug-in's editor in a window of its own, painting for a while.
TEST_P (AnyFormat, OpensItsFixedSizeEditorInAWindow)
{
    auto instance = load (GetParam());
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    // The caller owns the editor that createEditorIfNeeded returns. Being declared after the
    // instance, it is also destroyed first if an assertion ends the test early, as an editor must
    // not outlive its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 848);
    EXPECT_EQ (editor->getHeight(), 640);

    HostedPlugin::showInWindow (*editor, 300);
    // The size is checked again once the editor is on screen, because being placed in a window
    // must not resize it.
    EXPECT_TRUE (editor->isShowing());
    EXPECT_EQ (editor->getWidth(), 848);
    EXPECT_EQ (editor->getHeight(), 640);

    // The plug-in's own window, made over the plug-in's own connection, is mapped inside the host's.
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    // The handle is a window id carried in a pointer type, so it is converted to an integer of
    // pointer size first and then to the id's type.
    const auto hostWindow = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    const auto windows = HostedPlugin::viewableWindowsOfSize (848, 640);
    // The host's own windows can have the same size and appear in the list too, so those belonging
    // to the host window's client are left out of the count.
    const auto pluginWindows = std::count_if (windows.begin(), windows.end(), [hostWindow] (unsigned long w) {
        return ! HostedPlugin::sameClient (w, hostWindow);
    });
    EXPECT_GE (pluginWindows, 1) << windows.size() << " windows of 848 x 640 in all";

    HostedPlugin::hideWindow (*editor);
    // The editor is deleted while the instance still lives, so that the next line can check that
    // the instance no longer holds it as its active editor.
    editor.reset();
    EXPECT_EQ (instance->getActiveEditor(), nullptr);
}

TEST (Vst3Host, ExportsOneProgramListWithTheProcessorsOneProgram)
{
    auto instance = load (Format::vst3);
    ASSERT_NE (instance, nullptr);

    // The framework's host lists programs only behind a program-change parameter, which the
    // wrapper adds only for more than one program.
    EXPECT_EQ (instance->getNumPrograms(), 0);

    auto* component = componentOf (*instance);
    ASSERT_NE (component, nullptr);
    Steinberg::Vst::IUnitInfo* units = nullptr;
    // A successful query hands over a reference that this test has to release. For that reason the
    // results are only collected at first and asserted after the release: an ASSERT in between
    // would return early and leak the reference.
    ASSERT_EQ (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, (void**) &units), Steinberg::kResultOk);
    ASSERT_NE (units, nullptr);

    Steinberg::Vst::UnitInfo root {};
    Steinberg::Vst::ProgramListInfo list {};
    Steinberg::Vst::String128 name {};
    const auto listCount = units->getProgramListCount();
    const auto rootRead = units->getUnitInfo (0, root);
    // Each read depends on the one before it. With a list count of 0, for example, neither the
    // list nor the program name is requested, both results become kResultFalse, and the assertion
    // on the count reports the failure first.
    const auto listRead = listCount == 1 ? units->getProgramListInfo (0, list) : Steinberg::kResultFalse;
    const auto nameRead = listRead == Steinberg::kResultOk && list.programCount == 1
                            ? units->getProgramName (list.id, 0, name)
                            : Steinberg::kResultFalse;
    units->release();

    // String128 is an array of UTF-16 units, which the cast presents to JUCE as its own UTF-16
    // character type.
    auto text = [] (const Steinberg::Vst::String128& s)
    { return juce::String (juce::CharPointer_UTF16 ((const juce::CharPointer_UTF16::CharType*) s)); };

    // One list, "Factory Presets", that the root unit points to, with the processor's one program.
    ASSERT_EQ (listCount, 1);
    ASSERT_EQ (listRead, Steinberg::kResultOk);
    EXPECT_EQ (text (list.name), "Factory Presets");
    EXPECT_EQ (list.programCount, 1);
    ASSERT_EQ (rootRead, Steinberg::kResultOk);
    EXPECT_EQ (root.id, Steinberg::Vst::kRootUnitId);
    // Matching ids are what tie the list to the root unit; a list that no unit refers to would
    // still pass the checks above.
    EXPECT_EQ (root.programListId, list.id);

    // The program's name is the processor's, which is empty: the wrapper passes it on unchanged.
    ASSERT_EQ (nameRead, Steinberg::kResultOk);
    EXPECT_EQ (text (name), "");
}

// The scale points of the LV2 description carry choice indices, so the framework's LV2 host shows
// the plug-in's own label for every switch and choice default and finds each value by its label.
TEST (Lv2Host, LabelsEverySwitchAndChoiceDefaultAsThePluginDoes)
{
    // Both formats are loaded side by side: the VST3 instance supplies the plug-in's own labels as
    // the reference, and the LV2 instance is the one under test.
    auto lv2 = load (Format::lv2);
    auto vst3 = load (Format::vst3);
    ASSERT_NE (lv2, nullptr);
    ASSERT_NE (vst3, nullptr);

    // Parameters are matched by name because LV2 does not keep their order. The map holds plain
    // pointers owned by the LV2 instance, which outlives it.
    juce::HashMap<juce::String, juce::AudioProcessorParameter*> lv2ByName;
    for (auto* parameter : HostedPlugin::pluginParameters (*lv2))
        lv2ByName.set (parameter->getName (1024), parameter);

    int discrete = 0;
    for (auto* reference : HostedPlugin::pluginParameters (*vst3))
    {
        const auto name = reference->getName (1024);
        if (! reference->isDiscrete())
            continue;
        // The count is checked after the loop, so the test cannot pass by finding nothing to
        // compare. It comes to 13 from power, phase, BPM and Tarv for each of One and Two, then
        // Bypass, Vintage, two waveforms and the limiter mode; the BPM subdivisions are not among
        // them.
        ++discrete;

        // Looking up a missing key in this map gives a null pointer, so the name has to be
        // confirmed before the lookup.
        ASSERT_TRUE (lv2ByName.contains (name)) << name;
        auto* parameter = lv2ByName[name];
        const auto defaultText = reference->getText (reference->getDefaultValue(), 1024);
        EXPECT_EQ (parameter->getText (parameter->getDefaultValue(), 1024), defaultText) << name;
        EXPECT_EQ (parameter->getCurrentValueAsText(), defaultText) << name;

        // Choosing by label lands on the plug-in's value of that label.
        const int steps = reference->getNumSteps();
        // At least two steps are needed for the division below, which would otherwise divide by
        // zero.
        ASSERT_GE (steps, 2) << name;
        ASSERT_EQ (parameter->getNumSteps(), steps) << name;
        for (int i = 0; i < steps; ++i)
        {
            // Spreads the step indices evenly over the host's 0 to 1 range: two steps give 0 and
            // 1, three give 0, 0.5 and 1.
            const float value = (float) i / (float) (steps - 1);
            const auto label = reference->getText (value, 1024);
            // Checks both directions at each step: the label must lead to the value, and the value
            // must give back the same label.
            EXPECT_NEAR (parameter->getValueForText (label), value, 1.0e-6f) << name << ": " << label;
            EXPECT_EQ (parameter->getText (value, 1024), label) << name;
        }
    }
    // Ten switches (bypass among them), the two waveforms and the limiter mode.
    EXPECT_EQ (discrete, 13);

    // The defaults whose labels the framework's description got wrong.
    EXPECT_EQ (lv2ByName["Two Waveform"]->getCurrentValueAsText(), "Triangle");
    EXPECT_EQ (lv2ByName["Limiter Mode"]->getCurrentValueAsText(), "Safe");
}
