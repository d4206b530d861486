// Preset files: numeric text, validation, normalisation, loading with the controls lock, name
// cleaning and saving with its result codes. Bad input never changes the parameters, and a
// failed save never damages the file it was meant to replace.

#include "PresetTestSupport.h"

#include "state/AtomicFileWriter.h"

#include <cmath>

using namespace presettest;

namespace
{
// gtest builds a new fixture for each test, so every test starts with its own base folder, a
// processor at its defaults and a fresh library.
class PresetFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        library = std::make_unique<PresetLibrary> (processor.tree, "Tarvolo", base.get());
        // Set explicitly so that loads take all values from the file. With the lock on, level,
        // mix, depth and tilt would keep their current ones.
        library->controlsLocked = false;
    }

    // Only forms the path; nothing is created on disk here.
    juce::File file (const juce::String& relative) const { return base.get().getChildFile ("files").getChildFile (relative); }

    // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one. A failed write is recorded and the test goes on.
    juce::File writePreset (const juce::String& name, const juce::String& text) const
    {
        const auto target = file (name);
        EXPECT_TRUE (writeText (target, text));
        return target;
    }

    // Moves a few parameters away from the defaults so that a load has something to change.
    void moveParameters()
    {
        // None of these is the default (mix 1, level 0, depthOne 1, waveformTwo 1, bypassOn 0), so
        // even a load that merely reset the parameters would show.
        setValue (processor.tree, "mix", 0.25f);
        setValue (processor.tree, "level", -6.0f);
        setValue (processor.tree, "depthOne", 0.3f);
        setValue (processor.tree, "waveformTwo", 3.0f);
        setValue (processor.tree, "bypassOn", 1.0f);
    }

    TempFolder base;
    ParameterOnlyProcessor processor;
    // Declared last so that it is destroyed first, while the processor whose tree it was given
    // still exists.
    std::unique_ptr<PresetLibrary> library;
};

// The looked-up parameter is dereferenced unchecked, so the id must exist in the tree.
float snapped (const juce::AudioProcessorValueTreeState& tree, const juce::String& id, float value)
{
    return snapToParameterRange (*tree.getParameter (id), value);
}
} // namespace

//==============================================================================
TEST (PresetNumericText, AcceptsPlainDecimalsOnly)
{
    // At least one digit is needed on either side of the point, so "1." and ".5" pass but "." does
    // not, and an exponent needs digits of its own. Hex, "inf" and "nan" are refused although the
    // C library's strtod would read them. "1e999" is well formed but overflows to infinity, and is
    // refused for that.
    const std::tuple<const char*, bool, double> cases[] {
        { "1", true, 1.0 },       { "1.", true, 1.0 },        { ".5", true, 0.5 },
        { "1.5", true, 1.5 },     { " 2 ", true, 2.0 },       { "+3", true, 3.0 },
        { "-0.25", true, -0.25 }, { "1e3", true, 1000.0 },    { "-3E-2", true, -0.03 },
        { "2e+1", true, 20.0 },   { "20001.0", true, 20001.0 }, { "\t0.460940\n", true, 0.46094 },
        { ".", false, 0 },        { "", false, 0 },           { "   ", false, 0 },
        { "-", false, 0 },        { "+.", false, 0 },         { "1e", false, 0 },
        { "1e+", false, 0 },      { "e5", false, 0 },         { "0x10", false, 0 },
        { "inf", false, 0 },      { "-inf", false, 0 },       { "nan", false, 0 },
        { "1e999", false, 0 },    { "-1e999", false, 0 },     { "1.2.3", false, 0 },
        { "1,5", false, 0 },      { "abc", false, 0 },        { "--1", false, 0 },
        { "1 2", false, 0 },      { "5%", false, 0 },         { "1e3.5", false, 0 },
    };

    for (const auto& [text, ok, expected] : cases)
    {
        // A value no case expects, so an accepted text that left the output unwritten would fail
        // the comparison below.
        double value = -99.0;
        EXPECT_EQ (isNumericText (text, value), ok) << "'" << text << "'";
        if (ok)
        {
            EXPECT_NEAR (value, expected, 1e-12) << "'" << text << "'";
        }
    }

    // A very long digit run that overflows is not finite either.
    EXPECT_FALSE (isNumericText (juce::String::repeatedString ("9", 400)));
    // A hundred nines make about 1e100, well inside the range of a double, so length by itself is
    // no reason to refuse.
    EXPECT_TRUE (isNumericText (juce::String::repeatedString ("9", 100)));
}

