/*
 * Keeps two parameter states, A and B, and tracks which parameters of each differ from a baseline.
 * The live parameters belong to the slot in currentSlot, whose stored block may lag behind until
 * it is captured; the other slot exists only as its block. A switch captures the leaving slot,
 * changes currentSlot, applies the arriving block, then settles baseline and mask. Lock order is
 * stateLock first, then slotStateSpinLock around short block copies. Masks, baselines and their
 * flags are atomics, so parameterChanged can update them without stateLock.
 */
#include "../processor/TarvoloAudioProcessor.h"

#include "BaselineRecord.h"
#include "HostStateChunk.h"
#include "PresetLibrary.h"
#include "SuppressionWindow.h"

#include <cmath>
#include <limits>

// The A/B slots: slot state blocks, baselines, dirty masks and the suppression window.

namespace
{
constexpr juce::uint64 trackedBitsMask = (juce::uint64 (1) << numTrackedParameters) - 1;
constexpr int switchSuppressionMs = 80;
// Longer than the switch window, so a switch that goes on to apply a block asks for 80 ms first
// and then 250 ms.
constexpr int applySuppressionMs = 250;
const char* const defaultPresetKey = "Factory/Default";

// Any int is accepted: -3 gives 0 and 7 gives 1, so the result can index the two-element slot
// arrays directly.
size_t clampSlot (int slot) noexcept
{
    return slot <= 0 ? 0u : 1u;
}

int trackedIndexOf (const juce::String& parameterId) noexcept
{
    for (size_t i = 0; i < trackedParameterIds.size(); ++i)
        if (parameterId == trackedParameterIds[i])
            return (int) i;
    return -1;
}

// The index must be 0 to 63. Callers pass positions in trackedParameterIds, having ruled out -1
// first.
juce::uint64 bitFor (int index) noexcept
{
    return juce::uint64 (1) << index;
}

std::unique_ptr<juce::XmlElement> parseSlotBlock (const juce::MemoryBlock& block)
{
    return parseBinaryXml (block.getData(), block.getSize());
}
} // namespace

//==============================================================================
void TarvoloAudioProcessor::notifyStateChanged() noexcept
{
    // The counter goes up on every call, but a run is requested only by the call that turns the
    // pending flag from false to true. Ten calls while the flag stays set add ten to the counter
    // and request nothing more.
    stateChangeCounter.fetch_add (1, std::memory_order_acq_rel);

    bool expected = false;
    if (asyncUpdatePending.compare_exchange_strong (expected, true, std::memory_order_acq_rel))
        asyncPoller.requestRun();
}

void TarvoloAudioProcessor::suppressDirtyTracking (int milliseconds) noexcept
{
    const auto duration = (juce::uint32) juce::jlimit (0, (int) SuppressionWindow::longestMs, milliseconds);
    const auto now = juce::Time::getMillisecondCounter();
    // The millisecond counter is 32 bits wide and wraps after about 49.7 days, so target may be
    // numerically smaller than now. That is why deadlines are compared by SuppressionWindow and
    // not with a plain less-than.
    const auto target = now + duration;

    // Writes only while the stored deadline does not reach far enough, so a short request cannot
    // cut a longer window off. A failed exchange reloads current, and the test is then repeated
    // against the other thread's deadline.
    auto current = dirtySuppressedUntilMs.load (std::memory_order_acquire);
    while (! SuppressionWindow::reaches (current, now, duration))
        if (dirtySuppressedUntilMs.compare_exchange_weak (current, target, std::memory_order_acq_rel))
            break;
}

bool TarvoloAudioProcessor::isDirtyTrackingSuppressed() const noexcept
{
    return SuppressionWindow::isOpen (dirtySuppressedUntilMs.load (std::memory_order_acquire),
                                      juce::Time::getMillisecondCounter());
}

