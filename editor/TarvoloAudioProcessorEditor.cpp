/*
 * Builds the plug-in's window, binds its controls to the processor's parameters and takes it all
 * apart again. The constructor makes images and looks first, then the controls that borrow them,
 * then the attachments and name labels, and only at the end starts the parameter listeners and the
 * message poller. User input reaches the processor through attachments, through this editor as
 * button listener, and through callbacks that hold a safe pointer to it. The destructor goes the
 * other way: it stops the sources of callbacks, closes menus and dialogs, drops the attachments
 * and then detaches the looks. Helpers at the end look parameters up by id and cope with an id
 * that does not exist.
 */
#include "TarvoloAudioProcessorEditor.h"

#include "../processor/ParameterLayout.h"
#include "../processor/TarvoloAudioProcessor.h"
#include "../state/PresetLibrary.h"
#include "../ui/EmbeddedFonts.h"
#include "../ui/OlvGlobalLNF.h"

#include <BinaryData.h>

namespace
{
// Data that cannot be decoded gives an invalid image rather than an error, which rescaledTo passes
// on unchanged.
juce::Image imageFromEmbeddedData (const void* data, int size)
{
    return juce::ImageFileFormat::loadFrom (data, (size_t) size);
}

// The result is a square of the given size, so an image that is not square is stretched. Scaling
// once here saves doing it at each paint.
juce::Image rescaledTo (const juce::Image& image, int size)
{
    return image.isValid() ? image.rescaled (size, size, juce::Graphics::mediumResamplingQuality) : image;
}

void setButtonFont (BarButton& button, float height)
{
    button.setFont (makeMontserratMediumFont (height));
}

const juce::Colour nameLabelColour { 0xFFA3C1E2 };
} // namespace

