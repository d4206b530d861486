/*
 * Holds the table of embedded presets and puts them on disk under a root folder in two ways.
 * installFactoryPresetFiles writes missing files, or all of them on request, and reports nothing.
 * syncShippedPresets makes the shipped files equal the embedded bytes, removes files that the
 * previous manifest lists but the new set does not, and then rewrites the manifest. Both take an
 * entry list such as makeEmbeddedPresetEntries builds, fetch the bytes from BinaryData and write
 * through the atomic file writer. The outcome of a sync is also kept in a process-wide atomic
 * flag.
 */
#include "FactoryPresets.h"

#include "AtomicFileWriter.h"

#include <BinaryData.h>

std::atomic<bool> factoryPresetsWrittenThisProcess { false };
// Holds the outcome of the latest sync only: a later success clears an earlier failure.
std::atomic<bool> shippedPresetSyncFailed { false };

// These match the folder parts of the paths in embeddedFactoryPresets. The array size is fixed by
// numFactoryCategories, so a list shorter than that would end in null pointers.
const std::array<const char*, numFactoryCategories> factoryPresetCategories {
    "Bass", "Classic Chorus", "Creative FX", "Drums", "Factory", "Feedbackers", "Guitar",
    "Keys & Synths", "Mix Tools", "Rhythmic BPM", "Space & Width", "Studio Doublers",
    "Vintage & LoFi", "Vocals"
};