//==============================================================================
void TarvoloAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    // Handled ahead of the suppression test, so the section shape follows the parameter during
    // slot changes too. Fractions are cut and the range is 0 to 4: 2.9 gives 2, 7 gives 4, NaN
    // gives 0.
    const bool isWaveformOne = parameterID == "waveformOne";
    if (isWaveformOne || parameterID == "waveformTwo")
    {
        const float shape = std::isfinite (newValue) ? juce::jlimit (0.0f, 4.0f, std::trunc (newValue)) : 0.0f;
        requestSectionShape (isWaveformOne ? 0 : 1, (int) shape);
    }

    if (! isDirtyTrackingSuppressed())
    {
        const int index = trackedIndexOf (parameterID);
        const auto slot = clampSlot (currentSlot.load (std::memory_order_acquire));

        if (index >= 0 && slotHasBaseline[slot].load (std::memory_order_acquire))
        {
            // The value tree state reports newValue in the parameter's own units, while baselines
            // are normalised. The parameter's getValue is therefore preferred, and the clamped
            // argument serves only when the id has no parameter.
            float live = juce::jlimit (0.0f, 1.0f, newValue);
            if (auto* parameter = parameters.getParameter (parameterID))
                live = parameter->getValue();

            const float baseline = slotBaselines[slot][(size_t) index].load (std::memory_order_relaxed);
            const bool matches = valuesMatchForDirty (parameterID, sanitiseParameterValue (parameterID, live), baseline);

            // Changes one bit without losing bits set by other threads: a failed exchange reloads
            // before and the new mask is worked out again. With before 0101 and index 1 differing,
            // after is 0111. An unchanged mask is not written.
            auto& mask = slotDirtyMasks[slot];
            auto before = mask.load (std::memory_order_acquire);
            juce::uint64 after;
            do
            {
                after = matches ? (before & ~bitFor (index)) : (before | bitFor (index));
                after &= trackedBitsMask;
            } while (after != before && ! mask.compare_exchange_weak (before, after, std::memory_order_acq_rel));

            // Notifies only when the slot turns from clean to changed or back. Going from 0001 to
            // 0011 is silent.
            if ((before == 0) != (after == 0))
                notifyStateChanged();
        }
    }

    // Requested for every change, including those skipped above because of suppression or a
    // missing baseline.
    requestDirtyRecompute();
}

// Rebuilds the whole mask from the live parameters, so the result is meaningful only for the
// current slot. Unlike parameterChanged it notifies on any difference in the mask, not just on a
// clean or changed flip.
void TarvoloAudioProcessor::recomputeDirtyMask (int slot)
{
    const auto s = clampSlot (slot);

    // Without a baseline there is nothing to differ from, so the slot counts as unchanged.
    if (! slotHasBaseline[s].load (std::memory_order_acquire))
    {
        slotDirtyMasks[s].store (0, std::memory_order_release);
        return;
    }

    juce::uint64 mask = 0;
    for (size_t i = 0; i < trackedParameterIds.size(); ++i)
    {
        const juce::String id (trackedParameterIds[i]);
        if (auto* parameter = parameters.getParameter (id))
        {
            const float live = sanitiseParameterValue (id, parameter->getValue());
            if (! valuesMatchForDirty (id, live, slotBaselines[s][i].load (std::memory_order_relaxed)))
                mask |= bitFor ((int) i);
        }
    }

    const auto previous = slotDirtyMasks[s].exchange (mask, std::memory_order_acq_rel);
    if (previous != mask)
        notifyStateChanged();
}

// Takes the live parameters as the new reference, whichever slot is named. The slot's values must
// therefore already be in the parameters when this is called.
void TarvoloAudioProcessor::captureBaseline (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    for (size_t i = 0; i < trackedParameterIds.size(); ++i)
    {
        const juce::String id (trackedParameterIds[i]);
        if (auto* parameter = parameters.getParameter (id))
            slotBaselines[s][i].store (sanitiseParameterValue (id, parameter->getValue()), std::memory_order_relaxed);
    }

    // The release store comes after the relaxed baseline stores. A thread that reads the flag as
    // true with acquire also sees the values written before it.
    slotHasBaseline[s].store (true, std::memory_order_release);
    slotDirtyMasks[s].store (0, std::memory_order_release);
    notifyStateChanged();
}

