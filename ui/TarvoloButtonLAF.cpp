/*
 * Paints buttons in two passes, a rounded background and then an icon or a text on top. Animated
 * buttons supply their own current colours; for other buttons both passes derive them from hover,
 * press and toggle state, so the two colour choices must stay matched. The icon comes from a
 * button property, and an empty icon path is what makes the text appear.
 */
#include "TarvoloButtonLAF.h"

#include "AnimatedTarvoloTextButton.h"
#include "EmbeddedFonts.h"
#include "Palette.h"

#include <cmath>

namespace
{
// The button's live state is checked as well as the flags passed in, and the pointer being over a
// child component counts too.
bool isHot (juce::Button& button, bool highlighted, bool down)
{
    return highlighted || down || button.isMouseOver (true) || button.getState() == juce::Button::buttonDown;
}
} // namespace

void TarvoloButtonLAF::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                             bool highlighted, bool down)
{
    // The fill is inset by 1 px a side, so a 120 x 40 button gets 118 x 38. The clamp stops tiny
    // buttons from giving negative sizes.
    const juce::Rectangle<float> area (1.0f, 1.0f, (float) std::max (button.getWidth() - 2, 0),
                                       (float) std::max (button.getHeight() - 2, 0));
    juce::Colour fill;
    if (auto* animated = dynamic_cast<AnimatedTarvoloTextButton*> (&button))
        fill = animated->getCurrentFill();
    else if (highlighted || down || button.isMouseOver (true))
        fill = juce::Colours::white;
    else
        fill = button.getToggleState() ? TarvoloPalette::accentTealColour : TarvoloPalette::inactiveFillColour;
    g.setColour (fill);
    g.fillRoundedRectangle (area, 12.0f);
}

void TarvoloButtonLAF::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    auto* animated = dynamic_cast<AnimatedTarvoloTextButton*> (&button);
    juce::Colour colour;
    // The plain colours pair with the background: teal or dark text on the white hover fill, white
    // on teal when toggled, and the inactive text colour on the inactive fill.
    if (animated != nullptr)
        colour = animated->getCurrentTextColour();
    else if (button.getToggleState())
        colour = isHot (button, highlighted, down) ? TarvoloPalette::accentTealColour : juce::Colours::white;
    else
        colour = isHot (button, highlighted, down) ? TarvoloPalette::backgroundDarkColour
                                                   : TarvoloPalette::inactiveTextColour;
    g.setColour (colour);

    // A button without this property yields an empty name, hence an empty path and the text
    // branch.
    const auto icon = button.getProperties()["TarvoloIcon"].toString();
    const int waveform = (int) button.getProperties().getWithDefault ("waveformIndex", 0);
    float thickness = 1.0f;
    const auto path = makeButtonIconPath (icon, waveform, (float) button.getWidth(), (float) button.getHeight(),
                                          thickness);
    if (! path.isEmpty())
    {
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::curved,
                                                  juce::PathStrokeType::rounded));
        return;
    }

    const float height = animated != nullptr ? animated->getFontHeight() : 18.0f;
    const auto text = button.getButtonText();
    // The match is exact and case-sensitive; only these two unit labels use Jost.
    g.setFont (text == "Hz" || text == "BPM" ? makeJostFont (height) : makeMontserratMediumFont (height));
    // Starting at 1 with 4 px less height centres the text 1 px above the button's middle.
    g.drawFittedText (text, 6, 1, std::max (button.getWidth() - 12, 0), std::max (button.getHeight() - 4, 0),
                      juce::Justification::centred, 1);
}

