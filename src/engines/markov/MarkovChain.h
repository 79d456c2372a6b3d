// A character-level Markov chain: learns which characters follow each prefix
// of a source text and generates new text with those frequencies.
// Covered by tests/engines/MarkovChainTest.cpp.
#pragma once

#include "core/RandomSequence.h"
#include "engines/markov/HashIndex.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace scrivola
{

/** The followers of one prefix: each character with how often it followed the
    prefix in the source, in the order the generator walks them. */
struct MarkovProbTable
{
    std::vector<std::pair<wchar_t, int32_t>> counts;
    int32_t total = 0;
};

/** A Markov chain of a fixed prefix length over single characters.

    Every random draw comes from the sequence generate() is given, so the same
    sequence repeats a generation. Learning costs one hash lookup per source character; each
    generated character costs one random draw and a binary search in the followers
    of the current prefix, whatever the size of the source. */
class MarkovChain
{
public:
    explicit MarkovChain (std::size_t prefixLength);

    /** Learns all (prefix, follower) pairs of the text. The chain learns one source:
        a second call replaces what the first one learned. */
    void learn (const std::wstring& text);

    /** A text of exactly length characters, or an empty text at once when the
        source offers nothing to draw (not longer than the prefix; empty at prefix 0). */
    std::wstring generate (std::size_t length, RandomSequence& random);

    /** The followers of a prefix, or nothing when the prefix has no table. */
    std::optional<MarkovProbTable> findTable (const std::wstring& prefix) const;

    /** The number of prefixes that have followers. */
    std::size_t getNumTables() const { return numTables; }

private:
    using PrefixId = uint32_t;

    uint64_t hashOf (const wchar_t* prefix) const;
    PrefixId findOrAddPrefix (std::size_t position, uint64_t hash);
    PrefixId randomPrefix (RandomSequence& random);

    std::size_t prefixLength;
    std::wstring source;

    // Prefixes are numbered in order of first appearance. Those with followers come
    // first; the last prefix of the source is a dead end when it occurs nowhere else,
    // and then has the number numTables.
    HashIndex prefixIndex;
    std::vector<uint32_t> firstPositions; // where each prefix first occurs in source
    std::size_t numTables = 0;
    bool deadEndLookedUp = false; // from then on the dead end counts in randomPrefix's draw

    // All tables side by side: prefix p owns the entries tableStart[p] up to tableStart[p + 1].
    std::vector<uint32_t> tableStart;
    std::vector<wchar_t> followers;
    std::vector<int32_t> runningCounts; // the table's counts summed up to and including each entry
    std::vector<PrefixId> nextPrefix;   // the prefix that each follower leads to
};

} // namespace scrivola