// Each row pairs a BinaryData resource name with the path below the root folder, category first.
// The resource name is an identifier and cannot be derived back into the file name: "CE
// One-ish.olv" is stored as CE_Oneish_olv, without its hyphen. Adding or removing a row means
// changing numFactoryPresets as well, since a missing row would leave null pointers. Removing or
// renaming a path also makes the next complete sync delete the old file, if the manifest lists it.
const std::array<EmbeddedPresetRow, numFactoryPresets> embeddedFactoryPresets { {
    { "Bass_Micro_Shift_olv", "Bass/Bass Micro Shift.olv" },
    { "Bass_Safe_Width_olv", "Bass/Bass Safe Width.olv" },
    { "Dark_BBD_Bass_olv", "Bass/Dark BBD Bass.olv" },
    { "Fuzz_Bass_Double_olv", "Bass/Fuzz Bass Double.olv" },
    { "Mono_Moon_olv", "Bass/Mono Moon.olv" },
    { "Pick_Bass_Growl_olv", "Bass/Pick Bass Growl.olv" },
    { "Rubber_Low_End_olv", "Bass/Rubber Low End.olv" },
    { "Synth_Bass_Liquid_olv", "Bass/Synth Bass Liquid.olv" },
    { "Wide_Top_Bass_olv", "Bass/Wide Top Bass.olv" },
    { "Blue_Rack_Chorus_olv", "Classic Chorus/Blue Rack Chorus.olv" },
    { "CE_Oneish_olv", "Classic Chorus/CE One-ish.olv" },
    { "Dimension_Button_olv", "Classic Chorus/Dimension Button.olv" },
    { "Juno_Bath_olv", "Classic Chorus/Juno Bath.olv" },
    { "Memory_Chorus_olv", "Classic Chorus/Memory Chorus.olv" },
    { "Plain_Jane_Chorus_olv", "Classic Chorus/Plain Jane Chorus.olv" },
    { "Purple_Mod_Box_olv", "Classic Chorus/Purple Mod Box.olv" },
    { "Slow_Ensemble_olv", "Classic Chorus/Slow Ensemble.olv" },
    { "TriChorus_Felt_olv", "Classic Chorus/Tri-Chorus Felt.olv" },
    { "Wide_Clean_Chorus_olv", "Classic Chorus/Wide Clean Chorus.olv" },
    { "Alien_Choir_olv", "Creative FX/Alien Choir.olv" },
    { "Black_Hole_Chords_olv", "Creative FX/Black Hole Chords.olv" },
    { "Broken_Dreamer_olv", "Creative FX/Broken Dreamer.olv" },
    { "Carousel_Teeth_olv", "Creative FX/Carousel Teeth.olv" },
    { "Crystal_Swarm_olv", "Creative FX/Crystal Swarm.olv" },
    { "Ghost_Circus_olv", "Creative FX/Ghost Circus.olv" },
    { "Pitch_Mosquitoes_olv", "Creative FX/Pitch Mosquitoes.olv" },
    { "Robot_Moths_olv", "Creative FX/Robot Moths.olv" },
    { "Underwater_Tarv_olv", "Creative FX/Underwater Tarv.olv" },
    { "Wormhole_Spin_olv", "Creative FX/Wormhole Spin.olv" },
    { "Breakbeat_Wobble_olv", "Drums/Breakbeat Wobble.olv" },
    { "Crunch_Bus_Mod_olv", "Drums/Crunch Bus Mod.olv" },
    { "Drum_Room_Widen_olv", "Drums/Drum Room Widen.olv" },
    { "Hat_Shimmer_olv", "Drums/Hat Shimmer.olv" },
    { "Kick_Safe_Doubler_olv", "Drums/Kick Safe Doubler.olv" },
    { "LoFi_Drum_Melt_olv", "Drums/LoFi Drum Melt.olv" },
    { "Parallel_Drum_Cloud_olv", "Drums/Parallel Drum Cloud.olv" },
    { "Percussion_Carousel_olv", "Drums/Percussion Carousel.olv" },
    { "Snare_Width_Pop_olv", "Drums/Snare Width Pop.olv" },
    { "Tom_Galaxy_olv", "Drums/Tom Galaxy.olv" },
    { "Clean_Doubler_olv", "Factory/Clean Doubler.olv" },
    { "Default_Big_Tarv_olv", "Factory/Default Big Tarv.olv" },
    { "Big_Stereo_Bloom_olv", "Factory/Big Stereo Bloom.olv" },
    { "Instant_Width_olv", "Factory/Instant Width.olv" },
    { "Micro_Shift_olv", "Factory/Micro Shift.olv" },
    { "Mono_Friendly_olv", "Factory/Mono Friendly.olv" },
    { "Soft_Glue_olv", "Factory/Soft Glue.olv" },
    { "Subtle_Liquid_olv", "Factory/Subtle Liquid.olv" },
    { "Warm_Helper_olv", "Factory/Warm Helper.olv" },
    { "Wide_Boi_olv", "Factory/Wide Boi.olv" },
    { "Almost_Runaway_olv", "Feedbackers/Almost Runaway.olv" },
    { "BBD_Feedback_Duel_olv", "Feedbackers/BBD Feedback Duel.olv" },
    { "Controlled_Madness_olv", "Feedbackers/Controlled Madness.olv" },
    { "Dark_Infiniteish_olv", "Feedbackers/Dark Infinite-ish.olv" },
    { "Noisy_Cloud_Return_olv", "Feedbackers/Noisy Cloud Return.olv" },
    { "Radio_Feedbacker_olv", "Feedbackers/Radio Feedbacker.olv" },
    { "Safe_Feedback_Bloom_olv", "Feedbackers/Safe Feedback Bloom.olv" },
    { "Space_Looper_Tarv_olv", "Feedbackers/Space Looper Tarv.olv" },
    { "Swirl_Monster_99_olv", "Feedbackers/Swirl Monster 99.olv" },
    { "Velvet_Feedback_Pad_olv", "Feedbackers/Velvet Feedback Pad.olv" },
    { "Aloha_Wobble_olv", "Guitar/Aloha Wobble.olv" },
    { "Clean_Strat_Swim_olv", "Guitar/Clean Strat Swim.olv" },
    { "Dirty_Mono_Chorus_olv", "Guitar/Dirty Mono Chorus.olv" },
    { "Dream_Arp_olv", "Guitar/Dream Arp.olv" },
    { "Funk_Chop_Tarv_olv", "Guitar/Funk Chop Tarv.olv" },
    { "Guitar_Cloud_olv", "Guitar/Guitar Cloud.olv" },
    { "Indie_Warble_olv", "Guitar/Indie Warble.olv" },
    { "Shoegaze_Width_olv", "Guitar/Shoegaze Width.olv" },
    { "Small_Amp_Spread_olv", "Guitar/Small Amp Spread.olv" },
    { "Tape_Pedal_Thick_olv", "Guitar/Tape Pedal Thick.olv" },
    { "ARP_Swirl_olv", "Keys & Synths/ARP Swirl.olv" },
    { "Crystal_Keys_olv", "Keys & Synths/Crystal Keys.olv" },
    { "DX_Glass_olv", "Keys & Synths/DX Glass.olv" },
    { "Juno_Cloud_olv", "Keys & Synths/Juno Cloud.olv" },
    { "Mono_Synth_Stereo_olv", "Keys & Synths/Mono Synth Stereo.olv" },
    { "Organ_Leslieish_olv", "Keys & Synths/Organ Leslie-ish.olv" },
    { "Pad_Ocean_olv", "Keys & Synths/Pad Ocean.olv" },
    { "Pluck_Halo_olv", "Keys & Synths/Pluck Halo.olv" },
    { "Rhodes_Dream_olv", "Keys & Synths/Rhodes Dream.olv" },
    { "Wurlitzer_Warmth_olv", "Keys & Synths/Wurlitzer Warmth.olv" },
    { "Acoustic_Width_Tool_olv", "Mix Tools/Acoustic Width Tool.olv" },
    { "Backing_Vox_Glue_olv", "Mix Tools/Backing Vox Glue.olv" },
    { "Bright_Edge_Widen_olv", "Mix Tools/Bright Edge Widen.olv" },
    { "Dark_Side_Thick_olv", "Mix Tools/Dark Side Thick.olv" },
    { "Highpassed_Motion_olv", "Mix Tools/Highpassed Motion.olv" },
    { "Lowpassed_Thickener_olv", "Mix Tools/Lowpassed Thickener.olv" },
    { "Master_Tiny_Lift_olv", "Mix Tools/Master Tiny Lift.olv" },
    { "Mono_To_Stereo_Soft_olv", "Mix Tools/Mono To Stereo Soft.olv" },
    { "Parallel_Width_Tool_olv", "Mix Tools/Parallel Width Tool.olv" },
    { "Vintage_Safety_Net_olv", "Mix Tools/Vintage Safety Net.olv" },
    { "BPM_Motion_Width_olv", "Rhythmic BPM/BPM Motion Width.olv" },
    { "Dotted_Eighth_Wash_olv", "Rhythmic BPM/Dotted Eighth Wash.olv" },
    { "Fast_Square_Chop_olv", "Rhythmic BPM/Fast Square Chop.olv" },
    { "One_Bar_Slow_Sea_olv", "Rhythmic BPM/One Bar Slow Sea.olv" },
    { "Quarter_Pulse_olv", "Rhythmic BPM/Quarter Pulse.olv" },
    { "Random_Clock_Garden_olv", "Rhythmic BPM/Random Clock Garden.olv" },
    { "Sixteenth_Flicker_olv", "Rhythmic BPM/Sixteenth Flicker.olv" },
    { "Syncopated_Tri_olv", "Rhythmic BPM/Syncopated Tri.olv" },
    { "Triplet_Flutter_olv", "Rhythmic BPM/Triplet Flutter.olv" },
    { "Two_Bar_Drift_olv", "Rhythmic BPM/Two Bar Drift.olv" },
    { "Bathroom_Satellite_olv", "Space & Width/Bathroom Satellite.olv" },
    { "Cathedral_Chorus_olv", "Space & Width/Cathedral Chorus.olv" },
    { "Cloud_Tunnel_olv", "Space & Width/Cloud Tunnel.olv" },
    { "Endless_Plate_Fake_olv", "Space & Width/Endless Plate Fake.olv" },
    { "Halo_Pad_Aux_olv", "Space & Width/Halo Pad Aux.olv" },
    { "Hazy_Chamber_olv", "Space & Width/Hazy Chamber.olv" },
    { "Nebula_Spread_olv", "Space & Width/Nebula Spread.olv" },
    { "Small_Room_Motion_olv", "Space & Width/Small Room Motion.olv" },
    { "Wide_Canyon_olv", "Space & Width/Wide Canyon.olv" },
    { "ADT_Velvet_olv", "Studio Doublers/ADT Velvet.olv" },
    { "Glossy_Doubler_olv", "Studio Doublers/Glossy Doubler.olv" },
    { "Lazy_Tape_Stack_olv", "Studio Doublers/Lazy Tape Stack.olv" },
    { "Nashville_Double_olv", "Studio Doublers/Nashville Double.olv" },
    { "Pop_Vox_Width_olv", "Studio Doublers/Pop Vox Width.olv" },
    { "Slap_Choir_olv", "Studio Doublers/Slap Choir.olv" },
    { "Stereo_Micro_Spread_olv", "Studio Doublers/Stereo Micro Spread.olv" },
    { "Tape_Double_30_IPS_olv", "Studio Doublers/Tape Double 30 IPS.olv" },
    { "Thick_Center_Double_olv", "Studio Doublers/Thick Center Double.olv" },
    { "Vocal_Double_Left_Right_olv", "Studio Doublers/Vocal Double Left Right.olv" },
    { "Aged_Ensemble_olv", "Vintage & LoFi/Aged Ensemble.olv" },
    { "AM_Radio_Swim_olv", "Vintage & LoFi/AM Radio Swim.olv" },
    { "Broken_BBD_olv", "Vintage & LoFi/Broken BBD.olv" },
    { "Cassette_Chorus_olv", "Vintage & LoFi/Cassette Chorus.olv" },
    { "Cheap_Plastic_Chorus_olv", "Vintage & LoFi/Cheap Plastic Chorus.olv" },
    { "Dark_Tape_Curl_olv", "Vintage & LoFi/Dark Tape Curl.olv" },
    { "Dusty_Rack_olv", "Vintage & LoFi/Dusty Rack.olv" },
    { "Oil_Can_Choir_olv", "Vintage & LoFi/Oil Can Choir.olv" },
    { "Rusty_Mod_Box_olv", "Vintage & LoFi/Rusty Mod Box.olv" },
    { "Warbling_VHS_olv", "Vintage & LoFi/Warbling VHS.olv" },
    { "Adlib_Ghosts_olv", "Vocals/Adlib Ghosts.olv" },
    { "Airy_Hook_Widener_olv", "Vocals/Airy Hook Widener.olv" },
    { "Ballad_Halo_olv", "Vocals/Ballad Halo.olv" },
    { "Choir_Blanket_olv", "Vocals/Choir Blanket.olv" },
    { "Dark_Verse_Double_olv", "Vocals/Dark Verse Double.olv" },
    { "Lead_Vox_Silk_olv", "Vocals/Lead Vox Silk.olv" },
    { "Rap_Stack_Tight_olv", "Vocals/Rap Stack Tight.olv" },
    { "Telephone_Pair_olv", "Vocals/Telephone Pair.olv" },
    { "Vocal_Swarm_olv", "Vocals/Vocal Swarm.olv" },
    { "Whisper_Doubler_olv", "Vocals/Whisper Doubler.olv" },
    { "Default_olv", "Factory/Default.olv" },
} };