// The order of the steps matters: looks need their images, controls need their looks, attachments
// need styled controls, and the listeners come last so that they find a finished editor.
TarvoloAudioProcessorEditor::TarvoloAudioProcessorEditor (TarvoloAudioProcessor& processorToEdit)
    : olvAaxAutomation::Editor (processorToEdit),
      messagePoller ([this] { handleAsyncUpdate(); }),
      processor (processorToEdit),
      previousPresetButton ("<", makeMontserratMediumFont (18.0f)),
      nextPresetButton (">", makeMontserratMediumFont (18.0f)),
      presetDisplay ("Default", makeMontserratMediumFont (17.0f)),
      stateAButton ("A", makeMontserratMediumFont (18.0f)),
      stateBButton ("B", makeMontserratMediumFont (18.0f)),
      optionsButton ("+", makeMontserratMediumFont (23.0f)),
      bypassButton ("BYP", makeMontserratMediumFont (18.0f)),
      lockButton ("LOCK ON", makeMontserratMediumFont (15.0f)),
      randomiseButton ("RANDO", makeMontserratMediumFont (15.0f)),
      vintageButton ("VINTAGE", makeMontserratMediumFont (15.0f)),
      limiterModeButton ("SAFE", makeMontserratMediumFont (15.0f)),
      manualButton ("MANUAL", makeMontserratMediumFont (15.0f)),
      websiteButton ("WEBSITE", makeMontserratMediumFont (15.0f)),
      shortcutsButton ("SHORTCUTS", makeMontserratMediumFont (15.0f)),
      listenerRegistration (processorToEdit, *this, *this)
{
    // The two waveform buttons are missing from the attachment table in buildSectionButtons, so
    // makeButtonAttachment never tags them; they get their automation tag here.
    auto& tree = processor.parameters;
    olvAaxAutomation::tagForAutomation (vintageButton, tree, "vintage");
    olvAaxAutomation::tagForAutomation (limiterModeButton, tree, "safeLimiterMode");
    olvAaxAutomation::tagForAutomation (waveformOneButton, tree, "waveformOne");
    olvAaxAutomation::tagForAutomation (waveformTwoButton, tree, "waveformTwo");

    // Setting the size already calls resized(), before the build methods below have added their
    // controls, so the layout must work with controls that have no parent yet. buildNameLabels
    // runs it again.
    setSize (editorWidth, editorHeight);
    setFocusContainerType (juce::Component::FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (true);
    setLookAndFeel (&editorLookAndFeel);

    for (auto* button : { &previousPresetButton, &nextPresetButton, &stateAButton, &stateBButton, &bypassButton })
        setButtonFont (*button, 18.0f);
    setButtonFont (optionsButton, 23.0f);
    for (auto* button : { &vintageButton, &limiterModeButton, &manualButton, &websiteButton })
        setButtonFont (*button, 15.0f);
    presetDisplay.setFont (makeMontserratMediumFont (17.0f));

    calloutLookAndFeel = makeTransparentCalloutLaf();

    listenerRegistration.attachChangeListener();
    lastStateChangeCount = processor.getStateChangeCounter();
    presetLibrary = processor.getPresetLibrary();

    // The background keeps its own size, knobs become 64 px squares and slider dots 40 px squares.
    // The 40 by 40 rectangle handed to makeThumbLaf below matches the dot's size, so change the
    // two together.
    backgroundImage = imageFromEmbeddedData (BinaryData::Tarvolo_BG_png, BinaryData::Tarvolo_BG_pngSize);
    blueKnobImage = rescaledTo (
        imageFromEmbeddedData (BinaryData::Tarvolo_KNOB_BLUE_png, BinaryData::Tarvolo_KNOB_BLUE_pngSize), 64);
    azzurroKnobImage = rescaledTo (
        imageFromEmbeddedData (BinaryData::Tarvolo_KNOB_AZZURRO_png, BinaryData::Tarvolo_KNOB_AZZURRO_pngSize), 64);
    skyblueKnobImage = rescaledTo (
        imageFromEmbeddedData (BinaryData::Tarvolo_KNOB_SKYBLUE_png, BinaryData::Tarvolo_KNOB_SKYBLUE_pngSize), 64);
    azzurroDotImage = rescaledTo (
        imageFromEmbeddedData (BinaryData::Tarvolo_SLIDER_AZZURRO_png, BinaryData::Tarvolo_SLIDER_AZZURRO_pngSize), 40);
    skyblueDotImage = rescaledTo (
        imageFromEmbeddedData (BinaryData::Tarvolo_SLIDER_SKYBLUE_png, BinaryData::Tarvolo_SLIDER_SKYBLUE_pngSize), 40);

    // Controls keep plain pointers to these looks. They must exist before the build methods run
    // and stay alive until the destructor has set each control's look back to null.
    verticalSliderLookAndFeel = makeThumbLaf (azzurroDotImage, { 0, 0, 40, 40 });
    sectionSliderLookAndFeel = makeHorizontalDotLaf (skyblueDotImage);
    blueKnobLookAndFeel = makeKnobLaf (blueKnobImage);
    azzurroKnobLookAndFeel = makeKnobLaf (azzurroKnobImage);
    skyblueKnobLookAndFeel = makeKnobLaf (skyblueKnobImage);

    // Added before the other children and sent to the back, so everything added later is drawn
    // over it.
    backgroundLayer = makeSoftenBackgroundLayer();
    backgroundLayer->setImages (backgroundImage);
    backgroundLayer->setBounds (getLocalBounds());
    addAndMakeVisible (*backgroundLayer);
    backgroundLayer->toBack();

    // buildAttachments must follow buildSliders, because an attachment sets up the slider's range
    // and value and the styling should be in place by then. buildNameLabels needs the sliders too,
    // since it hands each one its label.
    buildHeader();
    buildPanels();
    buildSectionButtons();
    buildSliders();
    buildAttachments();
    buildNameLabels();

    buildPresetSide();

    updateMonoWidthState();
    refreshPresetDisplay();
    showBypassAtOpening();

    // Left until last: from here on parameter changes and poller ticks can call into the editor,
    // and they find its controls, menus and bypass display already set up.
    listenerRegistration.attachParameterListeners();
    messagePoller.start();
}

// Adds the top bar with its buttons and preset display, joins the bar's pieces by their corners,
// attaches bypass, and adds the overlays in their hidden state.
void TarvoloAudioProcessorEditor::buildHeader()
{
    for (auto* button : { &previousPresetButton, &nextPresetButton })
    {
        addEditorButton (*button, false);
        button->setForceLightText (true);
        button->setWantsKeyboardFocus (false);
    }

    addEditorButton (presetDisplay, false);
    presetDisplay.setTextJustification (juce::Justification::centred);
    presetDisplay.setForceLightText (true);
    // The editor itself asks for keyboard focus in the constructor. Buttons that refuse it leave
    // the focus there when clicked, so key presses keep arriving at the editor.
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &presetDisplay, &stateAButton, &stateBButton, &optionsButton, &bypassButton, &vintageButton,
             &limiterModeButton, &manualButton, &websiteButton, &shortcutsButton })
        c->setWantsKeyboardFocus (false);
    // The click fires on the press rather than the release, so the display reacts as soon as the
    // mouse goes down.
    presetDisplay.setTriggeredOnMouseDown (true);
    presetDisplay.getProperties().set ("isPresetDisplay", 1);

    addEditorButton (stateAButton, false);
    addEditorButton (stateBButton, false);
    // The lambdas are stored in the buttons and can outlast a plain this. The safe pointer becomes
    // null when the editor is deleted, and the call is then dropped.
    juce::Component::SafePointer<TarvoloAudioProcessorEditor> safeThis (this);
    stateAButton.onRightClick = [safeThis] (const juce::MouseEvent&) {
        if (safeThis != nullptr)
            safeThis->openStateMenuForSlot (0);
    };
    stateBButton.onRightClick = [safeThis] (const juce::MouseEvent&) {
        if (safeThis != nullptr)
            safeThis->openStateMenuForSlot (1);
    };
    // The two buttons are opposites: exactly one of them is selected, depending on which slot the
    // processor has current.
    stateAButton.setSelected (processor.isStateA());
    stateBButton.setSelected (! processor.isStateA());
    addEditorButton (optionsButton, true);
    addEditorButton (bypassButton, true);

    // The loop gives the whole bar a radius of 12. The setCorners calls after it then pick single
    // corners, and the display between the arrows goes back to 0, so these must stay behind the
    // loop.
    for (auto* button : { &previousPresetButton, &presetDisplay, &nextPresetButton, &stateAButton, &stateBButton,
                          &optionsButton, &bypassButton })
    {
        button->hoverOutline = false;
        button->useGreyStyle();
        button->setCornerRadius (12.0f);
    }
    previousPresetButton.setCorners (12.0f, true, false, true, false);
    stateAButton.setCorners (12.0f, true, false, true, false);
    nextPresetButton.setCorners (12.0f, false, true, false, true);
    stateBButton.setCorners (12.0f, false, true, false, true);
    presetDisplay.setCornerRadius (0.0f);

    // The button was made to toggle on a click above. The attachment sends the button's toggle
    // state to the parameter, so without that a click would send the same value again.
    makeButtonAttachment ("bypassOn", bypassButton);

    // addChildComponent adds the overlays without showing them. The bypass veil lets clicks
    // through, so the controls under it still work while it is visible.
    addChildComponent (bypassVeil);
    bypassVeil.setInterceptsMouseClicks (false, false);
    bypassVeil.setFillColour (juce::Colour (0xFF000000));
    bypassVeil.setCornerRadius (0.0f);
    addChildComponent (widthMonoVeil);
    widthMonoVeil.setFillColour (juce::Colour (0xFF808080));
    widthMonoVeil.setAlpha (0.0f);
    addChildComponent (presetLoadedFlash);
    presetLoadedFlash.setFillColour (juce::Colour (0xFFFFFFFF));
    presetLoadedFlash.setCornerRadius (0.0f);
}

