// How much of a generated text was copied from its source: the longest passage
// of the text that occurs in the source word for word, found in time linear in
// both lengths: with a suffix automaton of the text when it is much shorter than
// the source, else with the suffix array of both, in nine bytes a character.
// Covered by tests/engines/markov/CopiedPassageTest.cpp.
#pragma once

#include <cstddef>
#include <string>

namespace scrivola
{

/** The length in characters of the longest substring of text that also occurs in source. */
std::size_t longestCopiedPassage (const std::wstring& source, const std::wstring& text);

/** The same for a source in valid UTF-8, decoded as it streams where the text is much
    shorter than the source, so that a long source is never held decoded beside it. */
std::size_t longestCopiedPassage (const std::string& sourceUtf8, const std::wstring& text);

} // namespace scrivola
