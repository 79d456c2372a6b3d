// The stacking order of windows as the X display has it, for tests that check
// what the toolkit's own view of its windows cannot show.
#pragma once

#include <cstdint>

/** Whether the display stacks window a above window b, both children of the root
    (as windows are where no window manager reparents them). */
bool isStackedAbove (std::uintptr_t a, std::uintptr_t b);