//==============================================================================
TEST_F (PresetFileTest, ValidationAcceptsOnlyRootAndParamElements)
{
    struct Case
    {
        const char* what;
        juce::String text;
        bool valid;
    };

    // Duplicates are compared as numbers, so 0.5 and 0.50 agree while 0.5 and 0.6 conflict. The
    // root may differ in case at this stage, though normalisation and loading refuse it. The
    // encoded cases matter because JUCE turns an attribute named base64:id into a property called
    // id when it builds a ValueTree, where it would compete with the plain one.
    const Case cases[] {
        { "two params", presetText (param ("mix", "0.5") + param ("level", "-3")), true },
        { "root only", presetText ({}), true },
        { "root in another case", presetText (param ("mix", "0.5"), "tarvoloparams"), true },
        { "param in another case", presetText ("<param id=\"mix\" value=\"0.5\"/>"), true },
        { "same duplicate", presetText (param ("mix", "0.5") + param ("mix", "0.50")), true },
        { "extra attribute", presetText ("<PARAM id=\"mix\" value=\"1\" note=\"x\"/>"), true },
        { "blank value padding", presetText (param ("mix", " 0.5 ")), true },
        { "conflicting duplicate", presetText (param ("mix", "0.5") + param ("mix", "0.6")), false },
        { "unknown id", presetText (param ("mixx", "0.5")), false },
        { "id in another case", presetText (param ("Mix", "0.5")), false },
        { "empty id", presetText (param ("", "0.5")), false },
        { "missing value", presetText ("<PARAM id=\"mix\"/>"), false },
        { "missing id", presetText ("<PARAM value=\"1\"/>"), false },
        { "text value", presetText (param ("mix", "abc")), false },
        { "empty value", presetText (param ("mix", "")), false },
        { "param with child", presetText ("<PARAM id=\"mix\" value=\"1\"><X/></PARAM>"), false },
        { "param with text", presetText ("<PARAM id=\"mix\" value=\"1\">hi</PARAM>"), false },
        { "stray element", presetText (param ("mix", "1") + "<STATE/>"), false },
        { "stray text", presetText (param ("mix", "1") + "hello"), false },
        { "wrong root", presetText (param ("mix", "1"), "TarvoloState"), false },
        { "repeated id attribute", presetText ("<PARAM id=\"powerOne\" id=\"swirlOne\" value=\"0.05\"/>"), false },
        { "repeated value attribute", presetText ("<PARAM id=\"mix\" value=\"0.5\" value=\"0.7\"/>"), false },
        { "encoded second id", presetText ("<PARAM id=\"mix\" base64:id=\"3.gI1X\" value=\"0.5\"/>"), false },
        { "encoded value only", presetText ("<PARAM id=\"mix\" base64:value=\"3.gI1X\"/>"), false },
        { "repeated root attribute", "<TarvoloParams isStateA=\"0\" isStateA=\"1\"/>", false },
    };

    for (const auto& c : cases)
    {
        auto xml = juce::XmlDocument::parse (c.text);
        // Each text, even one with a repeated attribute, must get through JUCE's parser. That way
        // the refusal is known to come from the validation and not from the parser.
        ASSERT_NE (xml, nullptr) << c.what;
        EXPECT_EQ (validatePresetElement (*xml, processor.tree), c.valid) << c.what;
    }
}

TEST_F (PresetFileTest, NormalisationKeepsFirstEntriesClampsAndFillsDefaults)
{
    juce::ValueTree tree ("TarvoloParams");
    tree.setProperty ("note", "kept", nullptr);
    // Values go in as text, as they would arrive from a file, so the number reading is exercised
    // along with the clamping.
    const auto add = [&tree] (const juce::String& id, const juce::var& value) {
        juce::ValueTree child ("PARAM");
        child.setProperty ("id", id, nullptr);
        child.setProperty ("value", value, nullptr);
        tree.appendChild (child, nullptr);
    };
    // The first entry for an id wins: "1e3" is read as 1000 and clamped to 1, and the later "0.2"
    // is dropped.
    add ("mix", "1e3");
    add ("nope", "1");
    add ("mix", "0.2");
    add ("hpf", "7.4");
    add ("lpf", " 25000 ");
    add ("bypassOn", "1");
    add ("spaceOne", "-5");

    // Excluded ids are left out altogether: the bypassOn entry given above is removed, and no
    // default is put in its place.
    ASSERT_TRUE (normalisePresetTree (tree, processor.tree, { "bypassOn" }));

    EXPECT_EQ (tree["note"].toString(), "kept");
    const auto ids = paramIdsInOrder (tree);
    EXPECT_EQ (ids.size(), 38);                         // every parameter but the excluded one
    EXPECT_FALSE (ids.contains ("nope"));
    EXPECT_FALSE (ids.contains ("bypassOn"));
    EXPECT_EQ (ids.indexOf ("mix"), 0);
    EXPECT_EQ (ids.indexOf ("hpf"), 1);
    EXPECT_EQ (ids.indexOf ("lpf"), 2);
    EXPECT_EQ (ids.indexOf ("spaceOne"), 3);
    EXPECT_EQ (ids[4], "powerOne");                     // then the missing ones in layout order
    // The search starts at index 1, past the first mix at 0, so it would find a second one.
    EXPECT_EQ (ids.indexOf ("mix", false, 1), -1);      // the second mix is gone

    // An absent entry would also read as 0, the value expected for hpf and spaceOne. The position
    // checks above have already shown that both entries exist.
    const auto valueOfEntry = [&tree] (const juce::String& id) {
        return (double) tree.getChildWithProperty ("id", id)["value"];
    };
    EXPECT_DOUBLE_EQ (valueOfEntry ("mix"), 1.0);       // clamped to the range end
    EXPECT_DOUBLE_EQ (valueOfEntry ("hpf"), 0.0);       // below 10 Hz is off
    EXPECT_DOUBLE_EQ (valueOfEntry ("lpf"), 20001.0);   // clamped to the off end
    EXPECT_DOUBLE_EQ (valueOfEntry ("spaceOne"), 0.0);
    EXPECT_DOUBLE_EQ (valueOfEntry ("spaceTwo"), 16.0); // default
    EXPECT_DOUBLE_EQ (valueOfEntry ("waveformTwo"), 1.0);
}

TEST_F (PresetFileTest, NormalisationRefusesAndLeavesTheTreeAlone)
{
    // Here the root name must match in case, unlike in validatePresetElement.
    juce::ValueTree wrongCase ("tarvoloparams");
    wrongCase.appendChild (juce::ValueTree ("PARAM", { { "id", "mix" }, { "value", "0.5" } }), nullptr);
    const auto before = wrongCase.toXmlString();
    EXPECT_FALSE (normalisePresetTree (wrongCase, processor.tree));
    EXPECT_EQ (wrongCase.toXmlString(), before);

    juce::ValueTree badValue ("TarvoloParams");
    // The unknown entry comes first on purpose. Working in place would already have removed it by
    // the time "abc" is refused, and the comparison of the XML would show that.
    badValue.appendChild (juce::ValueTree ("PARAM", { { "id", "nope" }, { "value", "1" } }), nullptr);
    badValue.appendChild (juce::ValueTree ("PARAM", { { "id", "mix" }, { "value", "abc" } }), nullptr);
    const auto badBefore = badValue.toXmlString();
    EXPECT_FALSE (normalisePresetTree (badValue, processor.tree));
    EXPECT_EQ (badValue.toXmlString(), badBefore);

    // A default-constructed ValueTree has no type and no children, and must be refused like a
    // wrong root.
    juce::ValueTree invalid;
    EXPECT_FALSE (normalisePresetTree (invalid, processor.tree));
}

