// The randomiser on its own, over a bare parameter tree: without a preset library it counts as
// locked, and the parameters it must leave alone keep their values whatever the seed.

#include <gtest/gtest.h>

#include "ParameterOnlyProcessor.h"
#include "state/Randomiser.h"

#include <map>

namespace
{
std::map<juce::String, float> normalisedValues (ParameterOnlyProcessor& owner)
{
    std::map<juce::String, float> values;
    for (auto* parameter : owner.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            values[ranged->paramID] = ranged->getValue();
    return values;
}
} // namespace

TEST (Randomiser, LeavesItsUntouchedParametersAloneWithoutALibrary)
{
    ParameterOnlyProcessor owner;
    Randomiser randomiser (owner.tree);

    // Away from the defaults, so that a draw that lands on a default could not hide a change.
    for (auto* id : { ParamId::level, ParamId::mix, ParamId::depth, ParamId::tilt, ParamId::width })
        owner.tree.getParameter (id)->setValueNotifyingHost (0.37f);
    owner.tree.getParameter (ParamId::bypassOn)->setValueNotifyingHost (1.0f);

    const auto before = normalisedValues (owner);
    const char* untouched[] = { ParamId::bypassOn, ParamId::safeLimiterMode, ParamId::level, ParamId::powerOne,
                                ParamId::powerTwo, ParamId::reactOne, ParamId::reactTwo, ParamId::mix,
                                ParamId::depth, ParamId::tilt, ParamId::width };

    int changedOthers = 0;
    for (int seed = 1; seed <= 10; ++seed)
    {
        juce::Random generator (seed);
        randomiser.randomise (generator, 1); // one output channel: width stays

        const auto after = normalisedValues (owner);
        for (auto* id : untouched)
            EXPECT_EQ (after.at (id), before.at (id)) << id << " seed " << seed;
        if (after.at (ParamId::swirlOne) != before.at (ParamId::swirlOne))
            ++changedOthers;
    }
    EXPECT_GT (changedOthers, 0);
}

TEST (Randomiser, SetsValuesSnappedIntoTheRange)
{
    ParameterOnlyProcessor owner;
    Randomiser randomiser (owner.tree);

    const struct
    {
        const char* id;
        float requested, expected;
    } cases[] = { { ParamId::mix, 1.7f, 1.0f },     { ParamId::tilt, -40.0f, -12.0f }, { ParamId::hpf, 7.0f, 0.0f },
                  { ParamId::lpf, 25000.0f, 20001.0f }, { ParamId::levelOne, 1.2345f, 1.23f } };

    for (const auto& c : cases)
    {
        randomiser.setParameterWithGesture (c.id, c.requested);
        auto* parameter = owner.tree.getParameter (c.id);
        EXPECT_NEAR (parameter->convertFrom0to1 (parameter->getValue()), c.expected, 1e-4) << c.id;
    }

    randomiser.setParameterWithGesture ("notAParameter", 1.0f); // nothing to set, nothing breaks
}
