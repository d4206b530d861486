// Golden renders of the looks and controls, placed where the editor puts them over its background.

#include "GoldenImage.h"

#include "ui/AnimatedTarvoloTextButton.h"
#include "ui/BarButton.h"
#include "ui/EmbeddedFonts.h"
#include "ui/EphemeralOverlay.h"
#include "ui/InfoPanel.h"
#include "ui/OlvGlobalLNF.h"
#include "ui/PanelStyle.h"
#include "ui/Palette.h"
#include "ui/SoftenBackgroundLayer.h"
#include "ui/TarvoloButtonLAF.h"
#include "ui/TarvoloKnobLAF.h"
#include "ui/TarvoloSliderLAF.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

using tarvolo::test::pumpMessages;
using tarvolo::test::renderComponent;

namespace
{
// One default-constructed tolerance serves the golden comparisons in these tests, so a change to
// the defaults of GoldenTolerance moves them together.
const tarvolo::test::GoldenTolerance lookTolerance;

juce::Image embeddedImage (const char* resourceName)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource (resourceName, size);
    // An unknown resource name gives null data and so an invalid image instead of a decode
    // attempt. Callers can tell by isValid().
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, (size_t) size) : juce::Image();
}

// As the editor prepares them: knobs at 64 x 64, dots at 40 x 40.
juce::Image embeddedImageAt (const char* resourceName, int size)
{
    const auto image = embeddedImage (resourceName);
    // An invalid image is passed on as it is, so a missing resource still shows as invalid to the
    // caller. A 128 pixel knob asked for at 64 is halved.
    return image.isValid() ? image.rescaled (size, size, juce::Graphics::mediumResamplingQuality) : image;
}

// The editor's background at window size, drawn by the background layer.
const juce::Image& editorBackground()
{
    // The layer is rendered once, on the first call, and every later Scene copies from that same
    // picture.
    static const juce::Image background = [] {
        auto layer = makeSoftenBackgroundLayer();
        layer->setImages (embeddedImage ("Tarvolo_BG_png"));
        // 848 x 640 is exactly half of the 1696 x 1280 image, so the background is scaled evenly
        // in both directions.
        layer->setBounds (0, 0, 848, 640);
        return renderComponent (*layer);
    }();
    return background;
}

// A picture of part of the editor: the background there, with components drawn over it at
// their editor positions.
struct Scene
{
    explicit Scene (juce::Rectangle<int> areaInEditor)
        : area (areaInEditor), image (juce::Image::ARGB, area.getWidth(), area.getHeight(), true), g (image)
    {
        // The whole background is drawn shifted back by the area's origin, and the image clips the
        // rest. For an area at (600, 64) it goes to (-600, -64), which puts editor pixel (600, 64)
        // at the picture's top left.
        g.drawImageAt (editorBackground(), -area.getX(), -area.getY());
    }

    // Takes the component's picture at the moment of the call, so its style, hover and children
    // must be ready before. Later changes show only if it is placed again, and later placements
    // are drawn over earlier ones.
    void place (juce::Component& component, juce::Rectangle<int> boundsInEditor)
    {
        component.setBounds (boundsInEditor);
        // Editor positions become picture positions by subtracting the area's origin: a panel at
        // (616, 72) in an area at (600, 64) lands at (16, 8).
        g.drawImageAt (renderComponent (component), boundsInEditor.getX() - area.getX(),
                       boundsInEditor.getY() - area.getY());
    }

    // The order of these members matters, since they are constructed in it: image takes its size
    // from area, and g draws into image. Going in reverse, g is destroyed before the image it
    // refers to.
    juce::Rectangle<int> area;
    juce::Image image;
    juce::Graphics g;
};

// A plain sheet for controls shown side by side.
struct Sheet
{
    Sheet (int width, int height, juce::Colour background) : image (juce::Image::ARGB, width, height, true), g (image)
    {
        g.fillAll (background);
    }

    // Bounds are already in the sheet's own coordinates, so unlike Scene::place nothing is
    // subtracted.
    void place (juce::Component& component, juce::Rectangle<int> bounds)
    {
        component.setBounds (bounds);
        g.drawImageAt (renderComponent (component), bounds.getX(), bounds.getY());
    }

    // Must stay declared before g, which is constructed on it.
    juce::Image image;
    juce::Graphics g;
};

