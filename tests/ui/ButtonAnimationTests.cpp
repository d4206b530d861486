/*
 * Drives two kinds of button with synthetic mouse events and real waiting time, and checks their
 * fades, their use of the shared ticker and the split between left and right clicks. Fades advance
 * only while messages are pumped, so checks of an end state first wait 300 or 350 ms, longer than
 * the 250 ms slide. A BarButton joins the ticker just for the length of a fade, whereas an
 * AnimatedTarvoloTextButton stays registered from construction to destruction. The ticker is one
 * shared instance, so client counts are compared with a count taken at the start of the test.
 */
#include "GoldenImage.h"
#include "SyntheticMouse.h"

#include "ui/AnimatedTarvoloTextButton.h"
#include "ui/BarButton.h"
#include "ui/EmbeddedFonts.h"

#include <gtest/gtest.h>

using tarvolo::test::makeLeftClick;
using tarvolo::test::makeMouseEvent;
using tarvolo::test::makeRightClick;
using tarvolo::test::pumpMessages;

namespace
{
struct BarButtonTest : ::testing::Test
{
    BarButton button { "VINTAGE", makeMontserratMediumFont (15.0f) };
    OlvUiTicker& ticker = OlvUiTicker::instance();

    void SetUp() override
    {
        button.setBounds (0, 0, 128, 32);
        button.setVisible (true);
    }
};
} // namespace

TEST_F (BarButtonTest, HoverReachesItsTargetAndLeavesTheTicker)
{
    EXPECT_FALSE (button.isHoverAnimating());
    EXPECT_FALSE (ticker.isRegistered (nullptr));
    const int clientsBefore = ticker.getNumClients();

    button.mouseEnter (makeMouseEvent (button));
    EXPECT_TRUE (button.isHoverAnimating());
    // The client is added by mouseEnter itself, before a message has been pumped.
    EXPECT_EQ (ticker.getNumClients(), clientsBefore + 1);
    pumpMessages (350);
    EXPECT_FLOAT_EQ (button.getHoverAmount(), 1.0f);
    EXPECT_FALSE (button.isHoverAnimating());
    EXPECT_EQ (ticker.getNumClients(), clientsBefore) << "an idle button costs the ticker nothing";

    button.mouseExit (makeMouseEvent (button));
    pumpMessages (350);
    EXPECT_FLOAT_EQ (button.getHoverAmount(), 0.0f);
    EXPECT_FALSE (button.isHoverAnimating());
}

TEST_F (BarButtonTest, LeavingEarlyReversesFromThePresentLevel)
{
    button.mouseEnter (makeMouseEvent (button));
    pumpMessages (100);
    const float reached = button.getHoverAmount();
    // After 100 of 250 ms the level has to lie strictly between the ends, or the reversal below
    // would start from an end state and prove nothing.
    ASSERT_GT (reached, 0.0f);
    ASSERT_LT (reached, 1.0f);

    button.mouseExit (makeMouseEvent (button));
    const auto leftAt = juce::Time::getMillisecondCounter();
    float previous = reached;
    // Short steps catch an upward jump at the turn. Equal values are allowed because a step may
    // pass without a tick, and the 2000 ms limit ends the loop if the fade sticks.
    while (button.isHoverAnimating() && juce::Time::getMillisecondCounter() - leftAt < 2000)
    {
        pumpMessages (5);
        EXPECT_LE (button.getHoverAmount(), previous) << "falls from where it was";
        previous = button.getHoverAmount();
    }
    EXPECT_FLOAT_EQ (button.getHoverAmount(), 0.0f);
    // The duration does not shrink with the distance: a partly lit button still needs the whole
    // time to go dark. The limit of 245 leaves 5 ms for timer rounding.
    EXPECT_GE (juce::Time::getMillisecondCounter() - leftAt, 245u) << "the way back takes a full 250 ms";
}

TEST_F (BarButtonTest, MenuHoverLockKeepsTheHoverUntilReleased)
{
    // While this property is set, mouseExit leaves the level at 1. The property is still set when
    // releaseHover is called, so that call overrides the lock.
    button.getProperties().set ("menuHoverLock", true);
    button.mouseEnter (makeMouseEvent (button));
    pumpMessages (300);
    button.mouseExit (makeMouseEvent (button));
    pumpMessages (300);
    EXPECT_FLOAT_EQ (button.getHoverAmount(), 1.0f);
    EXPECT_FALSE (button.isHoverAnimating());

    button.releaseHover();
    pumpMessages (300);
    EXPECT_FLOAT_EQ (button.getHoverAmount(), 0.0f);
}

TEST_F (BarButtonTest, RightClickCallsBackLightsAndNeverClicks)
{
    int clicks = 0, rightClicks = 0;
    // With this setting an ordinary click fires on the press, so a right press that leaked into
    // the click path would be counted at once.
    button.setTriggeredOnMouseDown (true);
    button.onClick = [&] { ++clicks; };
    button.onRightClick = [&] (const juce::MouseEvent& e) {
        ++rightClicks;
        EXPECT_TRUE (e.mods.isRightButtonDown());
    };

    button.mouseDown (makeRightClick (button));
    button.mouseUp (makeRightClick (button));
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (clicks, 0);
    // No mouseEnter was sent, so the right press alone started the fade.
    EXPECT_TRUE (button.isHoverAnimating());
    pumpMessages (300);
    EXPECT_FLOAT_EQ (button.getHoverAmount(), 1.0f);

    // The same button does click on the left button.
    button.mouseDown (makeLeftClick (button));
    // Counted before the button is released, because of the trigger on mouse-down.
    EXPECT_EQ (clicks, 1);
    EXPECT_EQ (rightClicks, 1);
    button.mouseUp (makeLeftClick (button));
    pumpMessages (300);
}

