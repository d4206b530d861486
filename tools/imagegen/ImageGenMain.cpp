// tarvolo-imagegen: draws the editor's embedded images into resources/images.
// Build it with -DTARVOLO_BUILD_IMAGEGEN=ON, then run from the source folder:
//   cmake --build build --target TarvoloImageGen && build/bin/tarvolo-imagegen resources
// It loads the fonts from resources/fonts and rewrites the seven PNGs in resources/images.
// "--preview FOLDER" also writes the images composed into the editor window (1x and 2x) there.

#include "ImageArt.h"

#include <iostream>

namespace
{
using namespace tarvolo::imagegen;
using juce::Colour;

// The name is a borrowed pointer that must outlive the entry; string literals do. Copying an entry
// is cheap because juce::Image shares its pixels by reference count.
struct NamedImage
{
    const char* fileName;
    juce::Image image;
};

// The colours are matched to the fields of KnobColours by position: cap centre, cap edge, skirt,
// skirt edge, pointer. Reordering that struct would silently recolour the knobs.
const KnobColours blueKnob { Colour (0xFF3467AA), Colour (0xFF1D4780), Colour (0xFF233F66), Colour (0xFF152A48),
                             Colour (0xFFF2F0E9) };
const KnobColours azzurroKnob { Colour (0xFF7FB4EC), Colour (0xFF4D8CD6), Colour (0xFF3A6FB0), Colour (0xFF264F86),
                                Colour (0xFF10284A) };
const KnobColours skyblueKnob { Colour (0xFFD4E7FA), Colour (0xFFA6CAEE), Colour (0xFF7FA3C9), Colour (0xFF56779C),
                                Colour (0xFF1D4E89) };
const KnobColours whiteKnob { Colour (0xFFFAFAF7), Colour (0xFFDCDCD8), Colour (0xFFB5B5B2), Colour (0xFF85857F),
                              Colour (0xFF2D2D2D) };

// Also matched by position: top, body, bottom, centre.
const DotColours azzurroDot { Colour (0xFF9BC6F2), Colour (0xFF5C97DB), Colour (0xFF3A70B5), Colour (0xFF2E5E9E) };
const DotColours skyblueDot { Colour (0xFFE4F0FC), Colour (0xFFADCFF0), Colour (0xFF81A9D4), Colour (0xFF6A9BD1) };

juce::Typeface::Ptr loadTypeface (const juce::File& file)
{
    juce::MemoryBlock data;
    // An unreadable file and an empty one both give a null typeface, which main detects through
    // isComplete before anything is drawn.
    if (! file.loadFileAsData (data) || data.getSize() == 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so without this the new PNG would be written
    // after the old one's bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    if (! out.openedOk() || ! png.writeImageToStream (image, out))
        return false;
    // The stream buffers its data, so a write error may not show until the flush; the status is
    // read after it for that reason.
    out.flush();
    return out.getStatus().wasOk();
}

// ---------------------------------------------------------------------------------------------
// Preview: the images as the editor will place them, with stand-ins for its buttons and labels.

void drawRotated (juce::Graphics& g, const juce::Image& knob, juce::Rectangle<int> area, float proportion)
{
    // The same range as rotaryStart to rotaryEnd, so the pointer meets the ticks painted in the
    // background. A proportion of 0 gives 216 degrees, and 0.5 gives a full turn with the pointer
    // straight up.
    const auto angle = 1.2f * juce::MathConstants<float>::pi + proportion * 1.6f * juce::MathConstants<float>::pi;
    const auto s = (float) area.getWidth() / (float) knob.getWidth();
    // The order matters: the rotation is about the centre in image pixels, the scaling then
    // shrinks towards the origin, and the move to the target area comes last so that it is not
    // scaled.
    const auto transform = juce::AffineTransform::rotation (angle, knob.getWidth() / 2.0f, knob.getHeight() / 2.0f)
                               .scaled (s)
                               .translated ((float) area.getX(), (float) area.getY());
    g.drawImageTransformed (knob, transform);
}

void drawLabel (juce::Graphics& g, const juce::Font& font, Colour colour, const juce::String& text,
                juce::Rectangle<int> area, juce::Justification justification)
{
    g.setFont (font);
    g.setColour (colour);
    // The text area loses 5 units on each side and 1 at top and bottom, so an 80 x 24 label has 70
    // x 22 for its text.
    g.drawText (text, area.reduced (5, 1), justification, false);
}

void drawPill (juce::Graphics& g, const ArtFonts& fonts, juce::Rectangle<int> r, const juce::String& text,
               Colour fill, Colour textColour, float fontHeight = 18.0f)
{
    g.setColour (fill);
    // The inset leaves a one unit gap between the pill and its nominal bounds. Empty text is
    // allowed and gives a plain button.
    g.fillRoundedRectangle (r.toFloat().reduced (1.0f), 12.0f);
    drawLabel (g, makeFont (fonts.montserratMedium, fontHeight), textColour, text, r, juce::Justification::centred);
}

juce::Image composePreview (const ArtFonts& fonts, const juce::Image& background,
                            const std::vector<NamedImage>& images, int scale)
{
    // Looks images up by file name, so the names used below must match the list in main exactly. A
    // name that is not found gives a null image.
    auto find = [&] (const char* name) {
        for (const auto& n : images)
            if (juce::String (n.fileName) == name)
                return n.image;
        return juce::Image();
    };

    juce::Image preview (juce::Image::ARGB, layout::width * scale, layout::height * scale, true);
    juce::Graphics g (preview);
    g.addTransform (juce::AffineTransform::scale ((float) scale));
    g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
    // The background is drawn into window units whatever its resolution. The double-size image
    // maps pixel for pixel at scale 2 and is halved at scale 1.
    g.drawImage (background, juce::Rectangle<float> (0, 0, layout::width, layout::height));

    // The editor rescales knobs to 64 and dots to 40; at 2x the full images stand in.
    auto sized = [scale] (const juce::Image& image, int size) {
        // At scale 2 a 64 unit knob covers 128 pixels and a 40 unit dot covers 80, which are the
        // images' own sizes, so no resampling is needed beforehand.
        return scale == 1 ? image.rescaled (size, size, juce::Graphics::mediumResamplingQuality) : image;
    };
    const auto blue = sized (find ("Tarvolo_KNOB_BLUE.png"), 64);
    const auto azzurro = sized (find ("Tarvolo_KNOB_AZZURRO.png"), 64);
    const auto skyblue = sized (find ("Tarvolo_KNOB_SKYBLUE.png"), 64);
    const auto azzurroDotImage = sized (find ("Tarvolo_SLIDER_AZZURRO.png"), 40);
    const auto skyblueDotImage = sized (find ("Tarvolo_SLIDER_SKYBLUE.png"), 40);

    const float sectionKnobValues[] = { 0.5f, 0.72f, 0.35f, 0.6f };
    for (int i = 0; i < 4; ++i)
        drawRotated (g, skyblue, layout::sectionKnobs[i], sectionKnobValues[i]);
    // The values include 0 and 1 so that both ends of the painted scale can be checked against the
    // pointer.
    const float globalKnobValues[] = { 0.62f, 1.0f, 0.25f, 0.5f, 0.0f, 0.85f };
    for (int i = 0; i < 6; ++i)
        drawRotated (g, i < 2 ? blue : azzurro, layout::globalKnobs[i], globalKnobValues[i]);

    auto drawDotAt = [&] (const juce::Image& dot, float cx, float cy) {
        g.drawImage (dot, juce::Rectangle<float> (cx - 20.0f, cy - 20.0f, 40.0f, 40.0f));
    };
    const float sliderValues[] = { 0.3f, 0.55f, 0.1f, 0.8f, 0.45f, 1.0f };
    for (int section = 0; section < 2; ++section)
        for (int row = 0; row < 6; ++row)
        {
            // This is the dot's centre at value 0, half a dot in from the slider's left edge. The
            // travel of 184 is the width of 224 less one dot, so in the first section value 1
            // lands at 300, on the last quarter mark.
            const float x0 = (float) layout::sectionSliderX[section] + 20.0f;
            // The shift by two gives the sections different settings, and the remainder wraps the
            // index: row 4 of the second section uses entry 0.
            const float v = sliderValues[(row + section * 2) % 6];
            drawDotAt (skyblueDotImage, x0 + v * 184.0f, (float) layout::sectionSliderRows[row] + 24.0f);
        }
    // Vertical sliders grow upwards: 244 is the centre at value 0 and 116 at value 1. A value of
    // 0.4 puts the dot at 192.8.
    drawDotAt (azzurroDotImage, 384.0f, 244.0f - 0.4f * 128.0f);
    drawDotAt (azzurroDotImage, 464.0f, 244.0f - 0.75f * 128.0f);

    // Name labels.
    const auto nameFont = makeFont (fonts.montserratMedium, 19.0f);
    const char* names[] = { "rate", "depth", "detune", "weave", "space", "swirl" };
    for (int row = 0; row < 6; ++row)
    {
        // The label box is as tall as the slider row but sits 7 units higher, so the text's middle
        // is a little above the groove.
        const int y = layout::sectionSliderRows[row] - 7;
        drawLabel (g, nameFont, Colour (0xFFA3C1E2), names[row], { 16, y, 80, 48 }, juce::Justification::centredRight);
        drawLabel (g, nameFont, Colour (0xFFA3C1E2), names[row], { 752, y, 80, 48 }, juce::Justification::centredLeft);
    }
    const char* knobNames[] = { "pan", "level", "pan", "level" };
    for (int i = 0; i < 4; ++i)
        drawLabel (g, nameFont, Colour (0xFFA3C1E2), knobNames[i], { layout::sectionKnobs[i].getX(), 180, 64, 24 },
                   juce::Justification::centred);
    const auto globalFont = makeFont (fonts.montserratBold, 20.0f);
    const char* globalNames[] = { "LEVEL", "MIX", "DEPTH", "TILT" };
    // Covers the upper two rows of global knobs, two columns each. The third row is left out
    // because drawGlobalColumn has already painted its labels into the background.
    for (int i = 0; i < 4; ++i)
        drawLabel (g, globalFont, Colour (0xFF244F8D), globalNames[i], { i % 2 == 0 ? 344 : 424, i < 2 ? 363 : 475, 80, 24 },
                   juce::Justification::centred);
    const auto letterFont = makeFont (fonts.jostBlack, 24.0f);
    drawLabel (g, letterFont, Colour (0xFF1D4E89), "S", { 344, 248, 80, 24 }, juce::Justification::centred);
    drawLabel (g, letterFont, Colour (0xFF1D4E89), "W", { 424, 248, 80, 24 }, juce::Justification::centred);

    // Header buttons.
    const Colour grey (0xFF383838), light (0xFFF2F0E9);
    g.setColour (grey);
    g.fillRoundedRectangle (juce::Rectangle<float> (172, 15, 440, 34), 12.0f);
    g.fillRoundedRectangle (juce::Rectangle<float> (624, 15, 68, 34), 12.0f);
    drawLabel (g, makeFont (fonts.montserratMedium, 18.0f), light, "<", { 172, 15, 34, 34 }, juce::Justification::centred);
    drawLabel (g, makeFont (fonts.montserratMedium, 17.0f), light, "Default", { 206, 15, 372, 34 }, juce::Justification::centred);
    drawLabel (g, makeFont (fonts.montserratMedium, 18.0f), light, ">", { 578, 15, 34, 34 }, juce::Justification::centred);
    g.setColour (Colour (0xFF64C6B1));
    g.fillRoundedRectangle (juce::Rectangle<float> (624, 15, 34, 34), 12.0f);
    // Squares off the right-hand corners of the highlighted half, so it meets the other half in a
    // straight edge at x 658 while its left side stays rounded.
    g.fillRect (juce::Rectangle<float> (646, 15, 12, 34));
    drawLabel (g, makeFont (fonts.montserratMedium, 18.0f), Colour (0xFF1C1C1C), "A", { 624, 15, 34, 34 }, juce::Justification::centred);
    drawLabel (g, makeFont (fonts.montserratMedium, 18.0f), light, "B", { 658, 15, 34, 34 }, juce::Justification::centred);
    drawPill (g, fonts, { 704, 15, 34, 34 }, "+", grey, light, 23.0f);
    drawPill (g, fonts, { 750, 15, 50, 34 }, "BYP", grey, light);

    // Section buttons.
    const Colour buttonFill (0xFFA3C1E2), buttonText (0xFF231F20);
    for (int x : { 48, 256, 560, 768 })
        drawPill (g, fonts, { x, 128, 32, 32 }, "", buttonFill, buttonText);
    // Each section has three buttons 48 wide with gaps of 16, which together fill the 176 units of
    // its mode button area.
    for (int x : { 112, 176, 240, 560, 624, 688 })
        drawPill (g, fonts, { x, 360, 48, 48 }, x == 112 || x == 560 ? "Hz" : "", buttonFill, buttonText, 20.0f);
    return preview;
}

// The knobs and dots enlarged three times on dark and light grounds.
juce::Image composeSheet (const std::vector<NamedImage>& images)
{
    constexpr int cell = 400, zoom = 3;
    // Leaves out the first entry, which must be the background. The list needs at least one more
    // image for the sheet to have a width.
    const int count = (int) images.size() - 1;
    juce::Image sheet (juce::Image::ARGB, cell * count, cell * 2, true);
    juce::Graphics g (sheet);
    g.setColour (Colour (0xFF202023));
    g.fillRect (0, 0, cell * count, cell);
    g.setColour (Colour (0xFFAEC6E3));
    g.fillRect (0, cell, cell * count, cell);
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    for (int i = 0; i < count; ++i)
        for (int row = 0; row < 2; ++row)
        {
            // Skips the background again. A 128 pixel knob becomes 384 and fits the 400 pixel
            // cell; enlarging the knobs or the zoom means enlarging the cell.
            const auto& image = images[(size_t) i + 1].image;
            const auto area = juce::Rectangle<int> (image.getWidth() * zoom, image.getHeight() * zoom)
                                  .withCentre ({ i * cell + cell / 2, row * cell + cell / 2 });
            g.drawImage (image, area.toFloat());
        }
    return sheet;
}
} // namespace

// Exit codes: 2 for missing arguments, 1 for a font or file that cannot be loaded or written, 0 on
// success.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: tarvolo-imagegen RESOURCES_FOLDER [--preview FOLDER]\n";
        return 2;
    }
    // Relative arguments are resolved against the working directory; getChildFile accepts an
    // absolute path as it stands.
    const juce::File resources (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const auto fontFolder = resources.getChildFile ("fonts");

    ArtFonts fonts;
    fonts.jostBlack = loadTypeface (fontFolder.getChildFile ("JostBlack.ttf"));
    fonts.montserratBold = loadTypeface (fontFolder.getChildFile ("MontserratBold.ttf"));
    fonts.montserratMedium = loadTypeface (fontFolder.getChildFile ("MontserratMedium.ttf"));
    // Checked before any drawing, so a missing font ends the run with the existing images
    // untouched.
    if (! fonts.isComplete())
    {
        std::cerr << "cannot load the fonts in " << fontFolder.getFullPathName() << "\n";
        return 1;
    }

    // The background has to stay first: composeSheet skips entry 0 and the preview below takes its
    // background from there. The other entries are found by name or drawn in list order.
    const std::vector<NamedImage> images {
        { "Tarvolo_BG.png", drawBackground (fonts, 2) },
        { "Tarvolo_KNOB_BLUE.png", drawKnob (blueKnob) },
        { "Tarvolo_KNOB_AZZURRO.png", drawKnob (azzurroKnob) },
        { "Tarvolo_KNOB_SKYBLUE.png", drawKnob (skyblueKnob) },
        { "Tarvolo_SLIDER_AZZURRO.png", drawDot (azzurroDot) },
        { "Tarvolo_SLIDER_SKYBLUE.png", drawDot (skyblueDot) },
        { "MORV_KNOB_WHITE.png", drawKnob (whiteKnob) },
    };

    const auto imageFolder = resources.getChildFile ("images");
    imageFolder.createDirectory();
    for (const auto& named : images)
    {
        const auto file = imageFolder.getChildFile (named.fileName);
        // The first failure ends the run; images written before it stay in place.
        if (! writePng (named.image, file))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << file.getFullPathName() << " " << named.image.getWidth() << "x" << named.image.getHeight() << "\n";
    }

    // The option is recognised only directly after the resources folder and with a folder
    // following it.
    if (argc >= 4 && juce::String (argv[2]) == "--preview")
    {
        const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[3]));
        folder.createDirectory();
        for (int scale : { 1, 2 })
        {
            const auto file = folder.getChildFile ("editor-preview-" + juce::String (scale) + "x.png");
            const auto preview = composePreview (fonts, images[0].image, images, scale);
            if (! writePng (preview, file))
                return 1;
            // The crop is in pixels of the double-size preview: x 560 to 1560 and y 120 to 880,
            // which is 280 to 780 by 60 to 440 in window units. The clipped image refers to the
            // preview's pixels, so nothing is redrawn.
            if (scale == 2 && ! writePng (preview.getClippedImage ({ 560, 120, 1000, 760 }), folder.getChildFile ("editor-preview-2x-detail.png")))
                return 1;
            std::cout << file.getFullPathName() << "\n";
        }
        if (! writePng (composeSheet (images), folder.getChildFile ("controls-sheet.png")))
            return 1;
    }
    return 0;
}
