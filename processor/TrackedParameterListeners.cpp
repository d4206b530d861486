/*
 * Registers one entry per tracked parameter with the tree when built and removes those same
 * entries when destroyed, so the tree must outlive this object.
 */
#include "TrackedParameterListeners.h"

TrackedParameterListeners::TrackedParameterListeners (juce::AudioProcessorValueTreeState& tree, Handler onChange)
    : parameters (tree), handler (std::move (onChange))
{
    jassert (handler != nullptr);

    for (size_t i = 0; i < entries.size(); ++i)
    {
        // Set before registering, since a change may call the entry straight away.
        entries[i].owner = this;
        entries[i].index = (int) i;
        parameters.addParameterListener (trackedParameterIds[i], &entries[i]);
    }
}

TrackedParameterListeners::~TrackedParameterListeners()
{
    for (size_t i = 0; i < entries.size(); ++i)
        parameters.removeParameterListener (trackedParameterIds[i], &entries[i]);
}
