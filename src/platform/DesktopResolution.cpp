/*
 * Reads the Xft.dpi X resource. readDesktopFontDpi loads libX11 at run time, gets the display's
 * resource string and hands it to findXftDpi, which parses it. Any failure along the way gives 0.
 */
#include "platform/DesktopResolution.h"

#include "platform/LoadedLibraries.h"

#include <cstdlib>
#include <sstream>

namespace scrivola
{

double findXftDpi (const std::string& resources)
{
    std::istringstream lines (resources);
    for (std::string line; std::getline (lines, line);)
    {
        constexpr const char* name = "Xft.dpi:";
        // rfind from position 0 matches only at the line's start, so it works as a prefix test.
        if (line.rfind (name, 0) != 0)
            continue;

        // strtod skips the tab after the colon, so "Xft.dpi:\t192" gives 192. The first matching
        // line decides, and a value that does not parse or is not positive gives 0.
        const auto dpi = std::strtod (line.c_str() + std::char_traits<char>::length (name), nullptr);
        return dpi > 0 ? dpi : 0;
    }
    return 0;
}

double readDesktopFontDpi()
{
    // libX11 is opened here, not linked: the command-line front end never needs it.
    LoadedLibraries x11;
    if (! x11.open ({ "libX11.so.6" }))
        return 0;

    using OpenDisplay = void* (*) (const char*);
    using ResourceString = char* (*) (void*);
    using CloseDisplay = int (*) (void*);
    const auto openDisplay = reinterpret_cast<OpenDisplay> (x11.find ("XOpenDisplay"));
    const auto resourceString = reinterpret_cast<ResourceString> (x11.find ("XResourceManagerString"));
    const auto closeDisplay = reinterpret_cast<CloseDisplay> (x11.find ("XCloseDisplay"));
    if (openDisplay == nullptr || resourceString == nullptr || closeDisplay == nullptr)
        return 0;

    auto* display = openDisplay (nullptr);
    if (display == nullptr)
        return 0;

    // The string belongs to the display, so it is parsed before the display is closed.
    const char* resources = resourceString (display);
    const auto dpi = resources != nullptr ? findXftDpi (resources) : 0.0;
    closeDisplay (display);
    return dpi;
}

} // namespace scrivola
