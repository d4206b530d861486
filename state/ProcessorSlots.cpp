#include "../processor/TarvoloAudioProcessor.h"

// Slot seam: one live state, captured into slot blocks, with no modified tracking yet.

void TarvoloAudioProcessor::parameterChanged (const juce::String&, float)
{
}

void TarvoloAudioProcessor::initialiseSlotsIfNeeded()
{
    if (slotsInitialised)
        return;

    const int other = 1 - currentSlot.load();
    bool otherEmpty;
    {
        const juce::SpinLock::ScopedLockType lock (slotStateSpinLock);
        otherEmpty = slotStates[other].isEmpty();
    }
    if (otherEmpty)
        captureSlotState (other);
    slotsInitialised = true;
}

void TarvoloAudioProcessor::captureSlotState (int slot)
{
    slot = juce::jlimit (0, 1, slot);
    juce::MemoryBlock block;
    if (auto xml = parameters.copyState().createXml())
        copyXmlToBinary (*xml, block);
    const juce::SpinLock::ScopedLockType lock (slotStateSpinLock);
    slotStates[slot] = std::move (block);
}

void TarvoloAudioProcessor::captureBaseline (int slot)
{
    slot = juce::jlimit (0, 1, slot);
    for (size_t i = 0; i < trackedParameterIds.size(); ++i)
        if (auto* p = parameters.getParameter (trackedParameterIds[i]))
            slotBaselines[(size_t) slot][i].store (p->getValue(), std::memory_order_relaxed);
    slotHasBaseline[(size_t) slot].store (true);
}

void TarvoloAudioProcessor::recomputeDirtyMask (int)
{
}

void TarvoloAudioProcessor::suppressDirtyTracking (int milliseconds) noexcept
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) std::max (milliseconds, 0);
    auto current = dirtySuppressedUntilMs.load();
    while (deadline > current && ! dirtySuppressedUntilMs.compare_exchange_weak (current, deadline))
    {
    }
}

void TarvoloAudioProcessor::notifyStateChanged() noexcept
{
    stateChangeCounter.fetch_add (1);
    asyncUpdatePending.store (true, std::memory_order_release);
    asyncPoller.requestRun();
}
