// Reading the settings file as a file from anywhere: before the toolkit's XML reader,
// which recurses for each nested element, sees it, its text is measured without
// recursion, so that no file in the user's folder can crash or freeze a start.
// Covered by tests/app/SettingsFileTest.cpp and fuzz/SettingsFuzz.cpp.
#pragma once

#include <cstddef>
#include <string>

namespace scrivola
{

/** The bounds of a settings file: far beyond the few dozen values the app keeps. */
inline constexpr std::size_t maxSettingsBytes = std::size_t (1) << 20;
inline constexpr int maxSettingsDepth = 16;
inline constexpr int maxSettingsElements = 1000;

/** Why the text cannot be a settings file ("nested deeper than 16 elements"), or empty
    when it is one: UTF-8 of at most maxSettingsBytes, maxSettingsDepth and maxSettingsElements,
    with no document type or entity declaration, no processing instruction after the
    first element, and XML whose outer element is PROPERTIES and whose values hold no
    elements. Reads the text in one pass before the XML reader parses it. */
std::string settingsTextProblem (const std::string& text);

} // namespace scrivola
