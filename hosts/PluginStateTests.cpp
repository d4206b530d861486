// The complete host state through the built plug-ins: a host saves one instance and restores it
// into a new one, with both A/B slots, their preset keys, baselines and dirty masks, the current
// slot, the flags and the developer record. A host cannot switch slots, so the tests edit the
// plug-in's own chunk inside the host's state and hand it back in the same wrapping.

#include "HostStateEnvelope.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

using HostedPlugin::Format;

namespace
{
struct TrackedParameter
{
    const char* id;
    const char* hostName;
};

// The tracked parameters in mask-bit and baseline-entry order, with the names hosts show.
constexpr int numTracked = 38;
const TrackedParameter trackedParameters[numTracked] = {
    { "powerOne", "One Power" },     { "phaseOne", "One Phase" },   { "timeOne", "One BPM" },
    { "waveformOne", "One Waveform" }, { "tarvOne", "One Tarv" },   { "rateOne", "One Rate" },
    { "rateBpmOne", "One BPM Subdivision" }, { "depthOne", "One Depth" }, { "detuneOne", "One Detune" },
    { "reactOne", "One Weave" },     { "spaceOne", "One Space" },   { "swirlOne", "One Swirl" },
    { "panOne", "One Pan" },         { "levelOne", "One Level" },   { "powerTwo", "Two Power" },
    { "phaseTwo", "Two Phase" },     { "timeTwo", "Two BPM" },      { "waveformTwo", "Two Waveform" },
    { "tarvTwo", "Two Tarv" },       { "rateTwo", "Two Rate" },     { "rateBpmTwo", "Two BPM Subdivision" },
    { "depthTwo", "Two Depth" },     { "detuneTwo", "Two Detune" }, { "reactTwo", "Two Weave" },
    { "spaceTwo", "Two Space" },     { "swirlTwo", "Two Swirl" },   { "panTwo", "Two Pan" },
    { "levelTwo", "Two Level" },     { "level", "Level" },          { "mix", "Mix" },
    { "depth", "Depth" },            { "tilt", "Tilt" },            { "sat", "Saturation" },
    { "width", "Width" },            { "hpf", "HPF" },              { "lpf", "LPF" },
    { "vintage", "Vintage" },        { "safeLimiterMode", "Limiter Mode" },
};

// Tracked indices moved away from the defaults for slot A's values and for slot B's; disjoint,
// so the two slots differ on both sets and agree everywhere else.
const std::vector<int> movedForA { 1, 3, 7, 10, 27, 29, 34 };
const std::vector<int> movedForB { 4, 8, 17, 25, 31, 35, 36 };

juce::uint64 maskOf (const std::vector<int>& indices)
{
    juce::uint64 mask = 0;
    for (int i : indices)
        mask |= juce::uint64 (1) << i;
    return mask;
}

bool isIn (const std::vector<int>& indices, int i)
{
    return std::find (indices.begin(), indices.end(), i) != indices.end();
}

// Developer values inside their accepted ranges, all different from the defaults and exact in
// binary, so that they come back as the same texts.
const struct
{
    const char* name;
    double value;
    bool integer;
} developerValues[] = {
    { "attackMs", 2.5, false },      { "ratio", 12.0, false },       { "kneeDb", 3.0, false },
    { "rmsBlend", 0.25, false },     { "outputTrimDb", -3.5, false }, { "tamerAmount", 75.0, false },
    { "tamerSpeed", 20.0, false },   { "tamerSharpness", 80.0, false }, { "silkDriveDb", 8.0, false },
    { "silkMix", 62.5, false },      { "silkMode", 1.0, true },      { "silkContain", 1.0, true },
};

const char* const keyA = "User/Host Test A";
const char* const keyB = "User/Host Test B";

juce::AudioProcessorParameter* findParameter (juce::AudioPluginInstance& instance, const char* hostName)
{
    for (auto* parameter : HostedPlugin::pluginParameters (instance))
        if (parameter->getName (1024) == hostName)
            return parameter;
    return nullptr;
}

void runOneBlock (juce::AudioPluginInstance& instance)
{
    juce::AudioBuffer<float> silence (std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), 512);
    silence.clear();
    juce::MidiBuffer midi;
    instance.processBlock (silence, midi);
}

std::unique_ptr<juce::XmlElement> parseChunk (const juce::MemoryBlock& chunk)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize());
    return xml != nullptr && xml->hasTagName ("TarvoloState") ? std::move (xml) : nullptr;
}

juce::MemoryBlock chunkOf (const juce::XmlElement& root)
{
    juce::MemoryBlock chunk;
    juce::AudioProcessor::copyXmlToBinary (root, chunk);
    return chunk;
}

