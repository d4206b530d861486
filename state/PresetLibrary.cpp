/*
 * Turns preset keys into files below one root folder and moves parameter state between those files
 * and the live tree. A load runs from bytes to text to XML to a tree, each stage able to refuse,
 * and touches the live parameters only in its last step. A save takes a copy of the live state,
 * completes it and reports a failed step as a code. Keys as listPresets returns them lead back to
 * a path through resolvePresetFile. The constructor sets up the folders before installing presets,
 * and an empty root means there are none.
 */
#include "PresetLibrary.h"

#include "../processor/ParameterTable.h"
#include "AtomicFileWriter.h"
#include "FactoryPresets.h"
#include "ParameterSanitising.h"

#include <cmath>

namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };
const juce::Identifier isStateAProperty { "isStateA" };

// While controlsLocked is set, loadPresetFile keeps the live entries of these instead of the
// preset's.
constexpr std::array<const char*, 4> lockedControlIds { ParamId::level, ParamId::mix, ParamId::depth, ParamId::tilt };

juce::File presetRootBelow (const juce::File& base, const juce::String& productFolderName)
{
    if (base == juce::File())
        return {};
    return base.getChildFile ("Olvrin").getChildFile (productFolderName).getChildFile ("Presets");
}

juce::File childOrEmpty (const juce::File& root, const char* name)
{
    return root == juce::File() ? juce::File() : root.getChildFile (name);
}

// Temporary files of an interrupted write: ".Name_temp1a2b3c4d.olv".
bool isHiddenTemporaryFile (const juce::File& file)
{
    const auto name = file.getFileNameWithoutExtension();
    if (! name.startsWithChar ('.'))
        return false;

    // The last marker counts, so a preset whose own name holds "_temp" is still read correctly.
    // For ".Name_temp1a2b3c4d" the marker is at 5 and the tail from 10 is "1a2b3c4d";
    // ".Notes_template" leaves "late", which has letters outside the set, and stays listed.
    const auto marker = name.lastIndexOf ("_temp");
    if (marker < 0)
        return false;

    const auto tail = name.substring (marker + 5);
    return tail.isNotEmpty() && tail.containsOnly ("0123456789abcdefABCDEF ()");
}

// Reads at most maxPresetFileBytes + 1 bytes, so that neither a huge file nor a device that never
// ends is read whole; anything longer than the limit is refused.
bool readPresetText (const juce::File& file, juce::String& text)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;

    juce::MemoryBlock bytes;
    // The one extra byte tells a file of exactly 1048576 bytes, which is accepted, from a longer
    // one, without asking for the file's size.
    stream.readIntoMemoryBlock (bytes, (ssize_t) maxPresetFileBytes + 1);
    if ((juce::int64) bytes.getSize() > maxPresetFileBytes)
        return false;

    text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    return true;
}