// Fills the options and help panels, which both start hidden. Their buttons are children of the
// panel, so they appear and vanish with it and their positions count from the panel's corner.
void TarvoloAudioProcessorEditor::buildPanels()
{
    juce::Component::SafePointer<TarvoloAudioProcessorEditor> safeThis (this);
    optionsButton.onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->toggleOptionsPanel();
    };
    addChildComponent (optionsPanel);
    optionsPanel.setOpaque (false);

    // The editor listens to these buttons although they belong to the panel. listenedButtons names
    // them as well, so that the destructor can remove the listener again.
    for (auto* button : { &lockButton, &randomiseButton, &vintageButton, &limiterModeButton })
    {
        optionsPanel.addAndMakeVisible (*button);
        button->addListener (this);
        button->hoverOutline = false;
        button->setCornerRadius (12.0f);
        button->useSolidStyle();
    }
    updateLockButton();

    addChildComponent (helpPanel);
    helpPanel.setOpaque (false);
    // A button used only as a clickable area: it has no text, its colours are transparent and it
    // has a look of its own. It works through onClick and not the listener, so the destructor
    // clears it separately.
    addAndMakeVisible (helpAreaButton);
    helpAreaButton.setButtonText ({});
    for (auto id : { juce::TextButton::buttonColourId, juce::TextButton::buttonOnColourId,
                     juce::TextButton::textColourOffId, juce::TextButton::textColourOnId })
        helpAreaButton.setColour (id, juce::Colours::transparentBlack);
    helpAreaButton.setWantsKeyboardFocus (false);
    helpAreaLookAndFeel = makeHitboxLnf();
    helpAreaButton.setLookAndFeel (helpAreaLookAndFeel.get());
    helpAreaButton.onClick = [safeThis] {
        if (safeThis != nullptr)
            safeThis->toggleHelpPanel();
    };

    for (auto* button : { &manualButton, &websiteButton, &shortcutsButton })
    {
        helpPanel.addAndMakeVisible (*button);
        button->addListener (this);
        button->hoverOutline = false;
        button->setCornerRadius (12.0f);
        button->useSolidStyle();
        button->setForceLightText (false);
    }
    helpPanel.addAndMakeVisible (shortcutList);
    manualButton.setColourScheme (juce::Colour (0xFF2D2D2D), juce::Colour (0xFFFFFFFF), juce::Colour (0xFF4C4C4C));
    websiteButton.setColourScheme (juce::Colour (0xFF2D2D2D), juce::Colour (0xFFFFFFFF), juce::Colour (0xFF4C4C4C));
    updateShortcutsButton();
    initVintageButton();
    initLimiterModeButton();

    optionsPanel.addAndMakeVisible (versionLabel);
    versionLabel.setText ("Tarvolo v" + juce::String ("1.5.0"), juce::dontSendNotification);
    versionLabel.setFont (makeMontserratBoldFont (16.0f));
    versionLabel.setColour (juce::Label::textColourId, nameLabelColour);
    versionLabel.setJustificationType (juce::Justification::centred);
    versionLabel.setInterceptsMouseClicks (false, false);
}

