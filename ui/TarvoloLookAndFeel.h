#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The editor's base look: every text it draws uses the embedded typefaces.
class TarvoloLookAndFeel : public juce::LookAndFeel_V4
{
public:
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
};

// The framework resolves every font through the default look-and-feel only; this installs one
// process-wide TarvoloLookAndFeel as that default (again after the framework was restarted).
void installEmbeddedFontDefaultLookAndFeel();

// The typeface rule shared by every look: the embedded face, Montserrat Medium should that fail,
// the framework's own face as a last resort.
juce::Typeface::Ptr embeddedTypefaceForFont (const juce::Font& font);