// Framework sliders in one of our looks; the looks are released before the sliders go.
struct SliderRack
{
    // The body runs before the sliders member is destroyed. The tests declare the rack after their
    // looks, so it goes first and the looks still exist here.
    ~SliderRack()
    {
        for (auto& s : sliders)
            s->setLookAndFeel (nullptr);
    }

    juce::Slider& add (juce::Slider::SliderStyle style, juce::LookAndFeel& look, double value)
    {
        // Each slider has its own heap allocation, so references returned earlier stay valid when
        // the vector grows.
        sliders.push_back (std::make_unique<juce::Slider> (style, juce::Slider::NoTextBox));
        auto& s = *sliders.back();
        // The range comes before the value because a juce::Slider limits a value to its current
        // range. No interval is given, so values such as 0.75 are not snapped.
        s.setRange (0.0, 1.0);
        s.setValue (value, juce::dontSendNotification);
        s.setLookAndFeel (&look);
        return s;
    }

    std::vector<std::unique_ptr<juce::Slider>> sliders;
};

// The hover moves by animation, which needs the message loop to run. Pumping here lets it advance
// before the caller takes a picture.
void settleHover (BarButton& button, float amount)
{
    button.animateHoverTo (amount);
    pumpMessages (300);
}

void styleSectionButton (AnimatedTarvoloTextButton& button, TarvoloButtonLAF& look)
{
    button.setLookAndFeel (&look);
    // The two sets differ only in the second and fourth colours: 0xFFA3C1E2 becomes 0xFFC5D4E5
    // under hover, while the first and third stay the same.
    button.setColours (juce::Colour (0xFF231F20), juce::Colour (0xFFA3C1E2), juce::Colour (0xFF6A9BD1),
                       juce::Colour (0xFFA3C1E2));
    button.setHoverColours (juce::Colour (0xFF231F20), juce::Colour (0xFFC5D4E5), juce::Colour (0xFF6A9BD1),
                            juce::Colour (0xFFC5D4E5));
}
} // namespace

TEST (LookGoldens, EmbeddedImagesHaveTheirSizes)
{
    struct Case
    {
        const char* name;
        int width, height;
    };
    // The background and the knob and slider images are stored at twice the size the tests draw
    // them: 1696 for 848, 128 for 64 and 80 for 40.
    const Case cases[] = { { "Tarvolo_BG_png", 1696, 1280 },        { "Tarvolo_KNOB_BLUE_png", 128, 128 },
                           { "Tarvolo_KNOB_AZZURRO_png", 128, 128 }, { "Tarvolo_KNOB_SKYBLUE_png", 128, 128 },
                           { "Tarvolo_SLIDER_AZZURRO_png", 80, 80 }, { "Tarvolo_SLIDER_SKYBLUE_png", 80, 80 },
                           { "MORV_KNOB_WHITE_png", 128, 128 } };
    for (const auto& c : cases)
    {
        const auto image = embeddedImage (c.name);
        // Ends the test at the first image that does not load, as its width and height would say
        // nothing; the cases after it are then not checked.
        ASSERT_TRUE (image.isValid()) << c.name;
        EXPECT_EQ (image.getWidth(), c.width) << c.name;
        EXPECT_EQ (image.getHeight(), c.height) << c.name;
    }
}

