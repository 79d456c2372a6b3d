// A character-level Markov chain: learns which characters follow each prefix
// of a source text and generates new text with those frequencies.
// Covered by tests/engines/markov/MarkovChainTest.cpp.
#pragma once

#include "core/RandomSequence.h"
#include "engines/markov/LargeArrayAllocator.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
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
    sequence repeats a generation. The chain numbers the prefix at each position of
    the source and keeps, for each prefix, the positions that follow its occurrences:
    a draw from a prefix's followers is a draw of one of those positions, whose
    character is the follower and whose prefix is the next context. Each generated
    character thus costs one random draw and a few array lookups, whatever the size
    of the source. The chain holds 9 bytes per character of a source of at most 256
    distinct characters, and 4 bytes more per distinct prefix. While it learns, a hash
    table of 5 to 22 bytes per distinct prefix, and never more than 6 bytes per
    character, comes before the entries. */
class MarkovChain
{
public:
    explicit MarkovChain (std::size_t prefixLength);

    /** Learns all (prefix, follower) pairs of the text. The chain learns one source:
        a second call replaces what the first one learned. The text is released as soon
        as the chain holds it in its own form: pass a source that is no longer needed
        with std::move. Up to UINT32_MAX - 1 characters. */
    void learn (std::wstring text);

    /** Learns a text given as UTF-8, as learn() learns it decoded, without holding it
        decoded. Throws std::range_error when the text is not valid UTF-8. */
    void learnUtf8 (const std::string& text);

    /** A text of exactly length characters, or an empty text at once when the
        source offers nothing to draw (not longer than the prefix; empty at prefix 0). */
    std::wstring generate (std::size_t length, RandomSequence& random);

    /** The followers of a prefix, or nothing when the prefix has no table. Searches
        the source for the prefix: meant for inspection, not for loops. */
    std::optional<MarkovProbTable> findTable (const std::wstring& prefix) const;

    /** The number of prefixes that have followers. */
    std::size_t getNumTables() const { return numTables; }

private:
    using PrefixId = uint32_t;

    /** forEachCharacter (take) calls take (c) for each character of the text in order;
        it is called twice. releaseText () frees the text once it is no longer read. */
    template <typename ForEachCharacter, typename Release>
    void learnCharacters (ForEachCharacter forEachCharacter, Release releaseText);
    template <typename Symbol>
    void learnSymbols (LargeArray<Symbol> text);
    template <typename Symbol>
    void buildTables (const LargeArray<Symbol>& text);
    /** Makes pair tables when the source has few distinct pairs; otherwise leaves
        everything as it was and returns false. */
    template <typename Symbol>
    bool makePairTables (const LargeArray<Symbol>& text);
    template <typename Symbol>
    std::wstring generateFrom (const LargeArray<Symbol>& text, std::size_t length, RandomSequence& random);
    template <typename Symbol>
    std::optional<MarkovProbTable> findTableIn (const LargeArray<Symbol>& text, const std::wstring& prefix) const;

    PrefixId randomPrefix (RandomSequence& random);

    std::size_t prefixLength;

    // The source as the numbers of its characters, in the narrowest type that numbers
    // every distinct one: alphabet[symbol] is the character.
    std::vector<wchar_t> alphabet;
    std::variant<LargeArray<uint8_t>, LargeArray<uint16_t>, LargeArray<uint32_t>> symbols;

    // Prefixes are numbered in order of first appearance. Those with followers come
    // first; the last prefix of the source is a dead end when it occurs nowhere else,
    // and then has the number numTables.
    LargeArray<PrefixId> prefixAt; // the prefix that begins at each position
    std::size_t numTables = 0;
    bool deadEndLookedUp = false; // from then on the dead end counts in randomPrefix's draw

    // The entries of prefix p are entries[tableStart[p]] up to entries[tableStart[p + 1]]:
    // the positions right after its occurrences, those of one follower side by side, the
    // followers in order of first appearance after the prefix. Drawing an entry at random
    // thus draws each follower by its count.
    LargeArray<uint32_t> tableStart;
    LargeArray<uint32_t> entries;

    // With few distinct (prefix, follower) pairs, at most one per pairTableShare entries,
    // the tables hold pairs instead, and entries and prefixAt are dropped: tableStart
    // then indexes the pairs, each a follower, the running count of its table up to and
    // including it, and the prefix it leads to. Small tables keep generation in the cache.
    static constexpr std::size_t pairTableShare = 16;
    std::vector<wchar_t> pairFollowers;
    std::vector<uint32_t> pairCounts;
    std::vector<PrefixId> pairNext;
};

} // namespace scrivola