// Converts the fixed table into the list form that install and sync accept, in table order, with
// storage reserved once up front.
juce::Array<EmbeddedPresetEntry> makeEmbeddedPresetEntries()
{
    juce::Array<EmbeddedPresetEntry> entries;
    entries.ensureStorageAllocated ((int) embeddedFactoryPresets.size());
    for (const auto& row : embeddedFactoryPresets)
        entries.add ({ row.resourceName, row.relativePath });
    return entries;
}

// Finds a resource by its exact BinaryData name. The pointer refers to data built into the binary,
// so callers must not free it. size is positive only when a pointer is returned and is 0 in every
// other case.
const char* findEmbeddedResource (const juce::String& resourceName, int& size)
{
    size = 0;
    if (resourceName.isEmpty())
        return nullptr;

    int found = 0;
    const char* data = BinaryData::getNamedResource (resourceName.toRawUTF8(), found);
    if (data == nullptr || found <= 0)
        return nullptr;

    size = found;
    return data;
}

namespace
{
// The resource of an entry, looked up by name and else by an original file name equal to it.
const char* findEntryResource (const juce::String& resourceName, int& size)
{
    if (auto* data = findEmbeddedResource (resourceName, size))
        return data;

    // originalFilenames and namedResourceList run in parallel, so index i gives the resource name
    // for a matching file name. An entry named "Mono Moon.olv" can thus still find its data when
    // that is an original file name. The letter case is ignored and the first match decides, even
    // if its lookup then fails.
    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        if (resourceName.equalsIgnoreCase (BinaryData::originalFilenames[i]))
            return findEmbeddedResource (BinaryData::namedResourceList[i], size);

    size = 0;
    return nullptr;
}

bool ensureFolder (const juce::File& folder)
{
    // An existing folder passes without an attempt to create it; otherwise createDirectory also
    // makes missing parent folders.
    return folder.isDirectory() || (folder.createDirectory().wasOk() && folder.isDirectory());
}
} // namespace

