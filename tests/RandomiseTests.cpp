// Randomise: limits of every drawn value, the parameters it leaves alone, the controls lock,
// change gestures, the fixed draw order and the dirty mask it leaves behind.

#include "SlotTestSupport.h"

#include "state/PresetLibrary.h"

#include <cmath>
#include <map>

using namespace slottest;

namespace
{
// Resolution at which two values of a parameter count as equal for modified tracking.
double resolutionOf (const juce::String& id)
{
    // The global "depth" is matched whole, so "depthOne" and "depthTwo" fall through to 0.001 at
    // the end, while "space" is a prefix and covers both sections.
    if (id == "depth" || id == "tilt" || id.startsWith ("space"))
        return 0.1;
    if (id.startsWith ("level"))
        return 0.01;
    if (id.startsWith ("rate"))
        return 0.0001;
    // Switches, choices and the two filter cutoffs compare in whole numbers, so 99.6 and 100.4
    // count as equal.
    if (id == "hpf" || id == "lpf" || id.startsWith ("power") || id.startsWith ("phase") || id.startsWith ("time")
        || id.startsWith ("tarv") || id.startsWith ("waveform") || id == "vintage" || id == "safeLimiterMode")
        return 1.0;
    return 0.001;
}

// Snapshot in plain units, keyed by parameter ID. The cast passes over parameters that have no
// range, and a later at() throws if an ID is absent instead of reading it as zero.
std::map<juce::String, float> plainValues (TarvoloAudioProcessor& p)
{
    std::map<juce::String, float> values;
    for (auto* param : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            values[ranged->paramID] = ranged->convertFrom0to1 (ranged->getValue());
    return values;
}

// Sorts value changes by whether they arrive between the begin and the end of a gesture.
// Parameters keep a raw pointer to the log, so it has to be removed from them before it goes out
// of scope.
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    struct Counts
    {
        int begins = 0, ends = 0, changesInsideGesture = 0, changesOutside = 0;
        bool open = false;
    };
    std::map<int, Counts> byIndex;

    void parameterValueChanged (int index, float) override
    {
        auto& c = byIndex[index];
        (c.open ? c.changesInsideGesture : c.changesOutside)++;
    }

    void parameterGestureChanged (int index, bool starting) override
    {
        auto& c = byIndex[index];
        (starting ? c.begins : c.ends)++;
        // The flag follows the latest begin or end, and parameterValueChanged reads it to pick the
        // counter.
        c.open = starting;
    }
};

struct RandomiseTest : ProcessorFixture
{
    void SetUp() override
    {
        // The baseline is taken after the window is closed, so each test measures its changes
        // against the fixture's starting values in slot 0.
        closeSuppressionWindow (p);
        p.captureBaseline (0);
    }
};
} // namespace

