// Windows as the X display has them, for tests that check what the toolkit's own
// view of its windows cannot show: their stacking, and their hints to a window manager.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

/** Whether the display stacks window a above window b, both children of the root
    (as windows are where no window manager reparents them). */
bool isStackedAbove (std::uintptr_t a, std::uintptr_t b);

/** The smallest size that the window asks a window manager for, in pixels; zeros
    when it asks for none. */
std::pair<int, int> minimumSizeHint (std::uintptr_t window);

/** The window's name as the EWMH has it (_NET_WM_NAME, UTF-8), or empty. */
std::string utf8Title (std::uintptr_t window);
