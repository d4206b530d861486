/*
 * Turns the slots and settings of the processor into one binary XML block for the host, and back.
 * Saving refreshes the current slot from the live parameters, copies both slot blocks out and
 * writes them as Base64 text beside their keys, masks and baselines. Loading has two stages:
 * readSlotRecord builds a staging record per slot, then setStateInformation swaps the records in,
 * applies the current one and stores the metadata. Both directions hold stateLock throughout and
 * take slotStateSpinLock inside it just for copying or swapping blocks.
 */
#include "../processor/TarvoloAudioProcessor.h"

#include "HostStateChunk.h"
#include "PresetFiles.h"
#include "PresetLibrary.h"

#include <cmath>
#include <limits>

// The host state chunk: TarvoloState with both slots, their baselines, keys and masks, the
// flags and the developer record; also the bare parameter tree of older versions.

namespace
{
// One bit per tracked parameter: three parameters would give (1 << 3) - 1 = 7, binary 111. The
// count must stay below 64, because shifting a 64-bit value by 64 is undefined.
constexpr juce::uint64 trackedBitsMask = (juce::uint64 (1) << numTrackedParameters) - 1;
const char* const stateTag = "TarvoloState";
const char* const slotLetters[2] = { "A", "B" };

const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

// Limits finite values to the float range before the cast, as converting a larger double is
// undefined: 1e39 becomes about 3.4e38. NaN and infinities pass through unchanged in kind.
float toFloatSaturated (double value) noexcept
{
    if (! std::isfinite (value))
        return (float) value;
    return (float) juce::jlimit ((double) -std::numeric_limits<float>::max(),
                                 (double) std::numeric_limits<float>::max(), value);
}

enum class ChunkForm
{
    full,
    older
};

// The slot state element: the root itself in the older form, else the decoded STATE_ child.
std::unique_ptr<juce::XmlElement> findSlotSource (const juce::XmlElement& root, ChunkForm form, const juce::String& letter)
{
    // Both slots get a copy of the same root here, so an older chunk gives A and B the same state
    // and the letter plays no part.
    if (form == ChunkForm::older)
        return std::make_unique<juce::XmlElement> (root);

    const auto* child = findChildIgnoringCase (root, "STATE_" + letter);
    if (child == nullptr)
        return {};

    juce::MemoryBlock block;
    if (! decodeBase64Block (child->getAllSubText(), block))
        return {};

    return parseBinaryXml (block.getData(), block.getSize());
}

// Steps that fill one slot's staging record; a failed step leaves the record without state.
void readSlotRecord (TarvoloAudioProcessor& processor, const juce::XmlElement& root, ChunkForm form, int slot,
                     SlotRecord& record, bool& olderBypass)
{
    auto& parameters = processor.parameters;
    const juce::String letter (slotLetters[slot]);

    const auto source = findSlotSource (root, form, letter);
    if (source == nullptr || ! validatePresetElement (*source, parameters))
        return;

    auto tree = juce::ValueTree::fromXml (*source);
    if (! tree.isValid())
        return;

    // Read before normalisation and stripping work on the tree. Both slot passes see the same
    // root, so the second pass arrives at the same value. Without a numeric entry olderBypass
    // keeps the caller's false.
    if (form == ChunkForm::older)
    {
        const auto bypassEntry = tree.getChildWithProperty ("id", "bypassOn");
        double value = 0.0;
        if (bypassEntry.isValid() && isNumericText (bypassEntry.getProperty ("value").toString(), value))
            if (auto* bypass = parameters.getParameter ("bypassOn"))
                olderBypass = snapToParameterRange (*bypass, toFloatSaturated (value)) > 0.5f;
    }

    if (! normalisePresetTree (tree, parameters, juce::StringArray { "bypassOn" }))
        return;

    TarvoloAudioProcessor::stripNonSlotProperties (tree);
    if (! processor.serialiseSlotTree (tree, record.stateBlock))
        return;

    // Set once parsing, normalising and serialising have all succeeded, so hasState implies a
    // non-empty stateBlock. Nothing after this point can make the record fail.
    record.stateTree = tree;
    record.hasState = true;

    // Fallback baseline, derived from the slot's own values, so a slot without a stored baseline
    // is compared with the state it was loaded with. Ids without a parameter keep 0.
    std::array<float, numTrackedParameters> candidate {};
    for (size_t i = 0; i < trackedParameterIds.size(); ++i)
    {
        const juce::String id (trackedParameterIds[i]);
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        // Tree values are in the parameter's own units while baselines are normalised. In a linear
        // range of 0 to 10, a stored 5 becomes 0.5. The default needs no conversion because
        // getDefaultValue is already normalised.
        const auto& range = parameter->getNormalisableRange();
        const auto entry = tree.getChildWithProperty ("id", id);
        const float normalised = entry.isValid()
                                     ? range.convertTo0to1 (range.snapToLegalValue (
                                           toFloatSaturated ((double) entry.getProperty ("value"))))
                                     : parameter->getDefaultValue();
        candidate[i] = processor.sanitiseParameterValue (id, normalised);
    }
    record.baseline = candidate;

    bool baselineRead = false;
    if (form == ChunkForm::full)
    {
        const auto pathAttribute = "preset" + letter + "Path";
        if (root.hasAttribute (pathAttribute))
            record.presetKey = root.getStringAttribute (pathAttribute);

        if (const auto* baselineChild = findChildIgnoringCase (root, "BASELINE_" + letter))
        {
            juce::MemoryBlock bytes;
            if (decodeBase64Block (baselineChild->getAllSubText(), bytes))
                baselineRead = processor.readBaselineRecord (record.baseline, bytes);
        }

        // Discards whatever a failed read has put into the baseline, so it is either wholly from
        // the record or wholly the fallback.
        if (! baselineRead)
            record.baseline = candidate;

        const auto maskName = "dirtyMask" + letter + "64";
        const auto olderMaskName = "dirtyMask" + letter;
        // Mask bits mean "differs from this baseline", so they are kept only together with the
        // baseline they were saved with. Otherwise hasDirtyMask stays false and the loader
        // recomputes or clears the mask.
        if (baselineRead && (root.hasAttribute (maskName) || root.hasAttribute (olderMaskName)))
        {
            record.dirtyMask = TarvoloAudioProcessor::readDirtyMaskAttribute (root, maskName, olderMaskName)
                             & trackedBitsMask;
            record.hasDirtyMask = true;
        }
    }
}
} // namespace

