// The embedded factory presets and fonts: resource names, file layout, parameter order and
// ranges, the default preset, the tempo-locked presets, and what every preset does to noise.

#include "ParameterOnlyProcessor.h"
#include <gtest/gtest.h>

#include "BinaryData.h"
#include "processor/ParameterLayout.h"
#include "processor/TarvoloAudioProcessor.h"
#include "tools/OfflineRenderer.h"

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace
{

// One resource compiled into the binary. data points into BinaryData's static arrays, so the
// struct owns nothing and copies are cheap. text() passes size explicitly and decodes as UTF-8.
struct EmbeddedFile
{
    juce::String resourceName;
    juce::String fileName;
    const char* data = nullptr;
    int size = 0;

    juce::String text() const { return juce::String::fromUTF8 (data, size); }
};

// Matches on the original file name, because the resource name has lost its dot: "Default.olv"
// ends with ".olv" while "Default_olv" does not. The two BinaryData arrays are parallel, so index
// i names the same file in both.
std::vector<EmbeddedFile> embeddedFilesEndingWith (const juce::String& extension)
{
    std::vector<EmbeddedFile> files;
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String fileName { juce::CharPointer_UTF8 (BinaryData::originalFilenames[i]) };
        if (! fileName.endsWith (extension))
            continue;
        EmbeddedFile file { BinaryData::namedResourceList[i], fileName };
        // Looks the data up by name and fills file.size through the reference. An unknown name
        // leaves data null; the entry is still returned, so the caller has to check it.
        file.data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], file.size);
        files.push_back (file);
    }
    return files;
}

// Spaces and dots become "_"; every other character that is not a letter, digit or "_" is dropped.
juce::String documentedResourceName (const juce::String& fileName)
{
    juce::String name;
    for (auto c : fileName)
    {
        // "Dotted Eighth Wash.olv" becomes "Dotted_Eighth_Wash_olv". Since other characters are
        // dropped, "A-B.olv" and "AB.olv" would both become "AB_olv", so distinct file names can
        // still clash.
        if (c == ' ' || c == '.')
            name << '_';
        else if (juce::CharacterFunctions::isLetterOrDigit (c) || c == '_')
            name << juce::String::charToString (c);
    }
    return name;
}

// The order in which a preset file lists its parameters: bypassOn first, then trackedParameterIds
// as declared. The layout test compares files against it position by position, so reordering that
// array changes what the files must look like.
juce::StringArray fileParameterOrder()
{
    juce::StringArray ids { "bypassOn" };
    for (auto* id : trackedParameterIds)
        ids.add (id);
    return ids;
}

// An optional minus sign, digits, optionally a point and more digits.
bool isPlainDecimal (const juce::String& text)
{
    // Only one leading minus is removed, so "--5" fails on its second sign. "1.2.3" fails because
    // the fraction "2.3" holds a point, and "1e3" and "+1" fail on their letter and plus sign.
    const auto body = text.startsWithChar ('-') ? text.substring (1) : text;
    const auto point = body.indexOfChar ('.');
    const auto whole = point < 0 ? body : body.substring (0, point);
    const auto fraction = point < 0 ? juce::String() : body.substring (point + 1);
    // An empty string passes containsOnly, hence the separate isNotEmpty checks: they reject ".5"
    // and "5." while "5", which has no point, may have an empty fraction.
    return whole.isNotEmpty() && whole.containsOnly ("0123456789") && fraction.containsOnly ("0123456789")
           && (point < 0 || fraction.isNotEmpty());
}

constexpr const char* declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Shares one parameter layout among the tests of the suite, built before the first and released
// after the last. The tests only read ranges and defaults from it, so their order does not matter.
class FactoryPresetFiles : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { layout = std::make_unique<ParameterOnlyProcessor>(); }
    static void TearDownTestSuite() { layout.reset(); }

    // Returns null for an unknown id, so callers assert on the result before using it.
    static juce::RangedAudioParameter* parameter (const juce::String& id) { return layout->tree.getParameter (id); }

    // The values of one preset by id; fails the test when the file does not parse.
    static std::map<juce::String, juce::String> valueTexts (const EmbeddedFile& file)
    {
        std::map<juce::String, juce::String> values;
        const auto xml = juce::XmlDocument::parse (file.text());
        if (xml == nullptr)
        {
            // ASSERT macros return void and cannot be used in a function with a return value. The
            // failure is recorded and an empty map goes back, so the caller carries on and must
            // cope with missing ids.
            ADD_FAILURE() << file.fileName << " does not parse";
            return values;
        }
        // A repeated id overwrites the earlier one, which makes the map smaller than the number of
        // PARAM elements. Callers that compare the map's size notice this.
        for (auto* child : xml->getChildIterator())
            values[child->getStringAttribute ("id")] = child->getStringAttribute ("value");
        return values;
    }

    static inline std::unique_ptr<ParameterOnlyProcessor> layout;
};

