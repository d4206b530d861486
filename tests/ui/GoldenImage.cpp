/*
 * Renders components into ARGB images and compares them with stored PNGs. A named comparison first
 * writes the render to disk, then either replaces the golden or loads it and passes both images to
 * compareImages, whose message it extends with the name and the render's path. Missing goldens and
 * differing sizes come back as unmatched results with a message, so a caller has to look at
 * matched. pumpMessages stands apart from the images: it runs pending messages on the calling
 * thread.
 */
#include "GoldenImage.h"

#include <cmath>
#include <cstdlib>

namespace juce
{
// The framework's Linux message pump (its runDispatchLoopUntil needs modal loops, which the plug-in
// does not enable).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace tarvolo::test
{
namespace
{
juce::File goldenFolder() { return juce::File (TARVOLO_SOURCE_DIR).getChildFile ("tests/ui/golden"); }
juce::File renderFolder() { return juce::File (TARVOLO_UI_RENDER_DIR); }

bool updateRequested()
{
    // An unset variable, an empty one, "0" or "true" leave the goldens alone; blanks around the 1
    // are trimmed.
    const char* flag = std::getenv ("TARVOLO_UPDATE_GOLDEN");
    return flag != nullptr && juce::String (flag).trim() == "1";
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream opens an existing file at its end, so without the delete a new PNG would be
    // appended to the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}
} // namespace

juce::Image renderComponent (juce::Component& component, float scale)
{
    // Like createComponentSnapshot, but into a cleared image, so an opaque component that leaves
    // pixels unpainted renders the same every time.
    const auto width = juce::roundToInt ((float) component.getWidth() * scale);
    const auto height = juce::roundToInt ((float) component.getHeight() * scale);
    // A component of zero size still gets a 1 x 1 image, because an image without area is not
    // valid to draw into.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
    juce::Graphics g (image);
    // The drawing is scaled, not the finished picture: a 100 x 40 component at scale 2 paints its
    // shapes and text directly at 200 x 80.
    g.addTransform (juce::AffineTransform::scale (scale));
    // The true ignores the component's own alpha, so a faded component renders at full strength;
    // its children keep theirs.
    component.paintEntireComponent (g, true);
    return image;
}

GoldenResult compareWithGolden (const juce::Image& rendered, const juce::String& name, GoldenTolerance tolerance)
{
    GoldenResult result;
    const auto image = rendered.convertedToFormat (juce::Image::ARGB);
    const auto goldenFile = goldenFolder().getChildFile (name + ".png");
    // Written before the golden is looked at, so the render can be inspected even when there is no
    // golden to compare with.
    writePng (image, renderFolder().getChildFile (name + ".png"));

    if (updateRequested())
    {
        // Nothing is compared in this mode; matched tells whether the PNG was written.
        result.matched = writePng (image, goldenFile);
        result.message = result.matched ? "golden rewritten: " + goldenFile.getFullPathName()
                                        : "could not write " + goldenFile.getFullPathName();
        return result;
    }

    const auto golden = juce::ImageFileFormat::loadFrom (goldenFile);
    // A file that does not exist and one that cannot be decoded both give an invalid image and end
    // here.
    if (! golden.isValid())
    {
        result.message = "no golden image " + goldenFile.getFullPathName()
                         + " (run with TARVOLO_UPDATE_GOLDEN=1 to create it)";
        return result;
    }
    result = compareImages (image, golden, tolerance);
    result.message = name + ": " + result.message + "; render in "
                     + renderFolder().getChildFile (name + ".png").getFullPathName();
    return result;
}

GoldenResult compareImages (const juce::Image& rendered, const juce::Image& goldenImage, GoldenTolerance tolerance)
{
    GoldenResult result;
    const auto image = rendered.convertedToFormat (juce::Image::ARGB);
    const auto golden = goldenImage.convertedToFormat (juce::Image::ARGB);
    // The pixel loops index both bitmaps by the render's size, so unequal sizes have to return
    // first.
    if (golden.getBounds() != image.getBounds())
    {
        result.message = "size " + juce::String (image.getWidth()) + "x" + juce::String (image.getHeight())
                         + " differs from golden " + juce::String (golden.getWidth()) + "x"
                         + juce::String (golden.getHeight());
        return result;
    }
    const juce::Image::BitmapData a (image, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData b (golden, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    int worst = 0;
    juce::int64 differing = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = a.getPixelColour (x, y);
            const auto q = b.getPixelColour (x, y);
            const int d[] = { std::abs ((int) p.getAlpha() - (int) q.getAlpha()), std::abs ((int) p.getRed() - (int) q.getRed()),
                              std::abs ((int) p.getGreen() - (int) q.getGreen()), std::abs ((int) p.getBlue() - (int) q.getBlue()) };
            int pixelWorst = 0;
            for (int c : d)
            {
                sum += c;
                pixelWorst = std::max (pixelWorst, c);
            }
            worst = std::max (worst, pixelWorst);
            // A pixel counts once however many of its channels are off, and a difference of
            // exactly 8 does not count.
            if (pixelWorst > 8)
                ++differing;
        }

    const auto pixels = (double) image.getWidth() * image.getHeight();
    // Alpha is one of the four channels. One step in red, green and blue with equal alpha gives 3
    // / 4 = 0.75.
    const double mean = sum / (pixels * 4.0);
    const double fraction = (double) differing / pixels;
    // The limits are inclusive and must hold together: the mean catches a slight overall shift,
    // the largest difference a single wrong pixel, the share a scattered change.
    result.matched = mean <= tolerance.maxMeanDifference && worst <= tolerance.maxPixelDifference
                     && fraction <= tolerance.maxDifferingFraction;
    result.message = "mean difference " + juce::String (mean, 3) + " (max " + juce::String (tolerance.maxMeanDifference, 3)
                     + "), largest " + juce::String (worst) + " (max " + juce::String (tolerance.maxPixelDifference)
                     + "), differing pixels " + juce::String (fraction * 100.0, 3) + "% (max "
                     + juce::String (tolerance.maxDifferingFraction * 100.0, 3) + "%)";
    return result;
}

void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    // The test comes last, so even 0 milliseconds makes one attempt to dispatch. A slow message
    // handler can run past the end time.
    do
    {
        // With true the call returns when the queue is empty, which lets the loop check the clock;
        // the short sleep keeps it from spinning.
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    } while (juce::Time::getMillisecondCounterHiRes() < end);
}
} // namespace tarvolo::test
