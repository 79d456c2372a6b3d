#include "platform/X11Windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <mutex>

namespace scrivola
{

namespace
{
    std::mutex connectionLock;

    // A connection of our own, opened at first use and kept: a window's
    // number is the same on every connection to its display.
    Display* ownDisplay()
    {
        static Display* const display = XOpenDisplay (nullptr);
        return display;
    }

    // Window managers that follow the EWMH name their check window on the root.
    bool windowManagerRuns (Display* display)
    {
        const auto check = XInternAtom (display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char* data = nullptr;
        const auto status = XGetWindowProperty (display, DefaultRootWindow (display), check, 0, 1, False, XA_WINDOW,
                                                &type, &format, &items, &remaining, &data);
        if (data != nullptr)
            XFree (data);
        return status == Success && type == XA_WINDOW && items == 1;
    }
}

void raiseWhereNoWindowManager (std::uintptr_t window)
{
    const std::lock_guard<std::mutex> guard (connectionLock);
    auto* display = ownDisplay();
    if (display == nullptr || window == 0 || windowManagerRuns (display))
        return;

    XRaiseWindow (display, static_cast<Window> (window));
    XFlush (display);
}

bool takeKeyboardFocusLeftNowhere (std::uintptr_t window)
{
    const std::lock_guard<std::mutex> guard (connectionLock);
    auto* display = ownDisplay();
    if (display == nullptr || window == 0)
        return false;

    Window focus = None;
    int revertTo = 0;
    XGetInputFocus (display, &focus, &revertTo);
    if (focus == static_cast<Window> (window))
        return true;
    if (focus != None && focus != PointerRoot && focus != DefaultRootWindow (display))
        return false;

    // At the current time: the toolkit's own request carries the time of the
    // window's last input, older than the closed dialog's, and the server ignores it.
    XSetInputFocus (display, static_cast<Window> (window), RevertToParent, CurrentTime);
    XSync (display, False);
    return true;
}

void setMinimumSizeHint (std::uintptr_t window, int width, int height)
{
    const std::lock_guard<std::mutex> guard (connectionLock);
    auto* display = ownDisplay();
    auto* hints = XAllocSizeHints();
    if (display == nullptr || window == 0 || hints == nullptr)
    {
        XFree (hints);
        return;
    }

    long supplied = 0;
    if (XGetWMNormalHints (display, static_cast<Window> (window), hints, &supplied) == 0)
        hints->flags = 0;
    hints->flags |= PMinSize;
    hints->min_width = width;
    hints->min_height = height;
    XSetWMNormalHints (display, static_cast<Window> (window), hints);
    XFlush (display);
    XFree (hints);
}

void setUtf8Title (std::uintptr_t window, const std::string& title)
{
    const std::lock_guard<std::mutex> guard (connectionLock);
    auto* display = ownDisplay();
    if (display == nullptr || window == 0)
        return;

    const auto utf8 = XInternAtom (display, "UTF8_STRING", False);
    for (const auto* name : { "_NET_WM_NAME", "_NET_WM_ICON_NAME" })
        XChangeProperty (display, static_cast<Window> (window), XInternAtom (display, name, False), utf8, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (title.data()), static_cast<int> (title.size()));
    XFlush (display);
}

} // namespace scrivola
