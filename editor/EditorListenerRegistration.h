#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

class TarvoloAudioProcessor;

// The editor's registrations with its processor: the change broadcaster and the parameter
// listener of the 38 tracked parameters and bypassOn (those the tree knows). A process-wide
// count of live registrations lets tests see that a closed editor left none behind.
class EditorListenerRegistration
{
public:
    EditorListenerRegistration (TarvoloAudioProcessor& processor, juce::ChangeListener& changeListener,
                                juce::AudioProcessorValueTreeState::Listener& parameterListener);
    ~EditorListenerRegistration();

    void attachChangeListener();
    void attachParameterListeners();
    void detach();

    static int getLiveRegistrationCount() noexcept { return liveRegistrations.load(); }

private:
    TarvoloAudioProcessor& processor;
    juce::ChangeListener& changeListener;
    juce::AudioProcessorValueTreeState::Listener& parameterListener;
    juce::StringArray registeredParameterIds;
    bool changeListenerAttached = false;

    static std::atomic<int> liveRegistrations;

    JUCE_DECLARE_NON_COPYABLE (EditorListenerRegistration)
};
