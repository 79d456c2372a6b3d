/*
 * Answers questions about X windows by opening its own connection to the default display for each
 * call and closing it before returning, so the calls share no state and need no order. When no
 * display can be opened, each returns a neutral value: false, zeros or an empty string.
 */
#include "X11Probe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

bool isStackedAbove (std::uintptr_t a, std::uintptr_t b)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count);
    const auto indexOf = [&] (std::uintptr_t window)
    {
        for (unsigned int i = 0; i < count; ++i) // from the bottom up
            if (children[i] == static_cast<Window> (window))
                return static_cast<int> (i);
        return -1;
    };
    // Both windows must be found among the root's children. A missing b gives false at once, and a
    // missing a gives -1, which is never above a found index. For example, children [b, x, a] give
    // 2 > 0, so true.
    const bool above = indexOf (b) >= 0 && indexOf (a) > indexOf (b);
    XFree (children);
    XCloseDisplay (display);
    return above;
}

std::pair<int, int> minimumSizeHint (std::uintptr_t window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    XSizeHints hints {};
    long supplied = 0;
    std::pair<int, int> size;
    // A minimum counts only when the hints mark it as supplied with PMinSize; otherwise the size
    // stays {0, 0}.
    if (XGetWMNormalHints (display, static_cast<Window> (window), &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0)
        size = { hints.min_width, hints.min_height };
    XCloseDisplay (display);
    return size;
}

std::string utf8Title (std::uintptr_t window)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::string title;
    // The length is in 32-bit units, so up to 4096 bytes are read. Only a UTF8_STRING of 8-bit
    // items is taken, and then items counts bytes.
    if (XGetWindowProperty (display, static_cast<Window> (window), XInternAtom (display, "_NET_WM_NAME", False), 0, 1024, False,
                            XInternAtom (display, "UTF8_STRING", False), &type, &format, &items, &remaining, &data) == Success
        && data != nullptr && format == 8)
        title.assign (reinterpret_cast<const char*> (data), items);
    // The buffer is freed whether or not it was taken as the title.
    if (data != nullptr)
        XFree (data);
    XCloseDisplay (display);
    return title;
}