TEST_F (RandomiseTest, ManySeedsKeepEveryLimitAndAnExactMask)
{
    for (int seed = 1; seed <= 300; ++seed)
    {
        // 100 of the 300 seeds run locked. Values carry over from one seed to the next, so the
        // limits are also checked from randomised starting points.
        const bool locked = seed % 3 == 0;
        p.getPresetLibrary()->controlsLocked = locked;
        closeSuppressionWindow (p);
        if (seed % 10 == 0)
            p.captureBaseline (0); // start some runs from a randomised baseline

        // These differ in time and unit: "before" holds plain values from just ahead of this draw,
        // "base" the normalised values of the last capture, which may be up to nine seeds old.
        const auto before = plainValues (p);
        const auto base = baseline (p, 0);

        juce::Random generator (seed);
        p.randomiseParameters (generator);
        const auto after = plainValues (p);
        const auto why = "seed " + juce::String (seed);

        for (auto* id : { "bypassOn", "safeLimiterMode", "level", "powerOne", "powerTwo", "reactOne", "reactTwo" })
            EXPECT_EQ (after.at (id), before.at (id)) << why << " " << id;
        // The lock protects mix, depth and tilt. Unlocked, depth and tilt may move, but stay
        // within 3 either side of zero.
        if (locked)
            for (auto* id : { "mix", "depth", "tilt" })
                EXPECT_EQ (after.at (id), before.at (id)) << why << " " << id;
        else
            for (auto* id : { "depth", "tilt" })
                EXPECT_LE (std::abs (after.at (id)), 3.0f) << why << " " << id;

        for (const juce::String s : { "One", "Two" })
        {
            // Only the rate in use is drawn: with the time switch on, the free rate keeps its
            // value, and with it off, the tempo rate does.
            if (after.at ("time" + s) > 0.5f)
                EXPECT_EQ (after.at ("rate" + s), before.at ("rate" + s)) << why << " " << s;
            else
                EXPECT_EQ (after.at ("rateBpm" + s), before.at ("rateBpm" + s)) << why << " " << s;

            EXPECT_GE (after.at ("level" + s), -6.0f) << why;
            EXPECT_LE (after.at ("level" + s), 1.0f) << why;
            EXPECT_LE (after.at ("swirl" + s), 0.75f) << why;
            // The small slack allows for 0.1 passing through the normalised range in single
            // precision.
            EXPECT_GE (after.at ("space" + s), 0.1f - 1e-4f) << why;
            EXPECT_LE (after.at ("space" + s), 500.0f) << why;
        }

        const float hpf = after.at ("hpf"), lpf = after.at ("lpf");
        // Each filter has an off position outside its working range, 0 for hpf and 20001 for lpf,
        // so the limits apply only when it is on.
        EXPECT_TRUE (hpf == 0.0f || (hpf >= 10.0f && hpf <= 3000.0f)) << why << " hpf " << hpf;
        EXPECT_TRUE (lpf == 20001.0f || (lpf >= 50.0f && lpf <= 20000.0f)) << why << " lpf " << lpf;
        if (hpf > 0.0f && lpf <= 20000.0f)
        {
            // With both filters on a band of at least 500 stays open: an hpf of 3000 needs an lpf
            // of 3500 or more.
            EXPECT_GE (lpf - hpf, 500.0f) << why;
        }

        // The mask holds exactly the parameters that now differ from the baseline.
        // A value exactly halfway between two steps (depth and tilt move in 0.01 dB but compare
        // in 0.1 dB) may fall either way in single precision; such bits are not judged.
        juce::uint64 expected = 0, undecided = 0;
        for (size_t i = 0; i < trackedParameterIds.size(); ++i)
        {
            const juce::String id (trackedParameterIds[i]);
            const double res = resolutionOf (id);
            const double was = parameter (p, id).convertFrom0to1 (base[i]);
            const double now = after.at (id);
            // Two off positions are equal whatever their numbers. Without this, an hpf going from
            // 0 to 7 would be expected in the mask.
            const bool filterOffBoth = (id == "hpf" && was < 10 && now < 10) || (id == "lpf" && was > 20000 && now > 20000);
            if (! filterOffBoth && std::round (was / res) != std::round (now / res))
                expected |= juce::uint64 (1) << i;
            // A depth of 1.25 gives 12.5 steps, whose fraction is exactly one half, so its bit is
            // left out on both sides of the comparison below.
            const double steps = std::abs (now / res);
            if (std::abs (steps - std::floor (steps) - 0.5) < 1e-3)
                undecided |= juce::uint64 (1) << i;
        }
        EXPECT_EQ (mask (p, 0) & ~undecided, expected & ~undecided) << why;
        // No bit may be set beyond the last tracked parameter.
        EXPECT_EQ (mask (p, 0) >> numTrackedParameters, 0u);
    }
}

TEST_F (RandomiseTest, TheSameGeneratorStateGivesTheSameResult)
{
    TarvoloAudioProcessor other;
    other.getPresetLibrary()->controlsLocked = false;
    // Both locks are set alike because the lock changes how many values are drawn.
    p.getPresetLibrary()->controlsLocked = false;

    juce::Random a (4242), b (4242);
    p.randomiseParameters (a);
    other.randomiseParameters (b);
    EXPECT_EQ (allValues (p), allValues (other));
    // Equal next numbers show that both runs also consumed the same amount of the sequence.
    EXPECT_EQ (a.nextInt(), b.nextInt());
}

TEST_F (RandomiseTest, FirstDrawsFollowTheDocumentedOrder)
{
    for (int seed = 1; seed <= 100; ++seed)
    {
        const auto before = plainValues (p);
        juce::Random generator (seed);
        p.randomiseParameters (generator);

        // A second generator with the same seed repeats the first draws by hand. Its calls must
        // keep this order, since one call more or less shifts all that follow.
        juce::Random model (seed);
        const bool synced = model.nextBool();
        const bool slow = model.nextInt (10) < 6;
        EXPECT_EQ (plain (p, "timeOne"), synced ? 1.0f : 0.0f) << seed;
        if (synced)
        {
            // Slow picks from 12 to 18, otherwise from 0 to 18. Index 15, for instance, is stored
            // as 15 / 18 = 0.8333.
            const int lowest = slow ? 12 : 0;
            const int index = lowest + model.nextInt (19 - lowest);
            EXPECT_NEAR (plain (p, "rateBpmOne"), index / 18.0f, 1e-4) << seed;
            EXPECT_GE (index, lowest);
        }
        else
        {
            const float top = slow ? hzToRate (1.0f) : 1.0f;
            // The drawn value is snapped to steps of 0.0001, so it may lie half a step away, plus
            // a little for float rounding.
            EXPECT_NEAR (plain (p, "rateOne"), model.nextFloat() * top, 0.5e-4 + 1e-6) << seed;
            EXPECT_EQ (plain (p, "rateBpmOne"), before.at ("rateBpmOne"));
        }
    }
}

