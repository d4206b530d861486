#include "ui/BarButton.h"
#include "ui/EmbeddedFonts.h"
#include "ui/OlvGlobalLNF.h"
#include "ui/Palette.h"
#include "ui/TarvoloButtonLAF.h"
#include "ui/TarvoloKnobLAF.h"
#include "ui/TarvoloSliderLAF.h"

#include "GoldenImage.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
juce::Image paintInto (int width, int height, const std::function<void (juce::Graphics&)>& painter)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    painter (g);
    return image;
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    return tarvolo::test::compareImages (a, b, { 0.0, 0, 0.0 }).matched;
}

juce::Image solidImage (int width, int height, juce::Colour colour)
{
    return paintInto (width, height, [colour] (juce::Graphics& g) { g.fillAll (colour); });
}

juce::Image drawKnob (juce::LookAndFeel_V4& look)
{
    juce::Slider slider (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 64, 64);
    return paintInto (64, 64, [&] (juce::Graphics& g) {
        look.drawRotarySlider (g, 0, 0, 64, 64, 0.5f, 1.2f * juce::MathConstants<float>::pi,
                               2.8f * juce::MathConstants<float>::pi, slider);
    });
}

juce::Image drawButtonText (juce::TextButton& button, TarvoloButtonLAF& look)
{
    return paintInto (button.getWidth(), button.getHeight(),
                      [&] (juce::Graphics& g) { look.drawButtonText (g, button, false, false); });
}
} // namespace

TEST (KnobLooks, MissingImages)
{
    TarvoloKnobLAF noImage { juce::Image() };
    EXPECT_TRUE (isBlank (drawKnob (noImage))) << "an image knob without its image draws nothing";

    TarvoloSmallWhiteKnobLAF fallback { juce::Image() };
    EXPECT_FALSE (isBlank (drawKnob (fallback))) << "the white knob falls back to the framework's knob";

    // With an image, the knob is the image rotated: half way round, a mark at the top stays on top.
    auto marked = solidImage (32, 32, juce::Colours::transparentBlack);
    marked.setPixelAt (16, 2, juce::Colours::red);
    TarvoloKnobLAF knob { marked };
    const auto drawn = drawKnob (knob);
    EXPECT_GT (drawn.getPixelAt (32, 5).getRed(), 40) << "p = 0.5 is twelve o'clock, scaled by 2";
}

TEST (SliderLooks, DotTravelsBetweenHalfADotFromEitherEnd)
{
    TarvoloHorizontalDotLAF dot { solidImage (40, 40, juce::Colours::white) };
    struct Case
    {
        double proportion;
        float expectedX;
    };
    // Slider at x 10, width 224: the centre runs from 10 + 20 to 10 + 224 - 20.
    for (const auto& c : { Case { 0.0, 30.0f }, Case { 1.0, 214.0f }, Case { 0.5, 122.0f }, Case { -0.5, 30.0f },
                           Case { 1.7, 214.0f } })
    {
        const auto centre = dot.dotCentre (10, 4, 224, 48, c.proportion);
        EXPECT_FLOAT_EQ (centre.x, c.expectedX) << "proportion " << c.proportion;
        EXPECT_FLOAT_EQ (centre.y, 28.0f);
    }

    // Without an image: a 48 px white circle with a 24 px inset.
    TarvoloHorizontalDotLAF plain { juce::Image() };
    EXPECT_FLOAT_EQ (plain.dotCentre (0, 0, 200, 48, 0.0).x, 24.0f);
    juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (0.0);
    const auto drawn = paintInto (200, 48, [&] (juce::Graphics& g) {
        plain.drawLinearSlider (g, 0, 0, 200, 48, 0.0f, 0.0f, 0.0f, juce::Slider::LinearHorizontal, slider);
    });
    EXPECT_EQ (drawn.getPixelAt (24, 24), juce::Colours::white);
    EXPECT_EQ (drawn.getPixelAt (2, 24).getAlpha(), 255);
    EXPECT_EQ (drawn.getPixelAt (49, 24).getAlpha(), 0);
}