TEST (LookGoldens, Header)
{
    Scene scene ({ 0, 0, 848, 64 });
    BarButton previous ("<", makeMontserratMediumFont (18.0f)), next (">", makeMontserratMediumFont (18.0f));
    BarButton display ("Default", makeMontserratMediumFont (17.0f));
    BarButton a ("A", makeMontserratMediumFont (18.0f)), b ("B", makeMontserratMediumFont (18.0f));
    BarButton options ("+", makeMontserratMediumFont (23.0f)), bypass ("BYP", makeMontserratMediumFont (18.0f));
    for (auto* button : { &previous, &display, &next, &a, &b, &options, &bypass })
    {
        button->hoverOutline = false;
        button->useGreyStyle();
        button->setCornerRadius (12.0f);
    }
    previous.setForceLightText (true);
    next.setForceLightText (true);
    display.setForceLightText (true);
    display.getProperties().set ("isPresetDisplay", 1);
    // The loop above gave each button a radius of 12 on its own; these calls replace that for
    // buttons that touch. Previous ends at 172 + 34 = 206 where display starts, and display ends
    // at 206 + 372 = 578 where next starts, so the outer buttons get mirrored corner flags and
    // display gets radius 0. The pair a and b meets at 658 in the same way.
    previous.setCorners (12.0f, true, false, true, false);
    a.setCorners (12.0f, true, false, true, false);
    next.setCorners (12.0f, false, true, false, true);
    b.setCorners (12.0f, false, true, false, true);
    display.setCornerRadius (0.0f);
    a.setSelected (true);
    // Only options is hovered, and it has to settle before scene.place takes its picture.
    settleHover (options, 1.0f);

    scene.place (previous, { 172, 15, 34, 34 });
    scene.place (display, { 206, 15, 372, 34 });
    scene.place (next, { 578, 15, 34, 34 });
    scene.place (a, { 624, 15, 34, 34 });
    scene.place (b, { 658, 15, 34, 34 });
    scene.place (options, { 704, 15, 34, 34 });
    scene.place (bypass, { 750, 15, 50, 34 });
    EXPECT_MATCHES_GOLDEN (scene.image, "looks-header", lookTolerance);
}

TEST (LookGoldens, OptionsPanel)
{
    Scene scene ({ 600, 64, 248, 240 });
    InfoPanel panel;
    BarButton lock ("LOCK ON", makeMontserratMediumFont (15.0f)), rando ("RANDO", makeMontserratMediumFont (15.0f));
    BarButton vintage ("VINTAGE", makeMontserratMediumFont (15.0f)), safe ("SAFE", makeMontserratMediumFont (15.0f));
    juce::Label version ({}, "Tarvolo v1.5.0");
    version.setFont (makeMontserratBoldFont (16.0f));
    version.setColour (juce::Label::textColourId, juce::Colour (0xFFA3C1E2));
    version.setJustificationType (juce::Justification::centred);
    int index = 0;
    for (auto* button : { &lock, &rando, &vintage, &safe })
    {
        button->hoverOutline = false;
        button->setCornerRadius (12.0f);
        button->useSolidStyle();
        // The panel only links its children and does not own them. A juce::Component leaves its
        // parent when destroyed, so these locals may go before the panel.
        panel.addAndMakeVisible (*button);
        // Positions are inside the panel: tops at 20, 60, 100 and 140 leave 8 pixels between rows,
        // and 48 + 128 + 48 fills the panel's width of 224. The last button ends at 172, above the
        // version text at 184.
        button->setBounds (48, 20 + 40 * index++, 128, 32);
    }
    vintage.setColourScheme (TarvoloPalette::accentTealColour, TarvoloPalette::backgroundDarkColour,
                             TarvoloPalette::accentPinkColour);
    rando.setRedHover (true);
    settleHover (rando, 1.0f);
    panel.addAndMakeVisible (version);
    version.setBounds (16, 184, 192, 16);
    // Rendering the panel draws its children too, so one placement covers the buttons and the
    // label.
    scene.place (panel, { 616, 72, 224, 216 });
    EXPECT_MATCHES_GOLDEN (scene.image, "looks-options-panel", lookTolerance);
}

