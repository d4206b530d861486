// The parameter table: it agrees with the layout the host sees, and its lookups and tracked
// positions are the ones masks and baselines are stored by.

#include <gtest/gtest.h>

#include "ParameterOnlyProcessor.h"
#include "processor/ParameterTable.h"

TEST (ParameterTable, AgreesWithTheBuiltLayout)
{
    ParameterOnlyProcessor owner;
    const auto& all = owner.getParameters();
    ASSERT_EQ (all.size(), numParameters);

    for (int i = 0; i < numParameters; ++i)
    {
        // Table and host list are paired by position alone, so a parameter added to one must take
        // the same place in the other.
        const auto& info = parameterTable[(size_t) i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->paramID, juce::String (info.id)) << "position " << i;

        const auto& range = parameter->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, info.start) << info.id;
        EXPECT_FLOAT_EQ (range.end, info.end) << info.id;
        // The table holds defaults in parameter units and the host parameter holds them
        // normalised, so the table's value is converted before comparing.
        EXPECT_FLOAT_EQ (parameter->getDefaultValue(), parameter->convertTo0to1 (info.defaultValue)) << info.id;

        const bool isBool = dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr;
        const bool isChoice = dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr;
        EXPECT_EQ (isBool, info.kind == ParameterKind::toggle) << info.id;
        EXPECT_EQ (isChoice, info.kind == ParameterKind::choice) << info.id;
        // The two filter groups are exempt from the interval and skew checks; their start, end and
        // default are still compared above.
        if (info.kind == ParameterKind::continuous && info.dirtyGroup != DirtyGroup::highPass
            && info.dirtyGroup != DirtyGroup::lowPass)
        {
            EXPECT_FLOAT_EQ (range.interval, info.interval) << info.id;
            EXPECT_FLOAT_EQ (range.skew, info.skew) << info.id;
        }

        const int section = info.section;
        EXPECT_EQ (section, i < 14 ? 0 : (i < 28 ? 1 : -1)) << info.id;
    }

    // The one default written as a number stands for the rate of 0.23 Hz.
    EXPECT_EQ (parameterTable[(size_t) trackedIndexOf (ParamId::rateTwo)].defaultValue, hzToRate (0.23f));
}

TEST (ParameterTable, TrackedPositionsAndLookups)
{
    // Tracked positions skip bypassOn, which sits at host position 28. From there on they are one
    // lower than the host's: level is 29th for the host but tracked as 28. Lookups are
    // case-sensitive, so "Mix" gives -1.
    const struct
    {
        const char* id;
        int position;
    } cases[] = {
        { ParamId::powerOne, 0 },  { ParamId::levelOne, 13 }, { ParamId::powerTwo, 14 },
        { ParamId::levelTwo, 27 }, { ParamId::level, 28 },    { ParamId::hpf, 34 },
        { ParamId::safeLimiterMode, 37 }, { ParamId::bypassOn, -1 }, { "Mix", -1 }, { "", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (trackedIndexOf (c.id), c.position) << c.id;

    // Position to info and back must agree, since both lists are indexed by the same number.
    for (int i = 0; i < numTrackedParameters; ++i)
    {
        EXPECT_EQ (trackedParameterInfo (i).trackedIndex, i);
        EXPECT_STREQ (trackedParameterInfo (i).id, trackedParameterIds[(size_t) i]);
    }

    EXPECT_EQ (findParameterInfo ("notAParameter"), nullptr);
    // Bits 0 to 37 are set, one per tracked parameter. The shift needs the 64-bit type, as 38 is
    // beyond a 32-bit int.
    EXPECT_EQ (trackedBitsMask, (juce::uint64 (1) << 38) - 1);
}