TEST_F (PresetFileTest, ParamHelpersFindSetAndSnap)
{
    juce::ValueTree tree ("TarvoloParams");
    EXPECT_FALSE (findParamEntry (tree, "mix"));
    // Appends an entry when the id has none and overwrites it otherwise, so the second call leaves
    // a single child.
    setParamValue (tree, "mix", 0.4);
    EXPECT_TRUE (findParamEntry (tree, "mix"));
    EXPECT_FALSE (findParamEntry (tree, "Mix"));
    setParamValue (tree, "mix", 0.6);
    EXPECT_EQ (tree.getNumChildren(), 1);
    EXPECT_DOUBLE_EQ ((double) tree.getChild (0)["value"], 0.6);

    // An existing entry is left alone and an unknown id is ignored, so the count stays at 1. Only
    // the missing lpf below is added, with its default.
    library->ensureParamEntry (tree, "mix");
    library->ensureParamEntry (tree, "notAParameter");
    EXPECT_EQ (tree.getNumChildren(), 1);
    library->ensureParamEntry (tree, "lpf");
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_DOUBLE_EQ ((double) tree.getChild (1)["value"], 20001.0);

    auto& tree2 = processor.tree;
    // Values are limited to the range and put on the grid: 2.0 becomes 1, 0.12345 becomes 0.123.
    // Choices and switches go to the nearest whole number, so 2.6 gives 3 and 0.7 gives 1.
    EXPECT_FLOAT_EQ (snapped (tree2, "mix", 2.0f), 1.0f);
    EXPECT_FLOAT_EQ (snapped (tree2, "mix", 0.12345f), 0.123f);
    EXPECT_FLOAT_EQ (snapped (tree2, "hpf", 9.4f), 0.0f);
    EXPECT_FLOAT_EQ (snapped (tree2, "hpf", 150.4f), 150.0f);
    EXPECT_FLOAT_EQ (snapped (tree2, "lpf", 5.0f), 10.0f);
    EXPECT_FLOAT_EQ (snapped (tree2, "waveformOne", 2.6f), 3.0f);
    EXPECT_FLOAT_EQ (snapped (tree2, "bypassOn", 0.7f), 1.0f);
    EXPECT_FLOAT_EQ (snapped (tree2, "level", -30.0f), -24.0f);
}

TEST_F (PresetFileTest, SanitisingBringsValuesOntoTheGrid)
{
    juce::ValueTree tree ("TarvoloParams");
    setParamValue (tree, "mix", 100.0);
    // NaN has no nearest legal value, so the parameter's default takes its place.
    setParamValue (tree, "width", std::nan (""));
    setParamValue (tree, "spaceOne", 12.345);
    // Unlike normalisation, which removes unknown ids, this pass leaves them with their value.
    setParamValue (tree, "notAParameter", 7.0);

    library->sanitisePresetValues (tree);

    EXPECT_DOUBLE_EQ ((double) tree.getChildWithProperty ("id", "mix")["value"], 1.0);
    EXPECT_DOUBLE_EQ ((double) tree.getChildWithProperty ("id", "width")["value"], 1.0);   // default
    EXPECT_NEAR ((double) tree.getChildWithProperty ("id", "spaceOne")["value"], 12.3, 1e-4);
    EXPECT_DOUBLE_EQ ((double) tree.getChildWithProperty ("id", "notAParameter")["value"], 7.0);
}