juce::String childText (const juce::XmlElement& root, const char* tag)
{
    const auto* child = root.getChildByName (tag);
    return child != nullptr ? child->getAllSubText() : juce::String();
}

void setChildText (juce::XmlElement& root, const char* tag, const juce::String& text)
{
    if (auto* child = root.getChildByName (tag))
    {
        child->deleteAllTextElements();
        child->addTextElement (text);
    }
}

juce::MemoryBlock childBytes (const juce::XmlElement& root, const char* tag)
{
    juce::MemoryBlock bytes;
    if (! HostStateEnvelope::fromBase64 (childText (root, tag), bytes))
        bytes.reset();
    return bytes;
}

// The PARAM values (parameter units) of one slot's state block.
std::map<juce::String, double> slotValues (const juce::XmlElement& root, const char* tag)
{
    std::map<juce::String, double> values;
    const auto block = childBytes (root, tag);
    if (auto params = juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize()))
        for (auto* param : params->getChildWithTagNameIterator ("PARAM"))
            values[param->getStringAttribute ("id")] = param->getDoubleAttribute ("value");
    return values;
}

// The entries of a baseline record ("LBVT", version, count, then length-prefixed ids with a
// float each); empty when the bytes are not such a record.
std::map<juce::String, float> baselineEntries (const juce::MemoryBlock& record)
{
    std::map<juce::String, float> entries;
    juce::MemoryInputStream in (record, false);
    char magic[4] {};
    if (in.read (magic, 4) != 4 || std::memcmp (magic, "LBVT", 4) != 0)
        return {};
    in.readShort();
    const int count = (int) (juce::uint16) in.readShort();
    for (int i = 0; i < count; ++i)
    {
        const int length = (int) (juce::uint16) in.readShort();
        juce::MemoryBlock id;
        if (length <= 0 || in.readIntoMemoryBlock (id, length) != (size_t) length || in.getNumBytesRemaining() < 4)
            return {};
        entries[id.toString()] = in.readFloat();
    }
    return in.isExhausted() ? entries : std::map<juce::String, float> {};
}

std::string describeMask (juce::uint64 mask)
{
    juce::StringArray ids;
    for (int i = 0; i < numTracked; ++i)
        if ((mask >> i) & 1)
            ids.add (trackedParameters[i].id);
    return (juce::String (mask) + " {" + ids.joinIntoString (", ") + "}").toStdString();
}

juce::uint64 maskAttribute (const juce::XmlElement& root, const char* name)
{
    return (juce::uint64) root.getStringAttribute (name).getLargeIntValue();
}

// One hosted instance with its saved state taken apart.
struct SavedState
{
    juce::MemoryBlock hostState;
    HostStateEnvelope envelope;
    std::unique_ptr<juce::XmlElement> root;
};

class HostState : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto instance = HostedPlugin::create (GetParam(), 48000.0, 512, error);
        EXPECT_NE (instance, nullptr) << error;
        if (instance != nullptr)
            instance->prepareToPlay (48000.0, 512);
        return instance;
    }

    // Saves the instance's state and finds the plug-in's chunk in it.
    bool save (juce::AudioPluginInstance& instance, SavedState& saved)
    {
        saved.hostState.reset();
        instance.getStateInformation (saved.hostState);

        juce::String error;
        if (! saved.envelope.unwrap (GetParam(), saved.hostState, error))
        {
            ADD_FAILURE() << error;
            return false;
        }
        saved.root = parseChunk (saved.envelope.chunk());
        if (saved.root == nullptr)
        {
            ADD_FAILURE() << "the chunk in the host's state is not a TarvoloState element";
            return false;
        }
        return true;
    }

    // Moves the given tracked parameters to the far end of their ranges through the host.
    bool moveAway (juce::AudioPluginInstance& instance, const std::vector<int>& indices)
    {
        for (int i : indices)
        {
            auto* parameter = findParameter (instance, trackedParameters[i].hostName);
            if (parameter == nullptr)
            {
                ADD_FAILURE() << "the host shows no parameter " << trackedParameters[i].hostName;
                return false;
            }
            parameter->setValueNotifyingHost (parameter->getValue() >= 0.5f ? 0.0f : 1.0f);
        }
        runOneBlock (instance);
        return true;
    }
};

INSTANTIATE_TEST_SUITE_P (Hosts, HostState, testing::Values (Format::vst3, Format::lv2),
                          [] (const testing::TestParamInfo<Format>& format)
                          { return HostedPlugin::formatName (format.param).toStdString(); });
} // namespace

