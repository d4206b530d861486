// Entry point of the editor-side tests: HOME and the XDG folders move into a temporary folder
// before anything builds a processor, then the framework's GUI side starts on this thread,
// which acts as the message thread, with the plug-in's default look installed.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "tests/TemporaryHome.h"
#include "ui/TarvoloLookAndFeel.h"

int main (int argc, char** argv)
{
    const auto home = tarvolo::test::moveHomeToTemporaryFolder ("tarvolo-ui-home");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        // As in the plug-in: every font resolves to the embedded faces.
        installEmbeddedFontDefaultLookAndFeel();
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    juce::File (juce::String (home)).deleteRecursively();
    return result;
}
