// The editor's fixed layout and its stacking order.

#include "TarvoloAudioProcessorEditor.h"

// Places children at fixed pixel positions; only the background, the right-hand header group, the
// options panel and the bypass veil depend on the editor's size. Stacking is settled at the end,
// once the bounds are known.
void TarvoloAudioProcessorEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    if (backgroundLayer != nullptr)
        backgroundLayer->setBounds (0, 0, w, h);

    // Header, anchored at the right edge.
    previousPresetButton.setBounds (172, 15, 34, 34);
    // Each button is placed from the one before it, so the order of these lines matters. At a
    // width of 848 the left edges are 750, 704, 658, 624 and 578, and the preset display fills 206
    // to 578.
    bypassButton.setBounds (w - 98, 15, 50, 34);
    optionsButton.setBounds (bypassButton.getX() - 46, 15, 34, 34);
    stateBButton.setBounds (optionsButton.getX() - 46, 15, 34, 34);
    stateAButton.setBounds (stateBButton.getX() - 34, 15, 34, 34);
    nextPresetButton.setBounds (stateAButton.getX() - 46, 15, 34, 34);
    presetDisplay.setBounds (206, 15, nextPresetButton.getX() - 206, 34);

    optionsPanel.setBounds (w - 232, 72, 224, 216);
    int index = 0;
    // Children of the options panel use its coordinates: rows start at 20, 60, 100 and 140, and 48
    // + 128 + 48 centres them in the panel's 224.
    for (auto* button : { &lockButton, &randomiseButton, &vintageButton, &limiterModeButton })
        button->setBounds (48, 20 + 40 * index++, 128, 32);
    versionLabel.setBounds (16, 216 - 32, 192, 16);

    helpAreaButton.setBounds (32, 0, 128, 64);
    helpPanel.setBounds (8, 72, 240, 288);
    shortcutList.setBounds (16, 14, 208, 126);
    manualButton.setBounds (56, 152, 128, 32);
    websiteButton.setBounds (56, 192, 128, 32);
    shortcutsButton.setBounds (56, 232, 128, 32);

    struct SectionLayout
    {
        juce::Component *power, *phase, *time, *waveform, *tarv;
        std::array<InteractiveSlider*, 6> sliders;
        int buttonX, sliderX;
        int powerX, phaseX;
    };
    const SectionLayout sections[] = {
        { &powerOneButton,
          &phaseOneButton,
          &timeOneButton,
          &waveformOneButton,
          &tarvOneButton,
          { &rateOneSlider, &depthOneSlider, &detuneOneSlider, &reactOneSlider, &spaceOneSlider, &swirlOneSlider },
          112,
          96,
          48,
          256 },
        { &powerTwoButton,
          &phaseTwoButton,
          &timeTwoButton,
          &waveformTwoButton,
          &tarvTwoButton,
          { &rateTwoSlider, &depthTwoSlider, &detuneTwoSlider, &reactTwoSlider, &spaceTwoSlider, &swirlTwoSlider },
          560,
          544,
          560,
          768 },
    };
    // The gap after the third row holds the square buttons: that row ends at 347, the buttons span
    // 360 to 408, and the fourth row starts at 427.
    constexpr int sliderRows[] = { 203, 251, 299, 427, 475, 523 };

    for (const auto& section : sections)
    {
        section.power->setBounds (section.powerX, 128, 32, 32);
        section.phase->setBounds (section.phaseX, 128, 32, 32);
        section.time->setBounds (section.buttonX, 360, 48, 48);
        section.waveform->setBounds (section.buttonX + 64, 360, 48, 48);
        section.tarv->setBounds (section.buttonX + 128, 360, 48, 48);
    }
    for (const auto& section : sections)
        for (size_t row = 0; row < 6; ++row)
            section.sliders[row]->setBounds (section.sliderX, sliderRows[row], 224, 48);

    satSlider.setBounds (360, 96, 48, 168);
    widthSlider.setBounds (440, 96, 48, 168);

    // Copies the slider's bounds, so it must come after they are set. Half the width of 48 gives a
    // radius of 24, which rounds the ends fully.
    widthMonoVeil.setBounds (widthSlider.getBounds());
    const float veilRadius = (float) widthSlider.getWidth() * 0.5f;
    if (veilRadius > 0.0f)
        widthMonoVeil.setCorners (veilRadius, true, true, true, true);
    widthMonoVeil.repaint();
    if (widthMonoVeil.isVisible())
        widthMonoVeil.toFront (false);

    panOneSlider.setBounds (96, 112, 64, 64);
    levelOneSlider.setBounds (176, 112, 64, 64);
    const std::pair<InteractiveSlider*, juce::Point<int>> globalKnobs[] = {
        { &levelSlider, { 352, 288 } }, { &mixSlider, { 432, 288 } }, { &depthSlider, { 352, 400 } },
        { &tiltSlider, { 432, 400 } },  { &hpfSlider, { 352, 512 } }, { &lpfSlider, { 432, 512 } }
    };
    for (const auto& [knob, position] : globalKnobs)
        knob->setBounds (position.x, position.y, 64, 64);
    panTwoSlider.setBounds (608, 112, 64, 64);
    levelTwoSlider.setBounds (688, 112, 64, 64);

    for (size_t row = 0; row < 6; ++row)
    {
        const auto& one = *sections[0].sliders[row];
        // Section two shares the rows of section one, so one y serves both labels. The slider is
        // 48 high, which leaves only the lift of 7: row 203 gives 196.
        const int y = one.getY() + (one.getHeight() - 48) / 2 - 7;
        sectionOneNameLabels[row].setBounds (16, y, 80, 48);
        sectionTwoNameLabels[row].setBounds (752, y, 80, 48);
    }

    const InteractiveSlider* panLevelKnobs[] = { &panOneSlider, &levelOneSlider, &panTwoSlider, &levelTwoSlider };
    for (size_t i = 0; i < 4; ++i)
        panLevelNameLabels[i].setBounds ((int) (panLevelKnobs[i]->getX() + (panLevelKnobs[i]->getWidth() - 64) * 0.5),
                                         180, 64, 24);

    const InteractiveSlider* globalLabelled[] = { &levelSlider, &mixSlider, &depthSlider, &tiltSlider };
    const int globalLabelY[] = { 363, 363, 475, 475 };
    // An 80 wide label on a 64 wide knob starts 8 to its left, so the knob at 352 gets its label
    // at 344.
    for (size_t i = 0; i < 4; ++i)
        globalNameLabels[i].setBounds (
            (int) (globalLabelled[i]->getX() + (globalLabelled[i]->getWidth() - 80) * 0.5), globalLabelY[i], 80, 24);

    satNameLabel.setBounds ((int) (satSlider.getX() + (satSlider.getWidth() - 80) * 0.5), 248, 80, 24);
    widthNameLabel.setBounds ((int) (widthSlider.getX() + (widthSlider.getWidth() - 80) * 0.5), 248, 80, 24);
    for (auto* label : { &satNameLabel, &widthNameLabel })
    {
        label->setColour (juce::Label::textColourId, juce::Colour (0xFF1D4E89));
        // These labels start at 248 while the sliders reach down to 264, so they have to lie above
        // them.
        label->toFront (false);
    }

    // Leaves the top 64 pixels with the header clear. jmax keeps the height from going negative in
    // a very small window.
    bypassVeil.setBounds (0, 64, w, juce::jmax (h - 64, 0));

    // Must follow the label loop, which gave the width label its stereo colour and raised it. On a
    // mono layout this restores the mono colour and puts the veil back on top.
    updateMonoWidthState();
    layoutOverlays();
}