//==============================================================================
TEST_F (PresetFileTest, RefusedFilesLeaveTheParametersUnchanged)
{
    moveParameters();
    // The whole state as text, so that a change to any parameter or property shows, not just to
    // the ones moved above.
    const auto before = stateText (processor.tree);

    struct Case
    {
        const char* what;
        juce::String text;
    };

    // Most cases carry a readable mix value that differs from the current 0.25, so a loader that
    // applied entries before judging the whole file would be caught. The cut files end at
    // different points of an otherwise valid preset. The first entity refers to itself, so
    // expanding it would never end; the external one names a device that supplies bytes without
    // end.
    const Case cases[] {
        { "root in another case", presetText (param ("mix", "0.9"), "tarvoloparams") },
        { "conflicting duplicate", presetText (param ("mix", "0.5") + param ("mix", "0.6")) },
        { "unknown id", presetText (param ("mix", "0.9") + param ("nope", "1")) },
        { "param with child", presetText ("<PARAM id=\"mix\" value=\"1\"><X/></PARAM>") },
        { "stray element", presetText (param ("mix", "0.9") + "<STATE/>") },
        { "text value", presetText (param ("mix", "abc")) },
        { "empty value", presetText (param ("mix", "")) },
        { "repeated id attribute", presetText ("<PARAM id=\"powerOne\" id=\"swirlOne\" value=\"0.05\"/>") },
        { "infinite value", presetText (param ("mix", "1e999")) },
        { "not xml", "this is not a preset" },
        { "empty file", "" },
        { "cut in the closing tag", presetText (param ("mix", "0.9")).dropLastCharacters (10) },
        { "cut after the slash", presetText (param ("mix", "0.9")).upToLastOccurrenceOf ("</", true, false) },
        { "cut between entries", presetText (param ("mix", "0.9") + param ("level", "1")).upToFirstOccurrenceOf ("<PARAM id=\"level", false, false) },
        { "processing instruction inside", presetText (param ("mix", "0.9") + "<?pi x?>text") },
        { "second declaration", presetText (param ("mix", "0.9")) + "<?xml version=\"1.0\"?>" },
        { "markup in an unknown reference", presetText (param ("mix", "0.9") + "&<PARAM &#x30;id=\"panOne\" value=\"0.0\"/>") },
        { "bare ampersand", presetText ("<PARAM id=\"mix\" value=\"0.9\" note=\"a & b\"/>") },
        { "reference to code zero", presetText ("<PARAM id=\"mix\" value=\"0.9\" note=\"&#0;\"/>") },
        { "reference beyond unicode", presetText ("<PARAM id=\"mix\" value=\"0.9\" note=\"&#x110000;\"/>") },
        { "entity declaration", "<?xml version=\"1.0\"?>\n<!DOCTYPE TarvoloParams [<!ENTITY a \"&a;\">]>\n"
                              "<TarvoloParams><PARAM id=\"mix\" value=\"&a;\"/></TarvoloParams>\n" },
        { "external entity", "<?xml version=\"1.0\"?>\n<!DOCTYPE TarvoloParams SYSTEM \"/dev/zero\">\n"
                             "<TarvoloParams><PARAM id=\"mix\" value=\"&x;\"/></TarvoloParams>\n" },
    };

    for (const auto& c : cases)
    {
        // The same file is overwritten for each case.
        const auto target = writePreset ("bad.olv", c.text);
        EXPECT_FALSE (library->loadPresetFile (target)) << c.what;
        EXPECT_EQ (stateText (processor.tree), before) << c.what;
    }

    // Three paths with nothing to read: a file that does not exist, an empty path, and a folder
    // that bears the preset extension.
    EXPECT_FALSE (library->loadPresetFile (file ("missing.olv")));
    EXPECT_FALSE (library->loadPresetFile (juce::File()));
    ASSERT_TRUE (file ("folder.olv").createDirectory().wasOk());
    EXPECT_FALSE (library->loadPresetFile (file ("folder.olv")));
    EXPECT_EQ (stateText (processor.tree), before);
}

TEST_F (PresetFileTest, OversizedFileIsRefused)
{
    moveParameters();
    const auto before = stateText (processor.tree);
    // Each repeat is three characters. The division may lose up to two, so the ten extra repeats
    // put the padding alone at least 28 bytes over the limit.
    const auto padding = juce::String::repeatedString ("  \n", (int) (maxPresetFileBytes / 3) + 10);
    const auto target = writePreset ("huge.olv", presetText (param ("mix", "0.9") + padding));
    // Confirms the file really is over the limit, so that the refusal below has the size as its
    // cause.
    ASSERT_GT (target.getSize(), maxPresetFileBytes);
    EXPECT_FALSE (library->loadPresetFile (target));
    EXPECT_EQ (stateText (processor.tree), before);

    // The same preset without the padding loads.
    EXPECT_TRUE (library->loadPresetFile (writePreset ("small.olv", presetText (param ("mix", "0.9")))));
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "mix"), 0.9f);
}

TEST_F (PresetFileTest, AcceptedOddFilesLoadWithClampedValues)
{
    moveParameters();

    // The references spell out the number: &#48; is 0 and &#x35; is 5, which gives "0.5". The note
    // uses all five named references of XML.
    ASSERT_TRUE (library->loadPresetFile (writePreset ("refs.olv", presetText ("<PARAM id=\"mix\" value=\"&#48;.&#x35;\" note=\"&lt;&amp;&gt;&quot;&apos;\"/>"))));
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "mix"), 0.5f);
    // Extra attributes of an entry are kept in the state, with their references resolved.
    EXPECT_EQ (processor.tree.copyState().getChildWithProperty ("id", "mix")["note"].toString(), "<&>\"'");

    ASSERT_TRUE (library->loadPresetFile (writePreset ("dup.olv", presetText (param ("mix", "0.5") + param ("mix", "0.50")))));
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "mix"), 0.5f);

    // Numbers too large for the parameter load at its upper end, 1 for mix and 500 for spaceOne.
    // Blanks around a number do no harm.
    ASSERT_TRUE (library->loadPresetFile (writePreset ("big.olv", presetText (param ("mix", "1e3") + param ("spaceOne", "1e3")
                                                                              + param ("level", " -3.5 ")))));
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "mix"), 1.0f);
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "spaceOne"), 500.0f);
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "level"), -3.5f);
}

// Numbers beyond the float range are finite doubles: they narrow to the range's ends.
TEST_F (PresetFileTest, ValuesBeyondTheFloatRangeLoadAsTheRangeEnds)
{
    // These pass the numeric check, as a double reaches about 1.8e308. A float ends near 3.4e38,
    // and in C++ a plain cast from beyond that is undefined, so the range has to be applied first.
    // 4e38 lies just past the limit.
    ASSERT_TRUE (library->loadPresetFile (writePreset ("huge.olv", presetText (param ("sat", "1e300")
                                                                               + param ("panOne", "-1e300")
                                                                               + param ("lpf", "4e38")))));
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "sat"), 1.0f);
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "panOne"), -1.0f);
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "lpf"), 20001.0f);
}

