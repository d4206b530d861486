/*
 * Turns the two slots and the global switches into one binary XML block and back. Writing collects
 * everything under the lock and stores each block as base64 text. Reading has two stages: each
 * slot is first parsed, normalised and serialised into a local SlotRecord, and the commit starts
 * only if at least one record holds state. The commit swaps in the blocks, applies the current
 * slot to the parameters, sets the bypass separately, and then hands over keys, baselines and
 * masks. An older chunk holds a single state, which fills both slots.
 */
#include "HostStateCodec.h"

#include "DeveloperState.h"
#include "HostStateChunk.h"
#include "ParameterSanitising.h"
#include "PresetFiles.h"
#include "PresetLibrary.h"
#include "SlotStore.h"

namespace
{
const char* const stateTag = "TarvoloState";
const char* const slotLetters[2] = { "A", "B" };

const juce::XmlElement* findChildIgnoringCase (const juce::XmlElement& parent, const juce::String& tag)
{
    for (auto* child : parent.getChildIterator())
        if (child->getTagName().equalsIgnoreCase (tag))
            return child;
    return nullptr;
}

// Supplies the fallback for a full chunk without globalBypassOn, so that such a chunk keeps the
// bypass as it is. An absent parameter counts as off.
bool bypassIsOn (const juce::AudioProcessorValueTreeState& parameters)
{
    const auto* value = parameters.getRawParameterValue (ParamId::bypassOn);
    return value != nullptr && value->load() > 0.5f;
}

enum class ChunkForm
{
    // The root is a TarvoloState element with a STATE_ child for each slot.
    full,
    // The root is itself the parameter tree, named after the type of the live state.
    older
};

// The slot state element: the root itself in the older form, else the decoded STATE_ child.
std::unique_ptr<juce::XmlElement> findSlotSource (const juce::XmlElement& root, ChunkForm form, const juce::String& letter)
{
    // The caller owns the result, so the root is copied; both slots get the same content.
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
void readSlotRecord (juce::AudioProcessorValueTreeState& parameters, SlotStore& slots, const juce::XmlElement& root,
                     ChunkForm form, int slot, SlotRecord& record, bool& olderBypass)
{
    const juce::String letter (slotLetters[slot]);

    const auto source = findSlotSource (root, form, letter);
    if (source == nullptr || ! validatePresetElement (*source, parameters))
        return;

    auto tree = juce::ValueTree::fromXml (*source);
    if (! tree.isValid())
        return;

    // The older form keeps the bypass among its parameters. It has to be picked up here, because
    // stripNonSlotProperties removes that entry below. Text that is not numeric leaves olderBypass
    // unchanged.
    if (form == ChunkForm::older)
    {
        const auto bypassEntry = tree.getChildWithProperty ("id", ParamId::bypassOn);
        double value = 0.0;
        if (bypassEntry.isValid() && isNumericText (bypassEntry.getProperty ("value").toString(), value))
            if (auto* bypass = parameters.getParameter (ParamId::bypassOn))
                olderBypass = snapToParameterRange (*bypass, saturatingFloat (value)) > 0.5f;
    }

    if (! normalisePresetTree (tree, parameters, juce::StringArray { ParamId::bypassOn }))
        return;

    SlotTree::stripNonSlotProperties (tree);
    if (! slots.serialiseSlotTree (tree, record.stateBlock))
        return;

    // hasState is set only after the tree has been serialised, so a record that claims state also
    // has its block.
    record.stateTree = tree;
    record.hasState = true;

    // A baseline derived from the slot's own values, for chunks that bring no readable one. Values
    // are held in the 0 to 1 form; a tracked parameter without an entry in the tree takes its
    // default, and one the processor does not know stays at 0.
    std::array<float, numTrackedParameters> candidate {};
    for (size_t i = 0; i < trackedParameterIds.size(); ++i)
    {
        const juce::String id (trackedParameterIds[i]);
        auto* parameter = parameters.getParameter (id);
        if (parameter == nullptr)
            continue;

        const auto& range = parameter->getNormalisableRange();
        const auto entry = tree.getChildWithProperty ("id", id);
        const float normalised = entry.isValid()
                                     ? range.convertTo0to1 (range.snapToLegalValue (
                                           saturatingFloat ((double) entry.getProperty ("value"))))
                                     : parameter->getDefaultValue();
        candidate[i] = slots.sanitiseTracked ((int) i, normalised);
    }
    record.baseline = candidate;

    bool baselineRead = false;
    if (form == ChunkForm::full)
    {
        const auto pathAttribute = "preset" + letter + "Path";
        // Without the attribute the key stays at factoryDefaultKey, the record's initial value.
        if (root.hasAttribute (pathAttribute))
            record.presetKey = root.getStringAttribute (pathAttribute);

        if (const auto* baselineChild = findChildIgnoringCase (root, "BASELINE_" + letter))
        {
            juce::MemoryBlock bytes;
            if (decodeBase64Block (baselineChild->getAllSubText(), bytes))
                baselineRead = slots.readBaselineRecord (record.baseline, bytes);
        }

        // readBaselineRecord works directly on record.baseline, so the derived values are put back
        // when it reports failure.
        if (! baselineRead)
            record.baseline = candidate;

        const auto maskName = "dirtyMask" + letter + "64";
        const auto olderMaskName = "dirtyMask" + letter;
        // A mask tells how a slot differs from its baseline, so a stored mask is accepted only
        // along with the stored baseline. Otherwise hasDirtyMask stays false and the mask is
        // recomputed in read() if this slot becomes the current one.
        if (baselineRead && (root.hasAttribute (maskName) || root.hasAttribute (olderMaskName)))
        {
            record.dirtyMask = HostStateCodec::readDirtyMaskAttribute (root, maskName, olderMaskName)
                             & trackedBitsMask;
            record.hasDirtyMask = true;
        }
    }
}
} // namespace

//==============================================================================
void HostStateCodec::write (juce::MemoryBlock& destData)
{
    // Held to the end so that the blocks, keys, masks and baselines written below belong to the
    // same moment.
    const juce::ScopedLock lock (p.stateLock);

    // Any slot number above 0 counts as B, which keeps the isStateA flag to two cases.
    const int current = p.slots.getCurrentSlot() <= 0 ? 0 : 1;
    // With no library attached the controls are stored as locked, matching what read() assumes
    // when the attribute is missing.
    const bool locked = presetLibrary == nullptr || presetLibrary->controlsLocked;
    const auto* bypass = p.parameters.getRawParameterValue (ParamId::bypassOn);

    juce::XmlElement root (stateTag);
    root.setAttribute ("isStateA", current == 0 ? "1" : "0");
    root.setAttribute ("controlsLocked", locked ? "1" : "0");
    root.setAttribute ("uiShortcutsEnabled", p.uiShortcutsEnabled ? "1" : "0");
    root.setAttribute ("globalBypassOn", bypass != nullptr && bypass->load() > 0.5f ? "1" : "0");

    const auto blocks = p.slots.refreshAndCopyBlocks();
    root.createNewChildElement ("STATE_A")->addTextElement (blocks[0].toBase64Encoding());
    root.createNewChildElement ("STATE_B")->addTextElement (blocks[1].toBase64Encoding());

    root.setAttribute ("presetAPath", p.slots.getSlotPresetPath (0));
    root.setAttribute ("presetBPath", p.slots.getSlotPresetPath (1));
    root.setAttribute ("dirtyMaskA64", uint64ToDecimal (p.slots.getDirtyMask (0)));
    root.setAttribute ("dirtyMaskB64", uint64ToDecimal (p.slots.getDirtyMask (1)));

    root.createNewChildElement ("BASELINE_A")->addTextElement (p.slots.writeBaselineRecord (0).toBase64Encoding());
    root.createNewChildElement ("BASELINE_B")->addTextElement (p.slots.writeBaselineRecord (1).toBase64Encoding());

    p.developer.write (root);

    root.setAttribute ("pluginVersion", JucePlugin_VersionString);

    destData.reset();
    juce::AudioProcessor::copyXmlToBinary (root, destData);
}

void HostStateCodec::read (const void* data, int sizeInBytes)
{
    const juce::ScopedLock lock (p.stateLock);
    auto& parameters = p.parameters;

    if (data == nullptr || sizeInBytes <= 0)
        return;

    const auto xml = parseBinaryXml (data, (size_t) sizeInBytes);
    if (xml == nullptr)
        return;

    // The tag decides the form, ignoring case; a root with neither name ends the read before
    // anything has been changed.
    ChunkForm form;
    if (xml->getTagName().equalsIgnoreCase (stateTag))
        form = ChunkForm::full;
    else if (xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        form = ChunkForm::older;
    else
        return;

    SlotRecord records[2];
    bool olderBypass = false;
    for (int slot = 0; slot < 2; ++slot)
        readSlotRecord (parameters, p.slots, *xml, form, slot, records[slot], olderBypass);

    if (! records[0].hasState && ! records[1].hasState)
        return;

    // Slot A is the default, both for an older chunk and for a full one without isStateA.
    int newCurrent = 0;
    if (form == ChunkForm::full)
        newCurrent = xml->getBoolAttribute ("isStateA", true) ? 0 : 1;
    // Falls over to the slot that could be read: with isStateA "1" but only B readable, newCurrent
    // goes from 0 to 1. This must come before the copy below, after which both records have
    // hasState set.
    if (! records[newCurrent].hasState)
        newCurrent = 1 - newCurrent;

    // The unreadable slot becomes a full copy of the other, including its key, baseline and mask.
    // At least one record has state here, so the source is valid.
    for (int slot = 0; slot < 2; ++slot)
        if (! records[slot].hasState)
            records[slot] = records[1 - slot];

    // Settled before the slots are applied, since the fallback reads the live parameter.
    const bool bypass = form == ChunkForm::older
                            ? olderBypass
                            : xml->getBoolAttribute ("globalBypassOn", bypassIsOn (parameters));

    // From here on the chunk is committed.
    p.slots.suppressDirtyTracking (250);

    std::array<SlotStore::RestoredSlot, 2> restored;
    for (size_t slot = 0; slot < 2; ++slot)
    {
        auto& record = records[slot];
        // Swapping hands the bytes over without a copy; the record's own block is not used again
        // after this.
        restored[slot].block.swapWith (record.stateBlock);
        restored[slot].presetKey = record.presetKey;
        restored[slot].baseline = record.baseline;
        // 0 stands in for a missing mask until the current slot's mask is recomputed at the end.
        restored[slot].dirtyMask = record.hasDirtyMask ? record.dirtyMask : 0;
    }

    const auto currentBlock = p.slots.swapInBlocks (restored, newCurrent);

    // An older chunk has no lock attribute and always locks the controls, as does a full chunk
    // that lacks it.
    if (presetLibrary != nullptr)
        presetLibrary->controlsLocked = form == ChunkForm::older || xml->getBoolAttribute ("controlsLocked", true);

    // An older chunk carries neither of these, so the shortcut switch and the developer record
    // keep their present values.
    if (form == ChunkForm::full)
    {
        p.uiShortcutsEnabled = xml->getBoolAttribute ("uiShortcutsEnabled", true);
        p.developer.restore (*xml);
    }

    p.slots.applySlotStateToParameters (currentBlock);

    // Slot trees have had their bypass entry stripped, so the bypass has to be set separately from
    // the slot state.
    if (auto* bypassParameter = parameters.getParameter (ParamId::bypassOn))
        bypassParameter->setValueNotifyingHost (bypass ? 1.0f : 0.0f);

    p.slots.commitMetadata (restored);

    // Only the current slot is recomputed, after its baseline has been committed. If the other
    // slot also came without a mask, it keeps 0.
    if (! records[newCurrent].hasDirtyMask)
        p.slots.recomputeDirtyMask (newCurrent);

    p.slots.notifyStateChanged();
}

//==============================================================================
juce::uint64 HostStateCodec::readDirtyMaskAttribute (const juce::XmlElement& element, const juce::String& name64,
                                                     const juce::String& olderName)
{
    // The first attribute present wins, even if its text holds no digits: an unreadable 64-bit
    // mask gives 0 and does not fall through to the older one.
    if (element.hasAttribute (name64))
        return readUnsigned64Text (element.getStringAttribute (name64));
    if (element.hasAttribute (olderName))
        return readOlderMaskText (element.getStringAttribute (olderName));
    return 0;
}
