#pragma once

// Windows on an Xvfb server that runs no window manager. The protocol atoms that the framework
// only looks up (never creates) are missing there, and setting them on a new window fails with
// BadAtom, which Xlib's default handler turns into an exit. Outside a standalone app the framework
// installs no handler of its own: this one lets exactly that error pass and hands every other on.
// Host tests also let BadWindow pass: a hosted plug-in's own framework copy talks to the server
// over a connection of its own and can name the host's embedding window before the host's
// connection has flushed its creation.

#include <X11/Xlib.h>
#include <dlfcn.h>

namespace tarvolo::test::xvfb
{
using XErrorHandlerFunction = int (*) (Display*, XErrorEvent*);

struct HandlerState
{
    XErrorHandlerFunction previous = nullptr;
    bool passBadWindow = false;
};

inline HandlerState& handlerState()
{
    static HandlerState state;
    return state;
}

inline int passExpectedErrors (Display* display, XErrorEvent* event)
{
    const auto& state = handlerState();
    if (event->error_code == BadAtom || (state.passBadWindow && event->error_code == BadWindow))
        return 0;
    return state.previous != nullptr ? state.previous (display, event) : 0;
}

inline void allowWindowsWithoutWindowManager (bool alsoPassBadWindow = false)
{
    if (alsoPassBadWindow)
        handlerState().passBadWindow = true;

    static const bool installed = [] {
        using SetErrorHandler = XErrorHandlerFunction (*) (XErrorHandlerFunction);
        auto* lib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        auto set = lib != nullptr ? reinterpret_cast<SetErrorHandler> (dlsym (lib, "XSetErrorHandler")) : nullptr;
        if (set == nullptr)
            return false;
        handlerState().previous = set (passExpectedErrors);
        return true;
    }();
    (void) installed;
}
} // namespace tarvolo::test::xvfb

// Xlib's short macro names clash with the test framework and JUCE; nothing below needs them.
#undef None
#undef Bool
#undef Status
#undef True
#undef False
#undef Success
#undef KeyPress
