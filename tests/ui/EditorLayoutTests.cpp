// The editor's fixed layout and its stacking order.

#include "EditorTestSupport.h"

#include "ui/DialogPrompts.h"

#include <gtest/gtest.h>

#include <functional>

using tarvolo::test::EditorFixture;
using tarvolo::test::pumpMessages;
using Editor = TarvoloAudioProcessorEditor;
using A = EditorTestAccess;

namespace
{
// A component and its expected bounds. Bounds are relative to the component's parent, so a button
// inside a panel is given in the panel's coordinates, not the window's.
struct BoundsCase
{
    // Only labels a failure, so it can be the button's caption or a short description.
    const char* name;
    // A function, not a reference, because the table is built before any editor exists. It also
    // lets getters that take a section or index be wrapped in a lambda.
    std::function<juce::Component& (Editor&)> component;
    juce::Rectangle<int> bounds;
};

// Many entries depend on each other. The preset display starts where the "<" button ends (172 + 34
// = 206) and ends where ">" starts (206 + 372 = 578). The bypass veil begins below the 64 pixel
// header and reaches the bottom edge (64 + 576 = 640). The mono veil has exactly the width
// slider's bounds.
const BoundsCase boundsCases[] = {
    { "<", A::previousPresetButton, { 172, 15, 34, 34 } },
    { "preset display", A::presetDisplay, { 206, 15, 372, 34 } },
    { ">", A::nextPresetButton, { 578, 15, 34, 34 } },
    { "A", A::stateAButton, { 624, 15, 34, 34 } },
    { "B", A::stateBButton, { 658, 15, 34, 34 } },
    { "+", A::optionsButton, { 704, 15, 34, 34 } },
    { "BYP", A::bypassButton, { 750, 15, 50, 34 } },
    { "options panel", A::optionsPanel, { 616, 72, 224, 216 } },
    { "SAFE in its panel", A::limiterModeButton, { 48, 140, 128, 32 } },
    { "help area", A::helpAreaButton, { 32, 0, 128, 64 } },
    { "help panel", A::helpPanel, { 8, 72, 240, 288 } },
    { "SHORTCUTS in its panel", A::shortcutsButton, { 56, 232, 128, 32 } },
    { "bypass veil", A::bypassVeil, { 0, 64, 848, 576 } },
    { "power Two", [] (Editor& e) -> juce::Component& { return A::powerButton (e, 1); }, { 560, 128, 32, 32 } },
    { "phase One", [] (Editor& e) -> juce::Component& { return A::phaseButton (e, 0); }, { 256, 128, 32, 32 } },
    { "time Two", [] (Editor& e) -> juce::Component& { return A::timeButton (e, 1); }, { 560, 360, 48, 48 } },
    { "tarv One", [] (Editor& e) -> juce::Component& { return A::tarvButton (e, 0); }, { 240, 360, 48, 48 } },
    { "rate Two", [] (Editor& e) -> juce::Component& { return A::rateSlider (e, 1); }, { 544, 203, 224, 48 } },
    { "swirl One", [] (Editor& e) -> juce::Component& { return A::swirlSlider (e, 0); }, { 96, 523, 224, 48 } },
    { "sat", A::satSlider, { 360, 96, 48, 168 } },
    { "width", A::widthSlider, { 440, 96, 48, 168 } },
    { "width veil", A::widthMonoVeil, { 440, 96, 48, 168 } },
    { "mix", A::mixSlider, { 432, 288, 64, 64 } },
    { "lpf", A::lpfSlider, { 432, 512, 64, 64 } },
    { "level Two", A::levelTwoSlider, { 688, 112, 64, 64 } },
    { "rate name One", [] (Editor& e) -> juce::Component& { return A::sectionNameLabel (e, 0, 0); }, { 16, 196, 80, 48 } },
    { "swirl name Two", [] (Editor& e) -> juce::Component& { return A::sectionNameLabel (e, 1, 5); }, { 752, 516, 80, 48 } },
    { "level name Two", [] (Editor& e) -> juce::Component& { return A::panLevelNameLabel (e, 3); }, { 688, 180, 64, 24 } },
    { "TILT", [] (Editor& e) -> juce::Component& { return A::globalNameLabel (e, 3); }, { 424, 475, 80, 24 } },
    { "W", A::widthNameLabel, { 424, 248, 80, 24 } },
};

// JUCE paints children in index order, so a higher index lies on top. Indices can be compared only
// between children of the same parent; -1 means there is no parent.
int zIndex (juce::Component& component)
{
    auto* parent = component.getParentComponent();
    return parent != nullptr ? parent->getIndexOfChildComponent (&component) : -1;
}
} // namespace

TEST (EditorLayout, EveryControlSitsAtItsFixedBounds)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    for (const auto& c : boundsCases)
        EXPECT_EQ (c.component (editor).getBounds(), c.bounds) << c.name;
}

TEST (EditorLayout, OptionsPanelStaysAboveTheBypassVeil)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    // The panel opens first and bypass comes second, so the veil is the last to appear and would
    // cover the panel if it were simply brought to the front.
    A::optionsButton (editor).triggerClick();
    pumpMessages (50);
    tarvolo::test::setRawParameter (*fixture.processor, "bypassOn", 1.0f);
    pumpMessages (60);

    ASSERT_TRUE (A::bypassVeil (editor).isVisible());
    ASSERT_TRUE (A::optionsPanel (editor).isVisible());
    EXPECT_GT (zIndex (A::optionsPanel (editor)), zIndex (A::bypassVeil (editor)));
    EXPECT_GT (zIndex (A::bypassButton (editor)), zIndex (A::bypassVeil (editor))) << "the header stays usable";
    // Index 0 is painted first, which keeps the background beneath everything else.
    EXPECT_EQ (zIndex (*A::backgroundLayer (editor)), 0);
}

TEST (EditorLayout, AnOpenDialogHidesTheBypassVeilAndCoversEverything)
{
    EditorFixture fixture;
    // Set before opening, so the veil is already up without any waiting.
    tarvolo::test::setRawParameter (*fixture.processor, "bypassOn", 1.0f);
    auto& editor = fixture.openEditor();
    ASSERT_TRUE (A::bypassVeil (editor).isVisible());

    OlvDialog::showConfirmDialog (&editor, "Title", "Message", "OK", "CANCEL", [] (int) {});
    // Called directly, so the result can be checked without pumping messages first.
    editor.layoutOverlays();
    auto* dialog = editor.getTopDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_FALSE (A::bypassVeil (editor).isVisible());
    // The veil must go at once; a fade would leave it visible beneath the dialog for a while.
    EXPECT_FALSE (A::bypassVeil (editor).isFading());
    EXPECT_EQ (dialog->getBounds(), editor.getLocalBounds());
    // The last child is the topmost one, so together with the full-window bounds this means
    // nothing of the editor is left uncovered.
    EXPECT_EQ (zIndex (*dialog), editor.getNumChildComponents() - 1);
}