// Called after a switch has applied the slot, so the live values captured here are that slot's
// own. An existing baseline is left alone.
void TarvoloAudioProcessor::ensureSlotBaseline (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    if (slotHasBaseline[s].load (std::memory_order_acquire))
        return;

    if (slotPresetPaths[s].isEmpty())
    {
        juce::String key (defaultPresetKey);
        if (presetLibrary != nullptr)
        {
            const auto file = presetLibrary->resolvePresetFile (defaultPresetKey);
            // The existence test is needed because resolvePresetFile does not check
            // "Category/Name" keys. If the default file is absent, the first listed key is used,
            // and with an empty list the default key stays. Only the key is recorded; no preset is
            // loaded.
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
void TarvoloAudioProcessor::captureSlotState (juce::MemoryBlock& destination)
{
    const juce::ScopedLock lock (stateLock);

    destination.reset();
    auto tree = parameters.copyState();
    ensureTrackedParamEntries (tree);
    stripNonSlotProperties (tree);
    serialiseSlotTree (tree, destination);
}

bool TarvoloAudioProcessor::serialiseSlotTree (const juce::ValueTree& tree, juce::MemoryBlock& destination) const
{
    // Cleared first, so a failure returns false with an empty block and never leaves old content
    // behind.
    destination.reset();
    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destination);
    return ! destination.isEmpty();
}

bool TarvoloAudioProcessor::isValidSlotState (const juce::MemoryBlock& block) const
{
    if (block.isEmpty())
        return false;

    auto xml = parseSlotBlock (block);
    if (xml == nullptr)
        return false;

    const auto tree = juce::ValueTree::fromXml (*xml);
    // The root type must equal that of the parameter tree, otherwise replacing the state would
    // install a foreign tree.
    return tree.isValid() && tree.getType() == parameters.state.getType();
}

bool TarvoloAudioProcessor::applySlotStateToParameters (const juce::MemoryBlock& block)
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

    // Opened after all checks, so a false return leaves parameters and window untouched. It must
    // precede replaceState, whose parameter callbacks would otherwise mark the slot as changed.
    suppressDirtyTracking (applySuppressionMs);

    const auto live = parameters.copyState();
    ensureTrackedParamEntries (newTree);
    sanitiseParamValues (newTree);
    stripNonSlotProperties (newTree);
    // Bypass is shared by both slots, so its live value goes into the new tree before that
    // replaces the current one.
    carryOverParamValue (live, newTree, "bypassOn");

    parameters.replaceState (newTree);
    return true;
}

//==============================================================================
void TarvoloAudioProcessor::switchToStateA()
{
    const juce::ScopedLock lock (stateLock);
    if (currentSlot.load() != 1)
        return;

    suppressDirtyTracking (switchSuppressionMs);

    juce::MemoryBlock leaving, arriving;
    // Captured while the parameters still hold B's values and before the spin lock is taken.
    captureSlotState (leaving);
    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        slotStates[1] = std::move (leaving);
        assignBlock (arriving, slotStates[0]);
    }

    // Changed before applying, so parameter callbacks are counted against A. If A's block is empty
    // or invalid, the parameters have not been replaced and currentSlot goes back to B.
    currentSlot.store (0);
    if (! applySlotStateToParameters (arriving))
    {
        currentSlot.store (1);
        return;
    }

    // The baseline has to exist before the mask is computed, because recomputeDirtyMask reports 0
    // for a slot without one.
    ensureSlotBaseline (0);
    recomputeDirtyMask (0);
    notifyStateChanged();
}

// Mirror image of switchToStateA, with the same order of steps. An edit to one belongs in the
// other as well.
void TarvoloAudioProcessor::switchToStateB()
{
    const juce::ScopedLock lock (stateLock);
    if (currentSlot.load() != 0)
        return;

    suppressDirtyTracking (switchSuppressionMs);

    juce::MemoryBlock leaving, arriving;
    captureSlotState (leaving);
    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        slotStates[0] = std::move (leaving);
        assignBlock (arriving, slotStates[1]);
    }

    currentSlot.store (1);
    if (! applySlotStateToParameters (arriving))
    {
        currentSlot.store (0);
        return;
    }

    ensureSlotBaseline (1);
    recomputeDirtyMask (1);
    notifyStateChanged();
}

bool TarvoloAudioProcessor::copySlotState (int fromSlot, int toSlot)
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

    // Stored last, so the target ends with the source's key, baseline and mask even if
    // setSlotState applied the block to the live parameters and set mask bits on the way.
    setSlotMetadata ((int) to, key, mask, hasBaseline, baseline);
    return true;
}

bool TarvoloAudioProcessor::resetSlotToDefaults (int slot)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    auto tree = parameters.copyState();
    resetParamValuesToDefaults (tree);
    stripNonSlotProperties (tree);

    juce::MemoryBlock block;
    if (! serialiseSlotTree (tree, block) || ! setSlotState ((int) s, block))
        return false;

    // For the current slot setSlotState has just put the defaults into the live parameters, so
    // they can serve as baseline. For the other slot the live values belong elsewhere; clearing
    // the flag makes ensureSlotBaseline capture one when that slot is next switched to.
    if ((int) s == currentSlot.load())
    {
        captureBaseline ((int) s);
    }
    else
    {
        slotHasBaseline[s].store (false);
    }

    slotPresetPaths[s] = defaultPresetKey;
    slotDirtyMasks[s].store (0);
    notifyStateChanged();
    return true;
}

void TarvoloAudioProcessor::setSlotPreset (int slot, const juce::String& presetKey)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    const auto key = presetKey.trim();
    if (key != slotPresetPaths[s])
    {
        slotPresetPaths[s] = key;
        notifyStateChanged();
    }

    // Done even when the key is unchanged, so loading the same preset again clears the mask. The
    // preset's values must already be in the live parameters.
    captureBaseline ((int) s);
}

