/*
 * Keeps two slots of parameter state, one of them live, and tracks which parameters differ from
 * each slot's baseline. The live tree is serialised into a block by captureSlotState and comes
 * back through applySlotStateToParameters, which repairs the tree before it replaces the live one.
 * Edits arrive at parameterChanged, which compares them with the current slot's baseline and flips
 * one mask bit; recomputeDirtyMask rebuilds the whole mask. Blocks are guarded by the spin lock
 * inside stateLock, while baselines, masks and flags are atomics that can be read without either.
 */
#include "SlotStore.h"

#include "BaselineRecord.h"
#include "HostStateChunk.h"
#include "ParameterSanitising.h"
#include "PresetLibrary.h"
#include "SuppressionWindow.h"

namespace
{
constexpr int switchSuppressionMs = 80;
constexpr int applySuppressionMs = 250;

size_t clampSlot (int slot) noexcept
{
    // Folds out-of-range numbers onto a valid index: -3 gives 0 and 7 gives 1.
    return slot <= 0 ? 0u : 1u;
}

juce::uint64 bitFor (int index) noexcept
{
    // The one is widened before the shift because tracked positions go past 31, where shifting a
    // plain int would be undefined.
    return juce::uint64 (1) << index;
}

std::unique_ptr<juce::XmlElement> parseSlotBlock (const juce::MemoryBlock& block)
{
    return parseBinaryXml (block.getData(), block.getSize());
}
} // namespace

//==============================================================================
SlotStore::SlotStore (juce::AudioProcessorValueTreeState& tree, juce::CriticalSection& lock, RunRequest requestRun,
                      std::function<void()> onStateApplied)
    : parameters (tree), stateLock (lock), requestPollerRun (std::move (requestRun)),
      stateApplied (std::move (onStateApplied))
{
    // notifyStateChanged and requestDirtyRecompute call it without a null test.
    jassert (requestPollerRun != nullptr);

    for (size_t i = 0; i < tracked.size(); ++i)
    {
        // Stays null for an id the tree lacks, so the methods below test it before reading a
        // value.
        tracked[i].parameter = parameters.getParameter (trackedParameterIds[i]);
        tracked[i].group = trackedParameterInfo ((int) i).dirtyGroup;
    }
}

void SlotStore::initialiseFromLiveState (bool loaded)
{
    const juce::ScopedLock lock (stateLock);

    // When nothing was loaded, slotsInitialised stays false and initialiseSlotsIfNeeded can still
    // fill the other slot later.
    if (loaded)
    {
        juce::MemoryBlock captured;
        captureSlotState (captured);
        {
            const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
            assignBlock (slotStates[0], captured);
            assignBlock (slotStates[1], captured);
        }
        currentSlot.store (0);
        slotsInitialised = true;
        slotPresetPaths[0] = factoryDefaultKey;
        slotPresetPaths[1] = factoryDefaultKey;
    }

    // Slot 1 copies slot 0's baseline instead of capturing again, so the two are equal even if a
    // parameter moves in between.
    captureBaseline (0);
    for (size_t i = 0; i < (size_t) numTrackedParameters; ++i)
        slotBaselines[1][i].store (slotBaselines[0][i].load (std::memory_order_relaxed), std::memory_order_relaxed);
    slotHasBaseline[1].store (true);
    slotDirtyMasks[0].store (0);
    slotDirtyMasks[1].store (0);
}

std::array<juce::MemoryBlock, 2> SlotStore::refreshAndCopyBlocks()
{
    const juce::ScopedLock lock (stateLock);

    // The live state is serialised before the spin lock is taken, because copying the tree takes
    // the tree's own lock and the two must not nest.
    juce::MemoryBlock live;
    captureSlotState (live);

    std::array<juce::MemoryBlock, 2> blocks;
    const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
    assignBlock (slotStates[clampSlot (currentSlot.load())], live);
    assignBlock (blocks[0], slotStates[0]);
    assignBlock (blocks[1], slotStates[1]);
    return blocks;
}

// After the swap the caller's array holds the previous blocks, so only its keys, baselines and
// masks are still of use to commitMetadata. The returned copy lets the caller work on the current
// block without holding the spin lock.
juce::MemoryBlock SlotStore::swapInBlocks (std::array<RestoredSlot, 2>& restored, int newCurrent)
{
    const juce::ScopedLock lock (stateLock);
    const auto current = clampSlot (newCurrent);

    juce::MemoryBlock currentBlock;
    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        slotStates[0].swapWith (restored[0].block);
        slotStates[1].swapWith (restored[1].block);
        assignBlock (currentBlock, slotStates[current]);
    }

    currentSlot.store ((int) current);
    return currentBlock;
}

