#include "engines/markov/WordChain.h"

#include "core/TextConversion.h"
#include "engines/markov/CopiedPassage.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace scrivola
{

namespace
{
// Base of the polynomial hash of a window; odd, so rolling it loses no bits.
constexpr uint64_t hashBase = 0x100000001b3ULL;

uint64_t textHash (std::wstring_view text)
{
    uint64_t hash = 0xcbf29ce484222325ULL;
    for (const auto c : text)
        hash = (hash ^ static_cast<uint32_t> (c)) * hashBase;
    return hash;
}

uint64_t windowHash (const uint32_t* tokens, std::size_t length)
{
    uint64_t hash = 0;
    for (std::size_t i = 0; i < length; ++i)
        hash = hash * hashBase + tokens[i] + 1;
    return hash;
}

uint64_t power (uint64_t base, std::size_t exponent)
{
    uint64_t result = 1;
    while (exponent-- > 0)
        result *= base;
    return result;
}

// Windows are short: a plain loop beats a library call.
bool sameWindow (const uint32_t* a, const uint32_t* b, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// A draw below total, for totals beyond one draw's 31 bits as well.
uint64_t drawBelow (uint64_t total, RandomSequence& random)
{
    if (total <= 0x7fffffffULL)
        return static_cast<uint64_t> (random.next()) % total;
    const auto high = static_cast<uint64_t> (random.next()), low = static_cast<uint64_t> (random.next());
    return ((high << 31) | low) % total;
}

// A window of the stream: its key (its hash, mixed to 32 bits), where it starts, and the
// token that follows it.
struct Window
{
    uint32_t key;
    uint32_t position;
    uint32_t follower;
};

// Sorts windows by key, keeping the order of equal keys (least significant digit first),
// so that the windows of a context stay in the order of the stream.
void sortByKey (std::vector<Window>& windows)
{
    constexpr int digitBits = 11, numDigits = (32 + digitBits - 1) / digitBits;
    constexpr uint32_t digitMask = (1u << digitBits) - 1;
    std::vector<uint32_t> counts (numDigits << digitBits, 0);
    for (const auto& window : windows)
        for (int digit = 0; digit < numDigits; ++digit)
            ++counts[(static_cast<std::size_t> (digit) << digitBits) + ((window.key >> (digit * digitBits)) & digitMask)];

    std::vector<Window> sorted (windows.size());
    for (int digit = 0; digit < numDigits; ++digit)
    {
        auto* digitCounts = counts.data() + (static_cast<std::size_t> (digit) << digitBits);
        const auto shift = digit * digitBits;
        if (windows.empty() || digitCounts[(windows.front().key >> shift) & digitMask] == windows.size())
            continue; // every key has this digit

        uint32_t start = 0;
        for (std::size_t bucket = 0; bucket <= digitMask; ++bucket)
            start += std::exchange (digitCounts[bucket], start);
        for (const auto& window : windows)
            sorted[digitCounts[(window.key >> shift) & digitMask]++] = window;
        windows.swap (sorted);
    }
}
} // namespace

WordChain::WordChain (std::size_t length) : prefixLength (std::max<std::size_t> (length, 1))
{
    vocabulary.emplace_back(); // the boundary
}

uint32_t WordChain::idOf (std::wstring_view text, TokenKind kind)
{
    return tokenIndex.findOrInsert (
        HashIndex::mix (textHash (text)),
        [&] (uint32_t id) { return vocabulary[id].text == text; },
        [&] {
            vocabulary.push_back ({ std::wstring (text), kind, Separator::none, false });
            return static_cast<uint32_t> (vocabulary.size() - 1);
        });
}

uint32_t WordChain::weightAt (std::size_t position) const
{
    const auto source = std::upper_bound (sources.begin(), sources.end(), position,
                                          [] (std::size_t p, const Source& s) { return p < s.start; });
    return std::prev (source)->weight;
}

std::optional<WordChain::ContextId> WordChain::findContext (const uint32_t* tokens) const
{
    const auto key = HashIndex::mix (windowHash (tokens, prefixLength));
    for (auto c = std::lower_bound (contextKeys.begin(), contextKeys.end(), key); c != contextKeys.end() && *c == key; ++c)
    {
        const auto context = keyedContexts[static_cast<std::size_t> (c - contextKeys.begin())];
        if (sameWindow (tokens, stream.data() + contextPositions[context], prefixLength))
            return context;
    }
    return std::nullopt;
}

void WordChain::learn (const std::wstring& source, uint32_t weight)
{
    const auto tokens = findTokens (source);
    spacing.learn (source, tokens);
    tablesBuilt = false;
    windowLength = 0;

    // The sentences into the stream, each padded in front and ended by a boundary. A
    // sentence ends after its last end mark and the closing marks behind it (a straight
    // quote closes when the sentence opened one), or at a blank line.
    sources.push_back ({ stream.size(), weight });
    stream.reserve (stream.size() + tokens.size() + tokens.size() / 4 * (prefixLength + 1) + prefixLength + 1);
    bool inSentence = false, ended = false, quoteOpen = false;
    for (const auto& token : tokens)
    {
        const std::wstring_view text (source.data() + token.start, token.length);
        const bool mark = token.kind == TokenKind::mark;
        const bool closes = mark && (isClosingMark (text) || (isStraightQuote (text) && quoteOpen));
        if (inSentence && (token.startsParagraph || (ended && ! closes)))
        {
            stream.push_back (boundary);
            ++numSentences;
            inSentence = ended = quoteOpen = false;
        }
        if (! inSentence)
        {
            stream.insert (stream.end(), prefixLength, boundary);
            inSentence = true;
        }

        stream.push_back (idOf (text, token.kind));
        if (mark && isStraightQuote (text))
            quoteOpen = ! quoteOpen;
        if (mark && endsSentence (text))
            ended = true;
    }
    if (inSentence)
    {
        stream.push_back (boundary);
        ++numSentences;
    }
}

void WordChain::buildTables()
{
    // Every window of a sentence with its follower: a sentence's windows start at its
    // padding and end with the one that the closing boundary follows.
    const auto topPower = power (hashBase, prefixLength - 1);
    std::vector<Window> windows;
    windows.reserve (stream.size());
    for (std::size_t position = 0; position < stream.size(); position += prefixLength + 1)
    {
        auto hash = windowHash (stream.data() + position, prefixLength);
        for (;; ++position)
        {
            const auto follower = stream[position + prefixLength];
            windows.push_back ({ HashIndex::mix (hash), static_cast<uint32_t> (position), follower });
            if (follower == boundary)
                break;
            hash = (hash - (stream[position] + 1) * topPower) * hashBase + follower + 1;
        }
    }

    // Sorting by key brings the windows of each context together, in the order of the
    // stream: a group. Windows that share a key but differ are told apart by their tokens,
    // sorted by them, so that texts made to collide cost a sort, no more.
    sortByKey (windows);
    constexpr uint32_t noGroup = UINT32_MAX;
    std::vector<uint32_t> groupAt (stream.size(), noGroup); // the group of the window at each position ...
    std::vector<uint32_t> windowGroups;                     // ... and of each window, in their order
    windowGroups.reserve (windows.size());
    contextKeys.clear();
    contextKeys.reserve (windows.size());
    auto windowAt = [this] (const Window& w) { return stream.data() + w.position; };
    for (auto run = windows.begin(); run != windows.end();)
    {
        const auto runEnd = std::find_if (run + 1, windows.end(), [&] (const Window& w) { return w.key != run->key; });
        const auto differs = [&] (const Window& w) { return ! sameWindow (windowAt (*run), windowAt (w), prefixLength); };
        const bool mixed = std::any_of (run + 1, runEnd, differs);
        if (mixed)
            std::stable_sort (run, runEnd, [&] (const Window& a, const Window& b) {
                return std::lexicographical_compare (windowAt (a), windowAt (a) + prefixLength, windowAt (b), windowAt (b) + prefixLength);
            });

        while (run != runEnd)
        {
            const auto group = static_cast<uint32_t> (contextKeys.size());
            contextKeys.push_back (run->key);
            const auto first = run;
            do
            {
                groupAt[run->position] = group;
                windowGroups.push_back (group);
            } while (++run != runEnd && (! mixed || sameWindow (windowAt (*first), windowAt (*run), prefixLength)));
        }
    }

    // Contexts are numbered in the order of their first appearance, so that a text that
    // follows its source walks through nearby tables. From here on groupAt holds the
    // context of the window at each position.
    constexpr ContextId unnumbered = UINT32_MAX;
    const auto numContexts = contextKeys.size();
    keyedContexts.assign (numContexts, unnumbered);
    contextPositions.resize (numContexts);
    ContextId numbered = 0;
    for (std::size_t position = 0; position < stream.size(); ++position)
    {
        const auto group = groupAt[position];
        if (group == noGroup)
            continue;
        if (keyedContexts[group] == unnumbered)
        {
            keyedContexts[group] = numbered;
            contextPositions[numbered++] = static_cast<uint32_t> (position);
        }
        groupAt[position] = keyedContexts[group];
    }
    auto& contextAt = groupAt;

    // Each context's followers, counted by the weights of their sources, in the order of
    // their first appearance. A follower is found again through the group that it was last
    // seen in and the slot it took there.
    std::vector<uint32_t> lastGroup (vocabulary.size(), noGroup);
    tableStart.assign (numContexts + 1, 0);
    for (std::size_t i = 0; i < windows.size(); ++i)
        if (std::exchange (lastGroup[windows[i].follower], windowGroups[i]) != windowGroups[i])
            ++tableStart[keyedContexts[windowGroups[i]] + 1];
    for (std::size_t context = 0; context < numContexts; ++context)
        tableStart[context + 1] += tableStart[context];

    const auto numEntries = tableStart.back();
    followers.assign (numEntries, boundary);
    runningCounts.assign (numEntries, 0);
    nextContext.assign (numEntries, 0);
    std::fill (lastGroup.begin(), lastGroup.end(), noGroup);
    std::vector<uint32_t> slotOf (vocabulary.size());
    auto filled = tableStart;
    const bool oneWeight = std::all_of (sources.begin(), sources.end(), [&] (const Source& s) { return s.weight == sources.front().weight; });
    for (std::size_t i = 0; i < windows.size(); ++i)
    {
        const auto& window = windows[i];
        const auto group = windowGroups[i];
        const auto follower = window.follower;
        if (std::exchange (lastGroup[follower], group) != group)
        {
            slotOf[follower] = filled[keyedContexts[group]]++;
            followers[slotOf[follower]] = follower;
            nextContext[slotOf[follower]] = follower == boundary ? 0 : contextAt[window.position + 1];
        }
        runningCounts[slotOf[follower]] += oneWeight ? sources.front().weight : weightAt (window.position);
    }

    for (std::size_t context = 0; context < numContexts; ++context)
        for (auto slot = tableStart[context] + 1; slot < tableStart[context + 1]; ++slot)
            runningCounts[slot] += runningCounts[slot - 1];
    tablesBuilt = true;
}

std::vector<uint32_t> WordChain::drawSentence (std::vector<uint32_t> sentence, ContextId context, RandomSequence& random,
                                              std::size_t maxWords)
{
    // A guard against chains that rarely reach a sentence end.
    constexpr std::size_t longestSentence = 100000;

    auto words = static_cast<std::size_t> (std::count_if (sentence.begin(), sentence.end(), [this] (uint32_t id) { return isWord (id); }));
    while (words < maxWords && sentence.size() < longestSentence)
    {
        const auto* begin = runningCounts.data() + tableStart[context];
        const auto* end = runningCounts.data() + tableStart[context + 1];
        const auto drawn = drawBelow (end[-1], random);
        const auto chosen = static_cast<std::size_t> (std::upper_bound (begin, end, drawn) - runningCounts.data());
        if (followers[chosen] == boundary)
            break;
        sentence.push_back (followers[chosen]);
        words += isWord (followers[chosen]) ? 1 : 0;
        context = nextContext[chosen];
    }
    return sentence;
}

void WordChain::collectSourceWindows (std::size_t length)
{
    sourceWindows.clear();
    windowLength = length;
    for (std::size_t i = 0; i + length <= stream.size(); ++i)
        if (std::find (stream.begin() + static_cast<std::ptrdiff_t> (i), stream.begin() + static_cast<std::ptrdiff_t> (i + length), boundary)
            == stream.begin() + static_cast<std::ptrdiff_t> (i + length))
            sourceWindows.push_back (windowHash (stream.data() + i, length));
    std::sort (sourceWindows.begin(), sourceWindows.end());
    sourceWindows.erase (std::unique (sourceWindows.begin(), sourceWindows.end()), sourceWindows.end());
}

std::pair<std::size_t, std::size_t> WordChain::copiedWindows (const std::vector<uint32_t>& sentence, std::size_t length)
{
    if (windowLength != length)
        collectSourceWindows (length);

    std::size_t copied = 0, windows = 0;
    for (std::size_t i = 0; i + length <= sentence.size(); ++i, ++windows)
        if (std::binary_search (sourceWindows.begin(), sourceWindows.end(), windowHash (sentence.data() + i, length)))
            ++copied;
    return { copied, windows };
}

bool WordChain::startsASentence (const std::vector<uint32_t>& words) const
{
    for (std::size_t i = prefixLength; i + words.size() <= stream.size(); ++i)
        if (stream[i - 1] == boundary && stream[i] != boundary
            && std::equal (words.begin(), words.end(), stream.begin() + static_cast<std::ptrdiff_t> (i)))
            return true;
    return false;
}

WordChain::Generated WordChain::generate (const Options& options, RandomSequence& random)
{
    // Words cannot be counted out of a source of marks alone.
    Generated generated;
    const bool bySentences = options.sentences > 0;
    const bool hasWords = std::any_of (vocabulary.begin() + 1, vocabulary.end(), [] (const WordToken& token) { return token.kind != TokenKind::mark; });
    if (numSentences == 0 || (! bySentences && (options.words == 0 || ! hasWords)))
        return generated;
    if (! tablesBuilt)
        buildTables();

    // The start words, which some source sentence must begin with.
    std::vector<uint32_t> start;
    bool known = true;
    for (const auto& token : tokenise (options.start))
    {
        const auto id = tokenIndex.find (HashIndex::mix (textHash (token.text)),
                                         [&] (uint32_t candidate) { return vocabulary[candidate].text == token.text; });
        known = known && id.has_value();
        start.push_back (id.value_or (boundary));
    }
    if (! known || ! startsASentence (start))
        throw std::invalid_argument ("no sentence of the source starts with \"" + toUtf8 (options.start) + "\"");

    std::vector<uint32_t> padded (prefixLength, boundary);
    padded.insert (padded.end(), start.begin(), start.end());
    const auto sentenceStart = *findContext (padded.data());
    const auto startContext = *findContext (padded.data() + padded.size() - prefixLength);

    std::size_t words = 0, sentences = 0;
    while (bySentences ? sentences < options.sentences : words < options.words)
    {
        const auto first = sentences == 0 ? start : std::vector<uint32_t>();
        const auto context = sentences == 0 ? startContext : sentenceStart;
        const auto limit = bySentences ? SIZE_MAX : options.words - words;

        auto sentence = drawSentence (first, context, random, limit);
        if (options.maxCopy)
        {
            // Redrawn while it copies too much; the one with the smallest share of copied
            // runs is kept (the earliest of equals), so that short sentences are not favoured.
            // Where words are counted, a sentence with words goes before one of marks alone,
            // which adds none: else a source whose wordless sentences copy least never ends.
            const auto length = *options.maxCopy + 1;
            const auto hasWords = [this] (const std::vector<uint32_t>& drawn) {
                return std::any_of (drawn.begin(), drawn.end(), [this] (uint32_t id) { return isWord (id); });
            };
            auto copied = copiedWindows (sentence, length);
            auto keptHasWords = hasWords (sentence);
            for (int tries = 1; copied.first > 0 && tries < maxCopyTries; ++tries)
            {
                auto another = drawSentence (first, context, random, limit);
                const auto anotherCopied = copiedWindows (another, length);
                const auto anotherHasWords = hasWords (another);
                const bool better = ! bySentences && anotherHasWords != keptHasWords
                                        ? anotherHasWords
                                        : anotherCopied.first * copied.second < copied.first * anotherCopied.second;
                if (better)
                {
                    sentence = std::move (another);
                    copied = anotherCopied;
                    keptHasWords = anotherHasWords;
                }
            }
            if (copied.first > 0)
                ++generated.overlongCopies;
        }

        for (const auto id : sentence)
        {
            if (! bySentences && words == options.words)
                break;
            generated.tokens.push_back (id);
            words += isWord (id) ? 1 : 0;
        }
        ++sentences;
    }

    std::vector<const WordToken*> tokens;
    tokens.reserve (generated.tokens.size());
    for (const auto id : generated.tokens)
        tokens.push_back (&vocabulary[id]);
    generated.text = spacing.join (tokens);
    return generated;
}

std::size_t WordChain::copiedTokens (const std::vector<uint32_t>& tokens) const
{
    // WordToken ids as characters: the longest common run of two id sequences.
    const std::wstring source (stream.begin(), stream.end());
    const std::wstring text (tokens.begin(), tokens.end());
    return longestCopiedPassage (source, text);
}

} // namespace scrivola
