// A word-level Markov chain: learns which token follows each run of tokens within
// the sentences of one or more sources, and generates sentences from those
// frequencies. Covered by tests/engines/markov/WordChainTest.cpp.
#pragma once

#include "core/RandomSequence.h"
#include "engines/markov/HashIndex.h"
#include "engines/markov/WordTokens.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace scrivola
{

/** A Markov chain over tokens (see tokenise) with a prefix of 1 to 10 tokens.

    Each sentence of a source is learned on its own: a sentence ends after a mark
    that ends sentences (with the closing quotes and brackets behind it) and at a
    blank line, and the next token starts one. Generation draws whole sentences: a
    sentence starts as some source sentence starts, every run of prefix + 1 tokens
    in it occurs in a source sentence, and it ends where a source sentence ends. */
class WordChain
{
public:
    explicit WordChain (std::size_t prefixLength);

    /** Adds a source; its (prefix, follower) pairs count weight times. The tables that
        generation draws from are built from all sources when it next starts. */
    void learn (const std::wstring& source, uint32_t weight = 1);

    /** The highest weight a source may have. */
    static constexpr uint32_t maxWeight = 1000;

    struct Options
    {
        std::size_t words = 0;              // generate at least this many words, cut at the last one ...
        std::size_t sentences = 0;          // ... or, when not 0, this many whole sentences
        std::wstring start;                 // the first words of the text
        std::optional<std::size_t> maxCopy; // redraw sentences that repeat more than this many source tokens
    };

    struct Generated
    {
        std::wstring text;
        std::vector<uint32_t> tokens; // the text's tokens (see copiedTokens)
        std::size_t overlongCopies = 0; // sentences kept although they copy more than maxCopy tokens
    };

    /** Generates a text. Throws std::invalid_argument with a message for the user when
        the start words never begin a source sentence. */
    Generated generate (const Options& options, RandomSequence& random);

    /** The length in tokens of the longest run of the tokens that a source holds. */
    std::size_t copiedTokens (const std::vector<uint32_t>& tokens) const;

    /** The most tries for a sentence that copies no more than maxCopy tokens. */
    static constexpr int maxCopyTries = 100;

    std::size_t getNumTokens() const { return stream.size(); }
    bool isEmpty() const { return numSentences == 0; }

private:
    using ContextId = uint32_t;
    static constexpr uint32_t boundary = 0; // pads a sentence's start, and is its end as a follower

    uint32_t idOf (std::wstring_view text, TokenKind kind);
    uint32_t weightAt (std::size_t position) const;
    std::optional<ContextId> findContext (const uint32_t* tokens) const;
    void buildTables();
    std::vector<uint32_t> drawSentence (std::vector<uint32_t> sentence, ContextId context, RandomSequence& random, std::size_t maxWords);
    bool startsASentence (const std::vector<uint32_t>& words) const;
    void collectSourceWindows (std::size_t length);
    /** How many runs of length tokens the sentence has, and how many of them a source holds. */
    std::pair<std::size_t, std::size_t> copiedWindows (const std::vector<uint32_t>& sentence, std::size_t length);
    bool isWord (uint32_t id) const { return vocabulary[id].kind != TokenKind::mark; }

    std::size_t prefixLength;
    std::vector<WordToken> vocabulary; // by id; id 0 is the sentence boundary
    HashIndex tokenIndex;
    Spacing spacing;

    // Every source sentence, padded in front with prefixLength boundaries and followed
    // by one: contexts are windows of this stream.
    std::vector<uint32_t> stream;
    std::size_t numSentences = 0;

    struct Source
    {
        std::size_t start; // where its sentences start in stream
        uint32_t weight;
    };
    std::vector<Source> sources;

    // The hashes of the source's runs of windowLength tokens, sorted, for the copying limit.
    std::vector<uint64_t> sourceWindows;
    std::size_t windowLength = 0;

    // The tables, built when generation starts. Contexts are numbered in the order of their
    // first appearance in the sources; context c owns entries tableStart[c] up to
    // tableStart[c + 1], its followers in the order of their first appearance after it.
    bool tablesBuilt = false;
    std::vector<uint32_t> contextKeys;      // the contexts' keys, ascending, for finding a window ...
    std::vector<ContextId> keyedContexts;   // ... and the context of each key
    std::vector<uint32_t> contextPositions; // where each context first occurs in stream
    std::vector<uint32_t> tableStart;
    std::vector<uint32_t> followers;
    std::vector<uint64_t> runningCounts;
    std::vector<ContextId> nextContext;
};

} // namespace scrivola