TEST (SliderLooks, ThumbSitsAtItsEndsUnscaled)
{
    TarvoloThumbLAF thumb { solidImage (10, 10, juce::Colours::red), { 0, 0, 10, 10 } };
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    struct Case
    {
        double value;
        int expectedTop;
    };
    // Height 100: the thumb's centre runs from 95 (bottom) to 5 (top).
    for (const auto& c : { Case { 0.0, 90 }, Case { 1.0, 0 }, Case { 0.5, 45 } })
    {
        slider.setValue (c.value, juce::dontSendNotification);
        const auto drawn = paintInto (20, 100, [&] (juce::Graphics& g) {
            thumb.drawLinearSlider (g, 0, 0, 20, 100, 0.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, slider);
        });
        EXPECT_EQ (drawn.getPixelAt (5, c.expectedTop), juce::Colours::red) << "value " << c.value;
        EXPECT_EQ (drawn.getPixelAt (14, c.expectedTop + 9), juce::Colours::red) << "value " << c.value;
        EXPECT_EQ (drawn.getPixelAt (4, c.expectedTop).getAlpha(), 0) << "value " << c.value;
        if (c.expectedTop > 0)
        {
            EXPECT_EQ (drawn.getPixelAt (5, c.expectedTop - 1).getAlpha(), 0) << "value " << c.value;
        }
    }
    TarvoloThumbLAF empty { juce::Image(), { 0, 0, 10, 10 } };
    EXPECT_TRUE (isBlank (paintInto (20, 100, [&] (juce::Graphics& g) {
        empty.drawLinearSlider (g, 0, 0, 20, 100, 0.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, slider);
    })));
}

TEST (ButtonLook, IconsAndTextsByName)
{
    TarvoloButtonLAF look;
    juce::TextButton button ("x");
    button.setBounds (0, 0, 48, 48);
    auto drawIcon = [&] (const juce::var& icon, int waveform) {
        button.getProperties().set ("TarvoloIcon", icon);
        button.getProperties().set ("waveformIndex", waveform);
        return drawButtonText (button, look);
    };

    const auto random = drawIcon ("wave", 4);
    EXPECT_FALSE (isBlank (random));
    EXPECT_TRUE (sameImage (drawIcon ("wave", 7), random)) << "any index above 3 is the random shape";
    for (int shape = 0; shape < 4; ++shape)
        EXPECT_FALSE (sameImage (drawIcon ("wave", shape), random)) << "waveform " << shape;
    for (const char* icon : { "power", "phase", "tarv" })
        EXPECT_FALSE (isBlank (drawIcon (icon, 0))) << icon;

    // Names are matched exactly; anything else draws the button's text.
    button.setButtonText ("AB");
    button.getProperties().remove ("TarvoloIcon");
    const auto text = drawButtonText (button, look);
    EXPECT_FALSE (isBlank (text));
    for (const char* other : { "xyz", "Power", "WAVE" })
        EXPECT_TRUE (sameImage (drawIcon (other, 0), text)) << other;
}

TEST (ButtonLook, OnlyHzAndBpmUseJost)
{
    TarvoloButtonLAF look;
    juce::TextButton button;
    button.setBounds (0, 0, 64, 40);
    struct Case
    {
        const char* text;
        bool jost;
    };
    for (const auto& c : { Case { "Hz", true }, Case { "BPM", true }, Case { "bpm", false }, Case { "hz", false },
                           Case { "BPM ", false } })
    {
        button.setButtonText (c.text);
        const auto drawn = drawButtonText (button, look);
        const auto expected = paintInto (64, 40, [&] (juce::Graphics& g) {
            g.setColour (TarvoloPalette::inactiveTextColour);
            g.setFont (c.jost ? makeJostFont (18.0f) : makeMontserratMediumFont (18.0f));
            g.drawFittedText (c.text, 6, 1, 52, 36, juce::Justification::centred, 1);
        });
        EXPECT_TRUE (sameImage (drawn, expected)) << c.text;
    }
}

TEST (ButtonLook, PlainButtonColoursFollowToggleAndHover)
{
    TarvoloButtonLAF look;
    juce::TextButton button ("x");
    button.setBounds (0, 0, 40, 30);
    struct Case
    {
        bool on, highlighted;
        juce::Colour fill;
    };
    for (const auto& c : { Case { true, false, TarvoloPalette::accentTealColour },
                           Case { false, false, TarvoloPalette::inactiveFillColour },
                           Case { true, true, juce::Colours::white }, Case { false, true, juce::Colours::white } })
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto drawn = paintInto (40, 30, [&] (juce::Graphics& g) {
            look.drawButtonBackground (g, button, juce::Colours::red, c.highlighted, false);
        });
        EXPECT_EQ (drawn.getPixelAt (20, 15), c.fill) << "on " << c.on << " highlighted " << c.highlighted;
        EXPECT_EQ (drawn.getPixelAt (0, 15).getAlpha(), 0) << "a 1 px margin";
    }
}