TEST (LookGoldens, BarButtonStates)
{
    Sheet sheet (448, 176, juce::Colour (0xFF242427));
    const auto font = makeMontserratMediumFont (15.0f);
    std::vector<std::unique_ptr<BarButton>> buttons;
    // Lays buttons on a grid with steps of 110 and 42 pixels. Column 3, row 3 would start at (338,
    // 134) and end at (438, 166), inside the 448 x 176 sheet. The references stay valid as the
    // vector grows because the buttons are held by pointer.
    auto add = [&] (const juce::String& text, int column, int row) -> BarButton& {
        buttons.push_back (std::make_unique<BarButton> (text, font));
        buttons.back()->setBounds (8 + column * 110, 8 + row * 42, 100, 32);
        return *buttons.back();
    };

    add ("PLAIN", 0, 0);
    auto& plainHover = add ("HOVER", 1, 0);
    auto& plainSquare = add ("SQUARE", 2, 0);
    plainSquare.setCornerRadius (0.0f);
    auto& plainInset = add ("LEFT", 3, 0);
    plainInset.setTextJustification (juce::Justification::centredLeft);
    plainInset.textInset = 12;

    auto& grey = add ("GREY", 0, 1);
    auto& greyHover = add ("HOVER", 1, 1);
    auto& greySelected = add ("SELECTED", 2, 1);
    auto& greyDisabled = add ("OFF", 3, 1);
    for (auto* b : { &grey, &greyHover, &greySelected, &greyDisabled })
        b->useGreyStyle();
    greySelected.setSelected (true);
    // This button is disabled, selected, given light text and, further down, hovered, so the
    // golden fixes how these states combine.
    greyDisabled.setEnabled (false);
    greyDisabled.setSelected (true);
    greyDisabled.setForceLightText (true);

    auto& solid = add ("SOLID", 0, 2);
    auto& solidRed = add ("DELETE", 1, 2);
    auto& solidCustom = add ("SAVE", 2, 2);
    auto& solidDisabled = add ("DISABLED", 3, 2);
    for (auto* b : { &solid, &solidRed, &solidCustom, &solidDisabled })
        b->useSolidStyle();
    solidRed.setRedHover (true);
    solidCustom.customHoverColour = TarvoloPalette::accentPinkColour;
    solidDisabled.setEnabled (false);

    auto& corners = add ("TOP", 0, 3);
    corners.setCorners (12.0f, true, true, false, false);
    auto& display = add ("A preset name far too long", 1, 3);
    display.getProperties().set ("isPresetDisplay", 1);
    // Replaces the grid cell with one that spans columns 1 and 2: 100 + 10 + 100 = 210. The text
    // is still meant to be too long for it.
    display.setBounds (118, 134, 210, 32);
    display.useGreyStyle();
    display.setForceLightText (true);

    for (auto* b : { &plainHover, &greyHover, &greyDisabled, &solidRed, &solidCustom })
        b->animateHoverTo (1.0f);
    // Asks for a partial hover after the full one above. No messages are pumped between the two
    // calls, so 0.6 is the latest request when the shared pump below starts.
    solidCustom.animateHoverTo (0.6f);
    pumpMessages (300);

    for (auto& b : buttons)
        sheet.place (*b, b->getBounds());
    EXPECT_MATCHES_GOLDEN (sheet.image, "looks-bar-button-states", lookTolerance);
}

TEST (LookGoldens, SectionButtons)
{
    // Declared before the buttons so that it is destroyed after them.
    TarvoloButtonLAF look;
    std::vector<std::unique_ptr<AnimatedTarvoloTextButton>> buttons;
    auto add = [&] (const juce::String& icon, juce::Rectangle<int> bounds, bool on) -> AnimatedTarvoloTextButton& {
        buttons.push_back (std::make_unique<AnimatedTarvoloTextButton> (icon));
        auto& b = *buttons.back();
        b.getProperties().set ("TarvoloIcon", icon);
        b.setToggleState (on, juce::dontSendNotification);
        b.setLookAndFeel (&look);
        b.setBounds (bounds);
        return b;
    };

    // Section One's buttons where the editor puts them, in the editor's colours.
    Scene scene ({ 16, 104, 304, 320 });
    auto& power = add ("power", { 48, 128, 32, 32 }, true);
    auto& phase = add ("phase", { 256, 128, 32, 32 }, false);
    auto& time = add ({}, { 112, 360, 48, 48 }, true);
    time.setButtonText ("BPM");
    auto& wave = add ("wave", { 176, 360, 48, 48 }, false);
    auto& tarv = add ("tarv", { 240, 360, 48, 48 }, true);
    for (auto* b : { &power, &phase, &time, &wave, &tarv })
    {
        styleSectionButton (*b, look);
        scene.place (*b, b->getBounds());
    }
    // The loop has already drawn this button with its earlier font height. The new height reaches
    // the scene only by placing it again, over the first picture.
    time.setFontHeight (20.0f);
    scene.place (time, time.getBounds());
    EXPECT_MATCHES_GOLDEN (scene.image, "looks-section-buttons", lookTolerance);

    // Every icon and waveform, on and off, and texts in the default colours.
    Sheet sheet (344, 168, juce::Colour (0xFF242427));
    int column = 0;
    // Even waveforms, 0 and 2, are on; 1, 3 and 7 are off. The index is set after add returns but
    // before the sheet takes the picture.
    for (int waveform : { 0, 1, 2, 3, 7 })
        add ("wave", { 8 + 56 * column++, 8, 48, 48 }, waveform % 2 == 0).getProperties().set ("waveformIndex", waveform);
    column = 0;
    // Three icons in two states fill six columns; the last starts at 8 + 56 * 5 = 288 and ends at
    // 336, inside the width of 344.
    for (const char* icon : { "power", "phase", "tarv" })
        for (bool on : { true, false })
            add (icon, { 8 + 56 * column++, 64, 48, 48 }, on);
    column = 0;
    for (const char* text : { "Hz", "BPM", "bpm", "RATE" })
    {
        // Odd columns are on, so "BPM" and "RATE" are on while "Hz" and "bpm" are off.
        auto& b = add ({}, { 8 + 64 * column, 120, 56, 40 }, column % 2 == 1);
        b.setButtonText (text);
        ++column;
    }
    // Toggle states set after construction slide in on the ticker.
    pumpMessages (300);
    // Indices 0 to 4 are the section's buttons, already drawn in the scene. This start index must
    // follow if their number changes.
    for (size_t i = 5; i < buttons.size(); ++i)
        sheet.place (*buttons[i], buttons[i]->getBounds());
    EXPECT_MATCHES_GOLDEN (sheet.image, "looks-section-button-icons", lookTolerance);
    // The buttons let go of the look while both exist; JUCE asserts when a LookAndFeel is
    // destroyed with components still referring to it.
    for (auto& b : buttons)
        b->setLookAndFeel (nullptr);
}

