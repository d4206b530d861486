// The embedded factory presets, their installation and the synchronisation through the
// manifest of shipped presets. The passes run directly on a fresh root per test, so the
// process-wide "first instance" flag does not decide what a test sees.

#include "PresetTestSupport.h"

#include "state/AtomicFileWriter.h"
#include "state/FactoryPresets.h"

#include <BinaryData.h>

#include <cstring>
#include <map>

using namespace presettest;

namespace
{
// TARVOLO_SOURCE_DIR comes in at build time, so the tests that use this folder need the source
// tree to be present at that path when they run.
juce::File sourcePresetFolder()
{
    return juce::File (TARVOLO_SOURCE_DIR).getChildFile ("resources/presets");
}

// The resource builder's naming rule, written out independently of the code under test.
juce::String expectedResourceName (const juce::String& fileName)
{
    // Spaces and dots each become one underscore, ASCII letters, digits and underscores stay, and
    // every other character is dropped without a replacement. "Mono Moon.olv" becomes
    // "Mono_Moon_olv", and a name with " & " in it keeps two underscores in a row, one for each
    // space.
    juce::String name;
    for (auto c : fileName)
    {
        if (c == ' ' || c == '.')
            name += '_';
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            name += c;
    }
    return name;
}

// Copies the resource into an owned block. An unknown name gives an empty block, which callers
// must tell apart from real content.
juce::MemoryBlock embeddedBytes (const juce::String& resourceName)
{
    int size = 0;
    const char* data = findEmbeddedResource (resourceName, size);
    return data != nullptr ? juce::MemoryBlock (data, (size_t) size) : juce::MemoryBlock();
}

// The size check makes a mistyped resource name fail here, where otherwise an empty block could
// match an empty file.
bool holdsEmbeddedBytes (const juce::File& file, const juce::String& resourceName)
{
    const auto bytes = embeddedBytes (resourceName);
    return bytes.getSize() > 0 && fileContentEquals (file, bytes.getData(), bytes.getSize());
}

// Searches all subfolders and tests the extension by hand, ignoring case, so the manifest and
// other non-preset files in the tree are not counted.
juce::StringArray presetFilesBelow (const juce::File& root)
{
    juce::StringArray paths;
    for (const auto& file : root.findChildFiles (juce::File::findFiles, true, "*"))
        if (file.getFileName().endsWithIgnoreCase (".olv"))
            paths.add (file.getRelativePathFrom (root));
    paths.sort (false);
    return paths;
}

// Each test gets its own temporary base folder with the preset root one level below it. That extra
// level lets a test notice a path such as "../x.olv" leaving the root, because it would land in
// base, which is still under the test's control.
class FactoryInstallTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root is only named here, not created. The passes have to create it themselves, and
        // one test relies on its absence to put a plain file in its place.
        root = base.get().getChildFile ("Presets");
        manifest = root.getChildFile (".Olvrin-shipped-presets-v1.txt");
    }

    // Both passes as the library runs them, with the installation rewriting existing files.
    ShippedPresetSyncResult installAndSync (bool overwrite = true)
    {
        // Only the result of the synchronisation is returned. The installation runs first, so the
        // synchronisation normally meets files that already exist.
        installFactoryPresetFiles (root, entries, overwrite);
        return syncShippedPresets (root, entries);
    }

    juce::File preset (const juce::String& relative) const { return root.getChildFile (relative); }

    TempFolder base;
    juce::File root, manifest;
    const juce::Array<EmbeddedPresetEntry> entries = makeEmbeddedPresetEntries();
};

// The failure flag is process-wide and outlives a single pass, so a clean pass must also clear
// what an earlier failed one left set. The test with the blocked preset depends on this when it
// runs a second pass after the obstacle is gone.
void expectCleanPass (const ShippedPresetSyncResult& result)
{
    EXPECT_EQ (result.missingResources, 0);
    EXPECT_EQ (result.writeFailures, 0);
    EXPECT_EQ (result.deleteFailures, 0);
    EXPECT_TRUE (result.manifestWritten);
    EXPECT_FALSE (shippedPresetSyncFailed.load());
}
} // namespace