TEST_P (HostState, FindsTheChunkAndWrapsItBackUnchanged)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);

    SavedState saved;
    ASSERT_TRUE (save (*instance, saved));
    RecordProperty ("carrier", saved.envelope.describe().toStdString());

    const auto rewrapped = saved.envelope.wrap (saved.envelope.chunk());
    EXPECT_TRUE (rewrapped == saved.hostState) << "re-wrapping the chunk found changed the host's state ("
                                               << rewrapped.getSize() << " instead of " << saved.hostState.getSize() << " bytes)";

    const auto& root = *saved.root;
    const juce::StringArray attributes { "isStateA", "controlsLocked", "uiShortcutsEnabled", "globalBypassOn",
                                         "presetAPath", "presetBPath", "dirtyMaskA64", "dirtyMaskB64", "pluginVersion" };
    juce::StringArray foundAttributes;
    for (int i = 0; i < root.getNumAttributes(); ++i)
        foundAttributes.add (root.getAttributeName (i));
    EXPECT_EQ (foundAttributes, attributes);

    juce::StringArray children;
    for (auto* child : root.getChildIterator())
        children.add (child->getTagName());
    EXPECT_EQ (children, (juce::StringArray { "STATE_A", "STATE_B", "BASELINE_A", "BASELINE_B", "DEV_STATE" }));

    // A fresh instance: slot A current, default keys, no changes, the baselines of all 38 values.
    EXPECT_EQ (root.getStringAttribute ("isStateA"), "1");
    EXPECT_EQ (root.getStringAttribute ("dirtyMaskA64"), "0");
    EXPECT_EQ (root.getStringAttribute ("dirtyMaskB64"), "0");
    for (const char* tag : { "BASELINE_A", "BASELINE_B" })
    {
        const auto record = childBytes (root, tag);
        EXPECT_EQ (record.getSize(), 515u) << tag;
        EXPECT_EQ (baselineEntries (record).size(), (size_t) numTracked) << tag;
    }
    for (const char* tag : { "STATE_A", "STATE_B" })
    {
        const auto values = slotValues (root, tag);
        for (const auto& p : trackedParameters)
            EXPECT_EQ (values.count (p.id), 1u) << tag << " " << p.id;
        EXPECT_EQ (values.count ("bypassOn"), 0u) << tag;
    }
}