TEST_F (FactoryPresetFiles, EmbeddedUnderTheirDocumentedNames)
{
    const auto presets = embeddedFilesEndingWith (".olv");
    ASSERT_EQ (presets.size(), 139u);

    std::set<juce::String> names;
    // Walks every embedded resource, fonts included, not just the presets.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        const juce::String name (BinaryData::namedResourceList[i]);
        EXPECT_TRUE (names.insert (name).second) << "duplicate resource " << name;
        EXPECT_EQ (name, documentedResourceName (BinaryData::originalFilenames[i]))
            << "resource of " << BinaryData::originalFilenames[i];
    }

    for (const auto& file : presets)
    {
        ASSERT_NE (file.data, nullptr) << file.resourceName << " is not found by name";
        EXPECT_GT (file.size, 0);
    }

    int size = -1;
    EXPECT_NE (BinaryData::getNamedResource ("CE_Oneish_olv", size), nullptr);
    EXPECT_NE (BinaryData::getNamedResource ("Default_olv", size), nullptr);
    EXPECT_EQ (size, 1517);
    EXPECT_EQ (BinaryData::getNamedResource ("", size), nullptr);
    EXPECT_EQ (size, 0);
    // Reset to a value no lookup returns, so the 0 expected below must have been written by the
    // failed call itself.
    size = -1;
    EXPECT_EQ (BinaryData::getNamedResource ("Default_olv_missing", size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
}

TEST_F (FactoryPresetFiles, FontsAreEmbeddedTrueTypeFiles)
{
    for (auto* name : { "MontserratMedium_ttf", "MontserratBold_ttf", "MontserratLight_ttf", "JostBlack_ttf" })
    {
        int size = 0;
        const auto* data = BinaryData::getNamedResource (name, size);
        ASSERT_NE (data, nullptr) << name;
        // Has to hold before the memcmp below, which reads four bytes from data.
        ASSERT_GT (size, 12) << name;
        const juce::uint8 trueTypeTag[] { 0x00, 0x01, 0x00, 0x00 };
        EXPECT_EQ (std::memcmp (data, trueTypeTag, 4), 0) << name << " is not a TrueType file";
        // The leading bytes alone do not prove a usable font, so JUCE also has to build a typeface
        // from the data.
        EXPECT_NE (juce::Typeface::createSystemTypefaceFor (data, (size_t) size), nullptr) << name;
    }
}

TEST_F (FactoryPresetFiles, EveryPresetHasTheShippedLayoutAndLegalValues)
{
    const auto order = fileParameterOrder();
    // bypassOn plus 38 tracked parameters. The noise test relies on the same count when it leaves
    // bypassOn out and expects 38 settings.
    ASSERT_EQ (order.size(), 39);

    for (const auto& file : embeddedFilesEndingWith (".olv"))
    {
        SCOPED_TRACE (file.fileName.toStdString());
        const bool isDefault = file.resourceName == "Default_olv";
        const auto text = file.text();

        EXPECT_GE (file.size, 1474);
        // The upper bound is exactly the size of Default.olv, which the resource name test pins at
        // 1517 bytes.
        EXPECT_LE (file.size, 1517);
        EXPECT_FALSE (text.containsChar ('\r'));
        EXPECT_TRUE (text.startsWith (juce::String (declaration) + (isDefault ? "\n\n" : "\n") + "<TarvoloParams>\n"));
        EXPECT_TRUE (text.endsWith ("\n</TarvoloParams>\n"));

        // Counts the raw text lines as well as the XML children below: a parser would accept
        // several PARAM elements on one line or another indentation, but the shipped layout has
        // one per line, indented by two spaces.
        juce::StringArray lines;
        lines.addTokens (text, "\n", {});
        int paramLines = 0;
        for (const auto& line : lines)
            if (line.startsWith ("  <PARAM id=\"") && line.endsWith ("\"/>"))
                ++paramLines;
        EXPECT_EQ (paramLines, 39);

        const auto xml = juce::XmlDocument::parse (text);
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("TarvoloParams"));
        EXPECT_EQ (xml->getNumAttributes(), 0);
        // The loop visits just the children that exist, so without this count a file missing its
        // last parameters would pass the order check.
        ASSERT_EQ (xml->getNumChildElements(), 39);

        int index = 0;
        for (auto* child : xml->getChildIterator())
        {
            const auto id = child->getStringAttribute ("id");
            const auto valueText = child->getStringAttribute ("value");
            SCOPED_TRACE (id.toStdString());
            EXPECT_TRUE (child->hasTagName ("PARAM"));
            EXPECT_EQ (child->getNumAttributes(), 2);
            EXPECT_EQ (child->getNumChildElements(), 0);
            EXPECT_EQ (id, order[index++]);
            // Checked before the conversion because getFloatValue is lenient: it would read "1.0x"
            // as 1 and unreadable text as 0, and both could fall inside the range.
            ASSERT_TRUE (isPlainDecimal (valueText)) << valueText;

            auto* param = parameter (id);
            ASSERT_NE (param, nullptr);
            const auto& range = param->getNormalisableRange();
            const auto value = valueText.getFloatValue();
            EXPECT_GE (value, range.start) << valueText;
            EXPECT_LE (value, range.end) << valueText;

            // The default preset keeps its historic texts (0.666667, 0.460940); every other
            // value lies on its parameter's grid, so loading does not move it.
            if (! isDefault)
            {
                // One hundredth of a grid step, so an interval of 0.1 allows 0.001. Exact equality
                // would fail on float rounding, as 0.1 has no exact binary form. A parameter
                // without a grid gets a fixed 0.001.
                const auto tolerance = range.interval > 0.0f ? range.interval * 0.01f : 0.001f;
                EXPECT_NEAR (range.snapToLegalValue (value), value, tolerance) << valueText;
            }
        }
    }
}