//==============================================================================
TEST (EmbeddedPresets, TableMatchesTheShippedFiles)
{
    ASSERT_EQ (embeddedFactoryPresets.size(), 139u);
    EXPECT_STREQ (embeddedFactoryPresets.back().resourceName, "Default_olv");
    EXPECT_STREQ (embeddedFactoryPresets.back().relativePath, "Factory/Default.olv");

    std::map<juce::String, int> perCategory;
    juce::StringArray categoriesInOrder;

    for (const auto& row : embeddedFactoryPresets)
    {
        const juce::String path (row.relativePath);
        const auto category = path.upToFirstOccurrenceOf ("/", false, false);
        const auto fileName = path.fromFirstOccurrenceOf ("/", false, false);
        ++perCategory[category];
        // Keeps the order of first appearance. Default.olv is the last row of the table, but its
        // category Factory was already met further up and so keeps its earlier place.
        categoriesInOrder.addIfNotAlreadyThere (category);

        // Checks the table against the independent naming rule, so a renamed preset whose row was
        // only half updated shows up here.
        EXPECT_EQ (juce::String (row.resourceName), expectedResourceName (fileName)) << path;
        EXPECT_TRUE (fileName.endsWith (".olv") && ! fileName.containsChar ('/')) << path;

        int size = 0;
        const char* data = BinaryData::getNamedResource (row.resourceName, size);
        // This has to be a fatal check, because the comparison with the source file below reads
        // through the pointer.
        ASSERT_NE (data, nullptr) << row.resourceName;
        EXPECT_STREQ (BinaryData::getNamedResourceOriginalFilename (row.resourceName), fileName.toRawUTF8());

        const auto source = sourcePresetFolder().getChildFile (path);
        EXPECT_TRUE (fileContentEquals (source, data, (size_t) size)) << path;
    }

    // The loop above proves that each row has a matching source file. This count covers the other
    // direction: a preset added to the source folder but not to the table makes the number differ.
    EXPECT_EQ (presetFilesBelow (sourcePresetFolder()).size(), 139);

    const juce::StringArray expectedCategories (factoryPresetCategories.data(), (int) factoryPresetCategories.size());
    EXPECT_EQ (categoriesInOrder, expectedCategories);
    // The category list itself must be in alphabetical order, ignoring case. Together with the
    // comparison above, this means the table introduces its categories alphabetically too.
    auto sorted = expectedCategories;
    sorted.sort (true);
    EXPECT_EQ (sorted, expectedCategories);

    for (const auto& [category, count] : perCategory)
    {
        // The counts add up to the table size: 9 + 9 + 11 is 29, and the remaining 110 presets are
        // eleven categories of 10, which makes 139. Adding or removing a preset means changing
        // this line as well as the totals of 139 in the other tests.
        const int expected = (category == "Bass" || category == "Space & Width") ? 9 : category == "Factory" ? 11 : 10;
        EXPECT_EQ (count, expected) << category;
    }
}

TEST (EmbeddedPresets, ResourcesAreFoundByName)
{
    int size = -1;
    EXPECT_NE (findEmbeddedResource ("Default_olv", size), nullptr);
    // The exact byte size of the embedded default preset, so any edit to that file, even to its
    // whitespace, has to be followed here.
    EXPECT_EQ (size, 1517);

    size = -1;
    EXPECT_NE (BinaryData::getNamedResource ("CE_Oneish_olv", size), nullptr);
    EXPECT_GE (size, 1474);
    EXPECT_LE (size, 1517);

    for (auto* missing : { "", "Nope_olv", "default_olv", "Default.olv" })
    {
        // Starting from -1 proves that a failed lookup really writes 0 to the size and does not
        // just leave it alone. The names show that the lookup is case-sensitive and wants the
        // resource name, not the file name.
        size = -1;
        EXPECT_EQ (findEmbeddedResource (missing, size), nullptr) << missing;
        EXPECT_EQ (size, 0) << missing;
    }
}