TEST_P (HostState, RestoresBothSlotsKeysBaselinesMasksAndFlagsIntoANewInstance)
{
    // Slot A's values: a fresh instance with one set of parameters moved; its baseline is the
    // default one.
    auto first = load();
    ASSERT_NE (first, nullptr);
    ASSERT_TRUE (moveAway (*first, movedForA));
    SavedState a;
    ASSERT_TRUE (save (*first, a));

    // Slot B's values: another fresh instance with the other set moved.
    auto second = load();
    ASSERT_NE (second, nullptr);
    ASSERT_TRUE (moveAway (*second, movedForB));
    SavedState b;
    ASSERT_TRUE (save (*second, b));

    // Slot B's baseline: slot A's values, as the plug-in takes them for a baseline when a chunk
    // brings none.
    juce::XmlElement withoutBaselines (*a.root);
    for (const char* tag : { "BASELINE_A", "BASELINE_B" })
        withoutBaselines.removeChildElement (withoutBaselines.getChildByName (tag), true);
    auto third = load();
    ASSERT_NE (third, nullptr);
    const auto bare = a.envelope.wrap (chunkOf (withoutBaselines));
    third->setStateInformation (bare.getData(), (int) bare.getSize());
    SavedState c;
    ASSERT_TRUE (save (*third, c));

    const auto valuesA = slotValues (*a.root, "STATE_A");
    const auto valuesB = slotValues (*b.root, "STATE_A");
    const auto baselineA = childBytes (*a.root, "BASELINE_A");
    const auto baselineB = childBytes (*c.root, "BASELINE_A");

    // The moves reached the plug-ins: the two value sets differ exactly on the moved parameters,
    // and so do the two baselines on slot A's moves.
    {
        const auto entriesA = baselineEntries (baselineA), entriesB = baselineEntries (baselineB);
        ASSERT_EQ (entriesA.size(), (size_t) numTracked);
        ASSERT_EQ (entriesB.size(), (size_t) numTracked);
        for (int i = 0; i < numTracked; ++i)
        {
            const juce::String id (trackedParameters[i].id);
            ASSERT_TRUE (valuesA.count (id) == 1 && valuesB.count (id) == 1) << id;
            const bool moved = isIn (movedForA, i) || isIn (movedForB, i);
            EXPECT_EQ (valuesA.at (id) != valuesB.at (id), moved) << id << ": " << valuesA.at (id) << " and " << valuesB.at (id);
            EXPECT_EQ (entriesA.at (id) != entriesB.at (id), isIn (movedForA, i)) << id;
        }
    }

    // The edited chunk: slot B current, its values from the second instance, its baseline
    // slot A's values (so every moved parameter of either set counts as changed), distinct keys,
    // all flags turned over and the developer record changed.
    const auto maskA = maskOf (movedForA);
    auto maskB = maskOf (movedForB);
    maskB |= maskA;
    const bool lockedBefore = a.root->getBoolAttribute ("controlsLocked");
    const bool shortcutsBefore = a.root->getBoolAttribute ("uiShortcutsEnabled");
    ASSERT_EQ (a.root->getStringAttribute ("globalBypassOn"), "0");

    juce::XmlElement edited (*a.root);
    edited.setAttribute ("isStateA", "0");
    edited.setAttribute ("controlsLocked", lockedBefore ? "0" : "1");
    edited.setAttribute ("uiShortcutsEnabled", shortcutsBefore ? "0" : "1");
    edited.setAttribute ("globalBypassOn", "1");
    edited.setAttribute ("presetAPath", keyA);
    edited.setAttribute ("presetBPath", keyB);
    edited.setAttribute ("dirtyMaskA64", juce::String (maskA));
    edited.setAttribute ("dirtyMaskB64", juce::String (maskB));
    setChildText (edited, "STATE_A", childText (*a.root, "STATE_A"));
    setChildText (edited, "STATE_B", childText (*b.root, "STATE_A"));
    setChildText (edited, "BASELINE_A", childText (*a.root, "BASELINE_A"));
    setChildText (edited, "BASELINE_B", childText (*c.root, "BASELINE_A"));

    auto* developer = edited.getChildByName ("DEV_STATE");
    ASSERT_NE (developer, nullptr);
    for (const auto& field : developerValues)
    {
        ASSERT_TRUE (developer->hasAttribute (field.name)) << field.name;
        ASSERT_NE (developer->getDoubleAttribute (field.name), field.value) << field.name << " already holds the test value";
        if (field.integer)
            developer->setAttribute (field.name, (int) field.value);
        else
            developer->setAttribute (field.name, field.value);
    }

    // Restore into a new instance, in the wrapping the host wrote.
    auto restored = load();
    ASSERT_NE (restored, nullptr);
    const auto hostState = a.envelope.wrap (chunkOf (edited));
    restored->setStateInformation (hostState.getData(), (int) hostState.getSize());
    runOneBlock (*restored); // the LV2 host learns the restored values from the plug-in's output events

    const auto expectRestored = [&] (const SavedState& saved)
    {
        const auto& root = *saved.root;
        EXPECT_EQ (root.getStringAttribute ("isStateA"), "0");
        EXPECT_EQ (root.getBoolAttribute ("controlsLocked"), ! lockedBefore);
        EXPECT_EQ (root.getBoolAttribute ("uiShortcutsEnabled"), ! shortcutsBefore);
        EXPECT_EQ (root.getStringAttribute ("globalBypassOn"), "1");
        EXPECT_EQ (root.getStringAttribute ("presetAPath"), keyA);
        EXPECT_EQ (root.getStringAttribute ("presetBPath"), keyB);
        EXPECT_EQ (maskAttribute (root, "dirtyMaskA64"), maskA) << "slot A's mask " << describeMask (maskAttribute (root, "dirtyMaskA64"));
        EXPECT_EQ (maskAttribute (root, "dirtyMaskB64"), maskB) << "slot B's mask " << describeMask (maskAttribute (root, "dirtyMaskB64"));

        EXPECT_EQ (slotValues (root, "STATE_A"), valuesA);
        EXPECT_EQ (slotValues (root, "STATE_B"), valuesB);
        EXPECT_TRUE (childBytes (root, "BASELINE_A") == baselineA) << "slot A's baseline changed";
        EXPECT_TRUE (childBytes (root, "BASELINE_B") == baselineB) << "slot B's baseline changed";

        const auto* developerAgain = root.getChildByName ("DEV_STATE");
        ASSERT_NE (developerAgain, nullptr);
        for (const auto& field : developerValues)
            EXPECT_EQ (developerAgain->getDoubleAttribute (field.name), field.value) << field.name;
    };

    SavedState again;
    ASSERT_TRUE (save (*restored, again));
    {
        SCOPED_TRACE ("saved right after the restore");
        expectRestored (again);
    }

    // The live parameters are slot B's, the bypass is on.
    const auto expectedLive = HostedPlugin::pluginParameters (*second);
    const auto live = HostedPlugin::pluginParameters (*restored);
    ASSERT_EQ (live.size(), expectedLive.size());
    for (int i = 0; i < live.size(); ++i)
    {
        if (live[i] == findParameter (*restored, "Bypass"))
            continue;
        juce::String difference;
        EXPECT_TRUE (HostedPlugin::sameSetting (*expectedLive[i], *live[i], 3.0e-3f, difference)) << difference;
    }
    auto* bypass = findParameter (*restored, "Bypass");
    ASSERT_NE (bypass, nullptr);
    EXPECT_GT (bypass->getValue(), 0.5f);

    // The restore's parameter changes make the plug-in recompute the current slot's mask on its
    // own message thread (a 16 ms poller); after several ticks the masks must still be the
    // restored ones.
    juce::Thread::sleep (150);
    SavedState later;
    ASSERT_TRUE (save (*restored, later));
    {
        SCOPED_TRACE ("saved after the plug-in's poller ran");
        expectRestored (later);
    }
}