// Icons are laid out in the central 60 % of the button. At 40 x 40 that is a 24 x 24 area from (8,
// 8), with thin at 2.6 and thick at 2.7. strokeThickness is written only for a known name, so the
// caller must initialise it.
juce::Path makeButtonIconPath (const juce::String& icon, int waveformIndex, float w, float h, float& strokeThickness)
{
    const float left = 0.2f * w, top = 0.2f * h;
    const float areaWidth = std::max (0.6f * w, 0.0f), areaHeight = std::max (0.6f * h, 0.0f);
    const float cx = left + areaWidth / 2.0f, cy = top + areaHeight / 2.0f;
    const float thin = std::max (0.065f * w, 1.4f);
    const float thick = std::max (2.7f, thin);
    const float pi = juce::MathConstants<float>::pi;
    juce::Path path;

    if (icon == "power")
    {
        const float r = 0.43f * std::min (areaHeight, areaWidth);
        // JUCE measures arc angles clockwise from the top, so this leaves a gap of 0.44 pi, about
        // 79 degrees, around twelve o'clock for the vertical bar.
        path.addCentredArc (cx, cy + 0.08f * r, r, r, 0.0f, 0.22f * pi, 1.78f * pi, true);
        path.startNewSubPath (cx, top);
        path.lineTo (cx, cy);
        strokeThickness = thick;
    }
    else if (icon == "phase")
    {
        const float r = 0.42f * std::min (areaHeight, areaWidth);
        path.addEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r);
        // The slash ends 1.12 r from the centre on both axes, about 1.58 r along the diagonal, so
        // it sticks out of the circle.
        path.startNewSubPath (cx - 1.12f * r, cy + 1.12f * r);
        path.lineTo (cx + 1.12f * r, cy - 1.12f * r);
        strokeThickness = thick;
    }
    else if (icon == "tarv")
    {
        const float r = 0.42f * std::min (areaHeight, areaWidth);
        // Four circles of diameter r have their centres r apart, so neighbours just touch.
        for (const float dx : { -0.5f, 0.5f })
            for (const float dy : { -0.5f, 0.5f })
                path.addEllipse (cx + dx * r - r / 2.0f, cy + dy * r - r / 2.0f, r, r);
        strokeThickness = thin;
    }
    else if (icon == "wave")
    {
        const float a = 0.35f * areaHeight;
        const float right = left + areaWidth;
        switch (waveformIndex)
        {
            case 0:
                path.startNewSubPath (left, cy);
                // One period in 24 straight segments. The sine is subtracted because y grows
                // downwards, which puts the crest at i = 6.
                for (int i = 1; i <= 24; ++i)
                    path.lineTo (left + (float) i * areaWidth / 24.0f,
                                 cy - std::sin (2.0f * pi * (float) i / 24.0f) * a);
                break;
            case 1:
                path.startNewSubPath (left, cy + a);
                path.lineTo (left + areaWidth / 2.0f, cy - a);
                path.lineTo (right, cy + a);
                break;
            case 2:
                path.startNewSubPath (left, cy + a);
                path.lineTo (right, cy - a);
                // The drop is a separate subpath, so the strokes meet at the peak with round caps
                // instead of a joint.
                path.startNewSubPath (right, cy - a);
                path.lineTo (right, cy + a);
                break;
            case 3:
                path.startNewSubPath (left, cy + a);
                path.lineTo (left, cy - a);
                path.lineTo (left + areaWidth / 2.0f, cy - a);
                path.lineTo (left + areaWidth / 2.0f, cy + a);
                path.lineTo (right, cy + a);
                break;
            default:
                // Three fixed levels, 28, 34 and 38 % of the width, so the shape is the same at
                // every repaint.
                path.startNewSubPath (left, cy - 0.75f * a);
                path.lineTo (left + 0.28f * areaWidth, cy - 0.75f * a);
                path.lineTo (left + 0.28f * areaWidth, cy + 0.2f * a);
                path.lineTo (left + 0.62f * areaWidth, cy + 0.2f * a);
                path.lineTo (left + 0.62f * areaWidth, cy - 0.2f * a);
                path.lineTo (right, cy - 0.2f * a);
                break;
        }
        strokeThickness = thin;
    }
    return path;
}