// Styles the buttons of both sections, gives them icons or text, and attaches those that stand for
// an on/off parameter.
void TarvoloAudioProcessorEditor::buildSectionButtons()
{
    // These eight flip their own toggle state on a click. The waveform buttons below do not: their
    // click only reaches the listener, and a right click opens a menu.
    for (auto* button : { &powerOneButton, &phaseOneButton, &timeOneButton, &tarvOneButton, &powerTwoButton,
                          &phaseTwoButton, &timeTwoButton, &tarvTwoButton })
        styleSectionButton (*button, true);
    styleSectionButton (waveformOneButton, false);
    styleSectionButton (waveformTwoButton, false);

    for (auto* button : { &powerOneButton, &phaseOneButton, &tarvOneButton, &powerTwoButton, &phaseTwoButton,
                          &tarvTwoButton })
        button->setButtonText ({});

    // The icon's name travels as a component property. The time buttons have no entry because they
    // show text, which updateTimeModeTexts sets below.
    const std::pair<AnimatedTarvoloTextButton*, const char*> icons[] = {
        { &powerOneButton, "power" }, { &powerTwoButton, "power" },   { &phaseOneButton, "phase" },
        { &phaseTwoButton, "phase" }, { &tarvOneButton, "tarv" },     { &tarvTwoButton, "tarv" },
        { &waveformOneButton, "wave" }, { &waveformTwoButton, "wave" }
    };
    for (const auto& [button, icon] : icons)
        button->getProperties().set ("TarvoloIcon", icon);

    const juce::Colour dark (0xFF231F20), fill (0xFFA3C1E2), hover (0xFFC5D4E5);
    // Overrides the colours styleSectionButton has just set, so it must come after that call. The
    // same pair is passed twice here, where the general style uses two different pairs.
    for (auto* button : { &timeOneButton, &timeTwoButton, &waveformOneButton, &waveformTwoButton })
    {
        button->setColours (dark, fill, dark, fill);
        button->setHoverColours (dark, hover, dark, hover);
    }
    timeOneButton.setFontHeight (20.0f);
    timeTwoButton.setFontHeight (20.0f);

    updateTimeModeTexts();
    initWaveformIcons();
    juce::Component::SafePointer<TarvoloAudioProcessorEditor> safeThis (this);
    waveformOneButton.onRightClick = [safeThis] (const juce::MouseEvent&) {
        if (safeThis != nullptr)
            safeThis->openWaveformMenuForSection (0);
    };
    waveformTwoButton.onRightClick = [safeThis] (const juce::MouseEvent&) {
        if (safeThis != nullptr)
            safeThis->openWaveformMenuForSection (1);
    };

    // Each id is bound to the button beside it. The vintage button sits in the options panel, but
    // it is attached here with the section buttons.
    const std::pair<const char*, juce::Button*> attached[] = {
        { "powerOne", &powerOneButton }, { "phaseOne", &phaseOneButton }, { "timeOne", &timeOneButton },
        { "tarvOne", &tarvOneButton },   { "powerTwo", &powerTwoButton }, { "phaseTwo", &phaseTwoButton },
        { "timeTwo", &timeTwoButton },   { "tarvTwo", &tarvTwoButton },   { "vintage", &vintageButton }
    };
    for (const auto& [id, button] : attached)
        makeButtonAttachment (id, *button);
}