void setShippedPresetSyncFlag (const ShippedPresetSyncResult& result)
{
    // Relaxed order is enough because the flag stands alone: no other data is handed to a reader
    // through it.
    shippedPresetSyncFailed.store (result.failed(), std::memory_order_relaxed);
}

// Brings a path from the table or from a manifest line into one form, so that the two can be
// compared as text. For example, "\Bass\\Mono Moon.olv" first becomes "/Bass//Mono Moon.olv", then
// loses its leading slash, and ends as "Bass/Mono Moon.olv".
juce::String normalisePresetPath (const juce::String& text)
{
    auto path = text.trim().replaceCharacter ('\\', '/');
    while (path.startsWithChar ('/'))
        path = path.substring (1);
    // One pass is not enough for longer runs: three slashes become two, and only the next pass
    // leaves one.
    while (path.contains ("//"))
        path = path.replace ("//", "/");
    return path;
}

// Decides which paths sync may write or delete, and expects the output of normalisePresetPath, as
// backslashes are not looked for here. A path needs a folder and a file name, so "Default.olv"
// alone is refused. Refusing ".." and ":" keeps out parent steps and drive letters; the test is on
// plain text, so a file name with two dots in a row is refused too. Paths under "User/", in any
// letter case, are excluded so that sync leaves that folder's presets alone.
bool isShippablePresetPath (const juce::String& normalisedPath)
{
    return normalisedPath.isNotEmpty()
        && normalisedPath.containsChar ('/')
        && ! normalisedPath.endsWithChar ('/')
        && ! normalisedPath.contains ("..")
        && ! normalisedPath.containsChar (':')
        && ! normalisedPath.startsWithIgnoreCase ("User/");
}