//==============================================================================
void TarvoloAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock lock (stateLock);

    const int current = currentSlot.load() <= 0 ? 0 : 1;
    const bool locked = presetLibrary == nullptr || presetLibrary->controlsLocked;

    juce::XmlElement root (stateTag);
    root.setAttribute ("isStateA", current == 0 ? "1" : "0");
    root.setAttribute ("controlsLocked", locked ? "1" : "0");
    root.setAttribute ("uiShortcutsEnabled", uiShortcutsEnabled ? "1" : "0");
    root.setAttribute ("globalBypassOn", bypassOnValue->load() > 0.5f ? "1" : "0");

    // Captured before the spin lock is taken, since copying and serialising the tree is too long
    // for other threads to spin on. The Base64 encoding below likewise works on private copies.
    juce::MemoryBlock live;
    captureSlotState (live);

    juce::MemoryBlock blocks[2];
    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        assignBlock (slotStates[current], live);
        assignBlock (blocks[0], slotStates[0]);
        assignBlock (blocks[1], slotStates[1]);
    }

    root.createNewChildElement ("STATE_A")->addTextElement (blocks[0].toBase64Encoding());
    root.createNewChildElement ("STATE_B")->addTextElement (blocks[1].toBase64Encoding());

    root.setAttribute ("presetAPath", slotPresetPaths[0]);
    root.setAttribute ("presetBPath", slotPresetPaths[1]);
    root.setAttribute ("dirtyMaskA64", uint64ToDecimal (slotDirtyMasks[0].load()));
    root.setAttribute ("dirtyMaskB64", uint64ToDecimal (slotDirtyMasks[1].load()));

    root.createNewChildElement ("BASELINE_A")->addTextElement (writeBaselineRecord (0).toBase64Encoding());
    root.createNewChildElement ("BASELINE_B")->addTextElement (writeBaselineRecord (1).toBase64Encoding());

    writeDeveloperState (root);

    root.setAttribute ("pluginVersion", "1.5.0");

    destData.reset();
    copyXmlToBinary (root, destData);
}

void TarvoloAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (stateLock);

    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = parseBinaryXml (data, (size_t) sizeInBytes);
    if (xml == nullptr)
        return;

    // Tags are compared ignoring case. A root that matches neither form is ignored and the
    // processor keeps its state.
    ChunkForm form;
    if (xml->getTagName().equalsIgnoreCase (stateTag))
        form = ChunkForm::full;
    else if (xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        form = ChunkForm::older;
    else
        return;

    // Staging area: a chunk rejected up to the last return below leaves slots, parameters and
    // flags as they were.
    SlotRecord records[2];
    bool olderBypass = false;
    for (int slot = 0; slot < 2; ++slot)
        readSlotRecord (*this, *xml, form, slot, records[slot], olderBypass);

    if (! records[0].hasState && ! records[1].hasState)
        return;

    int newCurrent = 0;
    if (form == ChunkForm::full)
        newCurrent = xml->getBoolAttribute ("isStateA", true) ? 0 : 1;
    // If the chosen slot could not be read, the other becomes current. With isStateA "1" but only
    // B readable, newCurrent goes from 0 to 1, and the loop below then fills A with a copy of B's
    // whole record, including key, baseline and mask.
    if (! records[newCurrent].hasState)
        newCurrent = 1 - newCurrent;

    for (int slot = 0; slot < 2; ++slot)
        if (! records[slot].hasState)
            records[slot] = records[1 - slot];

    // A full chunk without the attribute keeps the bypass value in force now.
    const bool bypass = form == ChunkForm::older
                            ? olderBypass
                            : xml->getBoolAttribute ("globalBypassOn", bypassOnValue->load() > 0.5f);

    // From here on the chunk is committed.
    suppressDirtyTracking (250);

    juce::MemoryBlock currentBlock;
    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        // After the swap the staging records hold the previous blocks, so the code below reads
        // just their keys, baselines and masks.
        slotStates[0].swapWith (records[0].stateBlock);
        slotStates[1].swapWith (records[1].stateBlock);
        assignBlock (currentBlock, slotStates[newCurrent]);
    }

    // Set before the parameters change, because parameterChanged uses currentSlot to choose which
    // slot's mask to update.
    currentSlot.store (newCurrent);

    if (presetLibrary != nullptr)
        presetLibrary->controlsLocked = form == ChunkForm::older || xml->getBoolAttribute ("controlsLocked", true);

    if (form == ChunkForm::full)
    {
        uiShortcutsEnabled = xml->getBoolAttribute ("uiShortcutsEnabled", true);
        restoreDeveloperState (*xml);
    }

    applySlotStateToParameters (currentBlock);

    // Set after the slot is applied, since applySlotStateToParameters carries the live bypassOn
    // over into the new tree.
    if (auto* bypassParameter = parameters.getParameter ("bypassOn"))
        bypassParameter->setValueNotifyingHost (bypass ? 1.0f : 0.0f);

    // Stored after the parameters have changed, so that the loaded masks replace anything the
    // parameter callbacks did to them.
    for (int slot = 0; slot < 2; ++slot)
    {
        const auto& record = records[slot];
        slotPresetPaths[slot] = record.presetKey;
        for (size_t i = 0; i < record.baseline.size(); ++i)
            slotBaselines[(size_t) slot][i].store (record.baseline[i], std::memory_order_relaxed);
        slotDirtyMasks[(size_t) slot].store (record.hasDirtyMask ? record.dirtyMask : 0);
        slotHasBaseline[(size_t) slot].store (true);
    }

    slotsInitialised = true;

    // A mask can be rebuilt only for the current slot, as the comparison uses the live parameters.
    // The other slot keeps the 0 stored above.
    if (! records[newCurrent].hasDirtyMask)
        recomputeDirtyMask (newCurrent);

    notifyStateChanged();
}

//==============================================================================
juce::uint64 TarvoloAudioProcessor::readDirtyMaskAttribute (const juce::XmlElement& element, const juce::String& name64,
                                                            const juce::String& olderName)
{
    // The 64-bit attribute wins whenever it is present, and the older one is then not consulted.
    // Neither present gives 0, which is why readSlotRecord checks for the attributes itself.
    if (element.hasAttribute (name64))
        return readUnsigned64Text (element.getStringAttribute (name64));
    if (element.hasAttribute (olderName))
        return readOlderMaskText (element.getStringAttribute (olderName));
    return 0;
}

void TarvoloAudioProcessor::writeDeveloperState (juce::XmlElement& stateElement)
{
    const juce::ScopedLock lock (developerStateLock);
    writeDeveloperStateElement (developerState, stateElement);
}

void TarvoloAudioProcessor::restoreDeveloperState (const juce::XmlElement& stateElement)
{
    // readDeveloperState takes the same lock again. That works because juce::CriticalSection is
    // re-entrant; a SpinLock here would deadlock.
    const juce::ScopedLock lock (developerStateLock);
    readDeveloperState (stateElement);
}

void TarvoloAudioProcessor::readDeveloperState (const juce::XmlElement& stateElement)
{
    const juce::ScopedLock lock (developerStateLock);
    readDeveloperStateElement (developerState, stateElement);
}

DeveloperState TarvoloAudioProcessor::getDeveloperState() const
{
    // The returned copy is made before the lock is released, so the caller gets a consistent
    // snapshot.
    const juce::ScopedLock lock (developerStateLock);
    return developerState;
}