// Gives each slider its style and look according to its group, and reports to the processor while
// a space or swirl slider is held.
void TarvoloAudioProcessorEditor::buildSliders()
{
    for (auto* slider : { &rateOneSlider, &spaceOneSlider, &rateTwoSlider, &spaceTwoSlider })
        styleHorizontalSlider (*slider, false);

    juce::Component::SafePointer<TarvoloAudioProcessorEditor> safeThis (this);
    // Tells the processor when one of these sliders is pressed and released; section is 0 or 1,
    // and space picks which of the two setters is called. While the editor is closing both
    // callbacks do nothing, because the destructor releases the held flags itself.
    const auto installHeldHooks = [safeThis] (InteractiveSlider& slider, int section, bool space) {
        slider.setOnMouseDown ([safeThis, section, space] (const juce::MouseEvent&) {
            if (safeThis == nullptr || safeThis->isClosing)
                return;
            if (space)
                safeThis->processor.setSpaceKnobHeld (section, true);
            else
                safeThis->processor.setSwirlKnobHeld (section, true);
        });
        slider.setOnMouseUp ([safeThis, section, space] {
            if (safeThis == nullptr || safeThis->isClosing)
                return;
            if (space)
                safeThis->processor.setSpaceKnobHeld (section, false);
            else
                safeThis->processor.setSwirlKnobHeld (section, false);
        });
    };
    installHeldHooks (spaceOneSlider, 0, true);
    installHeldHooks (spaceTwoSlider, 1, true);
    installHeldHooks (swirlOneSlider, 0, false);
    installHeldHooks (swirlTwoSlider, 1, false);

    // These show a percentage. Rate and space, styled above with false, do not.
    for (auto* slider : { &depthOneSlider, &detuneOneSlider, &reactOneSlider, &swirlOneSlider, &depthTwoSlider,
                          &detuneTwoSlider, &reactTwoSlider, &swirlTwoSlider })
        styleHorizontalSlider (*slider, true);

    const std::array<InteractiveSlider*, 12> sectionSliders { &rateOneSlider,   &depthOneSlider,  &detuneOneSlider,
                                                              &reactOneSlider,  &spaceOneSlider,  &swirlOneSlider,
                                                              &rateTwoSlider,   &depthTwoSlider,  &detuneTwoSlider,
                                                              &reactTwoSlider,  &spaceTwoSlider,  &swirlTwoSlider };
    for (auto* slider : sectionSliders)
        slider->setLookAndFeel (sectionSliderLookAndFeel.get());

    styleVerticalSlider (satSlider, true);
    styleVerticalSlider (widthSlider, false);
    for (auto* slider : sectionSliders)
        slider->setQuickLabelFades();
    satSlider.setQuickLabelFades();
    widthSlider.setQuickLabelFades();

    // The knob colour marks the group: sky blue for a section's pan and level, azzurro for depth,
    // tilt and the filters, blue for the main level and mix.
    for (auto* knob : { &panOneSlider, &levelOneSlider, &panTwoSlider, &levelTwoSlider })
        styleRotaryKnob (*knob, *skyblueKnobLookAndFeel);
    for (auto* knob : { &depthSlider, &tiltSlider, &hpfSlider, &lpfSlider })
        styleRotaryKnob (*knob, *azzurroKnobLookAndFeel);
    for (auto* knob : { &levelSlider, &mixSlider })
        styleRotaryKnob (*knob, *blueKnobLookAndFeel);

    installValueTextFunctions();

    for (auto* knob : { &levelSlider, &mixSlider })
        knob->setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFFA3C1E0));
    hpfSlider.getProperties().set ("filterParam", "hpf");
    lpfSlider.getProperties().set ("filterParam", "lpf");
    hpfSlider.setIntegerDisplay();
    lpfSlider.setIntegerDisplay();
}

// Binds the sliders to their parameters. The two rate sliders are left out of the tables because
// updateRateAttachments takes care of them, and releaseAttachments resets their attachments apart
// from the common list.
void TarvoloAudioProcessorEditor::buildAttachments()
{
    updateRateAttachments (0);
    const std::pair<const char*, InteractiveSlider*> sectionOne[] = {
        { "depthOne", &depthOneSlider }, { "detuneOne", &detuneOneSlider }, { "reactOne", &reactOneSlider },
        { "spaceOne", &spaceOneSlider }, { "swirlOne", &swirlOneSlider },   { "panOne", &panOneSlider },
        { "levelOne", &levelOneSlider }
    };
    for (const auto& [id, slider] : sectionOne)
        makeSliderAttachment (id, *slider);

    updateRateAttachments (1);
    const std::pair<const char*, InteractiveSlider*> rest[] = {
        { "depthTwo", &depthTwoSlider }, { "detuneTwo", &detuneTwoSlider }, { "reactTwo", &reactTwoSlider },
        { "spaceTwo", &spaceTwoSlider }, { "swirlTwo", &swirlTwoSlider },   { "panTwo", &panTwoSlider },
        { "levelTwo", &levelTwoSlider }, { "level", &levelSlider },         { "mix", &mixSlider },
        { "depth", &depthSlider },       { "tilt", &tiltSlider },           { "sat", &satSlider },
        { "width", &widthSlider },       { "hpf", &hpfSlider },             { "lpf", &lpfSlider }
    };
    for (const auto& [id, slider] : rest)
        makeSliderAttachment (id, *slider);

    // A slider attachment replaces the slider's functions for turning values into text and back
    // with the parameter's own. buildSliders had installed the editor's versions, so they are
    // installed once more after the last attachment.
    installValueTextFunctions();
}