TEST (EmbeddedPresets, PathsAreNormalisedAndCheckedBeforeUse)
{
    // Normalising trims outer whitespace, turns backslashes into slashes, drops leading slashes
    // and collapses runs of slashes into one. In the second row the C++ escapes stand for
    // \Bass\\Mono Moon.olv.
    const std::pair<const char*, const char*> paths[] {
        { "  Bass/Mono Moon.olv  ", "Bass/Mono Moon.olv" },
        { "\\Bass\\\\Mono Moon.olv", "Bass/Mono Moon.olv" },
        { "///Bass//Sub///x.olv", "Bass/Sub/x.olv" },
        { "", "" },
    };
    for (const auto& [text, expected] : paths)
        EXPECT_EQ (normalisePresetPath (text), expected) << text;

    // A shippable path needs both a folder and a file name. Two dots in a row are refused
    // anywhere, even inside a name such as "a..b.olv", and so is a drive prefix. The User folder
    // is refused in any case, but as a whole folder name, so "Users/x.olv" passes.
    const std::pair<const char*, bool> shippable[] {
        { "Bass/Mono Moon.olv", true },
        { "Bass/Sub/x.olv", true },
        { "Users/x.olv", true },
        { "", false },
        { "Loose.olv", false },
        { "Bass/", false },
        { "../x.olv", false },
        { "Bass/../../x.olv", false },
        { "Bass/a..b.olv", false },
        { "C:/x.olv", false },
        { "User/x.olv", false },
        { "user/x.olv", false },
    };
    for (const auto& [path, expected] : shippable)
        EXPECT_EQ (isShippablePresetPath (path), expected) << path;
}

//==============================================================================
TEST_F (FactoryInstallTest, FreshProfileGetsEveryPresetAndAFullManifest)
{
    ParameterOnlyProcessor processor;
    // Constructing the library runs the installation and the synchronisation, so everything
    // checked below is already on disk when the constructor returns.
    PresetLibrary library (processor.tree, "Tarvolo", base.get());
    const auto libraryRoot = library.rootFolder;

    EXPECT_TRUE (factoryPresetsWrittenThisProcess.load());
    EXPECT_FALSE (shippedPresetSyncFailed.load());
    EXPECT_TRUE (libraryRoot.getChildFile ("User").isDirectory());
    for (auto* category : factoryPresetCategories)
        EXPECT_TRUE (libraryRoot.getChildFile (category).isDirectory()) << category;

    EXPECT_EQ (presetFilesBelow (libraryRoot).size(), 139);
    for (const auto& row : embeddedFactoryPresets)
        EXPECT_TRUE (holdsEmbeddedBytes (libraryRoot.getChildFile (row.relativePath), row.resourceName)) << row.relativePath;

    const auto text = libraryRoot.getChildFile (".Olvrin-shipped-presets-v1.txt").loadFileAsString();
    ASSERT_TRUE (text.endsWith ("\n"));
    EXPECT_FALSE (text.contains ("\r"));
    juce::StringArray lines;
    // The manifest ends with a newline, and splitting it as it stands would add an empty last
    // token and give 140 lines. Exactly one character is dropped, so a stray blank line at the end
    // would still be noticed.
    lines.addTokens (text.dropLastCharacters (1), "\n", {});
    ASSERT_EQ (lines.size(), 139);

    juce::StringArray expected;
    for (const auto& row : embeddedFactoryPresets)
        expected.add (row.relativePath);
    // The manifest is in natural sort order, not table order, where Factory/Default.olv comes
    // last.
    expected.sortNatural();
    EXPECT_EQ (lines, expected);
    EXPECT_EQ (lines[0], "Bass/Bass Micro Shift.olv");
    EXPECT_EQ (lines[138], "Vocals/Whisper Doubler.olv");

    EXPECT_TRUE (temporaryFilesBelow (libraryRoot).isEmpty());
}

TEST_F (FactoryInstallTest, NextInstanceRestoresEditedAndMissingFilesButNotUserPresets)
{
    ParameterOnlyProcessor processor;
    const auto first = std::make_unique<PresetLibrary> (processor.tree, "Tarvolo", base.get());
    const auto presetRoot = first->rootFolder;

    const auto edited = presetRoot.getChildFile ("Bass/Mono Moon.olv");
    ASSERT_TRUE (edited.replaceWithText ("hand edited"));
    ASSERT_TRUE (presetRoot.getChildFile ("Guitar/Dream Arp.olv").deleteFile());
    const auto mine = presetRoot.getChildFile ("User/Mine.olv");
    ASSERT_TRUE (writeText (mine, "my own preset"));
    // This file sits in a factory folder but is not in the manifest. Deletion works from the names
    // listed there, not from what the folder holds, so the file must survive.
    const auto extra = presetRoot.getChildFile ("Bass/My Extra.olv");
    ASSERT_TRUE (writeText (extra, "user file in a factory folder"));

    // The first library has already taken the process-wide flag, so this one's installation leaves
    // existing files alone. It is the synchronisation that puts the edited preset back.
    PresetLibrary second (processor.tree, "Tarvolo", base.get());

    EXPECT_TRUE (holdsEmbeddedBytes (edited, "Mono_Moon_olv"));
    EXPECT_TRUE (holdsEmbeddedBytes (presetRoot.getChildFile ("Guitar/Dream Arp.olv"), "Dream_Arp_olv"));
    EXPECT_EQ (mine.loadFileAsString(), "my own preset");
    EXPECT_EQ (extra.loadFileAsString(), "user file in a factory folder");
    EXPECT_FALSE (shippedPresetSyncFailed.load());
}