// True when every "&" starts one of the five predefined references or a character reference of
// a valid code point. The framework's parser reads any other "&...;" that begins with "<" as
// markup from a temporary string and then reads past its end.
bool hasOnlyPlainReferences (const juce::String& text)
{
    for (int start = text.indexOfChar ('&'); start >= 0; start = text.indexOfChar (start + 1, '&'))
    {
        const auto end = text.indexOfChar (start + 1, ';');
        // The longest needed forms, "&#x10FFFF;" and "&#1114111;", have the ";" 9 places after the
        // "&". The limit of 10 admits one leading zero and keeps the digits few enough that the
        // number cannot overflow.
        if (end < 0 || end - start > 10)
            return false;

        const auto name = text.substring (start + 1, end);
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
            continue;

        if (! name.startsWithChar ('#') || name.length() < 2)
            return false;

        const bool hex = name[1] == 'x' || name[1] == 'X';
        const auto digits = name.substring (hex ? 2 : 1);
        if (digits.isEmpty() || ! digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789"))
            return false;

        const auto code = hex ? digits.getHexValue64() : digits.getLargeIntValue();
        if (code < 1 || code > 0x10ffff)
            return false;
    }
    return true;
}

// Parses a whole document from text, so that the parser has no files to open. The framework's
// parser expands the entities of a document type declaration and would read any file one names
// (a device that never ends exhausts memory); presets never declare one, so such text is refused.
//
// The parser never returns from a processing instruction followed by text inside an element,
// so none may follow the declaration. It also takes any "</" as the end of the root element, so
// a file cut off inside its closing tag would load; a preset must end with a complete tag.
std::unique_ptr<juce::XmlElement> parsePresetText (const juce::String& text)
{
    // The declaration is cut off so that its own "<?" does not count; any later one, even a second
    // declaration, then refuses the text.
    auto body = text.trimStart();
    if (body.startsWith ("<?xml"))
        body = body.fromFirstOccurrenceOf ("?>", false, false);

    if (text.containsIgnoreCase ("<!DOCTYPE") || body.contains ("<?") || ! text.trimEnd().endsWithChar ('>')
        || ! hasOnlyPlainReferences (text))
        return nullptr;

    juce::XmlDocument document (text);
    return document.getDocumentElement();
}

juce::ValueTree firstParamWithId (const juce::ValueTree& tree, const juce::String& id)
{
    for (const auto& child : tree)
        if (child.getType() == paramType && child.getProperty (idProperty).toString() == id)
            return child;
    return {};
}

void removeParamsWithId (juce::ValueTree& tree, const juce::String& id)
{
    // Runs downwards so that a removal does not shift the children still to be visited, and goes
    // on after a match to take repeats as well.
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        const auto child = tree.getChild (i);
        if (child.getType() == paramType && child.getProperty (idProperty).toString() == id)
            tree.removeChild (i, nullptr);
    }
}
} // namespace

//==============================================================================
PresetLibrary::PresetLibrary (juce::AudioProcessorValueTreeState& tree, const juce::String& productFolderName)
    : PresetLibrary (tree, productFolderName,
                     juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory))
{
}

// Members are initialised in the order the class declares them, so rootFolder must be declared
// before the two folders built from it.
PresetLibrary::PresetLibrary (juce::AudioProcessorValueTreeState& tree, const juce::String& productFolderName,
                              const juce::File& applicationDataFolder)
    : parameters (tree),
      rootFolder (presetRootBelow (applicationDataFolder, productFolderName)),
      factoryFolder (childOrEmpty (rootFolder, "Factory")),
      userFolder (childOrEmpty (rootFolder, "User"))
{
    if (rootFolder != juce::File())
    {
        rootFolder.createDirectory();
        factoryFolder.createDirectory();
        userFolder.createDirectory();
    }

    installFactoryPresets();
    syncShippedPresets (rootFolder, makeEmbeddedPresetEntries());
}

//==============================================================================
juce::File PresetLibrary::resolvePresetFile (const juce::String& key) const
{
    if (rootFolder == juce::File())
        return {};

    // For " /User//Pad.olv" the steps give "/User//Pad.olv", "/User//Pad", "User//Pad" and
    // "User/Pad", so differently written keys reach one file. Leading slashes must go because
    // getChildFile takes an absolute path in place of the folder.
    auto text = key.trim().replaceCharacter ('\\', '/');

    if (text.endsWithIgnoreCase (".olv"))
        text = text.dropLastCharacters (4).trim();

    while (text.startsWithChar ('/'))
        text = text.substring (1);

    while (text.contains ("//"))
        text = text.replace ("//", "/");

    // Refuses ".." anywhere, also inside a name such as "A..B", and ":" because a drive letter
    // would make the path absolute.
    if (text.isEmpty() || text.contains ("..") || text.containsChar (':'))
        return {};

    // A bare name is tried in the user folder first, so a user preset hides a factory one of the
    // same name. Only existing files are returned here, while a key with a slash may name a file
    // yet to be written, which saveUserPreset needs.
    if (! text.containsChar ('/'))
    {
        const auto userCandidate = userFolder.getChildFile (text + ".olv");
        if (userCandidate.existsAsFile())
            return userCandidate;

        const auto factoryCandidate = factoryFolder.getChildFile (text + ".olv");
        if (factoryCandidate.existsAsFile())
            return factoryCandidate;

        return {};
    }

    const auto candidate = rootFolder.getChildFile (text + ".olv");
    return candidate.isAChildOf (rootFolder) ? candidate : juce::File();
}

