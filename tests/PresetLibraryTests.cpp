// The preset folders, the translation of keys into files, the listing and the list orders.

#include "PresetTestSupport.h"

#include "state/FactoryPresets.h"
#include "state/PresetEntry.h"

using namespace presettest;

namespace
{
// Each TEST_F gets its own instance, so every test starts with a new temporary folder and
// processor. The library is not built up front: a test either calls emptyLibrary() or constructs a
// local PresetLibrary to look at what the constructor leaves behind.
class PresetLibraryTest : public ::testing::Test
{
protected:
    // A library whose root holds only what the test puts there.
    PresetLibrary& emptyLibrary()
    {
        // The constructor fills the root with folders and shipped presets, so the library has to
        // be built first and the root emptied afterwards.
        library = std::make_unique<PresetLibrary> (processor.tree, "Tarvolo", base.get());
        // The search is not recursive: it collects the direct children, and deleteRecursively()
        // then removes files and whole folder trees alike. The list is complete before the loop
        // starts, so deleting does not disturb the iteration.
        for (const auto& child : library->rootFolder.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            child.deleteRecursively();
        // Only these two folders come back. Other categories such as Bass exist in a test only
        // once touch() puts a file in them.
        library->factoryFolder.createDirectory();
        library->userFolder.createDirectory();
        return *library;
    }

    // Reads through the library pointer, so emptyLibrary() must have run before this or touch() is
    // called.
    juce::File root() const { return library->rootFolder; }

    void touch (const juce::String& relativePath) const
    {
        // A failed ASSERT inside a helper returns from the helper only. The test is marked as
        // failed but carries on with its next line.
        ASSERT_TRUE (writeText (root().getChildFile (relativePath), presetText ({})));
    }

    TempFolder base;
    ParameterOnlyProcessor processor;
    // Declared last and therefore destroyed first, while the processor's tree and the temporary
    // folder it was built with still exist.
    std::unique_ptr<PresetLibrary> library;
};
} // namespace

TEST_F (PresetLibraryTest, FoldersLieBelowMakerAndProductAndHoldEveryCategory)
{
    // A local library rather than emptyLibrary(), because the folders made by the constructor are
    // what is being checked.
    PresetLibrary presets (processor.tree, "Tarvolo", base.get());

    const auto expectedRoot = base.get().getChildFile ("Olvrin").getChildFile ("Tarvolo").getChildFile ("Presets");
    EXPECT_EQ (presets.rootFolder, expectedRoot);
    EXPECT_EQ (presets.factoryFolder, expectedRoot.getChildFile ("Factory"));
    EXPECT_EQ (presets.userFolder, expectedRoot.getChildFile ("User"));
    EXPECT_TRUE (presets.userFolder.isDirectory());

    for (auto* category : factoryPresetCategories)
        EXPECT_TRUE (expectedRoot.getChildFile (category).isDirectory()) << category;

    EXPECT_TRUE (presets.controlsLocked);
}

TEST_F (PresetLibraryTest, DefaultFolderIsTheUsersApplicationData)
{
    // The test main points HOME at a temporary folder; application data lives in ~/.config here.
    PresetLibrary presets (processor.tree, "Tarvolo");
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    EXPECT_EQ (presets.rootFolder, appData.getChildFile ("Olvrin/Tarvolo/Presets"));
    EXPECT_TRUE (presets.rootFolder.getChildFile ("Factory/Default.olv").existsAsFile());
}

TEST_F (PresetLibraryTest, WithoutApplicationDataNothingIsCreatedOrFound)
{
    // A default File has an empty path and stands for a system that offers no application data
    // folder. Construction must still succeed, and lookups and listing must give empty results.
    PresetLibrary presets (processor.tree, "Tarvolo", juce::File());

    EXPECT_EQ (presets.rootFolder, juce::File());
    EXPECT_EQ (presets.resolvePresetFile ("Factory/Default"), juce::File());
    EXPECT_EQ (presets.resolvePresetFile ("Default"), juce::File());
    EXPECT_TRUE (presets.listPresets().isEmpty());
    // This flag is not a member of the library, so it is state shared by all instances in the
    // process.
    EXPECT_TRUE (shippedPresetSyncFailed.load());

    // Starts with a value so that the last check proves a refused save clears the caller's key
    // instead of leaving it alone.
    juce::String key = "stale";
    const auto result = presets.saveUserPreset ("Anything", key);
    EXPECT_EQ (result.code, 1);
    EXPECT_EQ (result.message, "Invalid user preset path.");
    EXPECT_TRUE (key.isEmpty());
}

TEST_F (PresetLibraryTest, KeysResolveToFilesBelowTheRoot)
{
    auto& presets = emptyLibrary();
    touch ("Factory/Default.olv");

    const auto defaultFile = root().getChildFile ("Factory/Default.olv");

    struct Case
    {
        const char* key;
        juce::String expectedRelative;   // empty: refused
    };

    // Accepted keys are trimmed, backslashes become slashes, and leading or doubled slashes
    // collapse. Dropping the leading slash matters because getChildFile() takes such a path as
    // absolute and would leave the root. One ".olv" in any case is replaced by the lower-case
    // ending, so "Default.olv.olv" keeps both. Keys that end up empty are refused, as is any key
    // here with a colon or "..", even inside a name such as "a..b".
    const Case cases[] {
        { "Factory/Default", "Factory/Default.olv" },
        { "/Factory/Default", "Factory/Default.olv" },
        { "///Factory/Default", "Factory/Default.olv" },
        { "Factory//Default", "Factory/Default.olv" },
        { "Factory\\Default", "Factory/Default.olv" },
        { "  Factory/Default.olv  ", "Factory/Default.olv" },
        { "Factory/Default.OLV", "Factory/Default.olv" },
        { "Factory/Default.olv.olv", "Factory/Default.olv.olv" },
        { "Nope/Missing", "Nope/Missing.olv" },          // not checked for existence
        { "Bass/Sub/Deep", "Bass/Sub/Deep.olv" },
        { "", {} },
        { "   ", {} },
        { ".olv", {} },
        { "/", {} },
        { "..", {} },
        { "a..b", {} },
        { "Bass/a..b", {} },
        { "User/../Bass/X", {} },
        { "../outside", {} },
        { "C:/x", {} },
        { "Bass/x:y", {} },
        { "Missing", {} },                                // bare name found nowhere
    };

    for (const auto& c : cases)
    {
        const auto resolved = presets.resolvePresetFile (c.key);
        // A refusal is compared with the empty File itself, since a path built from the root could
        // never equal it.
        if (c.expectedRelative.isEmpty())
            EXPECT_EQ (resolved, juce::File()) << "key '" << c.key << "'";
        else
            EXPECT_EQ (resolved, root().getChildFile (c.expectedRelative)) << "key '" << c.key << "'";
    }

    EXPECT_EQ (presets.resolvePresetFile ("Factory/Default"), defaultFile);
}

TEST_F (PresetLibraryTest, BareNameLooksInUserFirstThenFactory)
{
    auto& presets = emptyLibrary();
    const auto userFile = root().getChildFile ("User/Default.olv");
    const auto factoryFile = root().getChildFile ("Factory/Default.olv");

    EXPECT_EQ (presets.resolvePresetFile ("Default"), juce::File());

    touch ("Factory/Default.olv");
    EXPECT_EQ (presets.resolvePresetFile ("Default"), factoryFile);
    // Blanks and the ending are removed from a bare name too, before the folders are searched.
    EXPECT_EQ (presets.resolvePresetFile (" Default.olv "), factoryFile);

    ASSERT_TRUE (userFile.createDirectory().wasOk());   // a folder does not count as a preset
    EXPECT_EQ (presets.resolvePresetFile ("Default"), factoryFile);
    // The folder has to go, because the next step writes a file at the very same path.
    userFile.deleteRecursively();

    touch ("User/Default.olv");
    EXPECT_EQ (presets.resolvePresetFile ("Default"), userFile);

    // With both files gone the same call finds nothing again, so an earlier answer must not be
    // remembered.
    factoryFile.deleteFile();
    userFile.deleteFile();
    EXPECT_EQ (presets.resolvePresetFile ("Default"), juce::File());

    touch ("Bass/Default.olv");   // other categories are not searched
    EXPECT_EQ (presets.resolvePresetFile ("Default"), juce::File());
}

TEST_F (PresetLibraryTest, ListingHoldsEveryPresetBelowTheRootButNoneInIt)
{
    auto& presets = emptyLibrary();
    touch ("Loose.olv");
    touch ("Bass/Mono Moon.olv");
    touch ("Bass/Sub/Deep.olv");
    touch ("Cat/X.OLV");
    touch ("User/mine.olv");
    touch ("User/.hidden.olv");
    touch ("Bass/.Mono Moon_temp1a2b3c4d.olv");   // an interrupted write
    touch ("Bass/notes.txt");
    touch (".Olvrin-shipped-presets-v1.txt");
    ASSERT_TRUE (root().getChildFile ("Drums/Folder.olv").createDirectory().wasOk());

    // Loose.olv is left out because it lies directly in the root. X.OLV shows that the ending
    // matches in any case, and Folder.olv that directories are skipped. A leading dot alone does
    // not hide a preset: ".hidden" is listed, while the temporary file, which also starts with a
    // dot, is not.
    const juce::StringArray expected { "Bass/Mono Moon", "Bass/Sub/Deep", "Cat/X", "User/.hidden", "User/mine" };
    EXPECT_EQ (presets.listPresets(), expected);
}

TEST_F (PresetLibraryTest, ListingIsSortedIgnoringCase)
{
    auto& presets = emptyLibrary();
    touch ("vocals/b.olv");
    touch ("Bass/z.olv");
    touch ("bass/A.olv");
    touch ("User/Zed.olv");

    const auto keys = presets.listPresets();
    ASSERT_EQ (keys.size(), 4);
    // Checks neighbours instead of a fixed list, so the spelling of the Bass folder does not
    // matter. A case-sensitive sort would put "User/Zed" before "bass/A" and fail here.
    for (int i = 1; i < keys.size(); ++i)
        EXPECT_LE (keys[i - 1].compareIgnoreCase (keys[i]), 0) << keys[i - 1] << " / " << keys[i];
    EXPECT_EQ (keys[3], "vocals/b");
}

TEST_F (PresetLibraryTest, ListingAMissingRootIsEmpty)
{
    auto& presets = emptyLibrary();
    root().deleteRecursively();
    EXPECT_TRUE (presets.listPresets().isEmpty());
}

TEST_F (PresetLibraryTest, InstalledLibraryListsAllFactoryPresets)
{
    PresetLibrary presets (processor.tree, "Tarvolo", base.get());
    const auto keys = presets.listPresets();
    // Nothing was saved by the test, so the count must match the shipped presets exactly, with no
    // extra file listed.
    EXPECT_EQ (keys.size(), numFactoryPresets);
    EXPECT_TRUE (keys.contains ("Factory/Default"));
    EXPECT_TRUE (keys.contains ("Keys & Synths/Organ Leslie-ish"));
}

//==============================================================================
TEST (PresetKeys, FactoryKeysContainASlashAndAreNotUserPresets)
{
    // A key counts as factory when it has a folder part and that folder is not "User" in any case,
    // after trimming and turning backslashes. The whole folder name is compared, so "Users/x" is
    // still factory, while a bare name or an empty key is not.
    const std::pair<const char*, bool> cases[] {
        { "Factory/Default", true },
        { "Bass/Mono Moon", true },
        { "Bass\\Mono Moon", true },
        { "  Bass/Mono Moon  ", true },
        { "User/My Sound", false },
        { "user/My Sound", false },
        { " USER\\x", false },
        { "My Sound", false },
        { "Users/x", true },
        { "", false },
    };

    for (const auto& [key, expected] : cases)
    {
        EXPECT_EQ (isFactoryPresetKey (key), expected) << key;
        // The flag stored in an entry must agree with the free function for every key.
        EXPECT_EQ (PresetEntry::fromKey (key, "n").isFactory, expected) << key;
    }
}

TEST (PresetOrders, NamesCompareNaturallyIgnoringCase)
{
    juce::Array<PresetEntry> entries;
    for (auto* name : { "Preset 10", "preset 2", "Preset 1", "alpha", "Beta" })
        entries.add (PresetEntry::fromKey (juce::String ("Bass/") + name, name));

    sortPresetEntries (entries, false);

    juce::StringArray names;
    for (const auto& e : entries)
        names.add (e.name);
    // Digit runs compare as numbers: 2 comes before 10, although the character "1" sorts before
    // "2". Case is ignored, so "alpha" precedes "Beta".
    EXPECT_EQ (names, juce::StringArray ({ "alpha", "Beta", "Preset 1", "preset 2", "Preset 10" }));
}

TEST (PresetOrders, DefaultComesFirstOnlyWhenAsked)
{
    const auto defaultEntry = PresetEntry::fromKey ("Factory/Default", "Default");
    const auto aaa = PresetEntry::fromKey ("Factory/Aaa", "Aaa");
    const auto lowerCaseDefault = PresetEntry::fromKey ("factory/default", "Default");

    EXPECT_TRUE (comparePresetEntries (defaultEntry, aaa, true));
    EXPECT_FALSE (comparePresetEntries (aaa, defaultEntry, true));
    // The default is recognised even when its key is spelled in lower case.
    EXPECT_TRUE (comparePresetEntries (lowerCaseDefault, aaa, true));

    EXPECT_FALSE (comparePresetEntries (defaultEntry, aaa, false));
    EXPECT_TRUE (comparePresetEntries (aaa, defaultEntry, false));

    // Two defaults, or two others, fall back to the names.
    EXPECT_FALSE (comparePresetEntries (defaultEntry, lowerCaseDefault, true));
    // False in both directions makes the two entries equivalent. A sort needs this: if each
    // claimed to come before the other, the order would be undefined.
    EXPECT_FALSE (comparePresetEntries (lowerCaseDefault, defaultEntry, true));

    // "Default Big Tarv" only begins with the default's name, so it is not lifted to the top and
    // takes its alphabetical place between "Aaa" and "Wide Boi".
    juce::Array<PresetEntry> factory { aaa, PresetEntry::fromKey ("Factory/Wide Boi", "Wide Boi"), defaultEntry,
                                       PresetEntry::fromKey ("Factory/Default Big Tarv", "Default Big Tarv") };
    sortPresetEntries (factory, true);
    EXPECT_EQ (factory[0].key, "Factory/Default");
    EXPECT_EQ (factory[1].name, "Aaa");
    EXPECT_EQ (factory[2].name, "Default Big Tarv");
    EXPECT_EQ (factory[3].name, "Wide Boi");
}

TEST (PresetOrders, CategoriesAndKeysCompareNaturally)
{
    juce::StringArray categories { "Vocals", "bass", "Mix Tools", "Keys & Synths", "Factory", "User", "Drums 10", "Drums 9" };
    sortPresetCategoryNames (categories);
    // Factory and User get no special place among the categories; they sort by name like the rest.
    EXPECT_EQ (categories, juce::StringArray ({ "bass", "Drums 9", "Drums 10", "Factory", "Keys & Synths",
                                                "Mix Tools", "User", "Vocals" }));

    // The names run against the keys on purpose: sorting by name would give w, x, y, z and put
    // "User/Take 12" second, whereas by key it comes last, after "User/take 3".
    juce::Array<PresetEntry> flat { PresetEntry::fromKey ("User/Take 12", "x"), PresetEntry::fromKey ("Bass/B", "y"),
                                    PresetEntry::fromKey ("User/take 3", "z"), PresetEntry::fromKey ("bass/a", "w") };
    sortPresetEntriesByKey (flat);
    EXPECT_EQ (flat[0].key, "bass/a");
    EXPECT_EQ (flat[1].key, "Bass/B");
    EXPECT_EQ (flat[2].key, "User/take 3");
    EXPECT_EQ (flat[3].key, "User/Take 12");
    EXPECT_FALSE (comparePresetEntryKeys (flat[1], flat[0]));
}

TEST (PresetOrders, SortingOddNamesStaysConsistent)
{
    // Leading zeros, blanks and punctuation: whatever the order, every entry survives.
    juce::Array<PresetEntry> entries;
    // Names like "01", "1" and "001" have the same numeric value, and others differ only in
    // blanks, which is where a natural comparison could contradict itself and upset the sort.
    for (auto* name : { "01", "1", "001", "a b", "a  b", "a!", "a", "9", "010", "02", " x", "x ", "-", "" })
        entries.add (PresetEntry::fromKey (juce::String ("User/") + name, name));
    auto sorted = entries;
    sortPresetEntries (sorted, true);
    ASSERT_EQ (sorted.size(), entries.size());
    // The keys are all different, so an equal size together with every key being found means
    // nothing was lost or doubled.
    for (const auto& e : entries)
        EXPECT_TRUE (std::any_of (sorted.begin(), sorted.end(), [&] (const PresetEntry& s) { return s.key == e.key; }));
}