// Takes keys and baselines as given, without the trimming and sanitising of setSlotMetadata, and
// sends no notification; both are left to the caller. Mask bits outside the tracked set are still
// dropped.
void SlotStore::commitMetadata (const std::array<RestoredSlot, 2>& restored)
{
    const juce::ScopedLock lock (stateLock);

    for (size_t slot = 0; slot < 2; ++slot)
    {
        const auto& record = restored[slot];
        slotPresetPaths[slot] = record.presetKey;
        for (size_t i = 0; i < record.baseline.size(); ++i)
            slotBaselines[slot][i].store (record.baseline[i], std::memory_order_relaxed);
        slotDirtyMasks[slot].store (record.dirtyMask & trackedBitsMask);
        slotHasBaseline[slot].store (true);
    }

    slotsInitialised = true;
}

//==============================================================================
void SlotStore::notifyStateChanged() noexcept
{
    // The counter moves on each call, but the poller is raised only when the pending flag goes
    // from false to true. Ten changes before the flag is taken add ten to the counter and raise
    // the poller once.
    stateChangeCounter.fetch_add (1, std::memory_order_acq_rel);

    bool expected = false;
    if (asyncUpdatePending.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
        requestPollerRun();
}

void SlotStore::suppressDirtyTracking (int milliseconds) noexcept
{
    const auto duration = (juce::uint32) juce::jlimit (0, (int) SuppressionWindow::longestMs, milliseconds);
    const auto now = juce::Time::getMillisecondCounter();
    const auto target = now + duration;

    auto current = dirtySuppressedUntilMs.load (std::memory_order_acquire);
    // A failed exchange reloads current, so the test runs again against a deadline another thread
    // may have set. A shorter request never cuts a longer window: with 250 ms left, a request for
    // 80 changes nothing.
    while (! SuppressionWindow::reaches (current, now, duration))
        if (dirtySuppressedUntilMs.compare_exchange_weak (current, target, std::memory_order_acq_rel))
            break;
}

bool SlotStore::isDirtyTrackingSuppressed() const noexcept
{
    return SuppressionWindow::isOpen (dirtySuppressedUntilMs.load (std::memory_order_acquire),
                                      juce::Time::getMillisecondCounter());
}

//==============================================================================
void SlotStore::parameterChanged (int trackedIndex, float newValue) noexcept
{
    // A change inside the suppression window, or with an index out of range, skips the mask update
    // but still reaches the recompute request at the end.
    if (trackedIndex >= 0 && trackedIndex < numTrackedParameters && ! isDirtyTrackingSuppressed())
    {
        const auto slot = clampSlot (currentSlot.load (std::memory_order_acquire));

        if (slotHasBaseline[slot].load (std::memory_order_acquire))
        {
            const auto& entry = tracked[(size_t) trackedIndex];
            // The argument serves only when there is no parameter object. Otherwise the value is
            // read afresh, so a late callback is judged by where the parameter stands now.
            float live = juce::jlimit (0.0f, 1.0f, newValue);
            if (entry.parameter != nullptr)
                live = entry.parameter->getValue();

            const float baseline = slotBaselines[slot][(size_t) trackedIndex].load (std::memory_order_relaxed);
            const bool matches = ParameterValues::matchForDirty (entry.parameter, entry.group,
                                                                 sanitiseTracked (trackedIndex, live), baseline);

            auto& mask = slotDirtyMasks[slot];
            auto before = mask.load (std::memory_order_acquire);
            juce::uint64 after;
            // Only this parameter's bit changes, and the loop retries when another thread altered
            // the mask, so no other bit is lost. With mask 5 and index 1 differing from its
            // baseline, the result is 7. An unchanged mask is not written.
            do
            {
                after = matches ? (before & ~bitFor (trackedIndex)) : (before | bitFor (trackedIndex));
                after &= trackedBitsMask;
            } while (after != before && ! mask.compare_exchange_weak (before, after, std::memory_order_acq_rel));

            // Listeners hear only of a slot turning clean or modified: 0 to 4 notifies, 4 to 6
            // does not.
            if ((before == 0) != (after == 0))
                notifyStateChanged();
        }
    }

    requestDirtyRecompute();
}

void SlotStore::requestDirtyRecompute() noexcept
{
    // The flag is set before the poller is raised, so that a run started by this call finds it.
    dirtyRecomputeRequested.store (true, std::memory_order_release);
    requestPollerRun();
}

float SlotStore::sanitiseTracked (int trackedIndex, float normalisedValue) const noexcept
{
    // The index is not checked here; callers must pass a valid tracked position.
    const auto& entry = tracked[(size_t) trackedIndex];
    return ParameterValues::sanitise (entry.parameter, entry.group, normalisedValue);
}

juce::uint64 SlotStore::getDirtyMask (int slot) const noexcept
{
    return slotDirtyMasks[clampSlot (slot)].load (std::memory_order_acquire);
}

bool SlotStore::hasBaseline (int slot) const noexcept
{
    return slotHasBaseline[clampSlot (slot)].load (std::memory_order_acquire);
}

// Compares the live parameters with the slot's baseline, so the result describes the slot only
// while it is current. Unlike parameterChanged, it notifies on any difference in the mask, not
// just on a change between clean and modified.
void SlotStore::recomputeDirtyMask (int slot)
{
    const auto s = clampSlot (slot);

    if (! slotHasBaseline[s].load (std::memory_order_acquire))
    {
        slotDirtyMasks[s].store (0, std::memory_order_release);
        return;
    }

    juce::uint64 mask = 0;
    for (size_t i = 0; i < tracked.size(); ++i)
    {
        const auto& entry = tracked[i];
        // A position without a parameter has nothing to compare and keeps its bit clear.
        if (entry.parameter == nullptr)
            continue;

        const float live = sanitiseTracked ((int) i, entry.parameter->getValue());
        if (! ParameterValues::matchForDirty (entry.parameter, entry.group, live,
                                              slotBaselines[s][i].load (std::memory_order_relaxed)))
            mask |= bitFor ((int) i);
    }

    const auto previous = slotDirtyMasks[s].exchange (mask, std::memory_order_acq_rel);
    if (previous != mask)
        notifyStateChanged();
}

void SlotStore::captureBaseline (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    // Values come from the live parameters, whichever slot is named. They are stored before the
    // flag, whose release store makes them visible to a reader that finds the baseline present for
    // the first time.
    for (size_t i = 0; i < tracked.size(); ++i)
        if (auto* parameter = tracked[i].parameter)
            slotBaselines[s][i].store (sanitiseTracked ((int) i, parameter->getValue()), std::memory_order_relaxed);

    slotHasBaseline[s].store (true, std::memory_order_release);
    slotDirtyMasks[s].store (0, std::memory_order_release);
    notifyStateChanged();
}

// Captures from the live parameters, so the slot's state must already be applied; switchToSlot
// calls it after that step. A baseline that exists is left alone.
void SlotStore::ensureSlotBaseline (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    if (slotHasBaseline[s].load (std::memory_order_acquire))
        return;

    // A key can be empty here because setSlotPreset stores a blank one as it is. The default key
    // is used unless a library is set, its file is absent and the library lists some other preset,
    // in which case the first listed one is taken.
    if (slotPresetPaths[s].isEmpty())
    {
        juce::String key (factoryDefaultKey);
        if (presetLibrary != nullptr)
        {
            const auto file = presetLibrary->resolvePresetFile (factoryDefaultKey);
            if (! (file.existsAsFile()))
            {
                const auto keys = presetLibrary->listPresets();
                if (! keys.isEmpty())
                    key = keys[0];
            }
        }
        slotPresetPaths[s] = key;
    }

    captureBaseline ((int) s);
}

//==============================================================================
void SlotStore::captureSlotState (juce::MemoryBlock& destination)
{
    // A tree that gives no XML leaves the destination empty, which isValidSlotState then rejects.
    const juce::ScopedLock lock (stateLock);

    destination.reset();
    auto tree = parameters.copyState();
    SlotTree::ensureTrackedParamEntries (parameters, tree);
    SlotTree::stripNonSlotProperties (tree);
    serialiseSlotTree (tree, destination);
}

bool SlotStore::serialiseSlotTree (const juce::ValueTree& tree, juce::MemoryBlock& destination)
{
    destination.reset();
    if (auto xml = tree.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destination);
    return ! destination.isEmpty();
}

bool SlotStore::isValidSlotState (const juce::MemoryBlock& block) const
{
    if (block.isEmpty())
        return false;

    auto xml = parseSlotBlock (block);
    if (xml == nullptr)
        return false;

    const auto tree = juce::ValueTree::fromXml (*xml);
    // The root type must match the live tree's, so well-formed XML of another kind is refused.
    return tree.isValid() && tree.getType() == parameters.state.getType();
}

// All checks come before the first change, so a false return leaves the live parameters and the
// suppression window as they were.
bool SlotStore::applySlotStateToParameters (const juce::MemoryBlock& block)
{
    const juce::ScopedLock lock (stateLock);

    if (block.isEmpty())
        return false;

    auto xml = parseSlotBlock (block);
    if (xml == nullptr)
        return false;

    auto newTree = juce::ValueTree::fromXml (*xml);
    if (! newTree.isValid() || newTree.getType() != parameters.state.getType())
        return false;

    // Opened before the tree is replaced, because the parameter callbacks this sets off would
    // otherwise count as edits.
    suppressDirtyTracking (applySuppressionMs);

    // Slot blocks carry no bypass, so its value is taken from a copy made before the replacement;
    // without it, changing slots could alter the bypass.
    const auto live = parameters.copyState();
    SlotTree::ensureTrackedParamEntries (parameters, newTree);
    SlotTree::sanitiseParamValues (parameters, newTree);
    SlotTree::stripNonSlotProperties (newTree);
    SlotTree::carryOverParamValue (live, newTree, ParamId::bypassOn);

    parameters.replaceState (newTree);
    if (stateApplied != nullptr)
        stateApplied();
    return true;
}

//==============================================================================
void SlotStore::switchToSlot (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const auto to = clampSlot (slot);
    const auto from = 1 - to;
    // Already on the requested slot: there is nothing to store or load.
    if ((size_t) currentSlot.load() != from)
        return;

    // Covers the capture and the change of index; a successful apply then extends the window to
    // 250 ms.
    suppressDirtyTracking (switchSuppressionMs);

    juce::MemoryBlock leaving, arriving;
    captureSlotState (leaving);
    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        slotStates[from] = std::move (leaving);
        assignBlock (arriving, slotStates[to]);
    }

    // The index moves before the apply, so that code reached from it sees the arriving slot as
    // current. If the block is refused, the live parameters have not changed and putting the index
    // back is enough.
    currentSlot.store ((int) to);
    if (! applySlotStateToParameters (arriving))
    {
        currentSlot.store ((int) from);
        return;
    }

    // The order matters: the baseline may have to be captured from the values just applied, and
    // the mask is then measured against it. The final notification is needed because an equal mask
    // sends none, although the current slot has changed.
    ensureSlotBaseline ((int) to);
    recomputeDirtyMask ((int) to);
    notifyStateChanged();
}