TEST_F (PresetFileTest, RootOnlyFileLoadsEveryDefault)
{
    moveParameters();
    ASSERT_TRUE (library->loadPresetFile (writePreset ("empty.olv", presetText ({}))));

    // Defaults as the loader stores them: in parameter units, snapped to the legal values.
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            // Taken from each parameter itself, so this test needs no list of defaults. bypassOn
            // is included: it was moved to 1 and must come back to 0.
            const auto expected = defaultValueInUnits (*ranged);
            // The tolerance follows the size of the value: about 0.2 for lpf at 20001, but 1e-5
            // for a default of 0.
            EXPECT_NEAR (valueOf (processor.tree, ranged->paramID), expected, 1e-5 * std::max (1.0f, std::abs (expected)))
                << ranged->paramID;
        }

    // The file held no entries, so all 39 were filled in by the load.
    EXPECT_EQ (paramIdsInOrder (processor.tree.copyState()).size(), 39);
}

TEST_F (PresetFileTest, BypassTakesTheFilesValueAndRootAttributesTravel)
{
    // Starts at the opposite of the file's value, so the check below cannot pass without the load.
    setValue (processor.tree, "bypassOn", 0.0f);
    const auto text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TarvoloParams isStateA=\"1\" presetAuthor=\"Ann\">\n"
                      + param ("bypassOn", "1.0") + "</TarvoloParams>\n";
    ASSERT_TRUE (library->loadPresetFile (writePreset ("attrs.olv", text)));

    EXPECT_FLOAT_EQ (valueOf (processor.tree, "bypassOn"), 1.0f);
    const auto state = processor.tree.copyState();
    // isStateA is dropped on loading while other root attributes such as presetAuthor move into
    // the state.
    EXPECT_FALSE (state.hasProperty ("isStateA"));
    EXPECT_EQ (state["presetAuthor"].toString(), "Ann");

    // Put back into the live state to check the other direction: saving must leave it out as well.
    processor.tree.state.setProperty ("isStateA", true, nullptr);
    const auto saved = file ("saved.olv");
    ASSERT_EQ (library->writePresetFile (saved).code, 0);
    const auto xml = juce::XmlDocument::parse (saved);
    ASSERT_NE (xml, nullptr);
    EXPECT_FALSE (xml->hasAttribute ("isStateA"));
    EXPECT_EQ (xml->getStringAttribute ("presetAuthor"), "Ann");
}

TEST_F (PresetFileTest, ControlsLockKeepsLevelMixDepthAndTilt)
{
    // All four locked controls differ from the preset's values. width also differs but is not
    // locked, so its change to 1.5 proves that the load took place.
    setValue (processor.tree, "level", -6.0f);
    setValue (processor.tree, "mix", 0.25f);
    setValue (processor.tree, "depth", 3.0f);
    setValue (processor.tree, "tilt", -2.0f);
    setValue (processor.tree, "width", 1.0f);

    const auto preset = writePreset ("locked.olv", presetText (param ("tilt", "5") + param ("level", "6") + param ("width", "1.5")
                                                               + param ("depth", "-4") + param ("mix", "0.75")));

    library->controlsLocked = true;
    ASSERT_TRUE (library->loadPresetFile (preset));
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "level"), -6.0f);
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "mix"), 0.25f);
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "depth"), 3.0f);
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "tilt"), -2.0f);
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "width"), 1.5f);

    // The kept values are placed after the other 35 entries, at positions 35 to 38. They stand in
    // the order level, mix, depth, tilt, although the file starts with tilt.
    const auto ids = paramIdsInOrder (processor.tree.copyState());
    ASSERT_EQ (ids.size(), 39);
    EXPECT_EQ (ids[35], "level");
    EXPECT_EQ (ids[36], "mix");
    EXPECT_EQ (ids[37], "depth");
    EXPECT_EQ (ids[38], "tilt");

    // A later save lists the four kept values last.
    const auto saved = file ("after-lock.olv");
    ASSERT_EQ (library->writePresetFile (saved).code, 0);
    auto xml = juce::XmlDocument::parse (saved);
    ASSERT_NE (xml, nullptr);
    juce::StringArray savedIds;
    for (auto* child : xml->getChildIterator())
        savedIds.add (child->getStringAttribute ("id"));
    ASSERT_EQ (savedIds.size(), 39);
    // Builds an array from the four ids that start at position 35, so a different order fails as
    // well as a different set.
    EXPECT_EQ (juce::StringArray (savedIds.begin() + 35, 4), juce::StringArray ({ "level", "mix", "depth", "tilt" }));

    // The same file with the lock off changes all four, so it was the lock that held them before.
    library->controlsLocked = false;
    ASSERT_TRUE (library->loadPresetFile (preset));
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "level"), 6.0f);
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "mix"), 0.75f);
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "depth"), -4.0f);
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "tilt"), 5.0f);
}

TEST_F (PresetFileTest, ParamSpelledInAnotherCaseSurvivesASaveAndReload)
{
    // JUCE's parameter state looks for children of type PARAM, with case, so the lower-case entry
    // has to be brought to that spelling to be saved as the parameter's own.
    const auto preset = writePreset ("lower.olv", presetText ("<param id=\"width\" value=\"1.5\"/>\n" + param ("mix", "0.4")));
    ASSERT_TRUE (library->loadPresetFile (preset));
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "width"), 1.5f);

    const auto saved = file ("resaved.olv");
    ASSERT_EQ (library->writePresetFile (saved).code, 0);

    // Moves width away so that the reload has to bring 1.5 back from the saved file.
    setValue (processor.tree, "width", 0.2f);
    ASSERT_TRUE (library->loadPresetFile (saved));
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "width"), 1.5f);
    // Still one entry per parameter, so the lower-case one did not stay behind as an extra.
    EXPECT_EQ (paramIdsInOrder (processor.tree.copyState()).size(), 39);
}

