/*
 * Checks that fonts, whether made by a maker function or by name, draw with the TTF files embedded
 * in the program. TtfMetrics reads advance widths from those bytes with FreeType, independently of
 * the framework, while drawnAdvance measures what a juce::Font lays out. One test compares the two
 * glyph by glyph. Further tests check which typeface object a family name and style lead to, both
 * directly and through TarvoloLookAndFeel.
 */
#include "ui/EmbeddedFonts.h"
#include "ui/TarvoloLookAndFeel.h"

#include <BinaryData.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

namespace
{
// Advance widths read straight from a TTF with FreeType, scaled the way the framework scales a
// face: by the font height over ascender minus descender.
class TtfMetrics
{
public:
    // A failure in either FreeType call leaves face null, which loaded reports. FreeType does not
    // copy the bytes, so data must outlive this object; the embedded arrays do.
    TtfMetrics (const char* data, int size)
    {
        if (FT_Init_FreeType (&library) == 0)
            FT_New_Memory_Face (library, reinterpret_cast<const FT_Byte*> (data), size, 0, &face);
    }
    ~TtfMetrics()
    {
        // The face goes first: FT_Done_FreeType also frees the faces of its library, so releasing
        // the face afterwards would touch freed memory.
        if (face != nullptr)
            FT_Done_Face (face);
        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    bool loaded() const { return face != nullptr; }

    // Call only when loaded is true, since face is used unchecked. A character that can't be
    // loaded gives -1.
    float advance (juce::juce_wchar c, float height) const
    {
        if (FT_Load_Char (face, (FT_ULong) c, FT_LOAD_NO_SCALE | FT_LOAD_IGNORE_TRANSFORM) != 0)
            return -1.0f;
        // With FT_LOAD_NO_SCALE the advance is in font units. The descender is normally negative,
        // so subtracting it adds its depth: advance 600, ascender 900, descender -300 and height
        // 17 give 600 * 17 / 1200 = 8.5.
        return (float) face->glyph->metrics.horiAdvance * height / (float) (face->ascender - face->descender);
    }

private:
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

// Lays out a single character and takes the width of its glyph box. The result is -1 unless
// exactly one glyph comes out.
float drawnAdvance (const juce::Font& font, juce::juce_wchar c)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, juce::String::charToString (c), 0.0f, 0.0f);
    return glyphs.getNumGlyphs() == 1 ? glyphs.getGlyph (0).getRight() - glyphs.getGlyph (0).getLeft() : -1.0f;
}

// Pairs a maker function with the file its glyphs must come from. The fallback makers are held to
// the same embedded data as the ordinary ones.
struct FaceCase
{
    const char* what;
    juce::Font (*maker) (float);
    const char* data;
    int size;
};

const FaceCase faceCases[] = {
    { "Montserrat Medium", makeMontserratMediumFont, BinaryData::MontserratMedium_ttf, BinaryData::MontserratMedium_ttfSize },
    { "Montserrat Bold", makeMontserratBoldFont, BinaryData::MontserratBold_ttf, BinaryData::MontserratBold_ttfSize },
    { "Jost Black", makeJostFont, BinaryData::JostBlack_ttf, BinaryData::JostBlack_ttfSize },
    { "Montserrat Medium (fallback)", makeMontserratMediumFallbackFont, BinaryData::MontserratMedium_ttf,
      BinaryData::MontserratMedium_ttfSize },
    { "Montserrat Bold (fallback)", makeMontserratBoldFallbackFont, BinaryData::MontserratBold_ttf,
      BinaryData::MontserratBold_ttfSize },
    { "Montserrat Light (fallback)", makeMontserratLightFallbackFont, BinaryData::MontserratLight_ttf,
      BinaryData::MontserratLight_ttfSize },
};

// Mixes wide and narrow characters, whose advances tend to differ between typefaces. It has 20
// characters, one of them a space.
const juce::String sample ("Tarvolo WM0.5%iljBPM");
} // namespace

TEST (EmbeddedFonts, TypefacesLoadFromTheEmbeddedFiles)
{
    // The exact byte counts make a replaced or re-exported font file fail here, even if it still
    // loads.
    EXPECT_EQ (BinaryData::JostBlack_ttfSize, 61692);
    EXPECT_EQ (BinaryData::MontserratBold_ttfSize, 335788);
    EXPECT_EQ (BinaryData::MontserratLight_ttfSize, 330888);
    EXPECT_EQ (BinaryData::MontserratMedium_ttfSize, 330872);
    for (auto* face : { getJostBlackTypeface().get(), getMontserratBoldTypeface().get(),
                        getMontserratLightTypeface().get(), getMontserratMediumTypeface().get() })
        ASSERT_NE (face, nullptr);
    EXPECT_EQ (getMontserratMediumTypeface().get(), getMontserratMediumTypeface().get()) << "made once";
}

