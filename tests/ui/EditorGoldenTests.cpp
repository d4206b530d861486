// Golden screenshots of the whole editor window in its main states.

#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using tarvolo::test::EditorFixture;
using tarvolo::test::pumpMessages;
using tarvolo::test::renderComponent;

namespace
{
// Default-constructed, so every window state is compared under the same limits, those
// GoldenTolerance starts with.
const tarvolo::test::GoldenTolerance windowTolerance;

enum class WindowState
{
    standard,
    bypassed,
    optionsOpen,
    helpOpen,
    monoLayout
};

// One run of the test: the state to bring the window into and the name of the golden image it has
// to match.
struct GoldenCase
{
    WindowState state;
    const char* golden;
};

void prepareMono (TarvoloAudioProcessor& processor)
{
    // The bus layout is changed before prepareToPlay, because JUCE expects a processor to be
    // prepared for the layout it already has.
    juce::AudioProcessor::BusesLayout mono;
    mono.inputBuses.add (juce::AudioChannelSet::mono());
    mono.outputBuses.add (juce::AudioChannelSet::mono());
    ASSERT_TRUE (processor.setBusesLayout (mono));
    processor.prepareToPlay (48000.0, 256);
}

// Only the two panel states need a click here. Bypass and mono are set on the processor by the
// test itself, so for them, as for the standard state, this just waits.
void bringInto (TarvoloAudioProcessorEditor& editor, WindowState state)
{
    juce::Button* clicked = nullptr;
    if (state == WindowState::optionsOpen)
        clicked = &EditorTestAccess::optionsButton (editor);
    if (state == WindowState::helpOpen)
        clicked = &EditorTestAccess::helpAreaButton (editor);
    if (clicked != nullptr)
    {
        // triggerClick posts a message instead of clicking at once, so messages have to run before
        // the button's look is reset.
        clicked->triggerClick();
        pumpMessages (50);
        // A triggered click holds the pressed look until a real mouse moves.
        clicked->setState (juce::Button::buttonNormal);
    }
    // Panel fades, veils and click flashes all settle within 400 ms.
    pumpMessages (600);
}
} // namespace

class EditorGolden : public ::testing::TestWithParam<GoldenCase>
{
};

TEST_P (EditorGolden, WholeWindowMatchesItsGolden)
{
    const auto& c = GetParam();
    EditorFixture fixture;
    // Mono and bypass are set before the editor exists, so the window already opens in that state.
    if (c.state == WindowState::monoLayout)
        prepareMono (*fixture.processor);
    if (c.state == WindowState::bypassed)
        tarvolo::test::setRawParameter (*fixture.processor, "bypassOn", 1.0f);

    auto& editor = fixture.openEditor();
    bringInto (editor, c.state);

    const auto image = renderComponent (editor);
    // A wrong size ends the test here, before the comparison, so a layout change is reported as
    // such and not as a pixel difference.
    ASSERT_EQ (image.getWidth(), 848);
    ASSERT_EQ (image.getHeight(), 640);
    EXPECT_MATCHES_GOLDEN (image, c.golden, windowTolerance);
}

INSTANTIATE_TEST_SUITE_P (Window, EditorGolden,
                          ::testing::Values (GoldenCase { WindowState::standard, "editor-default" },
                                             GoldenCase { WindowState::bypassed, "editor-bypassed" },
                                             GoldenCase { WindowState::optionsOpen, "editor-options-open" },
                                             GoldenCase { WindowState::helpOpen, "editor-help-open" },
                                             GoldenCase { WindowState::monoLayout, "editor-mono" }));
