// Where the application's resource files live.
#pragma once

#include <string>

namespace scrivola
{

/** The path (UTF-8) of a named file in the resource folder: the folder of the
    executable (its real path, however it was started) when it holds the file, else the installed data folder
    (../share/scrivola beside the executable's folder, then /usr/local/share/scrivola
    and /usr/share/scrivola). When no folder holds it, the path beside the executable. */
std::string getResourcePath (const std::string& fileName);

} // namespace scrivola
