/*
 * Checks how a message label measures, centres and scrolls its text. Each test gets a new label
 * from the fixture, gives it text and, where layout matters, bounds, then reads back heights,
 * scroll position or rendered pixels. Wheel events are handed straight to the label, so no window
 * is needed.
 */
#include "GoldenImage.h"

#include "ui/EmbeddedFonts.h"
#include "ui/ModalMessageLabel.h"
#include "ui/TarvoloLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
juce::String longMessage()
{
    juce::String text;
    for (int i = 0; i < 40; ++i)
        text << "This line of the message is long enough to wrap inside the card. ";
    return text;
}

void wheel (Olvrin::ui::ModalMessageLabel& label, float deltaY, bool smooth)
{
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), { 10.0f, 10.0f }, {},
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &label, &label,
                                  juce::Time::getCurrentTime(), { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 0, false);
    juce::MouseWheelDetails details {};
    details.deltaY = deltaY;
    details.isSmooth = smooth;
    label.mouseWheelMove (event, details);
}

struct MessageLabelTest : ::testing::Test
{
    MessageLabelTest()
    {
        installEmbeddedFontDefaultLookAndFeel();
        label.setFont (makeMontserratMediumFont (15.0f));
        label.setColour (juce::Label::textColourId, juce::Colours::white);
    }

    Olvrin::ui::ModalMessageLabel label;
};
} // namespace

TEST_F (MessageLabelTest, PreferredHeightGrowsWithTheLinesItNeeds)
{
    EXPECT_EQ (label.getPreferredHeight (452), 4); // empty text

    label.setText ("One short line", juce::dontSendNotification);
    const auto oneLine = label.getPreferredHeight (452);
    EXPECT_GE (oneLine, 4 + 15);
    EXPECT_LE (oneLine, 4 + 25);

    label.setText ("One short line that is repeated. One short line that is repeated. One short line that is repeated.",
                   juce::dontSendNotification);
    const auto wrapped = label.getPreferredHeight (300);
    // One line is 4 plus the line height h, so this bound is 2h. With h = 18 it is 36: two lines
    // give 40 and pass, a single line gives 22 and fails.
    EXPECT_GE (wrapped, oneLine * 2 - 8);
    EXPECT_LT (label.getPreferredHeight (2000), wrapped) << "a wider label needs fewer lines";
}

TEST_F (MessageLabelTest, ShortTextIsCentredWithoutScrollBar)
{
    label.setBounds (0, 0, 452, 80);
    label.setText ("Factory presets cannot be deleted.", juce::dontSendNotification);

    EXPECT_FALSE (label.isScrollable());
    EXPECT_LT (label.getTextHeight(), 40.0f);

    // The ink sits in the middle rows, not at the top.
    const auto image = tarvolo::test::renderComponent (label);
    int firstInkRow = -1, lastInkRow = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
            {
                firstInkRow = firstInkRow < 0 ? y : firstInkRow;
                lastInkRow = y;
                break;
            }
    ASSERT_GE (firstInkRow, 0);
    EXPECT_NEAR ((firstInkRow + lastInkRow) / 2.0, 40.0, 6.0);
}

TEST_F (MessageLabelTest, TallTextScrollsFromTheTopByWheelSteps)
{
    label.setBounds (0, 0, 452, 120);
    label.setText (longMessage(), juce::dontSendNotification);

    ASSERT_TRUE (label.isScrollable());
    EXPECT_GT (label.getTextHeight(), 240.0f);
    EXPECT_EQ (label.getScrollPosition(), 0.0);
    auto* bar = dynamic_cast<juce::ScrollBar*> (label.getChildComponent (0));
    ASSERT_NE (bar, nullptr);
    // The bar is 10 pixels wide at the right edge: 452 - 10 = 442.
    EXPECT_EQ (bar->getBounds(), juce::Rectangle<int> (442, 0, 10, 120));

    struct Step
    {
        float deltaY;
        bool smooth;
        double expected;
    };
    // The furthest start shows the end of the text at the bottom: text height plus the 4 pixels
    // that empty text also measures, less the visible 120.
    const auto maxStart = (double) label.getTextHeight() + 4.0 - 120.0;
    // Steps build on each other. A plain wheel unit moves 140, so 0.5 goes from 140 back to 70; a
    // smooth unit moves 512, so -0.25 goes from 0 to 128.
    const Step steps[] = {
        { -1.0f, false, 140.0 },
        { 0.5f, false, 70.0 },
        { 1.0f, false, 0.0 }, // clamped at the top
        { -0.25f, true, 128.0 },
        { -100.0f, false, maxStart }, // clamped at the end
    };
    for (const auto& s : steps)
    {
        wheel (label, s.deltaY, s.smooth);
        EXPECT_NEAR (label.getScrollPosition(), s.expected, 0.01) << s.deltaY << (s.smooth ? " smooth" : "");
    }

    // The last step left the label at its end, so a position of 0 can only come from the new text.
    label.setText (longMessage() + "And one more.", juce::dontSendNotification);
    EXPECT_EQ (label.getScrollPosition(), 0.0) << "a new text starts at the top";
}

TEST_F (MessageLabelTest, WheelDoesNothingWhileTheTextFits)
{
    label.setBounds (0, 0, 452, 120);
    label.setText ("Short.", juce::dontSendNotification);
    // The same step moves a tall text by 140.
    wheel (label, -1.0f, false);
    EXPECT_FALSE (label.isScrollable());
    EXPECT_EQ (label.getScrollPosition(), 0.0);
}