TEST_F (FactoryPresetFiles, DefaultHoldsTheInitialState)
{
    // The texts exactly as the file spells them. They are compared as strings, so "1.0000" and
    // "1.0" are different here although they load as the same number.
    const std::vector<std::pair<const char*, const char*>> expected {
        { "bypassOn", "0.0" },      { "powerOne", "1.0" },    { "phaseOne", "0.0" },      { "timeOne", "0.0" },
        { "waveformOne", "0" },     { "tarvOne", "1.0" },     { "rateOne", "0.1" },       { "rateBpmOne", "0.666667" },
        { "depthOne", "1.0000" },   { "detuneOne", "0.5" },   { "reactOne", "0.0" },      { "spaceOne", "5.0" },
        { "swirlOne", "0.1000" },   { "panOne", "0.0" },      { "levelOne", "0.0" },      { "powerTwo", "1.0" },
        { "phaseTwo", "0.0" },      { "timeTwo", "0.0" },     { "waveformTwo", "1" },     { "tarvTwo", "0.0" },
        { "rateTwo", "0.460940" },  { "rateBpmTwo", "0.666667" }, { "depthTwo", "1.0000" }, { "detuneTwo", "0.5" },
        { "reactTwo", "0.0" },      { "spaceTwo", "16.0" },   { "swirlTwo", "0.2300" },   { "panTwo", "0.0" },
        { "levelTwo", "0.0" },      { "level", "0.0" },       { "mix", "1.0" },           { "depth", "0.0" },
        { "tilt", "0.0" },          { "sat", "0.0" },         { "width", "1.0" },         { "hpf", "0.0" },
        { "lpf", "20001.0" },       { "vintage", "0.0" },     { "safeLimiterMode", "1" },
    };

    int size = 0;
    const auto* data = BinaryData::getNamedResource ("Default_olv", size);
    ASSERT_NE (data, nullptr);
    EmbeddedFile file { "Default_olv", "Default.olv", data, size };
    auto values = valueTexts (file);
    // Catches extra ids, which the loop over expected would never visit. A missing id shows up
    // there as an empty text, because operator[] inserts one.
    ASSERT_EQ (values.size(), expected.size());

    for (const auto& [id, text] : expected)
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (values[id], juce::String (text));

        // Once snapped as loading does, the shipped default is the parameters' own default state.
        auto* param = parameter (id);
        ASSERT_NE (param, nullptr);
        // getDefaultValue is normalised to 0..1, so it is converted back to the parameter's own
        // units before comparing. Near 20001, the lpf default, neighbouring floats lie about 0.002
        // apart, so the tolerance of 1.0e-6 demands the identical float there.
        const auto loaded = param->getNormalisableRange().snapToLegalValue (juce::String (text).getFloatValue());
        EXPECT_NEAR (loaded, param->convertFrom0to1 (param->getDefaultValue()), 1.0e-6f);
    }
}

