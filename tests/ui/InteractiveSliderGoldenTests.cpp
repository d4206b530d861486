/*
 * Compares pictures of two cutouts of the editor, a rotary knob with its name below and a linear
 * slider with its name on the left, with golden PNGs at rest, while showing a value and during
 * text entry. A scene binds its slider to a parameter of its own processor and places the controls
 * over the matching part of the background. The tests then send mouse and key events, pump
 * messages where timers or posted messages have work to do, and check the parameter or label
 * besides the image.
 */
#include "KnobTestSupport.h"

#include "ui/EmbeddedFonts.h"
#include "ui/InlineInputCapsule.h"
#include "ui/KnobValueTexts.h"
#include "ui/SoftenBackgroundLayer.h"
#include "ui/TarvoloKnobLAF.h"
#include "ui/TarvoloSliderLAF.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using namespace tarvolo::test;

namespace
{
juce::Image embeddedImage (const char* name, int size)
{
    int bytes = 0;
    const auto* data = BinaryData::getNamedResource (name, bytes);
    // An unknown name gives an invalid image, which is returned as it is. A size of 0 keeps the
    // image's own size.
    const auto image = data != nullptr ? juce::ImageCache::getFromMemory (data, bytes) : juce::Image();
    return size > 0 && image.isValid() ? image.rescaled (size, size, juce::Graphics::highResamplingQuality) : image;
}

// A piece of the editor: the editor's background layer under the area, with controls placed
// in editor coordinates, styled as the editor styles them.
class EditorPiece : public juce::Component
{
public:
    explicit EditorPiece (juce::Rectangle<int> editorArea) : area (editorArea)
    {
        setOpaque (true);
        setSize (area.getWidth(), area.getHeight());
        background->setImages (embeddedImage ("Tarvolo_BG_png", 0));
        // Placed first, so later controls lie above it. In the depth knob's area, which starts at
        // 340, 388, the layer sits at -340, -388 and the piece shows just its own part of it.
        place (*background, { 0, 0, 848, 640 });
    }

    // Takes the window away while the members are still alive; it does nothing if the piece was
    // not shown on the desktop.
    ~EditorPiece() override { removeFromDesktop(); }

    void place (juce::Component& c, juce::Rectangle<int> editorBounds)
    {
        // Editor to local coordinates: a knob at 352, 400 in an area starting at 340, 388 lands at
        // 12, 12. The piece does not own what is placed in it.
        c.setBounds (editorBounds - area.getPosition());
        addAndMakeVisible (c);
    }

    void showOnDesktop() { tarvolo::test::showOnDesktop (*this); }

private:
    juce::Rectangle<int> area;
    std::unique_ptr<SoftenBackgroundLayer> background = makeSoftenBackgroundLayer();
};

// What the editor gives every knob and slider, and every name label.
void styleControl (InteractiveSlider& slider, juce::Slider::SliderStyle style, juce::LookAndFeel& look, juce::Colour text)
{
    slider.setSliderStyle (style);
    // The slider does not own the look, so the scenes clear it again in their destructors.
    slider.setLookAndFeel (&look);
    slider.setColour (juce::Slider::textBoxTextColourId, text);
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    // Halves the drag distance for the full range from 500 to 250 pixels, the figure the drag
    // tests below count with.
    slider.dragExtentScale = 0.5f;
}

void styleName (juce::Label& label, const juce::String& text, const juce::Font& font, juce::Colour colour,
                juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setColour (juce::Label::textColourId, colour);
    label.setJustificationType (justification);
    // Neither the label nor its children take clicks, so a press on the name goes to whatever lies
    // beneath.
    label.setInterceptsMouseClicks (false, false);
}

// The global depth knob with its name under it (global knobs have no name label attached).
struct DepthKnobScene
{
    DepthKnobScene()
    {
        styleControl (knob, juce::Slider::RotaryHorizontalVerticalDrag, *look, juce::Colour (0xFF1C1C1C));
        knob.valueFontFamily = montserratFamilyName();
        knob.valueFontStyle = 0;
        knob.valueFontHeight = 14.0f;
        // The attachment gives the knob the parameter's range and current value, so the knob needs
        // no range of its own here.
        attachment = std::make_unique<juce::SliderParameterAttachment> (*processor.tree.getParameter ("depth"), knob);
        knob.setTextFromValue ([] (double v) { return formatNumber (v, 1); });
        knob.setValueFromText ([] (const juce::String& t) { return parseValueText (t, 0); });
        knob.setDecimals (1);

        styleName (name, "DEPTH", makeMontserratBoldFont (20.0f), juce::Colour (0xFF244F8D), juce::Justification::centred);
        piece.place (knob, { 352, 400, 64, 64 });
        piece.place (name, { 344, 475, 80, 24 });
    }

    ~DepthKnobScene() { knob.setLookAndFeel (nullptr); }

    juce::Point<float> centre() const { return knob.getLocalBounds().getCentre().toFloat(); }

