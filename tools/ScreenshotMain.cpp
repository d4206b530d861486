// tarvolo-screenshot: renders the editor window in its default state into a PNG file, from a
// processor and editor built exactly as a host builds them. Needs a display (run it under
// xvfb-run); HOME should point at a scratch folder, as the processor sets up preset folders there.
//
//   tarvolo-screenshot <output.png> [scale]

#include "editor/TarvoloAudioProcessorEditor.h"
#include "processor/TarvoloAudioProcessor.h"
#include "state/AtomicFileWriter.h"
#include "ui/TarvoloLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <iostream>
#include <memory>

namespace juce
{
// The framework's Linux message pump (its runDispatchLoopUntil needs modal loops, which are off).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    do
    {
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}

int run (const juce::File& output, float scale)
{
    installEmbeddedFontDefaultLookAndFeel();
    auto processor = std::make_unique<TarvoloAudioProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::cerr << "tarvolo-screenshot: the processor made no editor\n";
        return 1;
    }
    editor->setVisible (true);
    pumpMessages (400);

    const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, scale);
    juce::MemoryOutputStream png;
    if (! juce::PNGImageFormat().writeImageToStream (image, png))
    {
        std::cerr << "tarvolo-screenshot: could not encode the image\n";
        return 1;
    }

    editor.reset();
    processor.reset();

    if (! output.getParentDirectory().createDirectory() || ! writeFileAtomically (output, png.getData(), png.getDataSize()))
    {
        std::cerr << "tarvolo-screenshot: could not write " << output.getFullPathName() << "\n";
        return 1;
    }
    std::cout << "tarvolo-screenshot: wrote " << output.getFullPathName() << " (" << image.getWidth() << " x "
              << image.getHeight() << ")\n";
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::cerr << "usage: tarvolo-screenshot <output.png> [scale]\n";
        return 2;
    }
    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    const float scale = argc == 3 ? juce::String (argv[2]).getFloatValue() : 1.0f;
    if (! (scale >= 0.5f && scale <= 4.0f))
    {
        std::cerr << "tarvolo-screenshot: scale must be between 0.5 and 4\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI gui;
    return run (output, scale);
}