juce::String TarvoloAudioProcessor::getSlotPresetPath (int slot) const
{
    const juce::ScopedLock lock (stateLock);
    return slotPresetPaths[clampSlot (slot)];
}

bool TarvoloAudioProcessor::getSlotState (int slot, juce::MemoryBlock& destination)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    if ((int) s == currentSlot.load())
    {
        // The stored block of the current slot may be out of date, so the live parameters are
        // captured instead.
        captureSlotState (destination);
        return isValidSlotState (destination);
    }

    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        assignBlock (destination, slotStates[s]);
    }
    return isValidSlotState (destination);
}

bool TarvoloAudioProcessor::setSlotState (int slot, const juce::MemoryBlock& block)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    if (! isValidSlotState (block))
        return false;

    auto xml = parseSlotBlock (block);
    if (xml == nullptr)
        return false;

    // isValidSlotState has already proved that this block gives a valid tree of the right type, so
    // the conversion is not checked again.
    auto tree = juce::ValueTree::fromXml (*xml);
    ensureTrackedParamEntries (tree);
    sanitiseParamValues (tree);
    stripNonSlotProperties (tree);

    juce::MemoryBlock normalised;
    if (! serialiseSlotTree (tree, normalised))
        return false;

    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        assignBlock (slotStates[s], normalised);
    }

    // The other slot needs just its stored block; only the current slot is also heard, so its
    // block goes to the parameters too.
    if ((int) s != currentSlot.load())
        return true;

    return applySlotStateToParameters (normalised);
}

void TarvoloAudioProcessor::getSlotBaseline (int slot, std::vector<float>& destination) const
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    // Sized to the full parameter count whether or not the slot has a baseline, so slotHasBaseline
    // must be consulted separately, as copySlotState does.
    destination.resize ((size_t) numTrackedParameters);
    for (size_t i = 0; i < destination.size(); ++i)
        destination[i] = slotBaselines[s][i].load (std::memory_order_relaxed);
}

void TarvoloAudioProcessor::setSlotMetadata (int slot, const juce::String& presetKey, juce::uint64 dirtyMask,
                                             bool hasBaseline, const std::vector<float>& baseline)
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    const auto key = presetKey.trim();
    slotPresetPaths[s] = key.isEmpty() ? juce::String (defaultPresetKey) : key;

    for (size_t i = 0; i < trackedParameterIds.size(); ++i)
    {
        // Values beyond the end of a short vector and negative ones become 0, and 1.7 becomes 1,
        // before the parameter's own sanitising.
        float value = 0.0f;
        if (i < baseline.size() && baseline[i] >= 0.0f) // a NaN fails this test as well
            value = std::min (baseline[i], 1.0f);
        slotBaselines[s][i].store (sanitiseParameterValue (trackedParameterIds[i], value), std::memory_order_relaxed);
    }

    slotHasBaseline[s].store (hasBaseline, std::memory_order_release);
    slotDirtyMasks[s].store (hasBaseline ? (dirtyMask & trackedBitsMask) : 0, std::memory_order_release);
    notifyStateChanged();
}

//==============================================================================
juce::MemoryBlock TarvoloAudioProcessor::writeBaselineRecord (int slot) const
{
    const juce::ScopedLock lock (stateLock);
    const auto s = clampSlot (slot);

    BaselineRecord::Values values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = slotBaselines[s][i].load (std::memory_order_relaxed);

    return BaselineRecord::write (trackedParameterIds, values);
}

bool TarvoloAudioProcessor::readBaselineRecord (std::array<float, numTrackedParameters>& stagingBaseline,
                                                const juce::MemoryBlock& record) const
{
    // Fills only the caller's staging array, so a bad record cannot disturb a slot. Values pass
    // through the same sanitiser as live ones, which keeps later comparisons like for like.
    return BaselineRecord::read (trackedParameterIds, stagingBaseline, record.getData(), record.getSize(),
                                 [this] (int index, float value)
                                 {
                                     return sanitiseParameterValue (trackedParameterIds[(size_t) index], value);
                                 });
}

void TarvoloAudioProcessor::initialiseSlotsIfNeeded()
{
    const juce::ScopedLock lock (stateLock);
    if (slotsInitialised)
        return;

    const auto other = clampSlot (1 - currentSlot.load());
    bool otherEmpty;
    {
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        otherEmpty = slotStates[other].isEmpty();
    }

    // Gives the unused slot a copy of the current sound. Without it the first switch would fail,
    // because applySlotStateToParameters refuses an empty block.
    if (otherEmpty)
    {
        juce::MemoryBlock captured;
        captureSlotState (captured);
        const juce::SpinLock::ScopedLockType spin (slotStateSpinLock);
        slotStates[other] = std::move (captured);
    }

    slotsInitialised = true;
}
