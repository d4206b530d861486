/*
 * Joins the plug-in's knobs, buttons, panels and veils in one component and ties them to the
 * processor's parameters. Attachments carry values both ways between controls and parameters while
 * they live; the rate sliders have their own slots for them, beside a record of the attached
 * parameter ids. Parameter callbacks can also arrive off the message thread, so the class is an
 * AsyncUpdater too and keeps atomic flags. Preset browsing and the A/B menu sit in two owned
 * helpers that start out null. Member order matters, because C++ destroys members from the last
 * declared to the first.
 */
#pragma once

#include "AaxAutomationEditor.h"
#include "EditorListenerRegistration.h"
#include "PresetBrowser.h"
#include "StateMenuController.h"
#include "ShortcutList.h"

#include "../processor/MessageThreadPoller.h"
#include "../ui/AnimatedTarvoloTextButton.h"
#include "../ui/BarButton.h"
#include "../ui/EmbeddedDialogParent.h"
#include "../ui/EphemeralOverlay.h"
#include "../ui/InfoPanel.h"
#include "../ui/InteractiveSlider.h"
#include "../ui/SoftenBackgroundLayer.h"
#include "../ui/TarvBpmAttachment.h"
#include "../ui/TarvoloButtonLAF.h"
#include "../ui/TarvoloKnobLAF.h"
#include "../ui/TarvoloLookAndFeel.h"
#include "../ui/TarvoloSliderLAF.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class TarvoloAudioProcessor;
class PresetLibrary;

// Editor command ids, sent by keyPressed to handleCommandMessage.
enum EditorCommand
{
    // An unscoped enum converts to int without a cast, and int is what handleCommandMessage takes.
    // The ids must stay distinct, since the number is all that tells one command from another;
    // they fall in two runs, 0xA7C1 to 0xA7C4 and 0xA7CA to 0xA7CD.
    optionsPanelCommand = 0xA7C1,
    switchStateCommand = 0xA7C2,
    bypassCommand = 0xA7C3,
    copyStateCommand = 0xA7C4,
    presetMenuCommand = 0xA7CA,
    nextPresetCommand = 0xA7CB,
    previousPresetCommand = 0xA7CC,
    unhandledCommand = 0xA7CD
};