TEST_F (BarButtonTest, SettersStoreCornersAndSelection)
{
    button.setCorners (9.0f, true, false, true, false);
    EXPECT_FLOAT_EQ (button.getCornerRadius(), 9.0f);
    EXPECT_TRUE (button.getCorners().topLeft);
    EXPECT_FALSE (button.getCorners().topRight);
    // A radius of 0 clears the corner flags and a positive radius sets all four, so either call
    // replaces the mixed choice made by setCorners.
    button.setCornerRadius (0.0f);
    EXPECT_FALSE (button.getCorners().any());
    button.setCornerRadius (4.0f);
    EXPECT_TRUE (button.getCorners().all());
    button.setSelected (true);
    EXPECT_TRUE (button.isSelected());
}

TEST (AnimatedTarvoloTextButton, SetColoursIsImmediateStateChangesSlide)
{
    const juce::Colour onText (0xFF231F20), onFill (0xFFA3C1E2), offText (0xFF6A9BD1), offFill (0xFF8090A0);
    auto* ticker = &OlvUiTicker::instance();
    const int clientsBefore = ticker->getNumClients();
    {
        AnimatedTarvoloTextButton button ("powerOne");
        EXPECT_EQ (ticker->getNumClients(), clientsBefore + 1) << "registered for its whole life";
        EXPECT_EQ (button.getCurrentFill(), juce::Colour (0xFF414042));
        EXPECT_EQ (button.getCurrentTextColour(), juce::Colour (0xFF717376));

        button.setColours (onText, onFill, offText, offFill);
        // The new off colours apply within the call, without a pump, and no slide is started.
        EXPECT_EQ (button.getCurrentFill(), offFill);
        EXPECT_EQ (button.getCurrentTextColour(), offText);
        EXPECT_FALSE (button.isAnimating());

        button.setToggleState (true, juce::dontSendNotification);
        const auto toggledAt = juce::Time::getMillisecondCounter();
        int between = 0;
        for (;;)
        {
            pumpMessages (5);
            // Counts the samples that match neither end colour. A jump straight from off to on
            // would leave the count at 0.
            between += button.getCurrentFill() != offFill && button.getCurrentFill() != onFill ? 1 : 0;
            const auto elapsed = juce::Time::getMillisecondCounter() - toggledAt;
            // The loop runs for at least 20 ms even if isAnimating is false at first, and stops
            // after 2000 ms if the slide never ends.
            if (elapsed > 2000 || (! button.isAnimating() && elapsed >= 20))
                break;
        }
        EXPECT_GE (juce::Time::getMillisecondCounter() - toggledAt, 245u) << "a 250 ms slide";
        EXPECT_GT (between, 0) << "the colour passes through values between the pairs";
        EXPECT_FALSE (button.isAnimating());
        EXPECT_EQ (button.getCurrentFill(), onFill);
        EXPECT_EQ (button.getCurrentTextColour(), onText);

        // Pressed counts as hot: the hover pair of the on state.
        const juce::Colour hoverOnText (0xFF102030), hoverOnFill (0xFFC5D4E5);
        button.setHoverColours (hoverOnText, hoverOnFill, offText, offFill);
        // The toggle state is on, but the hover pair is only stored for now; it shows once the
        // button is hot.
        EXPECT_EQ (button.getCurrentFill(), onFill) << "not hot, nothing changes";
        button.setState (juce::Button::buttonDown);
        pumpMessages (350);
        EXPECT_EQ (button.getCurrentFill(), hoverOnFill);
        EXPECT_EQ (button.getCurrentTextColour(), hoverOnText);
        EXPECT_FALSE (button.isAnimating());
        EXPECT_TRUE (ticker->isTimerRunning()) << "the button keeps the ticker running";
    }
    // Leaving the inner scope destroyed the button, and its destruction took it off the ticker.
    EXPECT_EQ (ticker->getNumClients(), clientsBefore);
}

TEST (AnimatedTarvoloTextButton, RightClickOnlyCallsBack)
{
    AnimatedTarvoloTextButton button ("waveformOne");
    button.setBounds (0, 0, 48, 48);
    button.setVisible (true);
    int clicks = 0, rightClicks = 0;
    button.setTriggeredOnMouseDown (true);
    button.onClick = [&] { ++clicks; };
    button.onRightClick = [&] (const juce::MouseEvent&) { ++rightClicks; };
    button.mouseDown (makeRightClick (button));
    EXPECT_EQ (rightClicks, 1);
    EXPECT_EQ (clicks, 0);
    // No mouse-up was sent for the right press, and the left press that follows still clicks.
    button.mouseDown (makeLeftClick (button));
    EXPECT_EQ (clicks, 1);
}
