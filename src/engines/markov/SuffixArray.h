// The suffix array of a string of integer symbols, made by induced sorting (SA-IS:
// Nong, Zhang and Chan, 2009) in time linear in the length, with one array of
// indices beside the string. Covered by tests/engines/markov/CopiedPassageTest.cpp.
#pragma once

#include <cstdint>
#include <vector>

namespace scrivola
{

/** The starting positions of all suffixes of symbols, in the order of the suffixes.
    Every symbol is below alphabetSize, and the last symbol is 0 and the only 0.
    Lengths up to INT32_MAX symbols. */
std::vector<std::int32_t> makeSuffixArray (const std::vector<std::uint32_t>& symbols, std::uint32_t alphabetSize);

} // namespace scrivola