//==============================================================================
namespace
{
// The framework's LV2 host keeps its own copy of every value, which only the plug-in's output
// events update. These tests compare that copy with the plug-in's real values from its chunk.
class Lv2HostValues : public HostState
{
protected:
    // Lets the plug-in's message thread report and the following blocks carry the reports.
    static void letThePluginReport (juce::AudioPluginInstance& instance)
    {
        for (int i = 0; i < 10; ++i)
        {
            juce::Thread::sleep (10);
            runOneBlock (instance);
        }
    }

    // The host's value for a parameter's plain value: the host's range is linear over the plain
    // range, and a choice's entries are its steps.
    static float hostValueFor (juce::AudioProcessorParameter& parameter, double plain)
    {
        const int steps = parameter.getNumSteps();
        if (parameter.isDiscrete() && ! parameter.isBoolean() && steps >= 2 && steps < 1000
            && parameter.getAllValueStrings().size() == steps)
            return (float) plain / (float) (steps - 1);
        return parameter.getValueForText (juce::String (plain, 6));
    }

    void expectHostHoldsRealValues (juce::AudioPluginInstance& instance)
    {
        SavedState saved;
        ASSERT_TRUE (save (instance, saved));
        const auto values = slotValues (*saved.root, saved.root->getStringAttribute ("isStateA") == "0" ? "STATE_B" : "STATE_A");
        ASSERT_EQ ((int) values.size(), numTracked);

        for (const auto& tracked : trackedParameters)
        {
            auto* parameter = findParameter (instance, tracked.hostName);
            ASSERT_NE (parameter, nullptr) << tracked.hostName;
            const auto plain = values.at (tracked.id);
            EXPECT_NEAR (parameter->getValue(), hostValueFor (*parameter, plain), 1.0e-4f)
                << tracked.hostName << " shows " << parameter->getCurrentValueAsText() << ", the plug-in holds " << plain;
        }
    }
};

INSTANTIATE_TEST_SUITE_P (Hosts, Lv2HostValues, testing::Values (Format::lv2),
                          [] (const testing::TestParamInfo<Format>& format)
                          { return HostedPlugin::formatName (format.param).toStdString(); });
} // namespace

TEST_P (Lv2HostValues, HostHoldsTheRealValuesAfterInstantiationAndAnUnchangedRestore)
{
    auto instance = load();
    ASSERT_NE (instance, nullptr);
    letThePluginReport (*instance);
    {
        SCOPED_TRACE ("after instantiation");
        expectHostHoldsRealValues (*instance);
    }

    // Values between a choice's entries and off a parameter's steps: the plug-in snaps them, the
    // host keeps what it sent until the plug-in reports.
    const struct
    {
        const char* hostName;
        float hostValue;
    } offStep[] = { { "Limiter Mode", 0.3f }, { "One Waveform", 0.6f }, { "Mix", 0.333333f } };
    for (const auto& c : offStep)
    {
        auto* parameter = findParameter (*instance, c.hostName);
        ASSERT_NE (parameter, nullptr) << c.hostName;
        parameter->setValueNotifyingHost (c.hostValue);
    }
    letThePluginReport (*instance);

    // A restore of the state just saved changes nothing in the plug-in.
    SavedState saved;
    ASSERT_TRUE (save (*instance, saved));
    instance->setStateInformation (saved.hostState.getData(), (int) saved.hostState.getSize());
    letThePluginReport (*instance);
    {
        SCOPED_TRACE ("after a restore that changes nothing");
        expectHostHoldsRealValues (*instance);
    }
}
