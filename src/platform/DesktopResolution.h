// The resolution the desktop asks fonts to be drawn at: the Xft.dpi resource
// that desktop settings (or "xrdb") put on the X display. The toolkit scales
// its windows by the monitor's own resolution only, so the app reads this to
// follow a desktop set to, say, 192 dpi. Covered by tests/platform/DesktopResolutionTest.cpp.
#pragma once

#include <string>

namespace scrivola
{

/** The Xft.dpi value in X resources text ("Xft.dpi:\t192" on a line), or 0. */
double findXftDpi (const std::string& resources);

/** The Xft.dpi resource of the X display named by DISPLAY, or 0 when it is not
    set or no display can be reached. */
double readDesktopFontDpi();

} // namespace scrivola