bool SlotStore::copySlotState (int fromSlot, int toSlot)
{
    const juce::ScopedLock lock (stateLock);
    const auto from = clampSlot (fromSlot);
    const auto to = clampSlot (toSlot);

    // Copying a slot onto itself counts as success and changes nothing.
    if (from == to)
        return true;

    juce::MemoryBlock block;
    if (! getSlotState ((int) from, block))
        return false;

    std::vector<float> baseline;
    getSlotBaseline ((int) from, baseline);

    // Read before the target changes: applying to the live tree may touch the source's mask.
    const auto key = slotPresetPaths[from];
    const auto mask = slotDirtyMasks[from].load();
    const bool hasBaseline = slotHasBaseline[from].load();

    if (! setSlotState ((int) to, block))
        return false;

    // Comes last because setSlotState handles only the block and the live values. The target takes
    // over the source's key, baseline and modified marks, so it shows the same edits as the
    // source.
    setSlotMetadata ((int) to, key, mask, hasBaseline, baseline);
    return true;
}

bool SlotStore::resetSlotToDefaults (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    // Starting from a copy of the live tree keeps its structure; only the parameter values are
    // reset.
    auto tree = parameters.copyState();
    SlotTree::resetParamValuesToDefaults (parameters, tree);
    SlotTree::stripNonSlotProperties (tree);

    juce::MemoryBlock block;
    if (! serialiseSlotTree (tree, block) || ! setSlotState ((int) s, block))
        return false;

    // The current slot's defaults are live by now and can be captured. For the other slot the live
    // values belong to its neighbour, so its baseline is dropped and ensureSlotBaseline captures
    // one when the slot is next switched to.
    if ((int) s == currentSlot.load())
    {
        captureBaseline ((int) s);
    }
    else
    {
        slotHasBaseline[s].store (false);
    }

    slotPresetPaths[s] = factoryDefaultKey;
    slotDirtyMasks[s].store (0);
    notifyStateChanged();
    return true;
}

