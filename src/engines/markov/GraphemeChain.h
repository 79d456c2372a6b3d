// A Markov chain over grapheme clusters (user-perceived characters): a letter with its
// marks, a conjunct, a flag or an emoji sequence is one unit of the prefix and of the
// text. Covered by tests/engines/markov/GraphemeChainTest.cpp.
#pragma once

#include "core/RandomSequence.h"
#include "engines/markov/MarkovChain.h"

#include <cstddef>
#include <string>
#include <vector>

namespace scrivola
{

/** Numbers each distinct cluster of the source and lets a MarkovChain learn the
    numbers, so draws and prefixes work exactly as they do for characters. A combining
    mark with nothing before it to combine with (at the start of the source or after a
    line break or other control) is left out: no generated cluster begins with a mark. */
class GraphemeChain
{
public:
    explicit GraphemeChain (std::size_t prefixLength) : chain (prefixLength) {}

    /** Learns the clusters of the text; a second call replaces what the first learned. */
    void learn (const std::wstring& text);

    /** A text of exactly length clusters, or an empty one when the source offers
        nothing to draw. A source of long clusters (a letter with a thousand marks)
        would make a long text of them: the text ends before the cluster that would
        take it beyond maxCharacters code points. */
    std::wstring generate (std::size_t length, RandomSequence& random, std::size_t maxCharacters);

private:
    MarkovChain chain;
    std::vector<std::wstring> clusters; // each distinct cluster, by its number
};

} // namespace scrivola
