// Value quantising by parameter group, the dirty comparison and the slot tree operations.

#include "SlotTestSupport.h"

#include "state/ParameterSanitising.h"

#include <cmath>
#include <limits>

using namespace slottest;

using SanitisingTest = ProcessorFixture;

namespace
{
// Shared by three tests, where "expected" is in turn a quantised value, a comparison key and a
// plain value read back after sanitising.
struct PlainCase
{
    const char* id;
    double value;
    double expected;
};

// Builds an entry as the slot trees hold it, without undo. A ValueTree is a handle to shared data,
// so a caller that keeps the entry sees later changes made through its parent.
juce::ValueTree paramEntry (const juce::String& id, const juce::var& value)
{
    juce::ValueTree entry ("PARAM");
    entry.setProperty ("id", id, nullptr);
    entry.setProperty ("value", value, nullptr);
    return entry;
}

// Looks at direct children only; entries inside a nested group are not counted.
int countEntries (const juce::ValueTree& tree, const juce::String& id)
{
    int n = 0;
    for (const auto& child : tree)
        if (child.hasType ("PARAM") && child["id"].toString() == id)
            ++n;
    return n;
}

// Reads the first direct child with this ID. A missing entry reads as 0.0, since an invalid tree
// returns an empty var.
double entryValue (const juce::ValueTree& tree, const juce::String& id)
{
    return (double) tree.getChildWithProperty ("id", id)["value"];
}
} // namespace