TEST_F (FactoryInstallTest, OnlyTheOverwritingInstallationReplacesExistingFiles)
{
    expectCleanPass (installAndSync());

    const auto edited = preset ("Drums/Hat Shimmer.olv");
    const auto removed = preset ("Vocals/Vocal Swarm.olv");
    ASSERT_TRUE (edited.replaceWithText ("edited"));
    ASSERT_TRUE (removed.deleteFile());

    // Without overwriting, the installation only fills gaps: the edited file stays as it is while
    // the deleted one comes back.
    installFactoryPresetFiles (root, entries, false);
    EXPECT_EQ (edited.loadFileAsString(), "edited");
    EXPECT_TRUE (holdsEmbeddedBytes (removed, "Vocal_Swarm_olv"));

    installFactoryPresetFiles (root, entries, true);
    EXPECT_TRUE (holdsEmbeddedBytes (edited, "Hat_Shimmer_olv"));
    EXPECT_TRUE (temporaryFilesBelow (root).isEmpty());
}

TEST_F (FactoryInstallTest, FirstLibraryOfTheProcessClaimsTheRewrite)
{
    ParameterOnlyProcessor processor;
    PresetLibrary library (processor.tree, "Tarvolo", base.get());
    const auto edited = library.rootFolder.getChildFile ("Factory/Soft Glue.olv");

    // The constructor above has already taken the flag, or found it taken. Clearing it recreates
    // the state at process start, so the next call is the one that claims it.
    factoryPresetsWrittenThisProcess.store (false);

    ASSERT_TRUE (edited.replaceWithText ("edited"));
    library.installFactoryPresets();          // claims the flag and rewrites
    EXPECT_TRUE (factoryPresetsWrittenThisProcess.load());
    EXPECT_TRUE (holdsEmbeddedBytes (edited, "Soft_Glue_olv"));

    ASSERT_TRUE (edited.replaceWithText ("edited again"));
    library.installFactoryPresets();          // flag already taken: existing files stay
    EXPECT_EQ (edited.loadFileAsString(), "edited again");

    // Other tests in this process share the flag and expect it to be taken, so it is left that
    // way.
    factoryPresetsWrittenThisProcess.store (true);
}

TEST_F (FactoryInstallTest, DroppedPresetOfAnOldManifestIsDeleted)
{
    expectCleanPass (installAndSync());

    const auto dropped = preset ("Bass/Old Name.olv");
    const auto droppedCr = preset ("Drums/Old Beat.olv");
    const auto userListed = preset ("User/x.olv");
    // Seen from the root, "../x.olv" points at exactly this file, so a deletion that escaped the
    // root would be caught.
    const auto outside = base.get().getChildFile ("x.olv");
    const auto unlisted = preset ("Bass/Not Listed.olv");
    for (const auto& f : { dropped, droppedCr, userListed, outside, unlisted })
        ASSERT_TRUE (writeText (f, "old"));

    // Old manifests may hold any line ending and untidy paths: this one mixes CRLF, a lone CR and
    // LF. Bass/Old Name.olv is listed twice, the second time padded and with backslashes, and its
    // second mention must not count as a failed deletion. The User, parent-folder and folderless
    // entries must be ignored.
    auto oldManifest = manifest.loadFileAsString();
    oldManifest << "Bass/Old Name.olv\r\n" << "Drums/Old Beat.olv\r" << "User/x.olv\n" << "../x.olv\n"
                << "  \\Bass\\Old Name.olv  \n" << "Loose.olv\n\n";
    // The null line-ending argument makes JUCE write the text unchanged. Its default would turn
    // every ending into CRLF, losing the mix built above and breaking the exact manifest
    // comparisons in the tests below.
    ASSERT_TRUE (manifest.replaceWithText (oldManifest, false, false, nullptr));

    expectCleanPass (syncShippedPresets (root, entries));

    EXPECT_FALSE (dropped.exists());
    EXPECT_FALSE (droppedCr.exists());
    EXPECT_EQ (userListed.loadFileAsString(), "old");
    EXPECT_EQ (outside.loadFileAsString(), "old");
    EXPECT_EQ (unlisted.loadFileAsString(), "old");

    // A clean pass writes the manifest anew from the current table, so ignored entries vanish from
    // it along with the deleted ones.
    const auto text = manifest.loadFileAsString();
    EXPECT_FALSE (text.contains ("Old Name"));
    EXPECT_FALSE (text.contains ("User/"));
    juce::StringArray lines;
    lines.addTokens (text, "\n", {});
    lines.removeEmptyStrings();
    EXPECT_EQ (lines.size(), 139);
}