// Creates the captions and hands the section, S and W ones to their sliders. The two sections
// mirror each other: the first has its text aligned right, the second left.
void TarvoloAudioProcessorEditor::buildNameLabels()
{
    const char* sectionNames[] = { "rate", "depth", "detune", "weave", "space", "swirl" };
    for (size_t i = 0; i < 6; ++i)
    {
        addNameLabel (sectionOneNameLabels[i], sectionNames[i], juce::Justification::centredRight);
        addNameLabel (sectionTwoNameLabels[i], sectionNames[i], juce::Justification::centredLeft);
    }
    const char* panLevelNames[] = { "pan", "level", "pan", "level" };
    const char* globalNames[] = { "LEVEL", "MIX", "DEPTH", "TILT" };
    for (size_t i = 0; i < 4; ++i)
    {
        addNameLabel (panLevelNameLabels[i], panLevelNames[i], juce::Justification::centred);
        addNameLabel (globalNameLabels[i], globalNames[i], juce::Justification::centred);
    }
    addNameLabel (satNameLabel, "S", juce::Justification::centred);
    addNameLabel (widthNameLabel, "W", juce::Justification::centred);

    // addNameLabel gives each label the common font and colour, so these larger ones are restyled
    // afterwards; the other way round the change would be lost.
    for (auto& label : globalNameLabels)
    {
        label.setFont (makeMontserratBoldFont (20.0f));
        label.setColour (juce::Label::textColourId, juce::Colour (0xFF244F8D));
    }
    for (auto* label : { &satNameLabel, &widthNameLabel })
    {
        label->setFont (juce::Font (getJostBlackTypeface()).withHeight (24.0f));
        label->setColour (juce::Label::textColourId, juce::Colour (0xFF1D4E89));
    }
    satSlider.setColour (juce::Slider::textBoxTextColourId, nameLabelColour);
    widthSlider.setColour (juce::Slider::textBoxTextColourId, nameLabelColour);

    // The order must match sectionNames, because slider and label are paired by index alone. Index
    // 3, for example, joins the react slider with the label reading "weave".
    const std::array<InteractiveSlider*, 6> one { &rateOneSlider,  &depthOneSlider, &detuneOneSlider,
                                                  &reactOneSlider, &spaceOneSlider, &swirlOneSlider };
    const std::array<InteractiveSlider*, 6> two { &rateTwoSlider,  &depthTwoSlider, &detuneTwoSlider,
                                                  &reactTwoSlider, &spaceTwoSlider, &swirlTwoSlider };
    for (size_t i = 0; i < 6; ++i)
        one[i]->setNameLabel (&sectionOneNameLabels[i]);
    for (size_t i = 0; i < 6; ++i)
        two[i]->setNameLabel (&sectionTwoNameLabels[i]);
    satSlider.setNameLabel (&satNameLabel);
    widthSlider.setNameLabel (&widthNameLabel);

    // The labels were added after the first layout pass: place them now.
    resized();
}

// Puts the bypass veil straight into its final state, without a fade, when the window opens on a
// processor that may already be bypassed. Does nothing when the parameter does not exist.
void TarvoloAudioProcessorEditor::showBypassAtOpening()
{
    if (! hasParameter ("bypassOn"))
        return;

    // An on/off parameter is read as a float, so the middle is the threshold: 1.0 counts as
    // bypassed, 0.0 does not.
    bypassShown = rawValue ("bypassOn") > 0.5f;
    if (bypassShown)
    {
        bypassVeil.setAlpha (0.8f);
        bypassVeil.setVisible (true);
        // The veil goes over the controls first, then open panels and a dialog are lifted above
        // it, so they are not darkened. Changing this order would put them under the veil.
        bypassVeil.toFront (false);
        if (optionsPanel.isVisible())
            optionsPanel.toFront (true);
        if (helpPanel.isVisible())
            helpPanel.toFront (false);
        bringTopDialogForward();
    }
    else
    {
        bypassVeil.setAlpha (0.0f);
        bypassVeil.setVisible (false);
    }
    layoutOverlays();
}