    // Members are destroyed in reverse order: the attachment goes before the knob and the
    // parameter it connects, and the look goes after the knob that draws with it. Keep this order
    // when adding members.
    ParameterOnlyProcessor processor;
    std::unique_ptr<TarvoloKnobLAF> look = makeKnobLaf (embeddedImage ("Tarvolo_KNOB_AZZURRO_png", 64));
    EditorPiece piece { { 340, 388, 88, 116 } };
    InteractiveSlider knob;
    juce::Label name;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};

// Section One's depth slider with its name label on the left, which turns into the value.
struct SectionSliderScene
{
    SectionSliderScene()
    {
        // Typed entry takes this colour; the dark text of the knobs would vanish on this panel.
        styleControl (slider, juce::Slider::LinearHorizontal, *look, juce::Colour (0xFFA3C1E2));
        // Otherwise a press on the track would move the value to the pointer, and a drag would no
        // longer start from the current value.
        slider.setSliderSnapsToMousePosition (false);
        slider.valueFontHeight = 18.0f;
        slider.showValueText = false;
        slider.showAsPercent = true;
        slider.setQuickLabelFades();
        attachment = std::make_unique<juce::SliderParameterAttachment> (*processor.tree.getParameter ("depthOne"), slider);
        slider.setTextFromValue ([] (double v) { return percentValueText (v, 100); });
        slider.setValueFromText ([] (const juce::String& t) { return percentTextToValue (t, 100, 0, 1); });
        slider.setDecimals (1);

        styleName (name, "depth", makeMontserratMediumFont (19.0f), juce::Colour (0xFFA3C1E2),
                   juce::Justification::centredRight);
        piece.place (slider, { 96, 251, 224, 48 });
        piece.place (name, { 16, 244, 80, 48 });
        // Attached last, when the label already has its text, font and place.
        slider.setNameLabel (&name);
    }

    ~SectionSliderScene()
    {
        // A test may end with the capsule still open, as SliderCapsuleEntry does; it is closed
        // here while the label and the piece still exist.
        slider.cancelInlineEdit();
        slider.setLookAndFeel (nullptr);
    }

    juce::Point<float> centre() const { return slider.getLocalBounds().getCentre().toFloat(); }

    ParameterOnlyProcessor processor;
    std::unique_ptr<TarvoloHorizontalDotLAF> look = makeHorizontalDotLaf (embeddedImage ("Tarvolo_SLIDER_SKYBLUE_png", 40));
    EditorPiece piece { { 8, 232, 320, 76 } };
    InteractiveSlider slider;
    juce::Label name;
    std::unique_ptr<juce::SliderParameterAttachment> attachment;
};
} // namespace

TEST (InteractiveSliderGolden, KnobAtRest)
{
    DepthKnobScene scene;
    // Checked apart from the picture, so that a value left visible is named as the cause.
    EXPECT_FLOAT_EQ (scene.knob.valueAlpha, 0.0f);
    EXPECT_MATCHES_GOLDEN (renderComponent (scene.piece), "knob-rest", GoldenTolerance {});
}

TEST (InteractiveSliderGolden, KnobDraggedShowsItsValue)
{
    DepthKnobScene scene;
    // 44 px up of 250 px for the full 24 dB range.
    dragComponent (scene.knob, scene.centre(), {}, { DragStep { { 0, -20 }, {} }, DragStep { { 0, -44 }, {} } });
    // 44 / 250 of 24 dB is 4.224 dB; the tolerance accepts this as well as 4.22.
    EXPECT_NEAR (scene.processor.tree.getRawParameterValue ("depth")->load(), 4.22f, 0.006f);
    // The drag has already been released here; the picture is taken while the value is still held
    // on show.
    EXPECT_MATCHES_GOLDEN (renderComponent (scene.piece), "knob-value", GoldenTolerance {});
}

TEST (InteractiveSliderGolden, KnobInPlaceEntry)
{
    DepthKnobScene scene;
    // The entry needs keyboard focus, which a component without a window cannot take.
    scene.piece.showOnDesktop();
    doubleClick (scene.knob, scene.centre());
    auto* field = openEntryField (scene.knob);
    ASSERT_NE (field, nullptr);
    typeText (*field, "-3.5");
    // Right after a key the caret is on for its whole blink period.
    EXPECT_MATCHES_GOLDEN (renderComponent (scene.piece), "knob-inline-entry", GoldenTolerance {});
    pressKey (*field, juce::KeyPress::returnKey);
    // Return takes effect through a posted message, so the parameter is read after the queue has
    // run.
    pumpMessages (60);
    EXPECT_NEAR (scene.processor.tree.getRawParameterValue ("depth")->load(), -3.5f, 1e-4f);
}

TEST (InteractiveSliderGolden, SliderNameLabelShowsTheValue)
{
    SectionSliderScene scene;
    const auto left = juce::ModifierKeys::leftButtonModifier;
    const auto at = scene.centre();
    // 30 px right of 250 px from the middle.
    scene.slider.setValue (0.5, juce::sendNotificationSync);
    scene.slider.mouseDown (mouseEventAt (scene.slider, at, left, at));
    scene.slider.mouseDrag (mouseEventAt (scene.slider, at + juce::Point<float> (30, 0), left, at, 1, true));
    // Gives the label time to change from the name to the value. The button stays down until after
    // the picture, so the value cannot fade away meanwhile.
    pumpMessages (200);
    // 30 / 250 is 0.12, added to the 0.5 set above.
    EXPECT_EQ (scene.name.getText(), "62.0%");
    EXPECT_MATCHES_GOLDEN (renderComponent (scene.piece), "slider-value-label", GoldenTolerance {});
    scene.slider.mouseUp (mouseEventAt (scene.slider, at + juce::Point<float> (30, 0), {}, at, 1, true));
}

TEST (InteractiveSliderGolden, SliderCapsuleEntry)
{
    SectionSliderScene scene;
    scene.piece.showOnDesktop();
    doubleClick (scene.slider, scene.centre());
    auto* capsule = scene.slider.getInlineCapsule();
    ASSERT_NE (capsule, nullptr);
    // Lets the capsule fade in before typing, so that the keys come last and the caret has just
    // been turned on when the picture is taken.
    pumpMessages (100);
    typeText (capsule->getTextEditor(), "75");
    EXPECT_FLOAT_EQ (capsule->getAlpha(), 1.0f);
    EXPECT_MATCHES_GOLDEN (renderComponent (scene.piece), "slider-capsule-entry", GoldenTolerance {});
}