// Works entry by entry on a best-effort basis: an entry with no data, a path outside the root or a
// failed write does not stop the others, and the caller is not told. Unlike sync, it looks
// resources up by exact name only, takes the relative path as given and neither reads nor writes
// the manifest.
void installFactoryPresetFiles (const juce::File& rootFolder, const juce::Array<EmbeddedPresetEntry>& entries,
                                bool overwriteExisting)
{
    if (rootFolder == juce::File() || ! ensureFolder (rootFolder))
        return;

    // These two folders are made even when no entry belongs in them; the other category folders
    // appear when the atomic writer creates the parent of a target.
    ensureFolder (rootFolder.getChildFile ("Factory"));
    ensureFolder (rootFolder.getChildFile ("User"));

    AtomicWriteOptions options;
    options.temporaryFileOptions = juce::TemporaryFile::useHiddenFile;
    options.bufferSize = 8192;

    for (const auto& entry : entries)
    {
        int size = 0;
        const char* data = findEmbeddedResource (entry.resourceName, size);
        if (data == nullptr || size <= 0)
            continue;

        const auto target = rootFolder.getChildFile (entry.relativePath);
        // getChildFile resolves ".." and accepts absolute paths, so the result is checked to lie
        // below the root before anything is written.
        if (! target.isAChildOf (rootFolder))
            continue;

        // Without overwriteExisting, a preset already on disk stays as it is, even if its content
        // differs from the embedded one. With it, the file is rewritten without a comparison.
        if (! overwriteExisting && target.existsAsFile())
            continue;

        writeFileAtomicallyWithStatus (target, data, (size_t) size, options);
    }
}

