// Where the toolkit's dealings with the X display fall short. It asks the window
// manager to raise a clicked window and to focus the window below a closed dialog;
// with none running, a window once covered stays covered, and the keyboard focus
// goes nowhere until a click. And its size hints to a window manager lose the
// smallest size of a window.
#pragma once

#include <cstdint>
#include <string>

namespace scrivola
{

/** Raises the X window above its siblings when no window manager runs on the
    display that DISPLAY names; with one running, does nothing (the window manager
    raises and focuses windows by its own rules). */
void raiseWhereNoWindowManager (std::uintptr_t window);

/** Gives the window the keyboard focus if no window of any client has it: the
    focus fell back to the root, as it does when a focused window closes without a
    window manager to pass it on. Focus that another window holds stays there.
    True when the window has the focus now. */
bool takeKeyboardFocusLeftNowhere (std::uintptr_t window);

/** Tells the window manager the window's smallest size in pixels of the display,
    keeping the rest of its size hints. The toolkit gives it unscaled by the UI
    scale, and drops it whenever it places the window. */
void setMinimumSizeHint (std::uintptr_t window, int width, int height);

/** Names the window as the EWMH asks, in UTF-8 (_NET_WM_NAME and _NET_WM_ICON_NAME as
    UTF8_STRING): the toolkit sets only the older WM_NAME, whose text some window
    managers read as Latin-1, losing characters such as the em dash. */
void setUtf8Title (std::uintptr_t window, const std::string& title);

} // namespace scrivola
