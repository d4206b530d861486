// Test entry point: HOME and the XDG folders move into a temporary folder before anything builds
// a processor, so no test ever touches the real user's preset folders.

#include <gtest/gtest.h>

#include <juce_events/juce_events.h>

#include "TemporaryHome.h"

int main (int argc, char** argv)
{
    const auto home = tarvolo::test::moveHomeToTemporaryFolder ("tarvolo-test-home");

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        ::testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }

    juce::File (juce::String (home)).deleteRecursively();
    return result;
}