// Takes the editor down in stages. Callbacks and menus have to go while the controls, looks and
// controllers they refer to still exist.
TarvoloAudioProcessorEditor::~TarvoloAudioProcessorEditor()
{
    // With the poller stopped no further tick starts an update. The flag makes the slider
    // callbacks return early, and beginClosing makes the state menu close without its delayed
    // fade.
    messagePoller.stop();
    isClosing = true;
    presetBrowser->beginClosing();
    stateMenu->beginClosing();

    // An editor closed in the middle of a drag gets no mouse release, and the release callback is
    // already switched off by isClosing. Without this loop the processor would go on believing a
    // knob is held.
    for (int section = 0; section < 2; ++section)
    {
        processor.setSpaceKnobHeld (section, false);
        processor.setSwirlKnobHeld (section, false);
    }

    closePresetMenu();
    closeStateMenu();
    closeAllEmbeddedDialogs();

    // The false leaves components where they are instead of moving them to the end position of
    // their animation.
    juce::Desktop::getInstance().getAnimator().cancelAllAnimations (false);
    panelAnimator.cancelAllAnimations (false);
    cancelPendingUpdate();

    stateAButton.onRightClick = nullptr;
    stateBButton.onRightClick = nullptr;
    waveformOneButton.onRightClick = nullptr;
    waveformTwoButton.onRightClick = nullptr;
    for (auto* slider : { &spaceOneSlider, &spaceTwoSlider, &swirlOneSlider, &swirlTwoSlider })
    {
        slider->setOnMouseDown (nullptr);
        slider->setOnMouseUp (nullptr);
    }
    optionsButton.onClick = nullptr;
    helpAreaButton.onClick = nullptr;
    for (auto* button : listenedButtons())
        button->removeListener (this);

    // The attachments go before inline edits are cancelled, so a value change caused by cancelling
    // cannot reach a parameter through them. releaseAttachments can run twice: resetting an empty
    // pointer or clearing an empty list does nothing.
    releaseAttachments();
    for (auto* slider : allSliders())
        slider->cancelInlineEdit();
    releaseAttachments();

    // The state menu's controller keeps a plain pointer to the look given to it, and its
    // destructor takes that look off an open box. The look is therefore destroyed after both
    // controllers.
    presetBrowser.reset();
    stateMenu.reset();
    calloutLookAndFeel.reset();
    listenerRegistration.detach();

    // JUCE expects that no component still uses a look when the look is destroyed. Controls and
    // looks are both members here, so every link is cut by hand and does not depend on the order
    // of declaration.
    for (auto* button : { &powerOneButton, &phaseOneButton, &timeOneButton, &waveformOneButton, &tarvOneButton,
                          &powerTwoButton, &phaseTwoButton, &timeTwoButton, &waveformTwoButton, &tarvTwoButton })
        button->setLookAndFeel (nullptr);
    for (auto* slider : allSliders())
        slider->setLookAndFeel (nullptr);
    helpAreaButton.setLookAndFeel (nullptr);
    helpAreaLookAndFeel.reset();
    setLookAndFeel (nullptr);
}

//==============================================================================
void TarvoloAudioProcessorEditor::addEditorButton (juce::Button& button, bool clickingTogglesState)
{
    // Adding the listener creates a duty: the button must also be in listenedButtons. A false
    // argument leaves the button's toggle setting as it is and does not switch it off.
    addAndMakeVisible (button);
    button.addListener (this);
    if (clickingTogglesState)
        button.setClickingTogglesState (true);
}

// Labels ignore the mouse, so a click on a caption goes to whatever lies beneath it.
void TarvoloAudioProcessorEditor::addNameLabel (juce::Label& label, const juce::String& text,
                                                juce::Justification justification)
{
    addAndMakeVisible (label);
    label.setText (text, juce::dontSendNotification);
    label.setFont (makeMontserratMediumFont (19.0f));
    label.setColour (juce::Label::textColourId, nameLabelColour);
    label.setJustificationType (justification);
    label.setInterceptsMouseClicks (false, false);
}

// The part shared by horizontal and vertical sliders. The callers set the slider style and the
// look first.
void TarvoloAudioProcessorEditor::styleLinearSlider (InteractiveSlider& slider, bool percentDisplay)
{
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFF1C1C1C));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setWantsKeyboardFocus (false);
    slider.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    slider.dragExtentScale = 0.5f;
    // Pressing somewhere on the track does not make the value jump there; it changes only by
    // dragging from where it stands.
    slider.setSliderSnapsToMousePosition (false);
    slider.valueFontHeight = 18.0f;
    slider.showValueText = false;
    // The text is rebuilt last, once the percent flag and the number of decimals are both set.
    if (percentDisplay)
    {
        slider.showAsPercent = true;
        slider.setNumDecimalPlacesToDisplay (0);
        slider.updateText();
    }
    addAndMakeVisible (slider);
}

void TarvoloAudioProcessorEditor::styleHorizontalSlider (InteractiveSlider& slider, bool percentDisplay)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setLookAndFeel (sectionSliderLookAndFeel.get());
    styleLinearSlider (slider, percentDisplay);
}

void TarvoloAudioProcessorEditor::styleVerticalSlider (InteractiveSlider& slider, bool percentDisplay)
{
    slider.setSliderStyle (juce::Slider::LinearVertical);
    slider.setLookAndFeel (verticalSliderLookAndFeel.get());
    styleLinearSlider (slider, percentDisplay);
}

// The slider keeps a pointer to the look and does not own it. The three knob looks are members of
// the editor, and the destructor unlinks them before they go.
void TarvoloAudioProcessorEditor::styleRotaryKnob (InteractiveSlider& slider, juce::LookAndFeel& look)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setLookAndFeel (&look);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xFF1C1C1C));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    slider.setWantsKeyboardFocus (false);
    slider.setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    slider.dragExtentScale = 0.5f;
    slider.valueFontFamily = montserratFamilyName();
    slider.valueFontStyle = juce::Font::plain;
    slider.valueFontHeight = 14.0f;
    addAndMakeVisible (slider);
}