TEST_F (RandomiseTest, TheLockSkipsItsDrawsAndTheRestShifts)
{
    TarvoloAudioProcessor unlocked;
    p.getPresetLibrary()->controlsLocked = true;
    unlocked.getPresetLibrary()->controlsLocked = false;

    int shifted = 0;
    for (int seed = 1; seed <= 20; ++seed)
    {
        // Fresh generators for each seed keep one seed's shift from reaching the next. Both
        // processors see the same seeds in turn, so a rate left undrawn agrees too.
        juce::Random a (seed), b (seed);
        p.randomiseParameters (a);
        unlocked.randomiseParameters (b);

        // Both sections are drawn before the global controls, so they agree.
        for (auto* id : { "rateOne", "depthTwo", "levelOne", "swirlTwo", "spaceTwo", "waveformTwo" })
            EXPECT_EQ (plain (p, id), plain (unlocked, id)) << seed << " " << id;
        // Some seeds may agree by chance, as sat is often 0 in both, so the test asks for more
        // than half of the 20 seeds.
        if (plain (p, "panOne") != plain (unlocked, "panOne") || plain (p, "sat") != plain (unlocked, "sat"))
            ++shifted;
    }
    EXPECT_GT (shifted, 10);
}

TEST_F (RandomiseTest, ParametersAreSetInsideGestures)
{
    GestureLog log;
    for (auto* param : p.getParameters())
        param->addListener (&log);

    p.getPresetLibrary()->controlsLocked = false;
    juce::Random generator (99);
    p.randomiseParameters (generator);

    // Removed ahead of the assertions, because a failing ASSERT returns at once and would leave
    // the parameters pointing at a dead log.
    for (auto* param : p.getParameters())
        param->removeListener (&log);

    // An empty log would let the loop below pass without checking anything.
    ASSERT_FALSE (log.byIndex.empty());
    for (const auto& [index, counts] : log.byIndex)
    {
        EXPECT_EQ (counts.begins, counts.ends) << index;
        EXPECT_LE (counts.begins, 1) << index; // one gesture per parameter
        EXPECT_EQ (counts.changesOutside, 0) << index;
    }
}

TEST_F (RandomiseTest, AMonoOutputKeepsTheWidth)
{
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (p.setBusesLayout (mono));

    // Set once before the loop, so the value has to survive all 20 draws.
    setPlain (p, "width", 1.37f);
    for (int seed = 1; seed <= 20; ++seed)
    {
        juce::Random generator (seed);
        p.randomiseParameters (generator);
        EXPECT_FLOAT_EQ (plain (p, "width"), 1.37f) << seed;
    }
}

TEST_F (RandomiseTest, ShapesOfTheDistributions)
{
    p.getPresetLibrary()->controlsLocked = false;
    int mirrored = 0, dry = 0, bothFiltersOn = 0;
    const int runs = 400;
    for (int seed = 1; seed <= runs; ++seed)
    {
        juce::Random generator (seed * 7919);
        p.randomiseParameters (generator);
        // Mirrored means that the two pans cancel out, such as 0.4 and -0.4.
        if (std::abs (plain (p, "panTwo") + plain (p, "panOne")) < 1e-5f)
            ++mirrored;
        if (plain (p, "sat") == 0.0f)
            ++dry;
        if (plain (p, "hpf") > 0.0f && plain (p, "lpf") <= 20000.0f)
            ++bothFiltersOn;
    }
    EXPECT_NEAR (mirrored, runs / 2, runs / 8);
    EXPECT_NEAR (dry, runs / 2, runs / 8);
    // 49/64 is 7/8 squared, the share to expect if each filter is on in seven of eight runs
    // independently. Multiplying first keeps the integer division from giving 0: 400 * 49 / 64 =
    // 306, so 256 to 356 passes.
    EXPECT_NEAR (bothFiltersOn, runs * 49 / 64, runs / 8);
}