TEST_F (FactoryPresetFiles, RhythmicPresetsFollowTheHostTempoAtTheirNamedDivision)
{
    // Preset name -> divisions its name promises (empty: any).
    const std::map<juce::String, juce::StringArray> rhythmic {
        { "BPM Motion Width", {} },
        { "Dotted Eighth Wash", { "1/8D" } },
        { "Fast Square Chop", {} },
        { "One Bar Slow Sea", { "1 Bar" } },
        { "Quarter Pulse", { "1/4" } },
        { "Random Clock Garden", {} },
        { "Sixteenth Flicker", { "1/16" } },
        { "Syncopated Tri", {} },
        { "Triplet Flutter", { "1/32T", "1/16T", "1/8T", "1/4T", "1/2T" } },
        { "Two Bar Drift", { "2 Bars" } },
    };

    int found = 0;
    for (const auto& file : embeddedFilesEndingWith (".olv"))
    {
        // Removes ".olv", leaving the name used as key in the table.
        const auto name = file.fileName.dropLastCharacters (4);
        const auto entry = rhythmic.find (name);
        if (entry == rhythmic.end())
            continue;
        // Presets outside the table are skipped, so a renamed or removed rhythmic preset would go
        // unnoticed without the final comparison of this count with the table's size.
        ++found;
        SCOPED_TRACE (name.toStdString());
        auto values = valueTexts (file);
        for (auto* section : { "One", "Two" })
        {
            EXPECT_EQ (values[juce::String ("time") + section], "1.0") << section;
            // The file stores the division as a number, which is mapped to an index and then to
            // its label, such as "1/8D". Both sections are checked separately and may run at
            // different divisions, as long as each is in the preset's list.
            const auto index = subdivisionValueToIndex (values[juce::String ("rateBpm") + section].getFloatValue());
            const auto division = juce::String (subdivisionNames[(size_t) index]);
            if (! entry->second.isEmpty())
            {
                EXPECT_TRUE (entry->second.contains (division)) << section << " runs at " << division;
            }
        }
        if (name == "Random Clock Garden")
        {
            EXPECT_EQ (values["waveformOne"], "4");
            EXPECT_EQ (values["waveformTwo"], "4");
        }
    }
    EXPECT_EQ (found, (int) rhythmic.size());
}

// RMS over all channels together, ignoring the first half so that the start of a render does not
// weigh in. For two channels of 1000 samples it sums from index 500 and divides by 2 * 500. Needs
// at least one channel and one sample.
double rmsOfSecondHalf (const juce::AudioBuffer<float>& audio)
{
    const int start = audio.getNumSamples() / 2;
    double sum = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (int i = start; i < audio.getNumSamples(); ++i)
            sum += (double) audio.getSample (ch, i) * audio.getSample (ch, i);
    return std::sqrt (sum / ((double) audio.getNumChannels() * (audio.getNumSamples() - start)));
}

TEST_F (FactoryPresetFiles, EveryPresetKeepsNoiseFiniteAndNearItsInputLevel)
{
    // Stereo noise at about -18 dBFS RMS; a preset may colour and widen it, but it must neither go
    // quiet nor run away into the limiter (feedback presets included).
    constexpr double sampleRate = 48000.0;
    const auto input = OfflineRenderer::makeTestSignal (OfflineRenderer::Signal::noise, sampleRate, 1.0, 2, 11);
    const auto inputRms = rmsOfSecondHalf (input);
    // Rules out a near-silent test signal, since inputRms is the divisor of every gain below.
    ASSERT_GT (inputRms, 0.01);

    for (const auto& file : embeddedFilesEndingWith (".olv"))
    {
        SCOPED_TRACE (file.fileName.toStdString());
        std::vector<OfflineRenderer::ParameterSetting> settings;
        for (const auto& [id, text] : valueTexts (file))
            if (id != "bypassOn")
                settings.push_back ({ id, text.getFloatValue() });
        // Also stops here when the file did not parse, because valueTexts then returned an empty
        // map.
        ASSERT_EQ (settings.size(), 38u);

        // A new processor for each preset, so no delay or feedback content from one preset reaches
        // the next.
        TarvoloAudioProcessor processor;
        juce::String error;
        ASSERT_TRUE (OfflineRenderer::applyParameterSettings (processor.parameters, settings, error)) << error;
        // Works on a copy, because every preset has to start from the same input.
        auto audio = input;
        ASSERT_TRUE (OfflineRenderer::render (processor, audio, 2, sampleRate, 512, {}, error)) << error;

        float peak = 0.0f;
        bool finite = true;
        for (int ch = 0; ch < audio.getNumChannels(); ++ch)
            for (int i = 0; i < audio.getNumSamples(); ++i)
            {
                const auto x = audio.getSample (ch, i);
                // Tracked apart from the peak because std::max (peak, NaN) returns peak: a NaN
                // would vanish from the peak without trace.
                finite = finite && std::isfinite (x);
                peak = std::max (peak, std::abs (x));
            }
        ASSERT_TRUE (finite);
        EXPECT_LE (peak, 1.0f);

        // The floor keeps log10 away from zero. With input at -18 dBFS a silent output gives about
        // -162 dB and fails with a readable number. The limits below allow an output RMS from a
        // tenth of the input's to about 3.16 times it.
        const auto gainDb = 20.0 * std::log10 (std::max (rmsOfSecondHalf (audio), 1.0e-9) / inputRms);
        EXPECT_GT (gainDb, -20.0);
        EXPECT_LT (gainDb, 10.0);
    }
}
} // namespace
