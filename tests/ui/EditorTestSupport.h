/*
 * Gives tests a real processor and editor and lets them reach the editor's own controls. A test
 * makes an EditorFixture, calls openEditor and passes the returned reference to the
 * EditorTestAccess functions. setRawParameter and rawParameter work on the processor side, so a
 * change there can be compared with what a control shows. References taken from an editor are
 * valid only until that editor is closed or replaced.
 */
#pragma once

// A processor with its editor for the editor window tests, and access to the editor's controls.

#include "GoldenImage.h"

#include "editor/TarvoloAudioProcessorEditor.h"
#include "processor/TarvoloAudioProcessor.h"

#include <memory>

// The functions hand back the live member, not a copy, so a test acts on the control the editor
// itself uses. The struct sits outside tarvolo::test, and a friend declaration in the editor would
// have to match that scope.
struct EditorTestAccess
{
    using Editor = TarvoloAudioProcessorEditor;

    static BarButton& previousPresetButton (Editor& e) { return e.previousPresetButton; }
    static BarButton& nextPresetButton (Editor& e) { return e.nextPresetButton; }
    static BarButton& optionsButton (Editor& e) { return e.optionsButton; }
    static BarButton& bypassButton (Editor& e) { return e.bypassButton; }
    static BarButton& stateAButton (Editor& e) { return e.stateAButton; }
    static BarButton& stateBButton (Editor& e) { return e.stateBButton; }
    static BarButton& presetDisplay (Editor& e) { return e.presetDisplay; }
    static EphemeralOverlay& presetLoadedFlash (Editor& e) { return e.presetLoadedFlash; }
    static BarButton& lockButton (Editor& e) { return e.lockButton; }
    static BarButton& randomiseButton (Editor& e) { return e.randomiseButton; }
    static BarButton& vintageButton (Editor& e) { return e.vintageButton; }
    static BarButton& limiterModeButton (Editor& e) { return e.limiterModeButton; }
    static BarButton& manualButton (Editor& e) { return e.manualButton; }
    static BarButton& websiteButton (Editor& e) { return e.websiteButton; }
    static BarButton& shortcutsButton (Editor& e) { return e.shortcutsButton; }
    static juce::TextButton& helpAreaButton (Editor& e) { return e.helpAreaButton; }
    static InfoPanel& optionsPanel (Editor& e) { return e.optionsPanel; }
    static InfoPanel& helpPanel (Editor& e) { return e.helpPanel; }
    static EphemeralOverlay& bypassVeil (Editor& e) { return e.bypassVeil; }
    static EphemeralOverlay& widthMonoVeil (Editor& e) { return e.widthMonoVeil; }
    static EphemeralOverlay& flashOverlay (Editor& e) { return e.flashOverlay; }
    // Section 0 picks the first section and any other number the second, so 1 and 2 give the same
    // button. The other functions that take a section choose the same way.
    static AnimatedTarvoloTextButton& timeButton (Editor& e, int section)
    {
        return section == 0 ? e.timeOneButton : e.timeTwoButton;
    }
    static AnimatedTarvoloTextButton& waveformButton (Editor& e, int section)
    {
        return section == 0 ? e.waveformOneButton : e.waveformTwoButton;
    }
    static InteractiveSlider& rateSlider (Editor& e, int section) { return section == 0 ? e.rateOneSlider : e.rateTwoSlider; }
    static InteractiveSlider& spaceSlider (Editor& e, int section)
    {
        return section == 0 ? e.spaceOneSlider : e.spaceTwoSlider;
    }
    static InteractiveSlider& swirlSlider (Editor& e, int section)
    {
        return section == 0 ? e.swirlOneSlider : e.swirlTwoSlider;
    }
    static juce::Label& rateNameLabel (Editor& e, int section)
    {
        return section == 0 ? e.sectionOneNameLabels[0] : e.sectionTwoNameLabels[0];
    }
    static juce::Label& widthNameLabel (Editor& e) { return e.widthNameLabel; }
    // The row is not range-checked here, so it must be a valid index into that section's labels.
    // Row 0 is the label rateNameLabel returns.
    static juce::Label& sectionNameLabel (Editor& e, int section, size_t row)
    {
        return section == 0 ? e.sectionOneNameLabels[row] : e.sectionTwoNameLabels[row];
    }
    static juce::Label& globalNameLabel (Editor& e, size_t index) { return e.globalNameLabels[index]; }
    static juce::Label& panLevelNameLabel (Editor& e, size_t index) { return e.panLevelNameLabels[index]; }
    static AnimatedTarvoloTextButton& powerButton (Editor& e, int section)
    {
        return section == 0 ? e.powerOneButton : e.powerTwoButton;
    }
    static AnimatedTarvoloTextButton& phaseButton (Editor& e, int section)
    {
        return section == 0 ? e.phaseOneButton : e.phaseTwoButton;
    }
    static AnimatedTarvoloTextButton& tarvButton (Editor& e, int section)
    {
        return section == 0 ? e.tarvOneButton : e.tarvTwoButton;
    }
    static InteractiveSlider& satSlider (Editor& e) { return e.satSlider; }
    static InteractiveSlider& lpfSlider (Editor& e) { return e.lpfSlider; }
    static InteractiveSlider& levelTwoSlider (Editor& e) { return e.levelTwoSlider; }
    // A bare pointer, because the smart pointer that owns the layer can be empty. The editor keeps
    // ownership.
    static juce::Component* backgroundLayer (Editor& e) { return e.backgroundLayer.get(); }
    static InteractiveSlider& widthSlider (Editor& e) { return e.widthSlider; }
    static InteractiveSlider& mixSlider (Editor& e) { return e.mixSlider; }
    static InteractiveSlider& depthOneSlider (Editor& e) { return e.depthOneSlider; }
    static InteractiveSlider& levelSlider (Editor& e) { return e.levelSlider; }
    static InteractiveSlider& panOneSlider (Editor& e) { return e.panOneSlider; }
};

namespace tarvolo::test
{
// Sets a parameter from its raw value, as a host would.
inline void setRawParameter (TarvoloAudioProcessor& processor, const juce::String& id, float raw)
{
    // An unknown id gives null and the call does nothing, so a misspelt id shows only as an
    // unchanged value. The raw value is normalised because the host call takes 0 to 1: on a linear
    // 0 to 10 range, raw 5 is sent as 0.5.
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (raw));
}

// Returns the value in the parameter's own units, not normalised. The id must exist, since the
// pointer is used unchecked.
inline float rawParameter (TarvoloAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// A processor whose editor is built on demand.
struct EditorFixture
{
    EditorFixture() : processor (std::make_unique<TarvoloAudioProcessor>()) {}
    ~EditorFixture() { closeEditor(); }

    TarvoloAudioProcessorEditor& openEditor()
    {
        // The caller owns what createEditor returns. On a second call the new editor is built
        // before reset deletes the old one, so both exist for a moment.
        editor.reset (static_cast<TarvoloAudioProcessorEditor*> (processor->createEditor()));
        editor->setVisible (true);
        return *editor;
    }

    void closeEditor() { editor.reset(); }

    // Declared before the editor because members are destroyed in reverse order, and an editor
    // refers to its processor until it is gone.
    std::unique_ptr<TarvoloAudioProcessor> processor;
    std::unique_ptr<TarvoloAudioProcessorEditor> editor;
};
} // namespace tarvolo::test
