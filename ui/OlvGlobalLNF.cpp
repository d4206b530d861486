/*
 * Hands out two looks through factory functions, so callers see only a LookAndFeel_V4. The caller
 * owns the result, and setLookAndFeel takes no ownership, so the look must outlive its use by a
 * component.
 */
#include "OlvGlobalLNF.h"

#include "Palette.h"
#include "TarvoloLookAndFeel.h"

namespace
{
class TransparentCalloutLaf_Global : public OlvGlobalLNF
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override { return embeddedTypefaceForFont (font); }

    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override {}

    int getCallOutBoxBorderSize (const juce::CallOutBox&) override { return 0; }
};

class OlvrinHitboxLNF : public juce::LookAndFeel_V4
{
public:
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool highlighted,
                               bool down) override
    {
        // At rest nothing is painted, so whatever lies under the button shows unchanged.
        if (! (highlighted || down))
            return;
        // 0xCC is 204 of 255, an 80 % fill that still lets the content below show faintly.
        g.setColour (TarvoloPalette::backgroundDarkColour.withAlpha ((juce::uint8) 0xCC));
        g.fillRoundedRectangle (0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), 12.0f);
    }

    void drawButtonText (juce::Graphics&, juce::TextButton&, bool, bool) override {}
};
} // namespace

std::unique_ptr<juce::LookAndFeel_V4> makeTransparentCalloutLaf()
{
    return std::make_unique<TransparentCalloutLaf_Global>();
}

std::unique_ptr<juce::LookAndFeel_V4> makeHitboxLnf()
{
    return std::make_unique<OlvrinHitboxLNF>();
}
