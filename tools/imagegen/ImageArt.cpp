/*
 * Paints the editor's bitmaps in software with JUCE graphics and returns them as images, reading
 * no files. drawBackground lays down the window colour, then the header, the two sections, the
 * global column and the footer, taking most positions from the layout constants. Those parts are
 * built from shared helpers for panels, recesses, shadows and knob scales, which pass the Graphics
 * context along and paint over what is already there, so the order of calls decides what is
 * visible. drawKnob and drawDot work in fixed design units and let a transform fit them to the
 * requested pixel size.
 */
#include "ImageArt.h"

namespace tarvolo::imagegen
{
namespace
{
using juce::Colour;
using juce::Point;
using juce::Rectangle;

const Colour black (0xFF000000), white (0xFFFFFFFF);

// Editor palette.
const Colour lightText (0xFFF2F0E9);
const Colour labelBlue (0xFFA3C1E2);
const Colour midBlue (0xFF6A9BD1);
const Colour deepBlue (0xFF244F8D);
const Colour inkBlue (0xFF1D4E89);
const Colour listText (0xFF8E8E8E);
const Colour inactiveText (0xFF717376);

constexpr float pi = juce::MathConstants<float>::pi;
// JUCE measures these angles clockwise from twelve o'clock, so the range runs from 216 to 504
// degrees, a sweep of 288. Its midpoint is 2 pi, which puts a half-way value straight up.
constexpr float rotaryStart = 1.2f * pi, rotaryEnd = 2.8f * pi;

Rectangle<float> circle (Point<float> centre, float radius)
{
    return Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre);
}

Point<float> polar (Point<float> centre, float radius, float angle)
{
    // Angle 0 is the point directly above the centre and angles grow clockwise, matching the
    // rotary range above.
    return centre.getPointOnCircumference (radius, angle);
}

juce::ColourGradient radial (Point<float> centre, float radius, Colour inner, Colour outer)
{
    // The second point fixes the radius at which the outer colour is reached; its direction does
    // not matter for a radial gradient. Stops added later are fractions of this radius.
    return juce::ColourGradient (inner, centre, outer, centre.translated (radius, 0.0f), true);
}

juce::ColourGradient vertical (Rectangle<float> r, Colour top, Colour bottom)
{
    // Both ends share one x, so the colour changes with y alone and the gradient can fill a shape
    // of any width.
    return juce::ColourGradient (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false);
}

juce::Path roundedPath (Rectangle<float> r, float radius)
{
    juce::Path p;
    p.addRoundedRectangle (r, radius);
    return p;
}

void dropShadow (juce::Graphics& g, const juce::Path& shape, Colour colour, int radius, Point<int> offset)
{
    // This paints the blurred shadow but not the shape, so callers fill the shape afterwards, or
    // leave it unfilled when something else will cover it.
    juce::DropShadow (colour, radius, offset).drawForPath (g, shape);
}

// A shadow cast inwards from the shape's edge, clipped to the shape.
void innerShadow (juce::Graphics& g, const juce::Path& shape, Colour colour, int radius, Point<int> offset)
{
    // Restores the caller's clip region on return; without it, later drawing would stay confined
    // to this shape.
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (shape);
    juce::Path outside;
    // The surrounding rectangle reaches far enough out that the blur of its own outer edge cannot
    // show inside the shape. A radius of 6 gives a margin of 26 units.
    outside.addRectangle (shape.getBounds().expanded ((float) radius * 3.0f + 8.0f));
    outside.addPath (shape);
    // Even-odd filling turns the shape into a hole in the rectangle. The shadow of that frame then
    // spreads from the hole's rim inwards, and the clip keeps just the part within the shape.
    outside.setUsingNonZeroWinding (false);
    dropShadow (g, outside, colour, radius, offset);
}

// ---------------------------------------------------------------------------------------------
// Panels

struct PanelLook
{
    // The highlight is the colour at the very top edge and fades out downwards. The shadow is used
    // twice by drawPanel, at full and at reduced strength.
    Colour top, bottom, outline, highlight, shadow;
    float radius = 12.0f;
};

const PanelLook darkPanel { Colour (0xFF29292C), Colour (0xFF1F1F22), white.withAlpha (0.075f),
                            white.withAlpha (0.055f), black.withAlpha (0.6f) };
const PanelLook footerPanel { Colour (0xFF222225), Colour (0xFF1B1B1E), white.withAlpha (0.06f),
                              white.withAlpha (0.04f), black.withAlpha (0.5f) };
const PanelLook globalPanel { Colour (0xFFB0C7E3), Colour (0xFF97B5DA), white.withAlpha (0.45f),
                              white.withAlpha (0.5f), black.withAlpha (0.65f) };

void drawPanel (juce::Graphics& g, Rectangle<float> r, const PanelLook& look)
{
    const auto outline = roundedPath (r, look.radius);
    // Two shadows are stacked: a wide, soft one for height and a tight one that darkens the edge.
    // The second has 60 percent of the look's alpha, so darkPanel's 0.6 becomes 0.36. Both must
    // come before the fill, which hides the part lying under the panel.
    dropShadow (g, outline, look.shadow, 22, { 0, 8 });
    dropShadow (g, outline, look.shadow.withMultipliedAlpha (0.6f), 5, { 0, 2 });

    g.setGradientFill (vertical (r, look.top, look.bottom));
    g.fillPath (outline);

    {
        // Light catching the top edge.
        juce::Graphics::ScopedSaveState state (g);
        // The highlight band is a plain rectangle, so the clip is needed to keep it out of the
        // rounded corners.
        g.reduceClipRegion (outline);
        // With the default radius of 12 the band is 24 units high. The gradient is fully
        // transparent at its lower edge, so no seam shows there.
        const auto band = r.withHeight (look.radius * 2.0f);
        g.setGradientFill (vertical (band, look.highlight, look.highlight.withAlpha (0.0f)));
        g.fillRect (band);
    }

    g.setColour (look.outline);
    // Moving the line in by half its width keeps the whole stroke inside the panel, and the radius
    // shrinks by the same half unit so that the corners stay concentric.
    g.drawRoundedRectangle (r.reduced (0.5f), look.radius - 0.5f, 1.0f);
}

// A recessed shape cut into a panel: darker fill, shadow from above, lit lower lip.
struct RecessLook
{
    Colour fill, shadow, lip;
    int shadowRadius = 4;
};

void drawRecess (juce::Graphics& g, const juce::Path& shape, const RecessLook& look)
{
    // The fill goes first because the inner shadow is translucent and has to darken it; the lip
    // comes last so that the shadow does not dim it.
    g.setColour (look.fill);
    g.fillPath (shape);
    innerShadow (g, shape, look.shadow, look.shadowRadius, { 0, 1 });

    // The lip catches light only along the lower half.
    juce::Graphics::ScopedSaveState state (g);
    // The stroke is centred on the edge and extends half a unit outside the shape, so the bounds
    // are enlarged before they serve as a clip.
    const auto bounds = shape.getBounds().expanded (2.0f);
    // Drops the upper half of the bounds. A groove from y 224 to 230 gives bounds of 222 to 232
    // and a clip of 227 to 232.
    g.reduceClipRegion (bounds.withTop (bounds.getCentreY()).getSmallestIntegerContainer());
    g.setColour (look.lip);
    g.strokePath (shape, juce::PathStrokeType (1.0f));
}

// Tick marks around a knob, over the rotary range of the framework's default sliders.
void drawKnobScale (juce::Graphics& g, Rectangle<int> knob, Colour colour)
{
    // Only the centre of the rectangle matters here. The tick radii are fixed for a 64 px knob:
    // they start at 32.5 or 33.5, just beyond its half width of 32, so a different knob size needs
    // new radii.
    const auto centre = knob.toFloat().getCentre();
    constexpr int ticks = 11;
    for (int i = 0; i < ticks; ++i)
    {
        // Dividing by ticks - 1 puts a tick on both ends of the range. The steps are 28.8 degrees,
        // and tick 5 lands at twelve o'clock.
        const auto angle = rotaryStart + (rotaryEnd - rotaryStart) * (float) i / (float) (ticks - 1);
        const bool major = i == 0 || i == ticks - 1 || i == ticks / 2;
        const auto inner = major ? 32.5f : 33.5f;
        g.setColour (major ? colour : colour.withMultipliedAlpha (0.6f));
        g.drawLine ({ polar (centre, inner, angle), polar (centre, 36.5f, angle) }, major ? 1.5f : 1.0f);
    }
}

// The contact shadow a knob casts on its panel; the knob image carries only a concentric one.
void drawKnobSeat (juce::Graphics& g, Rectangle<int> knob, Colour shadow)
{
    juce::Path seat;
    // The ellipse itself is never filled. Its radius of 25 is smaller than the knob's skirt, which
    // is 27 at 64 px, so the knob covers the middle and the offset shadow shows below it.
    seat.addEllipse (circle (knob.toFloat().getCentre(), 25.0f));
    dropShadow (g, seat, shadow, 8, { 0, 3 });
}

void drawSectionSliderGroove (juce::Graphics& g, int x, int y)
{
    // The dot's centre can come no nearer to either end than half a dot. For x = 96 the travel
    // runs from 116 to 300, which is 184 units.
    const float travelStart = (float) x + layout::dotSize / 2.0f;
    const float travelEnd = (float) (x + layout::sectionSliderWidth) - layout::dotSize / 2.0f;
    const float cy = (float) y + layout::sectionSliderHeight / 2.0f;

    // The groove extends 6 units past the travel at both ends, so its rounded ends lie beyond the
    // outermost dot centres.
    const Rectangle<float> groove (travelStart - 6.0f, cy - 3.0f, travelEnd - travelStart + 12.0f, 6.0f);
    drawRecess (g, roundedPath (groove, 3.0f),
                { Colour (0xFF121214), black.withAlpha (0.9f), white.withAlpha (0.07f), 3 });

    // Quarter marks under the groove.
    for (int i = 0; i <= 4; ++i)
    {
        // The marks divide the dot's travel and not the groove, so they line up with dot centres:
        // 116, 162, 208, 254 and 300 for x = 96.
        const auto tx = travelStart + (travelEnd - travelStart) * (float) i / 4.0f;
        g.setColour (labelBlue.withAlpha (i == 0 || i == 4 ? 0.28f : 0.16f));
        g.fillRect (Rectangle<float> (tx - 0.5f, cy + 7.0f, 1.0f, i == 2 ? 4.0f : 3.0f));
    }
}

// A recessed tray that holds buttons, concentric with their 12 px corners.
void drawButtonTray (juce::Graphics& g, Rectangle<int> buttons, float margin)
{
    const auto tray = buttons.toFloat().expanded (margin);
    // Adding the margin to the corner radius keeps the gap between button and tray even around the
    // corners: 18 for the mode buttons' margin of 6, 16 for the switches' margin of 4.
    drawRecess (g, roundedPath (tray, 12.0f + margin),
                { black.withAlpha (0.28f), black.withAlpha (0.7f), white.withAlpha (0.06f), 5 });
}

void drawSectionTitle (juce::Graphics& g, const ArtFonts& fonts, Rectangle<int> panel, const juce::String& title)
{
    const auto font = makeFont (fonts.montserratBold, 13.0f, 0.3f);
    const float x = (float) panel.getX() + 26.0f, cy = (float) panel.getY() + 19.0f;
    // The measured width positions the hairline as well as the text, so it has to come from the
    // same font, kerning included, that draws the title.
    const auto textWidth = font.getStringWidthFloat (title);

    g.setFont (font);
    g.setColour (midBlue);
    // The extra 4 units leave room for rounding in the measured width, and false turns off
    // shortening with an ellipsis.
    g.drawText (title, Rectangle<float> (x, cy - 8.0f, textWidth + 4.0f, 16.0f), juce::Justification::centredLeft, false);

    // Accent tab, then a hairline to the panel's edge.
    g.setColour (midBlue.withAlpha (0.9f));
    g.fillRoundedRectangle (Rectangle<float> (x - 11.0f, cy - 6.0f, 3.0f, 12.0f), 1.5f);
    const float lineStart = x + textWidth + 10.0f, lineEnd = (float) panel.getRight() - 16.0f;
    g.setGradientFill (juce::ColourGradient (white.withAlpha (0.1f), lineStart, cy, white.withAlpha (0.03f), lineEnd, cy, false));
    g.fillRect (Rectangle<float> (lineStart, cy - 0.5f, lineEnd - lineStart, 1.0f));
}

void drawSection (juce::Graphics& g, const ArtFonts& fonts, int index)
{
    // The index must be 0 or 1, since it also selects entries in the layout arrays below.
    const auto panel = index == 0 ? layout::sectionOnePanel : layout::sectionTwoPanel;
    // The panel's fill is opaque, so it has to be painted before the title, scales, grooves and
    // trays that sit on it.
    drawPanel (g, panel.toFloat(), darkPanel);
    drawSectionTitle (g, fonts, panel, index == 0 ? "ONE" : "TWO");

    for (int k = 0; k < 2; ++k)
    {
        // The array holds both sections' knobs in sequence: section 0 uses entries 0 and 1,
        // section 1 uses 2 and 3. The switch buttons below are stored the same way.
        const auto knob = layout::sectionKnobs[index * 2 + k];
        drawKnobSeat (g, knob, black.withAlpha (0.85f));
        drawKnobScale (g, knob, labelBlue.withAlpha (0.5f));
    }

    for (auto row : layout::sectionSliderRows)
        drawSectionSliderGroove (g, layout::sectionSliderX[index], row);

    // One tray spans the whole row of mode buttons, while each switch button gets a tray to
    // itself.
    drawButtonTray (g, layout::modeButtons[index], 6.0f);
    drawButtonTray (g, layout::switchButtons[index * 2], 4.0f);
    drawButtonTray (g, layout::switchButtons[index * 2 + 1], 4.0f);
}

void drawGlobalColumn (juce::Graphics& g, const ArtFonts& fonts)
{
    const auto column = layout::globalColumn.toFloat();
    drawPanel (g, column, globalPanel);

    for (const auto& slider : layout::verticalSliders)
    {
        const auto well = slider.toFloat();
        // A radius of half the width makes the well's ends full semicircles: 24 units for a well
        // 48 wide.
        const auto shape = roundedPath (well, well.getWidth() / 2.0f);
        g.setGradientFill (vertical (well, Colour (0xFFD0DEEE), Colour (0xFFDFE8F3)));
        g.fillPath (shape);
        // Unlike drawRecess, this pairs the inner shadow with a gradient fill and an outline that
        // runs all the way round.
        innerShadow (g, shape, inkBlue.withAlpha (0.55f), 6, { 0, 2 });
        g.setColour (inkBlue.withAlpha (0.3f));
        g.strokePath (shape, juce::PathStrokeType (1.0f));

        // Travel of the thumb's centre.
        const float cx = well.getCentreX();
        const float top = well.getY() + layout::dotSize / 2.0f, bottom = well.getBottom() - layout::dotSize / 2.0f - 8.0f;
        g.setColour (inkBlue.withAlpha (0.22f));
        g.fillRoundedRectangle (Rectangle<float> (cx - 1.0f, top, 2.0f, bottom - top), 1.0f);
    }

    // Etched dividers between the groups of the column.
    for (float y : { 280.0f, 393.0f, 505.0f })
    {
        // The divider heights in the loop are window coordinates chosen to fall between the rows,
        // for instance 280 between the sliders ending at 264 and the knobs starting at 288. They
        // do not follow the layout constants, so moving a row means changing them too.
        const float left = column.getX() + 14.0f, right = column.getRight() - 14.0f;
        g.setColour (inkBlue.withAlpha (0.28f));
        g.fillRect (Rectangle<float> (left, y - 0.5f, right - left, 1.0f));
        g.setColour (white.withAlpha (0.35f));
        // The light line lies directly below the dark one, which makes the pair read as a groove.
        // At scale 2 their half-unit edges fall on whole pixels; at scale 1 they would blend
        // across neighbouring rows.
        g.fillRect (Rectangle<float> (left, y + 0.5f, right - left, 1.0f));
    }

    for (const auto& knob : layout::globalKnobs)
    {
        drawKnobSeat (g, knob, inkBlue.withAlpha (0.7f));
        drawKnobScale (g, knob, deepBlue.withAlpha (0.6f));
    }

    // The filter knobs have no label component of their own.
    g.setFont (makeFont (fonts.montserratBold, 20.0f));
    g.setColour (deepBlue);
    g.drawText ("HPF", layout::filterLabels[0], juce::Justification::centred, false);
    g.drawText ("LPF", layout::filterLabels[1], juce::Justification::centred, false);
}

void drawHeader (juce::Graphics& g, const ArtFonts& fonts)
{
    const Rectangle<float> band (0.0f, 0.0f, (float) layout::width, (float) layout::headerHeight);
    g.setGradientFill (vertical (band, Colour (0xFF252528), Colour (0xFF1E1E21)));
    g.fillRect (band);
    g.setColour (white.withAlpha (0.04f));
    g.fillRect (band.withHeight (1.0f));
    g.setColour (black.withAlpha (0.7f));
    g.fillRect (Rectangle<float> (0.0f, band.getBottom() - 1.0f, band.getWidth(), 1.0f));
    g.setColour (white.withAlpha (0.05f));
    // This light line lies just below the band, on the window fill, so the window has to be
    // painted before the header.
    g.fillRect (Rectangle<float> (0.0f, band.getBottom(), band.getWidth(), 1.0f));

    // Word mark, centred in the help area at the top left.
    const auto area = layout::logoArea.toFloat();
    const auto markFont = makeFont (fonts.jostBlack, 25.0f, 0.06f);
    const juce::String mark ("TARVOLO");
    const auto markWidth = markFont.getStringWidthFloat (mark);
    const auto makerFont = makeFont (fonts.montserratMedium, 8.5f, 0.42f);
    const juce::String maker ("OLVRIN");
    // The word mark is centred by its measured width, and the smaller line beneath takes its left
    // edge from the same value, so the two stay aligned if the font or text changes.
    const auto left = area.getCentreX() - markWidth / 2.0f;

    g.setFont (markFont);
    g.setColour (lightText);
    g.drawText (mark, Rectangle<float> (left, 13.0f, markWidth + 8.0f, 28.0f), juce::Justification::centredLeft, false);
    g.setFont (makerFont);
    g.setColour (labelBlue.withAlpha (0.75f));
    g.drawText (maker, Rectangle<float> (left + 1.0f, 40.0f, markWidth, 12.0f), juce::Justification::centredLeft, false);
}

void drawFooter (juce::Graphics& g, const ArtFonts& fonts)
{
    drawPanel (g, layout::footerOne.toFloat(), footerPanel);
    drawPanel (g, layout::footerTwo.toFloat(), footerPanel);

    // Insets the text by 16 units at the sides and leaves the full height, so centred
    // justification places it in the middle of the strip.
    const auto one = layout::footerOne.toFloat().reduced (16.0f, 0.0f);
    const auto two = layout::footerTwo.toFloat().reduced (16.0f, 0.0f);

    g.setFont (makeFont (fonts.montserratBold, 10.5f, 0.38f));
    g.setColour (listText);
    g.drawText ("OLVRIN", one, juce::Justification::centredLeft, false);

    g.setFont (makeFont (fonts.montserratMedium, 10.0f, 0.22f));
    g.setColour (inactiveText);
    g.drawText ("STEREO CHORUS  /  WIDTH", two, juce::Justification::centredRight, false);

    // Small emblem beside the maker: four interlaced rings.
    const Point<float> centre (one.getX() + 72.0f, one.getCentreY());
    g.setColour (midBlue.withAlpha (0.55f));
    // Neighbouring ring centres are 5.2 units apart and the rings are 6.8 across, so neighbours
    // overlap, while diagonal ones, about 7.4 apart, do not meet. The emblem stands at a fixed 72
    // units from the text's left edge, so longer text would run into it.
    for (auto d : { Point<float> (-2.6f, -2.6f), Point<float> (2.6f, -2.6f), Point<float> (-2.6f, 2.6f), Point<float> (2.6f, 2.6f) })
        g.drawEllipse (circle (centre + d, 3.4f), 1.0f);
}
} // namespace

juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height, float extraKerning)
{
    // JUCE treats the kerning factor as a share of the font height, so the spacing grows with the
    // text: 0.06 at height 25 adds 1.5 units after a character.
    auto font = juce::Font (typeface).withHeight (height);
    return extraKerning != 0.0f ? font.withExtraKerningFactor (extraKerning) : font;
}

juce::Image drawKnob (const KnobColours& c, int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    // The code below works in a 128 unit square whatever the output size; a size of 64 halves it.
    // The centre must stay at 64, 64, because the finished image is rotated about its middle.
    g.addTransform (juce::AffineTransform::scale ((float) size / 128.0f));
    const Point<float> centre (64.0f, 64.0f);

    // Concentric shadow around the skirt.
    auto shadow = radial (centre, 63.0f, black.withAlpha (0.5f), black.withAlpha (0.0f));
    // The stop at 0.84 lies at radius 52.9, just under the skirt's edge at 54. The shadow is
    // therefore at full strength where it emerges and fades to nothing at 63, inside the image.
    shadow.addColour (0.84, black.withAlpha (0.5f));
    shadow.addColour (0.91, black.withAlpha (0.2f));
    g.setGradientFill (shadow);
    g.fillEllipse (circle (centre, 63.0f));

    // Skirt with fine knurling.
    auto skirt = radial (centre, 54.0f, c.skirt, c.skirtEdge);
    // Keeps the skirt colour flat out to radius 45.4, about where the cap ends, so the whole
    // change to the edge colour happens in the visible ring.
    skirt.addColour (0.84, c.skirt);
    g.setGradientFill (skirt);
    g.fillEllipse (circle (centre, 54.0f));
    constexpr int ridges = 72;
    for (int i = 0; i < ridges; ++i)
    {
        const auto angle = 2.0f * pi * (float) i / (float) ridges;
        g.setColour (black.withAlpha (0.2f));
        g.drawLine ({ polar (centre, 47.5f, angle), polar (centre, 53.0f, angle) }, 1.3f);
        // The dark lines are 5 degrees apart and a light line falls half-way between, 2.5 degrees
        // on, so the ring alternates evenly.
        const auto between = angle + pi / (float) ridges;
        g.setColour (white.withAlpha (0.07f));
        g.drawLine ({ polar (centre, 47.5f, between), polar (centre, 53.0f, between) }, 1.0f);
    }
    g.setColour (black.withAlpha (0.55f));
    // Drawn after the knurling so that the dark rim covers the outer ends of its lines.
    g.drawEllipse (circle (centre, 53.6f), 1.6f);
    g.setColour (white.withAlpha (0.12f));
    g.drawEllipse (circle (centre, 52.2f), 1.0f);

    // Cap: a shallow dome with a lit bevel.
    g.setColour (black.withAlpha (0.35f));
    // The cap drawn next has a radius of 45, which leaves a dark ring 2 units wide around it.
    g.fillEllipse (circle (centre, 47.0f));
    auto cap = radial (centre, 45.0f, c.capCentre, c.capEdge);
    // The stops bend the blend away from a straight line: a quarter of the change by 45 percent of
    // the radius, three quarters by 85 percent. The centre looks nearly flat and the edge falls
    // away.
    cap.addColour (0.45, c.capCentre.interpolatedWith (c.capEdge, 0.25f));
    cap.addColour (0.85, c.capCentre.interpolatedWith (c.capEdge, 0.75f));
    g.setGradientFill (cap);
    g.fillEllipse (circle (centre, 45.0f));
    // Draws twelve faint rings, at radii 8 to 41. The next would be 44, which the condition
    // excludes, leaving room for the bevel at 44.3.
    for (float r = 8.0f; r < 44.0f; r += 3.0f)
    {
        g.setColour (white.withAlpha (0.018f));
        g.drawEllipse (circle (centre, r), 0.8f);
    }
    g.setColour (white.withAlpha (0.28f));
    g.drawEllipse (circle (centre, 44.3f), 1.3f);

    // Pointer from the cap across the skirt, at twelve o'clock.
    const juce::Line<float> pointer (polar (centre, 25.0f, 0.0f), polar (centre, 51.0f, 0.0f));
    g.setColour (black.withAlpha (0.35f));
    // Nine units wide beneath a needle of six, so a dark margin of 1.5 shows on both sides.
    g.drawLine (pointer, 9.0f);
    juce::Path needle;
    needle.startNewSubPath (pointer.getStart());
    needle.lineTo (pointer.getEnd());
    g.setColour (c.pointer);
    // A path is stroked because drawLine has no rounded ends. The caps add 3 units at each end, so
    // the needle reaches radius 54, the skirt's edge.
    g.strokePath (needle, juce::PathStrokeType (6.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

juce::Image drawDot (const DotColours& c, int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    // As in drawKnob, the drawing uses fixed units, here an 80 unit square.
    g.addTransform (juce::AffineTransform::scale ((float) size / 80.0f));
    const Point<float> centre (40.0f, 40.0f);

    // Soft shadow, a little below the dot.
    const auto shadowCentre = centre.translated (0.0f, 2.0f);
    // Centred at y 42 with a radius of 38, the shadow ends exactly at the image's lower edge and
    // is not cut off.
    auto shadow = radial (shadowCentre, 38.0f, black.withAlpha (0.55f), black.withAlpha (0.0f));
    shadow.addColour (0.76, black.withAlpha (0.5f));
    shadow.addColour (0.88, black.withAlpha (0.18f));
    g.setGradientFill (shadow);
    g.fillEllipse (circle (shadowCentre, 38.0f));

    // Body lit from above.
    const auto body = circle (centre, 30.5f);
    juce::ColourGradient fill (c.top, centre.x, centre.y - 34.0f, c.bottom, centre.x, centre.y + 34.0f, false);
    // The gradient spans 34 units either way from the centre, so the middle stop puts the body
    // colour on the dot's horizontal midline.
    fill.addColour (0.5, c.body);
    g.setGradientFill (fill);
    g.fillEllipse (body);

    auto sheen = radial (centre.translated (0.0f, -13.0f), 22.0f, white.withAlpha (0.32f), white.withAlpha (0.0f));
    g.setGradientFill (sheen);
    // Filling the slightly reduced body, not the sheen's own circle, keeps the highlight from
    // spilling over the rim and the shadow.
    g.fillEllipse (body.reduced (1.5f));

    // Rim: dark outer edge, bright upper lip.
    g.setColour (black.withAlpha (0.4f));
    g.drawEllipse (body, 1.2f);
    // The white fades out 6 units below the centre, so the lower part of the rim gets no light.
    g.setGradientFill (juce::ColourGradient (white.withAlpha (0.55f), centre.x, body.getY(), white.withAlpha (0.0f), centre.x, centre.y + 6.0f, false));
    g.drawEllipse (body.reduced (1.6f), 1.2f);

    // Centre mark pressed into the dot.
    const auto mark = circle (centre, 6.0f);
    g.setColour (c.centre);
    g.fillEllipse (mark);
    // Dark above and light below is the reverse of the rim's lighting, which makes the mark look
    // sunk in.
    g.setGradientFill (juce::ColourGradient (black.withAlpha (0.35f), centre.x, mark.getY(), white.withAlpha (0.35f), centre.x, mark.getBottom(), false));
    g.drawEllipse (mark, 1.0f);
    return image;
}

juce::Image drawBackground (const ArtFonts& fonts, int scale)
{
    // The layout stays in window units and the transform does the enlarging, so scale 2 gives 1696
    // x 1280 pixels with text and curves drawn at full resolution.
    juce::Image image (juce::Image::ARGB, layout::width * scale, layout::height * scale, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale ((float) scale));

    const Rectangle<float> window (0.0f, 0.0f, (float) layout::width, (float) layout::height);
    g.setGradientFill (vertical (window, Colour (0xFF1A1A1D), Colour (0xFF111113)));
    g.fillRect (window);

    drawHeader (g, fonts);
    drawSection (g, fonts, 0);
    drawSection (g, fonts, 1);
    drawGlobalColumn (g, fonts);
    drawFooter (g, fonts);
    return image;
}
} // namespace tarvolo::imagegen