TEST_F (FactoryInstallTest, UnwritableFactoryFileCountsOneFailureAndKeepsTheManifest)
{
    expectCleanPass (installAndSync());

    // A folder where a preset should be cannot be replaced, as root or not.
    const auto blocked = preset ("Bass/Mono Moon.olv");
    ASSERT_TRUE (blocked.deleteFile());
    // Writing a file below the preset's path turns that path into a folder.
    ASSERT_TRUE (writeText (blocked.getChildFile ("keep.txt"), "keep"));

    const auto dropped = preset ("Bass/Old Name.olv");
    ASSERT_TRUE (writeText (dropped, "old"));
    const auto oldManifest = manifest.loadFileAsString() + "Bass/Old Name.olv\n";
    ASSERT_TRUE (manifest.replaceWithText (oldManifest, false, false, nullptr));

    const auto result = syncShippedPresets (root, entries);
    EXPECT_EQ (result.writeFailures, 1);
    EXPECT_EQ (result.missingResources, 0);
    EXPECT_EQ (result.deleteFailures, 0);
    EXPECT_FALSE (result.manifestWritten);
    EXPECT_TRUE (shippedPresetSyncFailed.load());

    EXPECT_TRUE (dropped.existsAsFile());               // no deletions after a failure
    // The old manifest must survive a failed pass, because it is the only record that Bass/Old
    // Name.olv was once shipped. If it were rewritten now, no later pass would know to delete that
    // file.
    EXPECT_EQ (manifest.loadFileAsString(), oldManifest);
    EXPECT_EQ (blocked.getChildFile ("keep.txt").loadFileAsString(), "keep");
    EXPECT_TRUE (temporaryFilesBelow (root).isEmpty());

    // Once the obstacle is gone the next pass is clean and does the deletion.
    blocked.deleteRecursively();
    expectCleanPass (syncShippedPresets (root, entries));
    EXPECT_FALSE (dropped.exists());
}

TEST_F (FactoryInstallTest, ReadOnlyFactoryFileCountsOneFailure)
{
    expectCleanPass (installAndSync());

    const auto readOnly = preset ("Vocals/Ballad Halo.olv");
    // The text differs from the embedded bytes, so the check at the end can tell whether the file
    // was rewritten.
    ASSERT_TRUE (readOnly.replaceWithText ("edited and locked"));
    const auto oldManifest = manifest.loadFileAsString() + "Bass/Old Name.olv\n";
    ASSERT_TRUE (manifest.replaceWithText (oldManifest, false, false, nullptr));
    ASSERT_TRUE (writeText (preset ("Bass/Old Name.olv"), "old"));

    giveToNobody (base.get());
    ::chmod (readOnly.getFullPathName().toRawUTF8(), 0444);

    const auto presetRoot = root;
    const auto& list = entries;
    // Permission bits do not hold root back, so the pass has to run as an unprivileged user for
    // the read-only file to matter. The results come back as plain integers in the order missing,
    // write failures, delete failures, manifest written, failure flag; { 0, 1, 0, 0, 1 } is thus
    // one write failure with no new manifest.
    const auto outcome = runUnprivileged ([presetRoot, &list] {
        const auto r = syncShippedPresets (presetRoot, list);
        return std::vector<int> { r.missingResources, r.writeFailures, r.deleteFailures, r.manifestWritten ? 1 : 0,
                                  shippedPresetSyncFailed.load() ? 1 : 0 };
    });

    if (! outcome.has_value())
        GTEST_SKIP() << "cannot run a step as an unprivileged user here";

    EXPECT_EQ (*outcome, (std::vector<int> { 0, 1, 0, 0, 1 }));
    EXPECT_EQ (readOnly.loadFileAsString(), "edited and locked");
    EXPECT_TRUE (preset ("Bass/Old Name.olv").existsAsFile());
    EXPECT_EQ (manifest.loadFileAsString(), oldManifest);
}