// Gives the common style to the buttons of both sections and registers the editor as their
// listener. Callers that want other colours or another font height must set them afterwards.
void TarvoloAudioProcessorEditor::styleSectionButton (AnimatedTarvoloTextButton& button, bool clickingTogglesState)
{
    button.setClickingTogglesState (clickingTogglesState);
    button.setLookAndFeel (&sectionButtonLookAndFeel);
    button.setColours (juce::Colour (0xFF231F20), juce::Colour (0xFFA3C1E2), juce::Colour (0xFF6A9BD1),
                       juce::Colour (0xFFA3C1E2));
    button.setHoverColours (juce::Colour (0xFF231F20), juce::Colour (0xFFC5D4E5), juce::Colour (0xFF6A9BD1),
                            juce::Colour (0xFFC5D4E5));
    button.setFontHeight (18.0f);
    button.setWantsKeyboardFocus (false);
    button.addListener (this);
    addAndMakeVisible (button);
}

// Constructing the attachment sets the button to the parameter's current value at once. Bypass has
// a pointer of its own, so it can be reached apart from the list; either way the attachment lives
// until releaseAttachments.
void TarvoloAudioProcessorEditor::makeButtonAttachment (const juce::String& parameterId, juce::Button& button)
{
    auto attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (processor.parameters,
                                                                                              parameterId, button);
    if (parameterId == "bypassOn")
        bypassAttachment = std::move (attachment);
    else
        buttonAttachments.push_back (std::move (attachment));
    olvAaxAutomation::tagForAutomation (button, processor.parameters, parameterId);
}

// A missing parameter leaves the slider without an attachment, but the automation tag is requested
// in both cases.
void TarvoloAudioProcessorEditor::makeSliderAttachment (const juce::String& parameterId, juce::Slider& slider)
{
    if (hasParameter (parameterId))
        sliderAttachments.push_back (std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (
            processor.parameters, parameterId, slider));
    olvAaxAutomation::tagForAutomation (slider, processor.parameters, parameterId);
}

// An attachment removes itself from its control when it is destroyed, so this has to run while the
// sliders and buttons still exist.
void TarvoloAudioProcessorEditor::releaseAttachments()
{
    bypassAttachment.reset();
    for (auto& attachment : rateSliderAttachments)
        attachment.reset();
    for (auto& attachment : rateBpmAttachments)
        attachment.reset();
    sliderAttachments.clear();
    buttonAttachments.clear();
}

// Every button that had the editor added as a listener, 24 in all; the destructor walks this list
// to remove it. Add a new button here as well. The help area is absent because it uses onClick.
std::vector<juce::Button*> TarvoloAudioProcessorEditor::listenedButtons()
{
    return { &previousPresetButton, &nextPresetButton, &presetDisplay,  &stateAButton,      &stateBButton,
             &optionsButton,        &bypassButton,     &lockButton,     &randomiseButton,   &vintageButton,
             &limiterModeButton,    &manualButton,     &websiteButton,  &shortcutsButton,   &powerOneButton,
             &phaseOneButton,       &timeOneButton,    &waveformOneButton, &tarvOneButton,  &powerTwoButton,
             &phaseTwoButton,       &timeTwoButton,    &waveformTwoButton, &tarvTwoButton };
}

// All 24 sliders: six in each section, the four pan and level knobs, and eight global ones. The
// destructor cancels edits and unlinks looks through this list, so a slider missing from it would
// keep its look.
std::vector<InteractiveSlider*> TarvoloAudioProcessorEditor::allSliders()
{
    return { &rateOneSlider,  &depthOneSlider, &detuneOneSlider, &reactOneSlider, &spaceOneSlider, &swirlOneSlider,
             &rateTwoSlider,  &depthTwoSlider, &detuneTwoSlider, &reactTwoSlider, &spaceTwoSlider, &swirlTwoSlider,
             &panOneSlider,   &levelOneSlider, &panTwoSlider,    &levelTwoSlider, &levelSlider,    &mixSlider,
             &depthSlider,    &tiltSlider,     &hpfSlider,       &lpfSlider,      &satSlider,      &widthSlider };
}

// Gives null for an unknown id, so callers have to test the result.
juce::RangedAudioParameter* TarvoloAudioProcessorEditor::findParameter (const juce::String& parameterId) const
{
    return processor.parameters.getParameter (parameterId);
}

// Reads the parameter in its own units, not scaled to 0 to 1. The value is atomic, so reading it
// needs no lock; an unknown id gives the fallback.
float TarvoloAudioProcessorEditor::rawValue (const juce::String& parameterId, float fallback) const
{
    if (auto* value = processor.parameters.getRawParameterValue (parameterId))
        return value->load();
    return fallback;
}

// The host expects values from 0 to 1, so the raw one is converted: 50 in an even range from 0 to
// 200 becomes 0.25. The begin and end calls frame it as one user gesture, which lets the host
// record it as a single automation move, and they must stay paired. An unknown id does nothing.
void TarvoloAudioProcessorEditor::setParameterRawWithGesture (const juce::String& parameterId, float newRawValue)
{
    if (auto* parameter = findParameter (parameterId))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (newRawValue));
        parameter->endChangeGesture();
    }
}