TEST_F (PresetFileTest, SavedPresetRoundTripsEveryValue)
{
    // All four are away from their defaults, so that the reset further down really changes them.
    setValue (processor.tree, "rateTwo", 0.75f);
    setValue (processor.tree, "hpf", 120.0f);
    setValue (processor.tree, "safeLimiterMode", 2.0f);
    setValue (processor.tree, "panOne", -0.5f);
    const auto before = processor.tree.copyState();

    juce::String key;
    ASSERT_EQ (library->saveUserPreset ("Round Trip", key).code, 0);
    // The key is "User/" and the clean name, without the extension.
    EXPECT_EQ (key, "User/Round Trip");

    const auto saved = library->userFolder.getChildFile ("Round Trip.olv");
    const auto text = saved.loadFileAsString();
    // Fixes the layout of the file: CRLF line ends, a blank line after the declaration, two blanks
    // of indent and a final line end. Text comparison of saved presets depends on it.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TarvoloParams"));
    EXPECT_TRUE (text.endsWith ("</TarvoloParams>\r\n"));
    EXPECT_TRUE (text.contains ("\r\n  <PARAM id=\"powerOne\""));

    // Puts every parameter back to its default, so that the values checked below can only come
    // from the file.
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue());

    ASSERT_TRUE (library->loadPresetFile (library->resolvePresetFile (key)));
    for (auto* id : { "rateTwo", "hpf", "safeLimiterMode", "panOne", "bypassOn" })
        EXPECT_FLOAT_EQ (valueOf (processor.tree, id), (float) (double) before.getChildWithProperty ("id", id)["value"]) << id;
}

//==============================================================================
TEST (PresetNames, CleaningTable)
{
    struct Case
    {
        juce::String typed;
        bool ok;
        juce::String expected;   // the clean name, or the error
    };

    const juce::String unusable = "This preset name can't be used. Please choose another name.";
    // Three groups of eleven characters and one of ten make 43. The first 36 are the 33 of the
    // three groups and "abc".
    const juce::String forty = "abcdefghij abcdefghij abcdefghij abcdefghij";

    // Forbidden and control characters turn into blanks, runs of blanks become one, and a single
    // .olv goes in any case, so "x.olv.olv" keeps one. Dots and blanks at the end go, also after
    // the cut to 36: "... a.. .tail" is cut to "... a.." and ends as "... a". Device names are
    // judged after the extension is gone, so "nul.olv" fails. Length counts characters, not bytes:
    // forty é become 36.
    const Case cases[] {
        { "   ", false, "Preset name cannot be empty." },
        { "", false, "Preset name cannot be empty." },
        { "...", false, unusable },
        { " . ", false, unusable },
        { "  my preset.OLV  ", true, "my preset" },
        { "a/b:c", true, "a b c" },
        { "a\\b|c?d*e\"f<g>h", true, "a b c d e f g h" },
        { "tab\there", true, "tab here" },
        { juce::String ("bell") + juce::String::charToString (7) + juce::String::charToString (127) + "x", true, "bell x" },
        { "many     blanks", true, "many blanks" },
        { "Trailing dots...", true, "Trailing dots" },
        { "dots . . .", true, "dots" },
        { "a..b", true, "a..b" },
        { "/leading", true, "leading" },
        { ".olv", false, unusable },
        { "x.olv.olv", true, "x.olv" },
        { "con", false, unusable },
        { "CON", false, unusable },
        { "con.bak", false, unusable },
        { "Aux", false, unusable },
        { "nul.olv", false, unusable },
        { "LPT9", false, unusable },
        { "com1", false, unusable },
        { "COM0", true, "COM0" },
        { "COM10", true, "COM10" },
        { "console", true, "console" },
        { "Ünïcödé Ñame", true, "Ünïcödé Ñame" },
        { forty, true, "abcdefghij abcdefghij abcdefghij abc" },
        { "abcdefghij abcdefghij abcdefghij abc   tail", true, "abcdefghij abcdefghij abcdefghij abc" },
        { "abcdefghij abcdefghij abcdefghij a.. .tail", true, "abcdefghij abcdefghij abcdefghij a" },
        { juce::String::repeatedString ("é", 40), true, juce::String::repeatedString ("é", 36) },
    };

    for (const auto& c : cases)
    {
        // Both outputs start with old text, to show that the one not in use is cleared on success
        // and on failure.
        juce::String clean = "stale", error = "stale";
        EXPECT_EQ (sanitisePresetName (c.typed, clean, error), c.ok) << c.typed;
        if (c.ok)
        {
            EXPECT_EQ (clean, c.expected) << c.typed;
            EXPECT_TRUE (error.isEmpty()) << c.typed;
            EXPECT_LE (clean.length(), 36);
        }
        else
        {
            EXPECT_TRUE (clean.isEmpty()) << c.typed;
            EXPECT_EQ (error, c.expected) << c.typed;
        }
    }
}

TEST (PresetNames, ReservedDeviceNames)
{
    // Windows reserves these names whatever their case or extension, so only the part before the
    // first dot counts. COM and LPT need exactly one digit from 1 to 9.
    for (auto* name : { "CON", "con", "PRN", "AUX", "NUL", "nul.txt", "COM1", "com9", "LPT1", "lpt9.x.y" })
        EXPECT_TRUE (isReservedDeviceName (name)) << name;
    // In ".CON" the part before the first dot is empty, so it does not count as a device name.
    for (auto* name : { "COM0", "LPT0", "COM10", "COMA", "CONX", "CO", "", ".CON", "my con", "COM" })
        EXPECT_FALSE (isReservedDeviceName (name)) << name;
}