TEST (LookGoldens, Knobs)
{
    Scene global ({ 336, 280, 176, 304 });
    Scene section ({ 88, 104, 160, 80 });
    auto blue = makeKnobLaf (embeddedImageAt ("Tarvolo_KNOB_BLUE_png", 64));
    auto azzurro = makeKnobLaf (embeddedImageAt ("Tarvolo_KNOB_AZZURRO_png", 64));
    auto skyblue = makeKnobLaf (embeddedImageAt ("Tarvolo_KNOB_SKYBLUE_png", 64));
    auto white = makeSmallWhiteKnobLaf();
    // This look is made without being handed an image, so its own is checked here; without it the
    // test stops before drawing.
    ASSERT_TRUE (white->getImage().isValid());

    SliderRack rack;
    // The return type is spelled out because a plain lambda would return by value, and a
    // juce::Slider cannot be copied.
    auto knob = [&rack] (juce::LookAndFeel& look, double value) -> juce::Slider& {
        return rack.add (juce::Slider::RotaryHorizontalVerticalDrag, look, value);
    };
    global.place (knob (*blue, 0.0), { 352, 288, 64, 64 });
    global.place (knob (*blue, 0.75), { 432, 288, 64, 64 });
    global.place (knob (*azzurro, 0.5), { 352, 400, 64, 64 });
    global.place (knob (*azzurro, 1.0), { 432, 400, 64, 64 });
    global.place (knob (*azzurro, 0.0), { 352, 512, 64, 64 });
    // The smaller knob is centred in the 64 pixel cell at (432, 512): a margin of 8 on each side
    // gives (440, 520).
    global.place (knob (*white, 0.3), { 440, 520, 48, 48 });
    section.place (knob (*skyblue, 0.5), { 96, 112, 64, 64 });
    section.place (knob (*skyblue, 0.9), { 176, 112, 64, 64 });
    EXPECT_MATCHES_GOLDEN (global.image, "looks-knobs-global", lookTolerance);
    EXPECT_MATCHES_GOLDEN (section.image, "looks-knobs-section", lookTolerance);
}

TEST (LookGoldens, Sliders)
{
    Scene section ({ 88, 196, 240, 160 });
    Scene global ({ 344, 88, 160, 184 });
    auto dot = makeHorizontalDotLaf (embeddedImageAt ("Tarvolo_SLIDER_SKYBLUE_png", 40));
    auto thumb = makeThumbLaf (embeddedImageAt ("Tarvolo_SLIDER_AZZURRO_png", 40), { 0, 0, 40, 40 });

    SliderRack rack;
    // The values put the dot at both ends of the track and at one point between, in rows that
    // touch: 203, 251 and 299 are 48 apart.
    section.place (rack.add (juce::Slider::LinearHorizontal, *dot, 0.0), { 96, 203, 224, 48 });
    section.place (rack.add (juce::Slider::LinearHorizontal, *dot, 0.4), { 96, 251, 224, 48 });
    section.place (rack.add (juce::Slider::LinearHorizontal, *dot, 1.0), { 96, 299, 224, 48 });
    global.place (rack.add (juce::Slider::LinearVertical, *thumb, 0.25), { 360, 96, 48, 168 });
    global.place (rack.add (juce::Slider::LinearVertical, *thumb, 1.0), { 440, 96, 48, 168 });
    EXPECT_MATCHES_GOLDEN (section.image, "looks-sliders-section", lookTolerance);
    EXPECT_MATCHES_GOLDEN (global.image, "looks-sliders-global", lookTolerance);
}

