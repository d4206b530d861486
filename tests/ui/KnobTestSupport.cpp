#include "KnobTestSupport.h"

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace tarvolo::test
{
namespace
{
// Xvfb runs without a window manager, so the protocol atoms that the framework only looks up
// (never creates) are missing and setting them on a new window fails with BadAtom, which the
// default Xlib handler turns into an exit. Outside a standalone app the framework installs no
// handler of its own: this one lets exactly that error pass and hands every other on.
using XErrorHandlerFunction = int (*) (Display*, XErrorEvent*);
XErrorHandlerFunction previousXErrorHandler = nullptr;

int passMissingAtomErrors (Display* display, XErrorEvent* event)
{
    if (event->error_code == BadAtom)
        return 0;
    return previousXErrorHandler != nullptr ? previousXErrorHandler (display, event) : 0;
}
} // namespace

void allowWindowsWithoutWindowManager()
{
    static const bool installed = [] {
        using SetErrorHandler = XErrorHandlerFunction (*) (XErrorHandlerFunction);
        auto* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        auto set = lib != nullptr ? reinterpret_cast<SetErrorHandler> (dlsym (lib, "XSetErrorHandler")) : nullptr;
        if (set == nullptr)
            return false;
        previousXErrorHandler = set (passMissingAtomErrors);
        return true;
    }();
    juce::ignoreUnused (installed);
}
} // namespace tarvolo::test