TEST (OtherLooks, TransparentCalloutAndHitArea)
{
    auto callout = makeTransparentCalloutLaf();
    juce::Label content;
    content.setSize (50, 20);
    juce::Component parent;
    parent.setSize (200, 200);
    juce::CallOutBox box (content, { 20, 20, 10, 10 }, &parent);
    EXPECT_EQ (callout->getCallOutBoxBorderSize (box), 0);
    juce::Path outline;
    outline.addRectangle (0.0f, 0.0f, 50.0f, 20.0f);
    juce::Image cache;
    EXPECT_TRUE (isBlank (paintInto (60, 30, [&] (juce::Graphics& g) {
        callout->drawCallOutBoxBackground (box, g, outline, cache);
    })));
    EXPECT_EQ (callout->getTypefaceForFont (juce::Font ("Jost", 12.0f, 0)).get(), getJostBlackTypeface().get());

    auto hitbox = makeHitboxLnf();
    juce::TextButton area ("hidden");
    area.setBounds (0, 0, 128, 64);
    for (bool hot : { false, true })
    {
        const auto drawn = paintInto (128, 64, [&] (juce::Graphics& g) {
            hitbox->drawButtonBackground (g, area, juce::Colours::red, hot, false);
            hitbox->drawButtonText (g, area, hot, false);
        });
        if (! hot)
        {
            EXPECT_TRUE (isBlank (drawn));
            continue;
        }
        const auto centre = drawn.getPixelAt (64, 32);
        EXPECT_EQ (centre.getAlpha(), 0xCC);
        EXPECT_NEAR (centre.getRed(), 0x1C, 1);
        EXPECT_EQ (drawn.getPixelAt (0, 0).getAlpha(), 0) << "rounded corners";
    }
}

TEST (BarButtonPaint, DisabledGreyIgnoresEveryOtherSetting)
{
    BarButton button ("SAFE", makeMontserratMediumFont (15.0f));
    button.setBounds (0, 0, 128, 32);
    button.useGreyStyle();
    button.setEnabled (false);
    button.setSelected (true);
    button.setToggleState (true, juce::dontSendNotification);
    button.setForceLightText (true);
    button.animateHoverTo (1.0f);
    tarvolo::test::pumpMessages (300);
    const auto drawn = tarvolo::test::renderComponent (button);
    EXPECT_EQ (drawn.getPixelAt (8, 16), TarvoloPalette::buttonGreyColour);
    bool hasText = false;
    for (int y = 0; y < 32; ++y)
        for (int x = 12; x < 116; ++x)
        {
            const auto p = drawn.getPixelAt (x, y);
            EXPECT_LE (p.getRed(), 0x38) << "text lighter than the fill at " << x << "," << y;
            hasText = hasText || p.getRed() < 0x30;
        }
    EXPECT_TRUE (hasText) << "dark text is drawn";
}

TEST (BarButtonPaint, PresetDisplayInsetsOverlongText)
{
    const auto fill = TarvoloPalette::buttonGreyColour;
    struct Case
    {
        const char* text;
        bool presetDisplay;
        bool marginClear;
    };
    const Case cases[] = {
        { "A preset name that is far too long for this", true, true },
        { "A preset name that is far too long for this", false, false },
    };
    for (const auto& c : cases)
    {
        BarButton button (c.text, makeMontserratMediumFont (17.0f));
        button.setBounds (0, 0, 120, 34);
        button.useGreyStyle();
        button.setCornerRadius (0.0f);
        button.setForceLightText (true);
        if (c.presetDisplay)
            button.getProperties().set ("isPresetDisplay", 1);
        const auto drawn = tarvolo::test::renderComponent (button);
        bool clear = true;
        for (int y = 0; y < 34; ++y)
            for (int x : { 0, 1, 2, 3, 4, 5, 6, 7, 112, 113, 114, 115, 116, 117, 118, 119 })
                clear = clear && drawn.getPixelAt (x, y) == fill;
        EXPECT_EQ (clear, c.marginClear) << (c.presetDisplay ? "preset display" : "plain button");
    }
}