TEST_F (FactoryInstallTest, MissingResourceBlocksDeletionsAndTheManifest)
{
    expectCleanPass (installAndSync());
    const auto dropped = preset ("Bass/Old Name.olv");
    ASSERT_TRUE (writeText (dropped, "old"));
    const auto oldManifest = manifest.loadFileAsString() + "Bass/Old Name.olv\n";
    ASSERT_TRUE (manifest.replaceWithText (oldManifest, false, false, nullptr));

    auto withMissing = entries;
    // The path is shippable, so only the resource lookup can fail. That is why it is counted as a
    // missing resource and not as a write failure.
    withMissing.add ({ "No_Such_Preset_olv", "Bass/No Such Preset.olv" });

    const auto result = syncShippedPresets (root, withMissing);
    EXPECT_EQ (result.missingResources, 1);
    EXPECT_EQ (result.writeFailures, 0);
    EXPECT_FALSE (result.manifestWritten);
    EXPECT_TRUE (shippedPresetSyncFailed.load());
    EXPECT_TRUE (dropped.existsAsFile());
    EXPECT_EQ (manifest.loadFileAsString(), oldManifest);
    EXPECT_FALSE (preset ("Bass/No Such Preset.olv").exists());
}

TEST_F (FactoryInstallTest, ResourceIsAlsoFoundByItsOriginalFileName)
{
    juce::Array<EmbeddedPresetEntry> byFileName;
    // The synchronisation also accepts the original file name, ignoring case, although
    // findEmbeddedResource itself refuses such names. There is no installation before it here, so
    // this also shows that the synchronisation alone can fill a new root.
    byFileName.add ({ "mono moon.OLV", "Bass/Mono Moon.olv" });
    expectCleanPass (syncShippedPresets (root, byFileName));
    EXPECT_TRUE (holdsEmbeddedBytes (preset ("Bass/Mono Moon.olv"), "Mono_Moon_olv"));
    EXPECT_EQ (manifest.loadFileAsString(), "Bass/Mono Moon.olv\n");
}

TEST_F (FactoryInstallTest, UnshippablePathsAreCountedAndNeverWritten)
{
    // All three rows name a real resource, so only their paths can be at fault: the reserved User
    // folder, a step out of the root, and a file without a folder. Each one counts as a write
    // failure.
    const juce::Array<EmbeddedPresetEntry> bad {
        EmbeddedPresetEntry { "Default_olv", "User/Default.olv" },
        EmbeddedPresetEntry { "Default_olv", "../Default.olv" },
        EmbeddedPresetEntry { "Default_olv", "Loose.olv" },
    };

    const auto result = syncShippedPresets (root, bad);
    EXPECT_EQ (result.writeFailures, 3);
    EXPECT_FALSE (result.manifestWritten);
    EXPECT_TRUE (shippedPresetSyncFailed.load());
    EXPECT_FALSE (preset ("User/Default.olv").exists());
    EXPECT_FALSE (base.get().getChildFile ("Default.olv").exists());
    EXPECT_FALSE (preset ("Loose.olv").exists());
}

TEST_F (FactoryInstallTest, UnusableRootOrManifestIsAFailure)
{
    ASSERT_TRUE (writeText (root, "a file where the root should be"));
    auto result = syncShippedPresets (root, entries);
    // An unusable root counts as one failure for the whole pass, not as one for each of the 139
    // presets.
    EXPECT_EQ (result.writeFailures, 1);
    EXPECT_FALSE (result.manifestWritten);
    EXPECT_TRUE (shippedPresetSyncFailed.load());

    installFactoryPresetFiles (root, entries, true);   // does nothing
    EXPECT_EQ (root.loadFileAsString(), "a file where the root should be");

    result = syncShippedPresets (juce::File(), entries);
    EXPECT_EQ (result.writeFailures, 1);
    EXPECT_TRUE (shippedPresetSyncFailed.load());

    root.deleteFile();
    // This also creates the root again, as the parent of the manifest's folder.
    ASSERT_TRUE (writeText (manifest.getChildFile ("inside.txt"), "x"));   // a folder in the manifest's place
    result = syncShippedPresets (root, entries);
    EXPECT_EQ (result.missingResources, 0);
    // The single failure is the manifest itself. The presets are written before it, so all 139 are
    // in place even though the pass as a whole has failed.
    EXPECT_EQ (result.writeFailures, 1);
    EXPECT_FALSE (result.manifestWritten);
    EXPECT_TRUE (shippedPresetSyncFailed.load());
    EXPECT_EQ (presetFilesBelow (root).size(), 139);   // the presets themselves were written
}