TEST (LookGoldens, PanelsAndOverlays)
{
    Scene scene ({ 0, 64, 520, 320 });
    InfoPanel help;
    BarButton manual ("MANUAL", makeMontserratMediumFont (15.0f)), website ("WEBSITE", makeMontserratMediumFont (15.0f));
    BarButton shortcuts ("SHORTCUTS", makeMontserratMediumFont (15.0f));
    int row = 0;
    for (auto* button : { &manual, &website, &shortcuts })
    {
        button->hoverOutline = false;
        button->setCornerRadius (12.0f);
        button->useSolidStyle();
        help.addAndMakeVisible (*button);
        // The three rows start at 152, 192 and 232 inside the panel, and 56 + 128 + 56 centres
        // them in its width of 240.
        button->setBounds (56, 152 + 40 * row++, 128, 32);
    }
    manual.setColourScheme (TarvoloPalette::buttonDarkColour, juce::Colours::white, TarvoloPalette::panelGreyColour);
    // Manual and website share one scheme, so the picture shows the same colours at rest and
    // hovered; shortcuts keeps the plain solid style.
    website.setColourScheme (TarvoloPalette::buttonDarkColour, juce::Colours::white, TarvoloPalette::panelGreyColour);
    settleHover (website, 1.0f);
    scene.place (help, { 8, 72, 240, 288 });

    // A call-out card in the colour style, and overlays over a section's sliders.
    struct Card : juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            auto style = panelStyleFromColour (TarvoloPalette::panelGreyColour);
            style.cornerRadius = 12.0f;
            drawShadowedPanel (g, getLocalBounds().toFloat(), style);
        }
    } card;
    scene.place (card, { 272, 80, 232, 120 });

    EphemeralOverlay flash, panelOverlay;
    // Full opacity is set directly, so the picture does not wait on a fade. The two overlays
    // differ in size and in usePanelStyle.
    flash.setAlpha (1.0f);
    panelOverlay.setAlpha (1.0f);
    panelOverlay.usePanelStyle();
    scene.place (flash, { 272, 216, 104, 48 });
    scene.place (panelOverlay, { 392, 216, 112, 80 });

    juce::TextButton hitArea;
    auto hitLook = makeHitboxLnf();
    hitArea.setLookAndFeel (hitLook.get());
    // The hover state is forced, so no mouse is needed.
    hitArea.setState (juce::Button::buttonOver);
    scene.place (hitArea, { 272, 280, 104, 64 });
    // hitLook is declared after hitArea and so is destroyed first. Without this reset the button
    // would still refer to it at that point.
    hitArea.setLookAndFeel (nullptr);
    EXPECT_MATCHES_GOLDEN (scene.image, "looks-panels", lookTolerance);
}

TEST (LookGoldens, BackgroundLayerStretchesItsImage)
{
    auto layer = makeSoftenBackgroundLayer();
    layer->setBounds (0, 0, 212, 160);
    // An opaque component promises to paint its whole area, and here that must hold even before an
    // image is set.
    EXPECT_TRUE (layer->isOpaque());
    const auto empty = renderComponent (*layer);
    EXPECT_EQ (empty.getPixelAt (100, 80), TarvoloPalette::backgroundDarkColour) << "no image: the dark fill";

    // The image arrives after the bounds, the other way round from editorBackground(), so the
    // layer must accept either order. 212 x 160 is an eighth of the image in both directions,
    // which keeps its proportions.
    layer->setImages (embeddedImage ("Tarvolo_BG_png"));
    EXPECT_MATCHES_GOLDEN (renderComponent (*layer), "looks-background-small", lookTolerance);
}
