/*
 * Routes font lookups to the embedded typefaces, trying each source in turn until one yields a
 * face.
 */
#include "TarvoloLookAndFeel.h"

#include "EmbeddedFonts.h"

juce::Typeface::Ptr embeddedTypefaceForFont (const juce::Font& font)
{
    if (auto face = findEmbeddedTypeface (font))
        return face;
    if (auto face = getMontserratMediumTypeface())
        return face;
    return juce::Font::getDefaultTypefaceForFont (font);
}

juce::Typeface::Ptr TarvoloLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    return embeddedTypefaceForFont (font);
}

void installEmbeddedFontDefaultLookAndFeel()
{
    // JUCE keeps only a pointer to the default look, hence the static object. The comparison makes
    // repeated calls leave the typeface cache alone.
    static TarvoloLookAndFeel defaultLook;
    if (&juce::LookAndFeel::getDefaultLookAndFeel() != &defaultLook)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&defaultLook);
        // Faces the framework resolved before now may come from the system.
        juce::Typeface::clearTypefaceCache();
    }
}