TEST (DirtyGroups, QuantiseFollowsTheGroupGrids)
{
    // Halves round up here, 2.5 to 3. The filters behave as if rounded before their limits are
    // applied: hpf 9.5 becomes 10 and stays on, 7.4 falls below 10 and becomes 0, and lpf 20000.6
    // reaches the off position 20001. IDs without a group use steps of 0.01.
    const PlainCase cases[] = {
        { "waveformOne", 2.5, 3.0 },   { "waveformTwo", 1.49, 1.0 },  { "safeLimiterMode", 1.5, 2.0 },
        { "hpf", 7.4, 0.0 },           { "hpf", 9.5, 10.0 },          { "hpf", 25000.0, 20000.0 },
        { "lpf", 20000.4, 20000.0 },   { "lpf", 20000.6, 20001.0 },   { "lpf", 4.0, 10.0 },
        { "rateOne", 0.46094, 0.4609 }, { "rateBpmTwo", 0.66666, 0.6667 },
        { "levelOne", 1.234, 1.23 },   { "level", -0.006, -0.01 },
        { "spaceOne", 5.04, 5.0 },     { "tilt", 1.06, 1.1 },         { "depth", -2.26, -2.3 },
        { "mix", 0.5004, 0.5 },        { "panTwo", -0.0126, -0.013 }, { "width", 1.9996, 2.0 },
        { "bypassOn", 0.004, 0.0 },    { "notAParameter", 0.126, 0.13 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (quantiseForDirtyGroup (dirtyGroupOf (c.id), c.value), c.expected, 1e-9) << c.id << " " << c.value;
}

TEST (DirtyGroups, ComparisonKeys)
{
    // Keys serve comparison and are not values to store. Halves go to the even number, so 1.5 and
    // 2.5 both give 2, unlike the quantising above. A filter that is off gives -1 whatever its
    // number, and the percent group is scaled by 100 before rounding to a tenth: 0.5006 becomes
    // 50.06 and then 50.1.
    const PlainCase cases[] = {
        { "waveformOne", 2.5, 2.0 },  { "waveformOne", 1.5, 2.0 },  { "waveformOne", 3.5, 4.0 },
        { "vintage", 0.4, 0.0 },
        { "hpf", 0.0, -1.0 },         { "hpf", 3.0, -1.0 },         { "hpf", 9.5, 10.0 },
        { "hpf", 20000.6, 20000.0 },
        { "lpf", 20001.0, -1.0 },     { "lpf", 25000.0, -1.0 },     { "lpf", 20000.4, 20000.0 },
        { "lpf", 5.0, 10.0 },
        { "mix", 0.5004, 50.0 },      { "mix", 0.5006, 50.1 },      { "sat", 0.25, 25.0 },
        { "tilt", 1.04, 1.0 },        { "tilt", 1.06, 1.1 },
        { "rateOne", 0.46094, 0.4609 }, { "levelTwo", 0.126, 0.13 }, { "bypassOn", 0.004, 0.0 },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (dirtyComparisonKey (juce::String (c.id), c.value), c.expected, 1e-9) << c.id << " " << c.value;
}

TEST (DirtyGroups, EveryTrackedIdHasItsGroup)
{
    int counted = 0;
    // A tracked ID that falls into "other" lowers the count, so a new tracked parameter needs a
    // group before this passes.
    for (auto* id : trackedParameterIds)
        if (dirtyGroupOf (id) != DirtyGroup::other)
            ++counted;
    EXPECT_EQ (counted, numTrackedParameters);
    EXPECT_EQ (dirtyGroupOf ("bypassOn"), DirtyGroup::other);
    // "depth" and "depthOne" belong to different groups, so the ID can't be matched by its prefix
    // alone.
    EXPECT_EQ (dirtyGroupOf ("depth"), DirtyGroup::tenths);
    EXPECT_EQ (dirtyGroupOf ("depthOne"), DirtyGroup::percent);
}

TEST_F (SanitisingTest, SanitisePullsValuesOntoTheGrid)
{
    const PlainCase cases[] = {
        { "waveformOne", 2.5, 3.0 }, { "mix", 0.5004, 0.5 }, { "mix", 0.5006, 0.501 },
        { "tilt", 1.04, 1.0 },       { "spaceTwo", 16.04, 16.0 }, { "levelOne", -3.336, -3.34 },
        { "rateTwo", 0.46094, 0.4609 }, { "lpf", 19999.6, 20000.0 },
    };

    for (const auto& c : cases)
    {
        // The cases are in plain units but the function takes and returns normalised values.
        // convertTo0to1 does not snap, so an off-grid value such as 2.5 reaches the function as it
        // is.
        auto& range = parameter (p, c.id).getNormalisableRange();
        const float result = p.sanitiseParameterValue (c.id, range.convertTo0to1 ((float) c.value));
        EXPECT_NEAR (range.convertFrom0to1 (result), c.expected, 1e-3) << c.id;
        EXPECT_GE (result, 0.0f);
        EXPECT_LE (result, 1.0f);
    }
}

TEST_F (SanitisingTest, SanitiseOfAnUnknownIdOnlyClamps)
{
    // Without a parameter there is no grid to snap to, and only the limits 0 and 1 apply.
    EXPECT_FLOAT_EQ (p.sanitiseParameterValue ("notAParameter", 0.123456f), 0.123456f);
    EXPECT_FLOAT_EQ (p.sanitiseParameterValue ("notAParameter", 1.5f), 1.0f);
    EXPECT_FLOAT_EQ (p.sanitiseParameterValue ("notAParameter", -0.5f), 0.0f);
    // NaN becomes 0 here, even though the default of mix is 1.
    EXPECT_FLOAT_EQ (p.sanitiseParameterValue ("mix", std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST_F (SanitisingTest, ValuesMatchAtTheGroupResolution)
{
    struct Case
    {
        const char* id;
        float a, b;
        bool match;
    };
    // What counts is the step a value rounds to, not the distance: tilt 1.04 and 1.06 differ
    // because they round to 1.0 and 1.1, while 1.01 and 1.04, further apart, both round to 1.0.
    // Waveforms 1.5 and 2.5 match through rounding to even, and hpf 0 and 9 match because both are
    // off.
    const Case cases[] = {
        { "mix", 0.5001f, 0.5004f, true },       { "mix", 0.5004f, 0.5006f, false },
        { "tilt", 1.04f, 1.06f, false },         { "tilt", 1.01f, 1.04f, true },
        { "waveformOne", 1.5f, 2.5f, true },     { "waveformOne", 1.0f, 3.0f, false },
        { "lpf", 20001.0f, 25000.0f, true },     { "lpf", 19999.0f, 20000.0f, false },
        { "hpf", 0.0f, 9.0f, true },             { "hpf", 10.0f, 11.0f, false },
        { "levelTwo", 0.001f, 0.004f, true },    { "levelTwo", 0.001f, 0.011f, false },
    };

    for (const auto& c : cases)
    {
        auto& range = parameter (p, c.id).getNormalisableRange();
        EXPECT_EQ (p.valuesMatchForDirty (c.id, range.convertTo0to1 (c.a), range.convertTo0to1 (c.b)), c.match)
            << c.id << " " << c.a << " " << c.b;
    }

    // An unknown ID has no steps, so the normalised values are compared directly with a small
    // tolerance: 0.0000005 apart still matches, 0.001 does not.
    EXPECT_TRUE (p.valuesMatchForDirty ("notAParameter", 0.5f, 0.5000005f));
    EXPECT_FALSE (p.valuesMatchForDirty ("notAParameter", 0.5f, 0.501f));
    // NaN on one side counts as a difference, so it can't pass for an unchanged value.
    EXPECT_FALSE (p.valuesMatchForDirty ("mix", std::numeric_limits<float>::quiet_NaN(), 0.5f));
}

TEST_F (SanitisingTest, EnsureTrackedEntriesOnAnEmptyTreeAddsEveryDefault)
{
    juce::ValueTree tree ("TarvoloParams");
    p.ensureTrackedParamEntries (tree);

    // Stops here if the count is wrong, since the loop below relies on the positions of the
    // children.
    ASSERT_EQ (tree.getNumChildren(), numTrackedParameters + 1);
    EXPECT_EQ (tree.getChild (0)["id"].toString(), "bypassOn");

    for (int i = 0; i < numTrackedParameters; ++i)
    {
        // The bypass entry takes position 0, so tracked parameter i sits at i + 1, in the order of
        // trackedParameterIds.
        const auto child = tree.getChild (i + 1);
        const juce::String id (trackedParameterIds[(size_t) i]);
        EXPECT_EQ (child["id"].toString(), id);
        auto& param = parameter (p, id);
        // Entries store plain values, hence the conversion of the normalised default.
        EXPECT_NEAR ((double) child["value"], param.convertFrom0to1 (param.getDefaultValue()), 1e-6) << id;
    }

    // A second run finds every entry and adds nothing.
    p.ensureTrackedParamEntries (tree);
    EXPECT_EQ (tree.getNumChildren(), numTrackedParameters + 1);
}

TEST_F (SanitisingTest, StripRemovesOlderPropertiesAndEveryBypassEntry)
{
    juce::ValueTree tree ("TarvoloParams");
    tree.setProperty ("isStateA", 1, nullptr);
    tree.setProperty ("presetName", "x", nullptr);
    tree.setProperty ("keep", "y", nullptr);
    tree.appendChild (paramEntry ("bypassOn", 1), nullptr);
    tree.appendChild (paramEntry ("mix", 0.5), nullptr);
    // A second bypass entry, apart from the first, shows that removal does not stop at the first
    // match.
    tree.appendChild (paramEntry ("bypassOn", 0), nullptr);

    TarvoloAudioProcessor::stripNonSlotProperties (tree);

    EXPECT_FALSE (tree.hasProperty ("isStateA"));
    EXPECT_FALSE (tree.hasProperty ("presetName"));
    // Properties are removed by name, so one that is not on the list stays.
    EXPECT_TRUE (tree.hasProperty ("keep"));
    EXPECT_EQ (countEntries (tree, "bypassOn"), 0);
    EXPECT_EQ (countEntries (tree, "mix"), 1);
}

TEST_F (SanitisingTest, CarryOverMovesTheLiveEntryToTheEnd)
{
    juce::ValueTree live ("TarvoloParams");
    live.appendChild (paramEntry ("mix", 0.25), nullptr);
    live.appendChild (paramEntry ("bypassOn", 1), nullptr);

    juce::ValueTree fresh ("TarvoloParams");
    fresh.appendChild (paramEntry ("bypassOn", 0), nullptr);
    fresh.appendChild (paramEntry ("sat", 0.1), nullptr);

    // The old entry is replaced, not joined by a second: sat moves to position 0 and the live
    // bypass value 1 comes last.
    EXPECT_TRUE (TarvoloAudioProcessor::carryOverParamValue (live, fresh, "bypassOn"));
    ASSERT_EQ (fresh.getNumChildren(), 2);
    EXPECT_EQ (fresh.getChild (1)["id"].toString(), "bypassOn");
    EXPECT_EQ ((int) fresh.getChild (1)["value"], 1);

    juce::ValueTree liveWithoutBypass ("TarvoloParams");
    // With nothing to carry over the result is false, yet the old entry is still removed from the
    // target.
    EXPECT_FALSE (TarvoloAudioProcessor::carryOverParamValue (liveWithoutBypass, fresh, "bypassOn"));
    EXPECT_EQ (countEntries (fresh, "bypassOn"), 0);
}

TEST_F (SanitisingTest, ResetAndSanitiseValuesWalkEveryDepth)
{
    juce::ValueTree tree ("TarvoloParams");
    tree.appendChild (paramEntry ("mix", 0.2), nullptr);
    // The nested group shows that the walk goes below the direct children. "nested" shares its
    // data with the tree, so the result can be read through it.
    juce::ValueTree nested ("GROUP");
    nested.appendChild (paramEntry ("tilt", 5.0), nullptr);
    tree.appendChild (nested, nullptr);
    tree.appendChild (paramEntry ("unknown", 7.0), nullptr);

    p.resetParamValuesToDefaults (tree);
    EXPECT_DOUBLE_EQ (entryValue (tree, "mix"), 1.0);
    EXPECT_DOUBLE_EQ ((double) nested.getChildWithProperty ("id", "tilt")["value"], 0.0);
    // An entry whose ID matches no parameter keeps its value, as there is no default to give it.
    EXPECT_DOUBLE_EQ (entryValue (tree, "unknown"), 7.0);

    juce::ValueTree dirty ("TarvoloParams");
    // The value is plain, not percent, so 100 is simply above the range and ends at its top, 1.0.
    dirty.appendChild (paramEntry ("mix", 100.0), nullptr);
    dirty.appendChild (paramEntry ("sat", std::numeric_limits<double>::quiet_NaN()), nullptr);
    dirty.appendChild (paramEntry ("spaceOne", 5.04), nullptr);
    dirty.appendChild (paramEntry ("hpf", 7.0), nullptr);
    dirty.appendChild (paramEntry ("lpf", 1.0e30), nullptr);
    juce::ValueTree deeper ("GROUP");
    deeper.appendChild (paramEntry ("width", -4.0), nullptr);
    dirty.appendChild (deeper, nullptr);
    // An entry with an ID but no value must come through without gaining one.
    juce::ValueTree noValue ("PARAM");
    noValue.setProperty ("id", "level", nullptr);
    dirty.appendChild (noValue, nullptr);

    p.sanitiseParamValues (dirty);
    EXPECT_DOUBLE_EQ (entryValue (dirty, "mix"), 1.0);
    EXPECT_DOUBLE_EQ (entryValue (dirty, "sat"), 0.0); // the default
    // Plain values pass through single-precision conversion, so a result on the 0.1 grid is
    // compared with a small tolerance.
    EXPECT_NEAR (entryValue (dirty, "spaceOne"), 5.0, 1e-4);
    EXPECT_DOUBLE_EQ (entryValue (dirty, "hpf"), 0.0);
    // Even a huge finite number is pulled to the top of the range, which for lpf is its off
    // position.
    EXPECT_DOUBLE_EQ (entryValue (dirty, "lpf"), 20001.0);
    EXPECT_DOUBLE_EQ ((double) deeper.getChildWithProperty ("id", "width")["value"], 0.0);
    EXPECT_FALSE (noValue.hasProperty ("value"));
}

TEST_F (SanitisingTest, TreeOperationsLeaveAnInvalidTreeAlone)
{
    // A default-constructed ValueTree refers to no data. Each operation has to return without
    // effect, and the search has to report that it found nothing.
    juce::ValueTree invalid;
    p.ensureTrackedParamEntries (invalid);
    TarvoloAudioProcessor::stripNonSlotProperties (invalid);
    p.sanitiseParamValues (invalid);
    p.resetParamValuesToDefaults (invalid);
    EXPECT_FALSE (invalid.isValid());
    EXPECT_FALSE (TarvoloAudioProcessor::findParamEntry (invalid, "mix"));
}