void SlotStore::setSlotPreset (int slot, const juce::String& presetKey)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    const auto key = presetKey.trim();
    if (key != slotPresetPaths[s])
    {
        slotPresetPaths[s] = key;
        notifyStateChanged();
    }

    // Runs even when the key is unchanged, so choosing the same preset again makes the live values
    // the new reference and clears the modified marks.
    captureBaseline ((int) s);
}

juce::String SlotStore::getSlotPresetPath (int slot) const
{
    const juce::ScopedLock lock (stateLock);
    return slotPresetPaths[clampSlot (slot)];
}

bool SlotStore::getSlotState (int slot, juce::MemoryBlock& destination)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    // The current slot is serialised from the live tree, since its stored block lags behind edits.
    if ((int) s == currentSlot.load())
    {
        captureSlotState (destination);
        return isValidSlotState (destination);
    }

    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        assignBlock (destination, slotStates[s]);
    }
    return isValidSlotState (destination);
}

// Replaces a slot's block and, for the current slot, the live values too. Key, baseline and mask
// stay as they were, so copySlotState and resetSlotToDefaults set them afterwards.
bool SlotStore::setSlotState (int slot, const juce::MemoryBlock& block)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    if (! isValidSlotState (block))
        return false;

    auto xml = parseSlotBlock (block);
    if (xml == nullptr)
        return false;

    auto tree = juce::ValueTree::fromXml (*xml);
    SlotTree::ensureTrackedParamEntries (parameters, tree);
    SlotTree::sanitiseParamValues (parameters, tree);
    SlotTree::stripNonSlotProperties (tree);

    // The repaired tree is what gets stored, not the caller's bytes, so a later switch starts from
    // completed and sanitised entries.
    juce::MemoryBlock normalised;
    if (! serialiseSlotTree (tree, normalised))
        return false;

    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        assignBlock (slotStates[s], normalised);
    }

    if ((int) s != currentSlot.load())
        return true;

    return applySlotStateToParameters (normalised);
}

