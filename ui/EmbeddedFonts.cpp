/*
 * Turns font data compiled into the binary into JUCE typefaces and builds fonts on them. Each
 * typeface getter creates its face on the first call, keeps it in a function-local static and
 * hands out the same reference-counted object afterwards. findEmbeddedTypeface chooses among these
 * getters from a font's name and style, while the make functions pair a getter's face with a
 * family name, a height and a style.
 */
#include "EmbeddedFonts.h"

#include "JuceCompat.h"

#include <BinaryData.h>

namespace
{
// Gives null for missing data. The getters store that null in their statics, so a failed load is
// not tried again later in the process.
juce::Typeface::Ptr loadTypeface (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace

juce::Typeface::Ptr getJostBlackTypeface()
{
    static const auto face = loadTypeface (BinaryData::JostBlack_ttf, BinaryData::JostBlack_ttfSize);
    return face;
}

juce::Typeface::Ptr getMontserratBoldTypeface()
{
    static const auto face = loadTypeface (BinaryData::MontserratBold_ttf, BinaryData::MontserratBold_ttfSize);
    return face;
}

juce::Typeface::Ptr getMontserratLightTypeface()
{
    static const auto face = loadTypeface (BinaryData::MontserratLight_ttf, BinaryData::MontserratLight_ttfSize);
    return face;
}

juce::Typeface::Ptr getMontserratMediumTypeface()
{
    static const auto face = loadTypeface (BinaryData::MontserratMedium_ttf, BinaryData::MontserratMedium_ttfSize);
    return face;
}

const juce::String& montserratFamilyName()
{
    // Static, so the returned reference stays valid after the call.
    static const juce::String name ("Montserrat");
    return name;
}

const juce::String& montserratLightFamilyName()
{
    static const juce::String name ("Montserrat Light");
    return name;
}

const juce::String& jostFamilyName()
{
    static const juce::String name ("Jost");
    return name;
}

juce::Typeface::Ptr findEmbeddedTypeface (const juce::Font& font)
{
    // Lower-cased so that the substring tests below ignore case.
    const auto name = font.getTypefaceName().toLowerCase();
    if (name.contains ("montserrat"))
    {
        // The Light face names itself family "Montserrat", style "Light".
        if (name.contains ("light") || font.getTypefaceStyle().toLowerCase().contains ("light"))
            return getMontserratLightTypeface();
        // Reached only when neither name nor style says light, so a font that is both light and
        // bold gets the Light face.
        return font.isBold() ? getMontserratBoldTypeface() : getMontserratMediumTypeface();
    }
    if (name.contains ("jost"))
        return getJostBlackTypeface();
    // An unrelated family such as "Arial" ends here too.
    return getMontserratMediumTypeface();
}

juce::Font makeMontserratMediumFont (float height)
{
    return olv::fontWithTypeface (getMontserratMediumTypeface(), height, montserratFamilyName(), juce::Font::plain);
}

juce::Font makeMontserratBoldFont (float height)
{
    return olv::fontWithTypeface (getMontserratBoldTypeface(), height, montserratFamilyName(), juce::Font::bold);
}

juce::Font makeJostFont (float height)
{
    return olv::fontWithTypeface (getJostBlackTypeface(), height, jostFamilyName(), juce::Font::plain);
}

juce::Font makeMontserratMediumFallbackFont (float height)
{
    return makeMontserratMediumFont (height);
}

juce::Font makeMontserratBoldFallbackFont (float height)
{
    return makeMontserratBoldFont (height);
}

// Passes the Light family name, which findEmbeddedTypeface maps back to the Light face by its
// "light" part.
juce::Font makeMontserratLightFallbackFont (float height)
{
    return olv::fontWithTypeface (getMontserratLightTypeface(), height, montserratLightFamilyName(), juce::Font::plain);
}