// The plug-in's window: a fixed 848 x 640 editor of two chorus sections, a global column and a
// header bar, with options and help panels, veils and flashes over them.
class TarvoloAudioProcessorEditor : public olvAaxAutomation::Editor,
                                    public juce::ComponentListener,
                                    public juce::Button::Listener,
                                    public juce::ChangeListener,
                                    public juce::AudioProcessorValueTreeState::Listener,
                                    public juce::AsyncUpdater,
                                    public OlvDialog::EmbeddedDialogParent
{
public:
    explicit TarvoloAudioProcessorEditor (TarvoloAudioProcessor& processorToEdit);
    ~TarvoloAudioProcessorEditor() override;

    // juce::Component
    void paint (juce::Graphics&) override {}
    // Empty like paint, so the editor draws nothing itself and what shows comes from child
    // components. Overriding both also keeps out any drawing by the base class.
    void paintOverChildren (juce::Graphics&) override {}
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void handleCommandMessage (int commandId) override;

    // juce::ComponentListener
    void componentVisibilityChanged (juce::Component& component) override;
    // JUCE calls this from the component's own destructor, when its derived parts are already
    // gone, so the reference is good for telling which component it is but not for using it as its
    // subclass.
    void componentBeingDeleted (juce::Component& component) override;

    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    // JUCE calls this on whichever thread changed the parameter, which may be the audio thread.
    // Components belong to the message thread, so the visible side of a change has to wait for a
    // call made there.
    void parameterChanged (const juce::String& parameterId, float newValue) override;
    // Runs on the message thread. Triggers are merged: three of them before it gets its turn give
    // one call, so it has to work from the latest stored state and not count on one call per
    // change.
    void handleAsyncUpdate() override;

    void layoutOverlays();

    // Refreshers of the stateful buttons and the width slider.
    void updateLockButton();
    void updateShortcutsButton();
    void updateVintageButton (int value);
    void updateLimiterButton (int mode);
    void updateMonoWidthState();
    void setWaveformIcon (juce::Button& button, float value);

    void toggleOptionsPanel();
    void toggleHelpPanel();

    // Knob texts, knob hooks and tempo-sync switching.
    void installValueTextFunctions();
    void updateRateAttachments (int section);
    void updateTimeModeTexts();
    void showWaveformMenu (juce::Button& waveformButton, const juce::String& parameterId);
    void applyWaveformChoice (const juce::String& parameterId, int index);
    void initWaveformIcons();
    void initLimiterModeButton();
    void initVintageButton();

    // Preset display and A/B hooks.
    void refreshPresetDisplay();
    void refreshPresetDisplayAndRepaint();
    void stepPreset (int direction);
    void openPresetMenu();
    void closePresetMenu();
    void showStateMenu (int slot, BarButton& slotButton);
    void closeStateMenu();
    void flashStateChange (unsigned int slot);

    void releaseMenuHoverLock();
    void refreshMenuButtonHover();
    bool isTextEditorFocused() const;

    // Dereferences the pointer without a test, so it may be called only once the browser is built;
    // getStateMenu has the same precondition.
    PresetBrowser& getPresetBrowser() noexcept { return *presetBrowser; }
    StateMenuController& getStateMenu() noexcept { return *stateMenu; }

    // Read by the tests.
    juce::String getAttachedRateParameterId (int section) const { return attachedRateParameterIds[(size_t) section]; }
    bool isBypassVeilShown() const noexcept { return bypassShown; }
    bool isMonoVeilShown() const noexcept { return monoVeilShown; }
    const Olvrin::rt::MessageThreadPoller& getMessagePoller() const noexcept { return messagePoller; }

    static constexpr int editorWidth = 848;
    static constexpr int editorHeight = 640;

protected:
    // The editor hands itself to the dialog base class as the layer, so there is no separate
    // component to create or keep in size.
    juce::Component& getDialogLayer() override { return *this; }
    void embeddedDialogAboutToOpen() override;
    void embeddedDialogsChanged() override;

private:
    friend struct EditorTestAccess;

    void buildHeader();
    void buildPanels();
    void buildSectionButtons();
    void buildSliders();
    void buildAttachments();
    void buildNameLabels();
    void buildPresetSide();
    void showBypassAtOpening();

    void addEditorButton (juce::Button& button, bool clickingTogglesState);
    void addNameLabel (juce::Label& label, const juce::String& text, juce::Justification justification);
    void styleHorizontalSlider (InteractiveSlider& slider, bool percentDisplay);
    void styleVerticalSlider (InteractiveSlider& slider, bool percentDisplay);
    void styleRotaryKnob (InteractiveSlider& slider, juce::LookAndFeel& look);
    void styleLinearSlider (InteractiveSlider& slider, bool percentDisplay);
    void styleSectionButton (AnimatedTarvoloTextButton& button, bool clickingTogglesState);
    void makeButtonAttachment (const juce::String& parameterId, juce::Button& button);
    void makeSliderAttachment (const juce::String& parameterId, juce::Slider& slider);

    void flashButton (BarButton& button);
    void switchToSlot (int slot);
    void openStateMenuForSlot (int slot);
    void openWaveformMenuForSection (int section);
    // Static and given a SafePointer, so a postponed call can still be made after the window has
    // closed: the pointer turns null when the editor is deleted and must be tested before use.
    static void applyTimeModeChange (juce::Component::SafePointer<TarvoloAudioProcessorEditor> editor,
                                     const juce::String& parameterId, bool sectionOne);
    void setParameterRawWithGesture (const juce::String& parameterId, float rawValue);
    void showPanel (juce::Component& panel);
    void bringTopDialogForward();
    void hidePanel (juce::Component& panel);

    juce::RangedAudioParameter* findParameter (const juce::String& parameterId) const;
    float rawValue (const juce::String& parameterId, float fallback = 0.0f) const;
    bool hasParameter (const juce::String& parameterId) const { return findParameter (parameterId) != nullptr; }
    bool isSectionSynced (int section) const;
    // The rate, slider and button attachments are declared above the section sliders and buttons,
    // so member destruction alone would destroy those controls first and leave attachments
    // detaching from dead objects. They have to be released while the controls still exist.
    void releaseAttachments();
    std::vector<juce::Button*> listenedButtons();
    std::vector<InteractiveSlider*> allSliders();

    //==============================================================================
    Olvrin::rt::MessageThreadPoller messagePoller;
    PresetLibrary* presetLibrary = nullptr;
    std::unique_ptr<juce::LookAndFeel_V4> calloutLookAndFeel;
    std::atomic<bool> isClosing { false }; // read by parameterChanged on the host's threads

    // Bound once in the constructor and not owned, so the processor must outlive the editor.
    TarvoloAudioProcessor& processor;

    juce::Image backgroundImage;
    juce::Image blueKnobImage, azzurroKnobImage, skyblueKnobImage;
    juce::Image azzurroDotImage, skyblueDotImage;

    std::unique_ptr<SoftenBackgroundLayer> backgroundLayer;

    // Each flag is atomic by itself, but the pair is not updated as one unit. The on/off value has
    // to be stored before the pending flag is raised, so that a thread which sees the flag also
    // finds the new value.
    std::atomic<bool> bypassChangePending { false };
    std::atomic<bool> pendingBypassOn { false };
    // Starts at -1, which no count from zero upwards can equal, so the first real count differs
    // from it.
    int lastStateChangeCount = -1;

    BarButton previousPresetButton, nextPresetButton, presetDisplay, stateAButton, stateBButton, optionsButton,
        bypassButton;

    InfoPanel optionsPanel;
    BarButton lockButton, randomiseButton, vintageButton, limiterModeButton;
    BarButton manualButton, websiteButton, shortcutsButton;
    ShortcutList shortcutList;
    juce::Label versionLabel;

    juce::ComponentAnimator panelAnimator;
    std::unique_ptr<juce::LookAndFeel_V4> helpAreaLookAndFeel;
    InfoPanel helpPanel;
    juce::TextButton helpAreaButton;

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;
    // One slot per section, apart from the vectors below, so a section's rate attachment can be
    // replaced without disturbing the other controls.
    std::array<std::unique_ptr<juce::SliderParameterAttachment>, 2> rateSliderAttachments;
    std::array<TarvBpmAttachmentPtr, 2> rateBpmAttachments;
    // Valid indexes are 0 and 1. The getter casts the section to size_t and std::array does not
    // check operator[], so -1 would turn into a huge index. Both strings start empty.
    std::array<juce::String, 2> attachedRateParameterIds;
    // A control follows its parameter only while its attachment lives, so these vectors own the
    // links and clearing them cuts the connection.
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>> buttonAttachments;

    // Declared above the section sliders and buttons, so it is destroyed after them.
    TarvoloButtonLAF sectionButtonLookAndFeel;

    InteractiveSlider rateOneSlider, depthOneSlider, detuneOneSlider, reactOneSlider, spaceOneSlider, swirlOneSlider;
    InteractiveSlider rateTwoSlider, depthTwoSlider, detuneTwoSlider, reactTwoSlider, spaceTwoSlider, swirlTwoSlider;
    InteractiveSlider panOneSlider, levelOneSlider, panTwoSlider, levelTwoSlider, levelSlider, mixSlider, depthSlider,
        tiltSlider, hpfSlider, lpfSlider;
    InteractiveSlider satSlider, widthSlider;

    AnimatedTarvoloTextButton powerOneButton { "powerOne" }, phaseOneButton { "phaseOne" }, timeOneButton { "timeOne" },
        waveformOneButton { "waveformOne" }, tarvOneButton { "tarvOne" };
    AnimatedTarvoloTextButton powerTwoButton { "powerTwo" }, phaseTwoButton { "phaseTwo" }, timeTwoButton { "timeTwo" },
        waveformTwoButton { "waveformTwo" }, tarvTwoButton { "tarvTwo" };

    std::array<juce::Label, 6> sectionOneNameLabels, sectionTwoNameLabels;
    std::array<juce::Label, 4> panLevelNameLabels, globalNameLabels;
    juce::Label satNameLabel, widthNameLabel;

    // These look-and-feels, and editorLookAndFeel, are destroyed before the controls declared
    // above them. JUCE asserts in debug builds when a look-and-feel dies while a component still
    // uses it, so components must be detached from them first.
    std::unique_ptr<TarvoloThumbLAF> verticalSliderLookAndFeel;
    std::unique_ptr<TarvoloHorizontalDotLAF> sectionSliderLookAndFeel;
    std::unique_ptr<TarvoloKnobLAF> blueKnobLookAndFeel, azzurroKnobLookAndFeel, skyblueKnobLookAndFeel;
    TarvoloLookAndFeel editorLookAndFeel;

    EphemeralOverlay bypassVeil, presetLoadedFlash, flashOverlay, widthMonoVeil;
    // Plain bools, unlike the atomic flags above, so both must be written and read on one thread.
    bool monoVeilShown = false;
    bool bypassShown = false;

    // The preset side and the A/B menu; built once the header buttons exist.
    std::unique_ptr<PresetBrowser> presetBrowser;
    std::unique_ptr<StateMenuController> stateMenu;
    // Null covers two cases, a browser not built yet and a browser whose getCallout returns null,
    // so callers need just one test. stateCalloutBox works the same way.
    juce::CallOutBox* presetCalloutBox() const noexcept { return presetBrowser != nullptr ? presetBrowser->getCallout() : nullptr; }
    juce::CallOutBox* stateCalloutBox() const noexcept { return stateMenu != nullptr ? stateMenu->getCallout() : nullptr; }

    // Last: registers with the processor after everything above exists, leaves before it goes.
    EditorListenerRegistration listenerRegistration;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TarvoloAudioProcessorEditor)
};