//==============================================================================
TEST_F (PresetFileTest, SaveReportsNameProblemsAsCodeOne)
{
    // The last case gets through the name cleaning, which accepts "a..b" as it stands. It is
    // refused later by the path check, hence its different message.
    const std::pair<const char*, const char*> cases[] {
        { "   ", "Preset name cannot be empty." },
        { "...", "This preset name can't be used. Please choose another name." },
        { "LPT1", "This preset name can't be used. Please choose another name." },
        { "a..b", "Invalid user preset path." },
    };

    for (const auto& [typed, message] : cases)
    {
        // Holds old text to show that a failed save clears the key, so a caller cannot go on with
        // the previous one.
        juce::String key = "stale";
        const auto result = library->saveUserPreset (typed, key);
        EXPECT_EQ (result.code, 1) << typed;
        EXPECT_EQ (result.message, message) << typed;
        EXPECT_TRUE (key.isEmpty()) << typed;
    }
    // Searches subfolders too, so a file written in the wrong place would also be found.
    EXPECT_TRUE (library->userFolder.findChildFiles (juce::File::findFiles, true, "*").isEmpty());
}

TEST_F (PresetFileTest, SavingUnderAnExistingNameReplacesTheFile)
{
    juce::String key;
    setValue (processor.tree, "mix", 0.2f);
    ASSERT_EQ (library->saveUserPreset ("Same", key).code, 0);
    setValue (processor.tree, "mix", 0.8f);
    // Cleans to the same name, "Same", so this save meets the file of the first one.
    ASSERT_EQ (library->saveUserPreset ("  Same.olv ", key).code, 0);
    EXPECT_EQ (key, "User/Same");

    // A third value, so that the 0.8 below can only come from the file and not from the current
    // state.
    setValue (processor.tree, "mix", 0.5f);
    // A bare name without "User/" also finds the user preset.
    ASSERT_TRUE (library->loadPresetFile (library->resolvePresetFile ("Same")));
    EXPECT_FLOAT_EQ (valueOf (processor.tree, "mix"), 0.8f);
    // Exactly one file: the replacement left no temporary or backup copy beside it.
    EXPECT_EQ (library->userFolder.findChildFiles (juce::File::findFiles, false, "*").size(), 1);
}

TEST_F (PresetFileTest, SaveFailsWithCodeTwoWhenTheFolderCannotBeMade)
{
    // A file takes the folder's place. Creating the directory then fails for any user, even one
    // whom permissions do not stop.
    library->userFolder.deleteRecursively();
    ASSERT_TRUE (writeText (library->userFolder, "a file where the folder should be"));

    juce::String key = "stale";
    const auto result = library->saveUserPreset ("Blocked", key);
    EXPECT_EQ (result.code, 2);
    EXPECT_EQ (result.message, "Failed to create preset parent directory.");
    EXPECT_TRUE (key.isEmpty());
    EXPECT_EQ (library->userFolder.loadFileAsString(), "a file where the folder should be");

    EXPECT_EQ (PresetLibrary::ensurePresetParentDirectory (library->userFolder.getChildFile ("x.olv")).code, 2);
    // All missing levels are created, not just the last one.
    EXPECT_EQ (PresetLibrary::ensurePresetParentDirectory (file ("new/deeper/x.olv")).code, 0);
    EXPECT_TRUE (file ("new/deeper").isDirectory());
}

TEST_F (PresetFileTest, SaveFailsWithCodeSixWhenTheTargetCannotBeReplaced)
{
    // A non-empty folder in the place of the preset cannot be replaced by a file.
    const auto target = library->userFolder.getChildFile ("Occupied.olv");
    // Creates the folder Occupied.olv by writing a file inside it, which also keeps it from being
    // empty.
    ASSERT_TRUE (writeText (target.getChildFile ("keep.txt"), "keep"));

    juce::String key = "stale";
    const auto result = library->saveUserPreset ("Occupied", key);
    // Code 6 belongs to the last step, when the temporary file has been written already. It must
    // therefore be removed again, as the last check confirms.
    EXPECT_EQ (result.code, 6);
    EXPECT_EQ (result.message, "Failed to replace preset target with temporary file.");
    EXPECT_TRUE (key.isEmpty());
    EXPECT_EQ (target.getChildFile ("keep.txt").loadFileAsString(), "keep");
    EXPECT_TRUE (temporaryFilesBelow (library->userFolder).isEmpty());
}

TEST_F (PresetFileTest, SaveFailsWithCodeThreeWithoutWriteAccess)
{
    // Mode 0555 lets the folder be listed and entered but nothing in it be created. The base
    // folder is opened to 0755 so that the other user can get through to it.
    const auto folder = file ("locked");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto existing = folder.getChildFile ("Old.olv");
    ASSERT_TRUE (writeText (existing, "old content"));
    ::chmod (folder.getFullPathName().toRawUTF8(), 0555);
    ::chmod (base.get().getFullPathName().toRawUTF8(), 0755);

    auto* presets = library.get();
    // Permission bits do not hold back root, so the saves run as an unprivileged user. Plain
    // integers carry the result codes out of the step.
    const auto outcome = runUnprivileged ([presets, existing, folder] {
        return std::vector<int> { presets->writePresetFile (existing).code,
                                  presets->writePresetFile (folder.getChildFile ("New.olv")).code,
                                  PresetLibrary::ensurePresetParentDirectory (existing).code };
    });
    ::chmod (folder.getFullPathName().toRawUTF8(), 0755);

    // Checked only after the folder is writable again, so a skipped test also leaves a folder that
    // can be deleted.
    if (! outcome.has_value())
        GTEST_SKIP() << "cannot run a step as an unprivileged user here";

    // Replacing a file, creating one and checking the parent folder alone all stop with the same
    // code.
    EXPECT_EQ (*outcome, (std::vector<int> { 3, 3, 3 }));
    EXPECT_EQ (existing.loadFileAsString(), "old content");
    EXPECT_FALSE (folder.getChildFile ("New.olv").exists());
    EXPECT_TRUE (temporaryFilesBelow (folder).isEmpty());
}