void SlotStore::getSlotBaseline (int slot, std::vector<float>& destination) const
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    destination.resize ((size_t) numTrackedParameters);
    for (size_t i = 0; i < destination.size(); ++i)
        destination[i] = slotBaselines[s][i].load (std::memory_order_relaxed);
}

void SlotStore::setSlotMetadata (int slot, const juce::String& presetKey, juce::uint64 dirtyMask,
                                             bool hasBaseline, const std::vector<float>& baseline)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    const auto key = presetKey.trim();
    slotPresetPaths[s] = key.isEmpty() ? juce::String (factoryDefaultKey) : key;

    // A missing, negative or NaN entry becomes 0 and one above 1 becomes 1: 0.4, 1.7 and -2 turn
    // into 0.4, 1 and 0. The parameter's own sanitising follows, so the stored value compares like
    // a live one.
    for (size_t i = 0; i < trackedParameterIds.size(); ++i)
    {
        float value = 0.0f;
        if (i < baseline.size() && baseline[i] >= 0.0f) // a NaN fails this test as well
            value = std::min (baseline[i], 1.0f);
        slotBaselines[s][i].store (sanitiseTracked ((int) i, value), std::memory_order_relaxed);
    }

    slotHasBaseline[s].store (hasBaseline, std::memory_order_release);
    // Without a baseline there is nothing to differ from, so the mask is forced to 0 whatever was
    // passed in.
    slotDirtyMasks[s].store (hasBaseline ? (dirtyMask & trackedBitsMask) : 0, std::memory_order_release);
    notifyStateChanged();
}

//==============================================================================
juce::MemoryBlock SlotStore::writeBaselineRecord (int slot) const
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    BaselineRecord::Values values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = slotBaselines[s][i].load (std::memory_order_relaxed);

    return BaselineRecord::write (trackedParameterIds, values);
}

bool SlotStore::readBaselineRecord (std::array<float, numTrackedParameters>& stagingBaseline,
                                                const juce::MemoryBlock& record) const
{
    // Values go through the same sanitising as live ones and land in the caller's array; the
    // slot's own baseline is not touched.
    return BaselineRecord::read (trackedParameterIds, stagingBaseline, record.getData(), record.getSize(),
                                 [this] (int index, float value) { return sanitiseTracked (index, value); });
}

void SlotStore::initialiseSlotsIfNeeded()
{
    const juce::ScopedLock lock (stateLock);
    if (slotsInitialised)
        return;

    // Only the other slot needs filling, because the current one is read from the live tree. A
    // block that is already there is kept.
    const auto other = clampSlot (1 - currentSlot.load());
    bool otherEmpty;
    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        otherEmpty = slotStates[other].isEmpty();
    }

    if (otherEmpty)
    {
        juce::MemoryBlock captured;
        captureSlotState (captured);
        // The spin lock was released for the capture. Nothing can fill the slot in that gap,
        // because the methods that write blocks hold stateLock.
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        slotStates[other] = std::move (captured);
    }

    slotsInitialised = true;
}
