// Reading the desktop's font resolution out of X resources.
#include "platform/DesktopResolution.h"

#include <gtest/gtest.h>

// Each case pairs an X resources text with the resolution expected from its Xft.dpi entry, where 0
// means none was found: the entry is missing, its value is not a number, or the name only ends in
// Xft.dpi.
TEST (DesktopResolution, FindsXftDpiAmongTheResources)
{
    struct Case { const char* resources; double dpi; };
    const Case cases[] = {
        { "Xft.dpi:\t192\n", 192 },
        { "Xcursor.size:\t24\nXft.dpi:\t144.5\nXft.antialias:\t1\n", 144.5 },
        { "Xft.antialias:\t1\n", 0 },
        { "", 0 },
        { "Xft.dpi:\tlarge\n", 0 },
        { "NotXft.dpi:\t200\n", 0 },
    };
    // The resources text is streamed into the failure message, so a failing case names itself.
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (scrivola::findXftDpi (c.resources), c.dpi) << c.resources;
}
