#pragma once

#include <juce_events/juce_events.h>

// For entry points that any thread may call: true on the message thread, where the caller goes
// on; elsewhere the member is posted to the message thread (unless closing, and run only while
// the owner lives) and false is returned. False too without a message manager.
template <typename Owner>
bool continueOnMessageThread (const juce::WeakReference<Owner>& owner, void (Owner::*member)(), bool closing)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr)
        return false;
    if (messageManager->isThisTheMessageThread())
        return true;

    if (! closing)
        juce::MessageManager::callAsync ([owner, member] {
            if (auto* target = owner.get())
                (target->*member)();
        });
    return false;
}