// Runs in three stages: write the presets, delete the stale ones, write the manifest. Each stage
// starts only if the earlier ones had no failure, while within the first two a failure is counted
// and the loop goes on. Running it again after a partial failure is how the rest gets done, since
// files that already match are skipped.
ShippedPresetSyncResult syncShippedPresets (const juce::File& rootFolder, const juce::Array<EmbeddedPresetEntry>& entries)
{
    ShippedPresetSyncResult result;

    if (rootFolder == juce::File() || ! ensureFolder (rootFolder) || ! rootFolder.hasWriteAccess())
    {
        // An unusable root counts as a single write failure, although no preset was tried, and the
        // flag is set here because this return bypasses the one at the end.
        result.writeFailures = 1;
        setShippedPresetSyncFlag (result);
        return result;
    }

    const auto manifest = rootFolder.getChildFile (shippedPresetManifestName);
    juce::StringArray oldList;
    // Without a manifest the old list stays empty, so nothing is deleted: only files that an
    // earlier sync recorded can be treated as stale.
    if (manifest.existsAsFile())
        oldList.addLines (manifest.loadFileAsString());

    juce::StringArray newList;

    for (const auto& entry : entries)
    {
        const auto path = normalisePresetPath (entry.relativePath);
        if (! isShippablePresetPath (path))
        {
            ++result.writeFailures;
            continue;
        }

        // The path is listed before its data is looked up or written. That is harmless, because
        // any failure further down keeps newList from being used for deletion or for the manifest.
        // Two entries with the same path are listed once.
        newList.addIfNotAlreadyThere (path, false);

        int size = 0;
        const char* data = findEntryResource (entry.resourceName, size);
        if (data == nullptr || size <= 0)
        {
            ++result.missingResources;
            continue;
        }

        const auto target = rootFolder.getChildFile (path);
        if (! target.isAChildOf (rootFolder))
        {
            ++result.writeFailures;
            continue;
        }

        // Files that already match are not written again, so a repeated sync leaves them and their
        // modification times alone. A shipped preset that was edited in place differs from the
        // embedded bytes and is replaced.
        if (fileContentEquals (target, data, (size_t) size))
            continue;

        // The writer confirms only the size of the target, so the content is read back and
        // compared before the entry counts as done.
        const bool written = writeFileAtomically (target, data, (size_t) size)
                          && fileContentEquals (target, data, (size_t) size);
        if (! written)
            ++result.writeFailures;
    }

    // Stale files go only once every current preset is in place. If a preset moved to another
    // folder and its new copy could not be written, the old copy therefore survives.
    if (result.missingResources == 0 && result.writeFailures == 0)
    {
        // With an old list of A, B and a new list of B, C, only A is deleted.
        for (const auto& line : oldList)
        {
            const auto path = normalisePresetPath (line);
            // The manifest is a text file that can be changed by hand, so its lines pass the same
            // path test as the entries. Blank lines normalise to an empty path and drop out here,
            // and a line under "User/" never leads to a deletion.
            if (! isShippablePresetPath (path) || newList.contains (path, false))
                continue;

            const auto stale = rootFolder.getChildFile (path);
            // A stale file that is already gone is not a failure; only a refused deletion is
            // counted.
            if (stale.isAChildOf (rootFolder) && stale.existsAsFile() && ! stale.deleteFile())
                ++result.deleteFailures;
        }
    }

    // After a failed deletion the old manifest must stay, because it alone records the stale path.
    // Writing the new list now would forget that path, and no later sync would try to delete the
    // file again.
    if (result.missingResources == 0 && result.writeFailures == 0 && result.deleteFailures == 0)
    {
        // Sorting makes the manifest text independent of the order of the entries.
        newList.sortNatural();
        auto text = newList.joinIntoString ("\n");
        if (! newList.isEmpty())
            text << "\n";

        // getNumBytesAsUTF8 leaves out the terminator, so no zero byte ends up in the file. If
        // this write fails, the old manifest normally remains and the next sync goes through the
        // same list again; files deleted in this run are then simply found missing.
        result.manifestWritten = writeFileAtomically (manifest, text.toRawUTF8(), text.getNumBytesAsUTF8());
        if (! result.manifestWritten)
            ++result.writeFailures;
    }

    // Set only after the manifest step, so that a failure there reaches the flag as well.
    setShippedPresetSyncFlag (result);
    return result;
}