// Every glyph drawn with a maker's font has the advance the TTF gives it, and not the advance of
// the framework's own face for that family.
TEST (EmbeddedFonts, MakersDrawWithTheEmbeddedGlyphs)
{
    const float height = 17.0f;
    for (const auto& c : faceCases)
    {
        TtfMetrics metrics (c.data, c.size);
        ASSERT_TRUE (metrics.loaded()) << c.what;
        const auto font = c.maker (height);
        EXPECT_FLOAT_EQ (font.getHeight(), height) << c.what;
        // The face the framework itself would pick, asked directly rather than through a look.
        const auto systemFace = juce::Font::getDefaultTypefaceForFont (
            juce::Font (juce::Font::getDefaultSansSerifFontName(), height, font.getStyleFlags()));
        ASSERT_NE (systemFace, nullptr);
        // A font built from a typeface pointer has a default height, so the height is set to match
        // the one under test before widths are compared.
        const auto systemFont = juce::Font (systemFace).withHeight (height);
        int differsFromSystem = 0;
        for (auto ch : sample)
        {
            if (ch == ' ')
                continue;
            EXPECT_NEAR (drawnAdvance (font, ch), metrics.advance (ch, height), 1.0e-3f)
                << c.what << " '" << juce::String::charToString (ch) << "'";
            // The threshold is 50 times the tolerance above, so a glyph counts as different only
            // when rounding can't explain it.
            if (std::abs (drawnAdvance (systemFont, ch) - metrics.advance (ch, height)) > 0.05f)
                ++differsFromSystem;
        }
        // Half of 20 is 10, so at least 11 of the 19 compared characters must differ. Without this
        // check the comparison above would prove little if the system face happened to have the
        // same widths.
        EXPECT_GT (differsFromSystem, sample.length() / 2) << c.what << " looks like the system face";
    }
}

TEST (EmbeddedFonts, EveryFamilyMapsToAnEmbeddedFace)
{
    struct Case
    {
        juce::String family;
        int style;
        juce::Typeface::Ptr (*expected)();
    };
    // The rules these rows fix: letter case is ignored, italic changes nothing, and bold matters
    // only for Montserrat itself. Light and Jost Black keep their one face in bold, and an unknown
    // or empty family gets Medium, even when bold is asked for.
    const Case cases[] = {
        { "Montserrat", juce::Font::plain, getMontserratMediumTypeface },
        { "Montserrat", juce::Font::bold, getMontserratBoldTypeface },
        { "MONTSERRAT", juce::Font::bold, getMontserratBoldTypeface },
        { "Montserrat Light", juce::Font::plain, getMontserratLightTypeface },
        { "Montserrat Light", juce::Font::bold, getMontserratLightTypeface },
        { "montserrat", juce::Font::italic, getMontserratMediumTypeface },
        { "Jost", juce::Font::plain, getJostBlackTypeface },
        { "Jost", juce::Font::bold | juce::Font::italic, getJostBlackTypeface },
        { "jost black", juce::Font::plain, getJostBlackTypeface },
        { "DejaVu Sans", juce::Font::bold, getMontserratMediumTypeface },
        { "<Sans-Serif>", juce::Font::plain, getMontserratMediumTypeface },
        { "", juce::Font::plain, getMontserratMediumTypeface },
    };
    TarvoloLookAndFeel look;
    for (const auto& c : cases)
    {
        const juce::Font font (c.family, 15.0f, c.style);
        // The free function and the look are checked separately, because fonts resolved by the
        // framework go through the look.
        EXPECT_EQ (findEmbeddedTypeface (font).get(), c.expected().get()) << c.family << " style " << c.style;
        EXPECT_EQ (look.getTypefaceForFont (font).get(), c.expected().get()) << c.family << " style " << c.style;
    }
    // A font made from the Light face still finds Light when asked again.
    EXPECT_EQ (findEmbeddedTypeface (makeMontserratLightFallbackFont (12.0f)).get(), getMontserratLightTypeface().get());
}

// Once the default look is installed, a font built only by name draws the embedded face.
TEST (EmbeddedFonts, DefaultLookResolvesNamedFontsToEmbeddedFaces)
{
    installEmbeddedFontDefaultLookAndFeel();
    // The second call checks that installing twice still leaves a working default look.
    installEmbeddedFontDefaultLookAndFeel();
    EXPECT_NE (dynamic_cast<TarvoloLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);

    const float height = 20.0f;
    struct Case
    {
        juce::Font font;
        juce::Font reference;
    };
    // The third row names no family and must get Medium. The last starts from the Medium typeface
    // and must switch to the real Bold file when made bold.
    const Case cases[] = {
        { juce::Font ("Montserrat", height, juce::Font::bold), makeMontserratBoldFont (height) },
        { juce::Font ("Jost", height, juce::Font::plain), makeJostFont (height) },
        { juce::Font (height), makeMontserratMediumFont (height) },
        { makeMontserratMediumFont (height).boldened(), makeMontserratBoldFont (height) },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.font.getTypefacePtr().get(), c.reference.getTypefacePtr().get()) << c.font.getTypefaceName();
        // Equal widths show that the layout uses the chosen typeface too, beyond the pointer being
        // the same.
        EXPECT_FLOAT_EQ (c.font.getStringWidthFloat (sample), c.reference.getStringWidthFloat (sample))
            << c.font.getTypefaceName();
    }
}
