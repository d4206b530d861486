#pragma once

#include <juce_graphics/juce_graphics.h>

// The four embedded typefaces, made once per process, and the fonts built on them. Fonts are
// never looked up by name from the system: findEmbeddedTypeface maps any family to these faces.

juce::Typeface::Ptr getJostBlackTypeface();
juce::Typeface::Ptr getMontserratBoldTypeface();
juce::Typeface::Ptr getMontserratLightTypeface();
juce::Typeface::Ptr getMontserratMediumTypeface();

const juce::String& montserratFamilyName();      // "Montserrat"
const juce::String& montserratLightFamilyName(); // "Montserrat Light"
const juce::String& jostFamilyName();            // "Jost"

// Montserrat Light, Bold or Medium for a Montserrat family, Jost Black for Jost, otherwise
// Montserrat Medium.
juce::Typeface::Ptr findEmbeddedTypeface (const juce::Font& font);

juce::Font makeMontserratMediumFont (float height);
juce::Font makeMontserratBoldFont (float height);
juce::Font makeJostFont (float height);
juce::Font makeMontserratMediumFallbackFont (float height);
juce::Font makeMontserratBoldFallbackFont (float height);
juce::Font makeMontserratLightFallbackFont (float height);