juce::StringArray PresetLibrary::listPresets() const
{
    juce::StringArray keys;
    if (rootFolder == juce::File() || ! rootFolder.isDirectory())
        return keys;

    // The wildcard is case-sensitive here, so every file is looked at.
    const auto files = rootFolder.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::noCycles);

    for (const auto& file : files)
    {
        if (! file.getFileName().endsWithIgnoreCase (".olv") || isHiddenTemporaryFile (file))
            continue;

        auto key = file.getRelativePathFrom (rootFolder).replaceCharacter ('\\', '/');
        key = key.dropLastCharacters (4);

        // A file lying directly in the root gives a key without a slash, which resolvePresetFile
        // would look for in the other two folders, so it is not listed.
        if (key.isNotEmpty() && key.containsChar ('/'))
            keys.add (key);
    }

    keys.sort (true);
    return keys;
}

//==============================================================================
bool PresetLibrary::loadPresetFile (const juce::File& file)
{
    if (file == juce::File() || ! file.existsAsFile())
        return false;

    juce::String text;
    if (! readPresetText (file, text))
        return false;

    const auto element = parsePresetText (text);
    if (element == nullptr)
        return false;

    if (! validatePresetElement (*element, parameters))
        return false;

    element->deleteAllTextElements();   // white space only, after validation; trees hold no text
    auto loaded = juce::ValueTree::fromXml (*element);
    if (! loaded.isValid())
        return false;

    loaded.removeProperty (isStateAProperty, nullptr);

    if (! normalisePresetTree (loaded, parameters))
        return false;

    ensureAllParamEntries (loaded);
    sanitisePresetValues (loaded);

    if (controlsLocked)
    {
        // Copied in after the values were sanitised, so live entries are kept exactly as they
        // stand. The preset's entry goes only once a live one is found, so no id is left without
        // an entry.
        const auto live = parameters.copyState();
        for (auto* id : lockedControlIds)
        {
            const auto current = firstParamWithId (live, id);
            if (! current.isValid())
                continue;
            removeParamsWithId (loaded, id);
            loaded.appendChild (current.createCopy(), nullptr);
        }
    }

    // Every refusal lies above this line, so a failed load leaves the live parameters as they
    // were.
    parameters.replaceState (loaded);
    return true;
}

//==============================================================================
PresetResult PresetLibrary::saveUserPreset (const juce::String& typedName, juce::String& savedKey)
{
    // Empty after every failure; it is filled in only once the file is known to be on disk.
    savedKey.clear();

    juce::String cleanName, error;
    if (! sanitisePresetName (typedName, cleanName, error))
        return PresetResult::failure (1, error.isNotEmpty() ? error : juce::String (PresetMessages::nameUnusable));

    // A preset of the same name is not looked for, so a caller that wants to warn before replacing
    // one has to check first.
    const auto key = "User/" + cleanName;
    const auto file = resolvePresetFile (key);
    if (file == juce::File() || userFolder == juce::File() || ! file.isAChildOf (userFolder))
        return PresetResult::failure (1, PresetMessages::invalidUserPath);

    const auto written = writePresetFile (file);
    if (! written.wasOk())
        return written;

    if (! (file.existsAsFile() && file.getSize() > 0))
        return PresetResult::failure (6, PresetMessages::saveFailed);

    savedKey = key;
    return PresetResult::ok();
}