// Rebuilds the stacking order from bottom to top. Each toFront covers what was raised before it,
// so the sequence of calls is the order itself, and a new layer belongs at its place in the
// sequence.
void TarvoloAudioProcessorEditor::layoutOverlays()
{
    if (isEmbeddedDialogOpen())
    {
        // At alpha 0 a fade-out stops the fade timer and hides the veil at once.
        bypassVeil.setAlpha (0.0f);
        bypassVeil.fadeOut();
    }

    if (backgroundLayer != nullptr)
        backgroundLayer->toBack();

    if (widthMonoVeil.isVisible())
        widthMonoVeil.toFront (false);
    if (bypassVeil.getParentComponent() == this && bypassVeil.isVisible())
        bypassVeil.toFront (false);
    if (helpPanel.isVisible())
        helpPanel.toFront (false);
    if (optionsPanel.isVisible())
        optionsPanel.toFront (false);

    for (auto* button : { &previousPresetButton, &presetDisplay, &nextPresetButton, &stateAButton, &stateBButton,
                          &optionsButton, &bypassButton })
        button->toFront (false);

    // Raised a second time, so the help panel ends above the options panel and the header buttons.
    if (helpPanel.isVisible())
        helpPanel.toFront (false);
    helpAreaButton.toFront (false);

    if (presetLoadedFlash.getParentComponent() == this)
        presetLoadedFlash.toFront (false);
    // flashButton moves this overlay between parents, so it is raised here only while the editor
    // itself holds it.
    if (flashOverlay.getParentComponent() == this)
        flashOverlay.toFront (false);

    for (auto* callout : { presetCalloutBox(), stateCalloutBox() })
        if (callout != nullptr && callout->isVisible() && callout->isShowing())
            callout->toFront (false);

    // The top dialog comes last and covers the whole editor. It is the one layer here that also
    // takes keyboard focus.
    if (auto* top = getTopDialog())
    {
        top->setBounds (0, 0, getWidth(), getHeight());
        top->toFront (true);
    }
}
