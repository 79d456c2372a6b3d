// The version of Scrivola, from the build (the project's version in CMakeLists.txt).
#pragma once

namespace scrivola
{

inline constexpr const char* version = SCRIVOLA_VERSION;

} // namespace scrivola
