/*
 * Draws a fixed imitation of an editor window from literal coordinates, so repeated paints use the
 * same numbers. BackdropWindow::paint lays down the gradient and header first, then calls
 * drawSection for the two upper panels and draws the footer itself; both put their knobs on top of
 * the panel through drawKnob. Nothing is kept between paints, and the positions fit the 848 x 640
 * size set by the base class.
 */
#include "DialogTestSupport.h"

#include "ui/EmbeddedFonts.h"
#include "ui/Palette.h"
#include "ui/PanelStyle.h"

#include <cmath>

namespace tarvolo::test
{
namespace
{
// A position of 0 to 1 sweeps the value arc clockwise from lower left to lower right; 0.5 ends at
// 2 pi, straight up.
void drawKnob (juce::Graphics& g, juce::Point<float> centre, float radius, float position, const juce::String& name)
{
    // JUCE measures arc angles clockwise from twelve o'clock, so these two limits leave a quarter
    // turn open at the bottom.
    constexpr float start = juce::MathConstants<float>::pi * 1.25f;
    constexpr float end = juce::MathConstants<float>::pi * 2.75f;
    juce::Path track, value;
    track.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, end, true);
    value.addCentredArc (centre.x, centre.y, radius, radius, 0.0f, start, start + position * (end - start), true);
    g.setColour (TarvoloPalette::inactiveFillColour);
    g.strokePath (track, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (TarvoloPalette::accentTealColour);
    g.strokePath (value, juce::PathStrokeType (4.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    g.setColour (TarvoloPalette::buttonDarkColour);
    g.fillEllipse (juce::Rectangle<float> (radius * 1.4f, radius * 1.4f).withCentre (centre));
    g.setColour (TarvoloPalette::lightTextColour);
    g.setFont (makeMontserratMediumFont (12.0f));
    g.drawText (name, juce::Rectangle<float> (90.0f, 16.0f).withCentre (centre.translated (0.0f, radius + 16.0f)),
                juce::Justification::centred);
}

void drawSection (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, float seed)
{
    auto style = defaultPanelStyle();
    style.cornerRadius = 12.0f;
    drawShadowedPanel (g, area, style);
    g.setColour (TarvoloPalette::lightTextColour);
    g.setFont (makeMontserratBoldFont (15.0f));
    g.drawText (title, area.reduced (18.0f, 12.0f).removeFromTop (20.0f), juce::Justification::centredLeft);

    const char* names[] = { "RATE", "DEPTH", "DETUNE", "WEAVE", "SPACE", "SWIRL" };
    for (int i = 0; i < 6; ++i)
    {
        const auto column = (float) (i % 3), row = (float) (i / 3);
        const juce::Point<float> centre (area.getX() + 66.0f + column * 122.0f, area.getY() + 96.0f + row * 120.0f);
        // The wrap keeps positions below 1: seed 0.35 gives 0.35, 0.58, 0.81, then 1.04 becomes
        // 0.04.
        drawKnob (g, centre, 30.0f, std::fmod (seed + 0.23f * (float) i, 1.0f), names[i]);
    }
}
} // namespace

void BackdropWindow::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF24262A), 0.0f, 0.0f, TarvoloPalette::backgroundDarkColour,
                                             0.0f, bounds.getHeight(), false));
    g.fillAll();

    g.setColour (TarvoloPalette::accentTealColour);
    g.setFont (makeJostFont (26.0f));
    g.drawText ("TARVOLO", juce::Rectangle<float> (24.0f, 14.0f, 220.0f, 40.0f), juce::Justification::centredLeft);
    g.setColour (TarvoloPalette::buttonDarkColour);
    g.fillRoundedRectangle (juce::Rectangle<float> (300.0f, 18.0f, 248.0f, 34.0f), 12.0f);
    g.setColour (juce::Colours::white);
    g.setFont (makeMontserratMediumFont (15.0f));
    g.drawText ("Factory/Default", juce::Rectangle<float> (300.0f, 18.0f, 248.0f, 34.0f), juce::Justification::centred);

    // Two 388 px panels with a 24 px gap end at x = 824, which leaves the same 24 px margin as on
    // the left.
    drawSection (g, { 24.0f, 76.0f, 388.0f, 300.0f }, "ONE", 0.35f);
    drawSection (g, { 436.0f, 76.0f, 388.0f, 300.0f }, "TWO", 0.7f);

    auto style = defaultPanelStyle();
    style.cornerRadius = 12.0f;
    const juce::Rectangle<float> footer (24.0f, 400.0f, 800.0f, 216.0f);
    drawShadowedPanel (g, footer, style);
    const char* names[] = { "LEVEL", "MIX", "DEPTH", "TILT", "SAT", "WIDTH" };
    // Positions run from 0.15 to 0.80, so no wrap is needed here.
    for (int i = 0; i < 6; ++i)
        drawKnob (g, { footer.getX() + 80.0f + (float) i * 128.0f, footer.getY() + 92.0f }, 34.0f,
                  0.15f + 0.13f * (float) i, names[i]);
}
} // namespace tarvolo::test
