#include "MenuTestSupport.h"

#include "editor/PresetBrowserModel.h"

#include "tests/ParameterOnlyProcessor.h"
#include "state/PresetEntry.h"
#include "state/PresetLibrary.h"
#include "ui/OlvGlobalLNF.h"

#include <cstdlib>
#include <map>

#include <dlfcn.h>

namespace menutest
{
namespace
{
// A bare X server without a window manager lacks WM_PROTOCOLS, WM_STATE and their companions, which the
// framework sets and reads on every window it creates: the BadAtom error ends the process.
// Creating the atoms before the framework opens its display lets desktop windows open. The
// connection stays open so the server keeps them.
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        if (std::getenv ("DISPLAY") == nullptr)
            return;
        auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return;
        using OpenDisplay = void* (*) (const char*);
        using InternAtom = unsigned long (*) (void*, const char*, int);
        using Flush = int (*) (void*);
        auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
        auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));
        auto flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));
        if (openDisplay == nullptr || internAtom == nullptr || flush == nullptr)
            return;
        if (auto* display = openDisplay (nullptr))
        {
            for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                                      "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
                internAtom (display, name, 0);
            flush (display);
        }
    }
};

const WindowManagerAtoms windowManagerAtoms;
} // namespace

TestWindow::TestWindow (int width, int height)
{
    setOpaque (true);
    setBounds (40, 40, width, height);
    addToDesktop (0);
    setVisible (true);
    moveOutside();
    tarvolo::test::pumpMessages (20);
}

TestWindow::~TestWindow()
{
    // A launched call-out box lives inside its modal callback and goes when dismissed.
    for (auto* child : getChildren())
        if (dynamic_cast<juce::CallOutBox*> (child) == nullptr)
            delete child;
    removeAllChildren();
}

void TestWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF242424));
}

juce::int64 TestWindow::nextTime()
{
    // Far apart, so two clicks never count as a double click.
    time += 1000;
    return juce::Time::currentTimeMillis() + time;
}

void TestWindow::send (juce::Point<int> position, juce::ModifierKeys mods)
{
    // The framework follows the real pointer too (fake moves), so it goes to the same place.
    juce::Desktop::setMousePosition (localPointToGlobal (position));
    if (auto* peer = getPeer())
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                nextTime());
}

void TestWindow::moveTo (juce::Point<int> position)
{
    send (position, {});
}

void TestWindow::click (juce::Point<int> position)
{
    send (position, {});
    send (position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    send (position, {});
}

void TestWindow::wheel (juce::Point<int> position, float deltaY, bool smooth)
{
    send (position, {});
    if (auto* peer = getPeer())
    {
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        details.isSmooth = smooth;
        peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), nextTime(), details);
    }
}

void TestWindow::moveOutside()
{
    send ({ getWidth() + 50, getHeight() + 50 }, {});
}

juce::Point<int> TestWindow::centreOf (juce::Component& child) const
{
    return getLocalPoint (&child, child.getLocalBounds().getCentre());
}

juce::Image renderOnBackdrop (juce::Component& menu, int margin)
{
    juce::Image image (juce::Image::ARGB, menu.getWidth() + 2 * margin, menu.getHeight() + 2 * margin, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF2A2B2E), 0.0f, 0.0f,
                                             juce::Colour (0xFF141416), 0.0f, (float) image.getHeight(), false));
    g.fillAll();
    g.setOrigin (margin, margin);
    menu.paintEntireComponent (g, true);
    return image;
}

std::vector<PresetMenuRow> presetMenuRowsFromListing (const juce::StringArray& keys, const juce::String& currentKey)
{
    // The editor's own row builder, so the tests see the browser's real order.
    return buildPresetMenuRows (groupPresetsByCategory (buildPresetCache (keys)), currentKey);
}

juce::StringArray installedPresetKeys (const juce::StringArray& userPresetNames)
{
    ParameterOnlyProcessor processor;
    PresetLibrary library (processor.tree, "Tarvolo");
    for (const auto& name : userPresetNames)
    {
        juce::String savedKey;
        library.saveUserPreset (name, savedKey);
    }
    return library.listPresets();
}
juce::LookAndFeel& borderlessCalloutLook()
{
    static const auto look = makeTransparentCalloutLaf();
    return *look;
}
} // namespace menutest
