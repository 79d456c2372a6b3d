// How much of a generated text was copied from its source: the longest passage
// of the text that occurs in the source word for word, found with the suffix
// array of both in time linear in their lengths and with nine bytes a character.
// Covered by tests/engines/CopiedPassageTest.cpp.
#pragma once

#include <cstddef>
#include <string>

namespace scrivola
{

/** The length in characters of the longest substring of text that also occurs in source. */
std::size_t longestCopiedPassage (const std::wstring& source, const std::wstring& text);

} // namespace scrivola