PresetResult PresetLibrary::ensurePresetParentDirectory (const juce::File& file)
{
    if (file == juce::File())
        return PresetResult::failure (2, PresetMessages::parentDirectoryFailed);

    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && ! (folder.createDirectory().wasOk() && folder.isDirectory()))
        return PresetResult::failure (2, PresetMessages::parentDirectoryFailed);

    // A read-only preset is left alone, as it would be where replacing it is refused outright.
    if (! folder.hasWriteAccess() || (file.existsAsFile() && ! file.hasWriteAccess()))
        return PresetResult::failure (3, PresetMessages::writeAccessDenied);

    return PresetResult::ok();
}

PresetResult PresetLibrary::writePresetFile (const juce::File& file)
{
    const auto ready = ensurePresetParentDirectory (file);
    if (! ready.wasOk())
        return ready;

    // A deep copy that first takes up pending parameter changes, so removing and adding entries
    // below does not touch the live tree.
    auto state = parameters.copyState();
    state.removeProperty (isStateAProperty, nullptr);
    ensureAllParamEntries (state);

    const auto xml = state.createXml();
    if (xml == nullptr)
        return PresetResult::failure (7, PresetMessages::serialiseFailed);

    const auto bytes = serialisePresetXml (*xml);

    // Codes are shared: 6 stands for a failed replace, a failed verify and the last check of
    // saveUserPreset, so only the message tells them apart. Without a default case a compiler can
    // warn about an enumerator not handled here.
    switch (writeFileAtomicallyWithStatus (file, bytes.getData(), bytes.getSize()))
    {
        case AtomicWriteStatus::ok:                return PresetResult::ok();
        case AtomicWriteStatus::noData:            return PresetResult::failure (7, PresetMessages::serialiseFailed);
        case AtomicWriteStatus::folderUnavailable: return PresetResult::failure (2, PresetMessages::parentDirectoryFailed);
        case AtomicWriteStatus::accessDenied:      return PresetResult::failure (3, PresetMessages::writeAccessDenied);
        case AtomicWriteStatus::openFailed:        return PresetResult::failure (4, PresetMessages::temporaryOpenFailed);
        case AtomicWriteStatus::writeFailed:       return PresetResult::failure (5, PresetMessages::temporaryWriteFailed);
        case AtomicWriteStatus::replaceFailed:     return PresetResult::failure (6, PresetMessages::replaceFailed);
        case AtomicWriteStatus::verifyFailed:      return PresetResult::failure (6, PresetMessages::missingAfterCommit);
    }

    return PresetResult::failure (6, PresetMessages::replaceFailed);
}

//==============================================================================
void PresetLibrary::ensureParamEntry (juce::ValueTree& tree, const juce::String& id) const
{
    // Searches every depth, so a nested entry also counts as present and no second one is
    // appended. An id without a parameter adds nothing.
    if (findParamEntry (tree, id))
        return;

    if (auto* parameter = parameters.getParameter (id))
        SlotTree::appendDefaultEntry (tree, *parameter);
}

void PresetLibrary::ensureAllParamEntries (juce::ValueTree& tree) const
{
    ensureParamEntry (tree, ParamId::bypassOn);
    for (auto* id : trackedParameterIds)
        ensureParamEntry (tree, id);
}

void PresetLibrary::sanitisePresetValues (juce::ValueTree& tree) const
{
    SlotTree::sanitiseParamValues (parameters, tree);
}

//==============================================================================
void PresetLibrary::installFactoryPresets()
{
    bool expected = false;
    // Only the call that flips the flag from false to true overwrites: three calls in a row get
    // true, false, false, and calls from different threads still yield a single true. The variable
    // expected is needed because a failed exchange writes the current value into it.
    const bool overwrite = factoryPresetsWrittenThisProcess.compare_exchange_strong (expected, true);
    installFactoryPresetFiles (rootFolder, makeEmbeddedPresetEntries(), overwrite);
}