TEST_F (PresetFileTest, SaveRefusesAReadOnlyPreset)
{
    // Replacing a file by renaming needs write access to the folder, not to the file, so a
    // read-only preset would be overwritten unless its own mode is looked at.
    const auto existing = library->userFolder.getChildFile ("Read Only.olv");
    ASSERT_TRUE (writeText (existing, "old content"));
    ::chmod (existing.getFullPathName().toRawUTF8(), 0444);
    // The step's user must be able to write to the folder, so that the file's mode is the only
    // ground for code 3.
    giveToNobody (library->rootFolder);
    ::chmod (base.get().getFullPathName().toRawUTF8(), 0755);

    auto* presets = library.get();
    const auto outcome = runUnprivileged ([presets] {
        juce::String key;
        return std::vector<int> { presets->saveUserPreset ("Read Only", key).code };
    });

    if (! outcome.has_value())
        GTEST_SKIP() << "cannot run a step as an unprivileged user here";

    EXPECT_EQ (*outcome, std::vector<int> { 3 });
    EXPECT_EQ (existing.loadFileAsString(), "old content");
}

TEST_F (PresetFileTest, FullDiskGivesCodeFiveAndKeepsTheOldPreset)
{
    TinyRamDisk disk (file ("disk"), 16);
    if (! disk.isMounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";

    const auto target = file ("disk/Mine.olv");
    // Written before the disk is filled, since afterwards there would be no room for it.
    ASSERT_TRUE (writeText (target, "old content"));
    disk.fill();

    const auto result = library->writePresetFile (target);
    // The folder can be written to and the target replaced; what fails is writing the content, and
    // that has a code of its own.
    EXPECT_EQ (result.code, 5);
    EXPECT_EQ (result.message, "Failed while writing temporary preset file.");
    EXPECT_EQ (target.loadFileAsString(), "old content");
    EXPECT_TRUE (temporaryFilesBelow (file ("disk")).isEmpty());
}

TEST_F (PresetFileTest, ShortWriteOnANearlyFullDiskIsCaughtBeforeTheReplace)
{
    TinyRamDisk disk (file ("disk"), 32);
    if (! disk.isMounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";

    // A preset larger than the one page left: the disk takes part of it without an error.
    processor.tree.state.setProperty ("notes", juce::String::repeatedString ("n", 12000), nullptr);

    const auto target = file ("disk/Mine.olv");
    ASSERT_TRUE (writeText (target, "old content"));
    // Leaves 4096 bytes free, against notes of 12000 characters in the preset, so at most about a
    // third can be stored.
    disk.fill (4096);

    const auto result = library->writePresetFile (target);
    EXPECT_EQ (result.code, 5);
    // The old content shows that the incomplete temporary file was never moved over the target.
    EXPECT_EQ (target.loadFileAsString(), "old content");
    EXPECT_TRUE (temporaryFilesBelow (file ("disk")).isEmpty());
}

//==============================================================================
TEST (AtomicFileWriter, WritesWholeFilesOrNothing)
{
    TempFolder folder;
    const auto target = folder / "sub/out.bin";
    // Has a zero byte in the middle and the terminator at the end, 5 + 1 + 5 + 1 = 12 bytes.
    // Treating it as a C string would stop after "hello".
    const char bytes[] = "hello\0world";

    // No data or no length is refused before anything is written, so the target does not come into
    // being.
    EXPECT_FALSE (writeFileAtomically (target, nullptr, 4));
    EXPECT_FALSE (writeFileAtomically (target, bytes, 0));
    EXPECT_FALSE (target.exists());

    // The folder "sub" does not exist yet and is created by the write.
    ASSERT_TRUE (writeFileAtomically (target, bytes, sizeof (bytes)));
    EXPECT_TRUE (fileContentEquals (target, bytes, sizeof (bytes)));
    // Eleven bytes against twelve in the file: a matching beginning is not enough, the size must
    // agree too.
    EXPECT_FALSE (fileContentEquals (target, bytes, sizeof (bytes) - 1));

    const char shorter[] = "hi";
    ASSERT_TRUE (writeFileAtomically (target, shorter, 2));
    // Exactly 2 bytes, so nothing of the longer old content is left behind.
    EXPECT_EQ (target.getSize(), 2);

    // A file where the folder should be, and a non-empty folder where the file should be.
    ASSERT_TRUE (writeText (folder / "blocker", "x"));
    EXPECT_FALSE (writeFileAtomically (folder / "blocker/out.bin", bytes, sizeof (bytes)));
    ASSERT_TRUE (writeText (folder / "occupied/inner.txt", "x"));
    // The variant with a status names the step that failed; the other one only says that the write
    // did not succeed.
    EXPECT_EQ (writeFileAtomicallyWithStatus (folder / "occupied", bytes, sizeof (bytes)), AtomicWriteStatus::replaceFailed);
    EXPECT_EQ ((folder / "occupied/inner.txt").loadFileAsString(), "x");
    EXPECT_TRUE (temporaryFilesBelow (folder.get()).isEmpty());
}

TEST (AtomicFileWriter, FullDiskKeepsTheOldFile)
{
    TempFolder folder;
    TinyRamDisk disk (folder / "disk", 16);
    if (! disk.isMounted())
        GTEST_SKIP() << "cannot mount a tmpfs here";

    const auto target = folder / "disk/out.txt";
    // The old file has to be in place before the disk is filled, or there would be nothing to
    // keep.
    ASSERT_TRUE (writeText (target, "old"));
    disk.fill();

    const juce::String text = "new content";
    // The byte count leaves out the terminator, so 11 bytes are asked for on a disk with no room
    // left.
    EXPECT_FALSE (writeFileAtomically (target, text.toRawUTF8(), text.getNumBytesAsUTF8()));
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_TRUE (temporaryFilesBelow (folder / "disk").isEmpty());
}