//==============================================================================
TEST_F (FactoryInstallTest, EveryFactoryPresetLoadsIntoRange)
{
    ParameterOnlyProcessor processor;
    PresetLibrary library (processor.tree, "Tarvolo", base.get());
    library.controlsLocked = false;

    for (const auto& row : embeddedFactoryPresets)
    {
        // Drops the four characters of ".olv", because the library resolves presets by a key
        // without extension: "Bass/Mono Moon.olv" becomes "Bass/Mono Moon".
        const auto key = juce::String (row.relativePath).dropLastCharacters (4);
        const auto file = library.resolvePresetFile (key);
        ASSERT_TRUE (library.loadPresetFile (file)) << key;

        const auto state = processor.tree.copyState();
        EXPECT_EQ (paramIdsInOrder (state).size(), 39) << key;
        for (auto* parameter : processor.getParameters())
        {
            // The ID and the value range belong to the ranged parameter class, not to the base
            // class that getParameters returns.
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            const auto value = valueOf (processor.tree, ranged->paramID);
            const auto& range = ranged->getNormalisableRange();
            EXPECT_TRUE (std::isfinite (value) && value >= range.start && value <= range.end) << key << " " << ranged->paramID;
        }
    }
}

TEST_F (FactoryInstallTest, DefaultPresetHoldsTheInitialState)
{
    ParameterOnlyProcessor processor;
    PresetLibrary library (processor.tree, "Tarvolo", base.get());
    library.controlsLocked = false;

    const auto file = library.resolvePresetFile ("Factory/Default");
    ASSERT_TRUE (file.existsAsFile());
    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<TarvoloParams>\n"));

    // Moves two controls away from the preset's values of 1 and 0 first, so the checks below prove
    // that loading sets them and do not merely see untouched defaults.
    setValue (processor.tree, "mix", 0.3f);
    setValue (processor.tree, "hpf", 300.0f);
    ASSERT_TRUE (library.loadPresetFile (file));

    // Values as written in the file, snapped to each parameter's step.
    const std::pair<const char*, float> expected[] {
        { "bypassOn", 0.0f }, { "powerOne", 1.0f }, { "phaseOne", 0.0f }, { "timeOne", 0.0f },
        { "waveformOne", 0.0f }, { "tarvOne", 1.0f }, { "rateOne", 0.1f }, { "rateBpmOne", 0.6667f },
        { "depthOne", 1.0f }, { "detuneOne", 0.5f }, { "reactOne", 0.0f }, { "spaceOne", 5.0f },
        { "swirlOne", 0.1f }, { "panOne", 0.0f }, { "levelOne", 0.0f }, { "powerTwo", 1.0f },
        { "phaseTwo", 0.0f }, { "timeTwo", 0.0f }, { "waveformTwo", 1.0f }, { "tarvTwo", 0.0f },
        { "rateTwo", 0.4609f }, { "rateBpmTwo", 0.6667f }, { "depthTwo", 1.0f }, { "detuneTwo", 0.5f },
        { "reactTwo", 0.0f }, { "spaceTwo", 16.0f }, { "swirlTwo", 0.23f }, { "panTwo", 0.0f },
        { "levelTwo", 0.0f }, { "level", 0.0f }, { "mix", 1.0f }, { "depth", 0.0f }, { "tilt", 0.0f },
        { "sat", 0.0f }, { "width", 1.0f }, { "hpf", 0.0f }, { "lpf", 20001.0f }, { "vintage", 0.0f },
        { "safeLimiterMode", 1.0f },
    };

    // The list covers all 39 parameters. The tolerance is absolute up to a magnitude of 1 and
    // relative above it: 0.0001 for a rate of 0.1, but about 2 for the lpf value of 20001.
    for (const auto& [id, value] : expected)
        EXPECT_NEAR (valueOf (processor.tree, id), value, 1e-4f * std::max (1.0f, std::abs (value))) << id;
}
