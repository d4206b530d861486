/*
 * Attaches an editor's change listener and parameter listener to the processor and takes them off
 * again. What was attached is remembered in a flag and a list of ids, and detach() works from that
 * record alone, so it undoes exactly what was done. The processor and both listeners are held by
 * reference and must outlive this object, whose destructor still uses them.
 */
#include "EditorListenerRegistration.h"

#include "../processor/ParameterLayout.h"
#include "../processor/TarvoloAudioProcessor.h"

// Shared by all instances; each successful attach adds one and each removal takes one off.
std::atomic<int> EditorListenerRegistration::liveRegistrations { 0 };

EditorListenerRegistration::EditorListenerRegistration (TarvoloAudioProcessor& processorToWatch,
                                                        juce::ChangeListener& changes,
                                                        juce::AudioProcessorValueTreeState::Listener& parameters)
    : processor (processorToWatch), changeListener (changes), parameterListener (parameters)
{
}

EditorListenerRegistration::~EditorListenerRegistration()
{
    detach();
}

void EditorListenerRegistration::attachChangeListener()
{
    if (changeListenerAttached)
        return;
    processor.addChangeListener (&changeListener);
    changeListenerAttached = true;
    ++liveRegistrations;
}

void EditorListenerRegistration::attachParameterListeners()
{
    // An empty list means nothing is attached, so a second call can't register the listener twice.
    if (! registeredParameterIds.isEmpty())
        return;

    juce::StringArray ids;
    for (const auto* id : trackedParameterIds)
        ids.add (id);
    ids.add ("bypassOn");

    for (const auto& id : ids)
    {
        // An id the tree doesn't know is neither attached, recorded nor counted.
        if (processor.parameters.getParameter (id) == nullptr)
            continue;
        processor.parameters.addParameterListener (id, &parameterListener);
        registeredParameterIds.add (id);
        ++liveRegistrations;
    }
}

void EditorListenerRegistration::detach()
{
    if (changeListenerAttached)
    {
        processor.removeChangeListener (&changeListener);
        changeListenerAttached = false;
        --liveRegistrations;
    }

    for (const auto& id : registeredParameterIds)
    {
        processor.parameters.removeParameterListener (id, &parameterListener);
        --liveRegistrations;
    }
    // With the flag and the list reset, a repeated detach() does nothing and a later attach starts
    // afresh.
    registeredParameterIds.clear();
}
