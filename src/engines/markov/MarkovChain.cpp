#include "engines/markov/MarkovChain.h"

#include "core/TextConversion.h"
#include "engines/markov/HashIndex.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace scrivola
{

namespace
{
// Numbers the distinct characters of a text in order of first appearance.
class CharacterNumbers
{
public:
    void note (wchar_t c)
    {
        if (find (c) == none)
            add (c);
    }

    uint32_t numberOf (wchar_t c) const { return find (c); }
    std::vector<wchar_t> takeAlphabet() { return std::move (alphabet); }
    std::size_t size() const { return alphabet.size(); }

private:
    static constexpr uint32_t none = UINT32_MAX;
    static constexpr uint32_t directRange = 0x10000; // characters below it are looked up in an array

    uint32_t find (wchar_t c) const
    {
        const auto code = static_cast<uint32_t> (c);
        if (code < directRange)
            return direct[code];
        const auto found = beyond.find (code);
        return found == beyond.end() ? none : found->second;
    }

    void add (wchar_t c)
    {
        const auto code = static_cast<uint32_t> (c);
        const auto number = static_cast<uint32_t> (alphabet.size());
        if (code < directRange)
            direct[code] = number;
        else
            beyond.emplace (code, number);
        alphabet.push_back (c);
    }

    std::vector<uint32_t> direct = std::vector<uint32_t> (directRange, none);
    std::unordered_map<uint32_t, uint32_t> beyond;
    std::vector<wchar_t> alphabet;
};

// Base of the polynomial hash of a prefix; odd, so rolling it loses no bits.
constexpr uint64_t hashBase = 0x100000001b3ULL;

/** The first occurrence of each prefix of a text, found through an open-addressing
    hash table of positions, four bytes a slot, at most three quarters full. A slot
    holds the position plus one (0 when empty) and, in the bits the positions leave
    free, a few bits of the hash, which spare most comparisons of prefixes that only
    share a slot. */
template <typename Symbol>
class FirstOccurrences
{
public:
    FirstOccurrences (const Symbol* text, std::size_t prefixLength, std::size_t lastStart)
        : text (text), prefixLength (prefixLength), largestSize ((lastStart + 1) / 3 * 4 + initialSize)
    {
        while (positionBits < 32 && (uint64_t (1) << positionBits) <= lastStart + 1)
            ++positionBits;
        // Growing hashes every prefix anew; long prefixes are nearly all distinct anyway.
        resize (prefixLength > longPrefix ? largestSize : initialSize);
    }

    uint64_t hashAt (std::size_t position) const
    {
        uint64_t hash = 0;
        for (std::size_t i = 0; i < prefixLength; ++i)
            hash = hash * hashBase + text[position + i];
        return hash;
    }

    /** Fetches the slot that a lookup of this hash reads first. */
    void prefetchSlot (uint64_t hash) const { __builtin_prefetch (&slots[slotOf (spread (hash))]); }

    /** The position in the slot that a lookup of this hash reads first, if any: the
        prefix there is most often the one looked up. */
    std::optional<std::size_t> likelyFirst (uint64_t hash) const
    {
        const auto slot = slots[slotOf (spread (hash))];
        if (slot == 0)
            return std::nullopt;
        return (slot & positionMask()) - 1;
    }

    /** The first position with the same prefix as position (which has this hash);
        position itself when no earlier one has it. */
    std::size_t findOrAdd (std::size_t position, uint64_t hash)
    {
        if ((used + 1) * 4 > slots.size() * 3)
            resize (std::min (slots.size() * 4, largestSize));

        const auto spreadHash = spread (hash);
        const auto tag = tagOf (spreadHash);
        for (auto i = slotOf (spreadHash);; i = nextSlot (i))
        {
            const auto slot = slots[i];
            if (slot == 0)
            {
                slots[i] = tag | static_cast<uint32_t> (position + 1);
                ++used;
                return position;
            }
            const std::size_t first = (slot & positionMask()) - 1;
            if ((slot & ~positionMask()) == tag && std::equal (text + first, text + first + prefixLength, text + position))
                return first;
        }
    }

private:
    static constexpr std::size_t initialSize = 1024;
    static constexpr std::size_t longPrefix = 16;

    static uint64_t spread (uint64_t hash) { return hash * 0x9e3779b97f4a7c15ULL; }
    // The top bits of the spread hash pick the slot: (hash * size) / 2^32, for a table of any size.
    std::size_t slotOf (uint64_t spreadHash) const { return static_cast<std::size_t> (((spreadHash >> 32) * slots.size()) >> 32); }
    std::size_t nextSlot (std::size_t slot) const { return slot + 1 == slots.size() ? 0 : slot + 1; }
    uint32_t positionMask() const { return positionBits >= 32 ? UINT32_MAX : (uint32_t (1) << positionBits) - 1; }
    uint32_t tagOf (uint64_t spreadHash) const { return static_cast<uint32_t> (spreadHash) & ~positionMask(); }

    void resize (std::size_t size)
    {
        LargeArray<uint32_t> old (size, 0);
        old.swap (slots);
        for (const auto slot : old)
        {
            if (slot == 0)
                continue;
            auto i = slotOf (spread (hashAt ((slot & positionMask()) - 1)));
            while (slots[i] != 0)
                i = nextSlot (i);
            slots[i] = slot;
        }
    }

    const Symbol* text;
    std::size_t prefixLength;
    std::size_t largestSize; // room for every position of the text
    int positionBits = 1;
    LargeArray<uint32_t> slots;
    std::size_t used = 0;
};

} // namespace

MarkovChain::MarkovChain (std::size_t length) : prefixLength (length) {}

void MarkovChain::learn (std::wstring text)
{
    learnCharacters ([&text] (auto&& take) {
        for (const auto c : text)
            take (c);
    }, [&text] { std::wstring().swap (text); });
}

void MarkovChain::learnUtf8 (const std::string& text)
{
    learnCharacters ([&text] (auto&& take) {
        Utf8Decoder decoder (text);
        for (char32_t c; decoder.next (c);)
            take (static_cast<wchar_t> (c));
    }, [] {});
}

template <typename ForEachCharacter, typename Release>
void MarkovChain::learnCharacters (ForEachCharacter forEachCharacter, Release releaseText)
{
    numTables = 0;
    deadEndLookedUp = false;
    tableStart = {};
    prefixAt = {};
    entries = {};
    pairFollowers = {};
    pairCounts = {};
    pairNext = {};
    symbols = {};

    CharacterNumbers numbers;
    std::size_t length = 0;
    forEachCharacter ([&] (wchar_t c) {
        numbers.note (c);
        ++length;
    });
    if (length >= UINT32_MAX)
        throw std::length_error ("too long a source for a Markov chain");

    // The text as the numbers of its characters, in the narrowest type that holds them.
    const auto learnAs = [&] (auto symbolType) {
        using Symbol = decltype (symbolType);
        LargeArray<Symbol> text (length);
        auto* next = text.data();
        forEachCharacter ([&] (wchar_t c) { *next++ = static_cast<Symbol> (numbers.numberOf (c)); });
        releaseText();
        alphabet = numbers.takeAlphabet();
        learnSymbols (std::move (text));
    };
    if (numbers.size() <= 0x100)
        learnAs (uint8_t());
    else if (numbers.size() <= 0x10000)
        learnAs (uint16_t());
    else
        learnAs (uint32_t());
}

template <typename Symbol>
void MarkovChain::learnSymbols (LargeArray<Symbol> text)
{
    buildTables (text);
    symbols = std::move (text);
}

template <typename Symbol>
void MarkovChain::buildTables (const LargeArray<Symbol>& text)
{
    // Only windows of prefixLength + 1 characters count; the text does not wrap around.
    if (prefixLength == 0 || text.size() <= prefixLength)
        return;

    // The prefix at each position, numbered in order of first appearance. Hashes are
    // rolled ahead of the lookups, and the memory a lookup will read is fetched in two
    // steps (its slot, then the prefix in it) while the lookups before it run.
    const auto lastStart = text.size() - prefixLength;
    prefixAt.resize (lastStart + 1);
    PrefixId numPrefixes = 0;
    bool lastIsNew = false;
    {
        FirstOccurrences<Symbol> firstOccurrences (text.data(), prefixLength, lastStart);
        constexpr std::size_t slotAhead = 16, prefixAhead = 8;
        uint64_t hashes[slotAhead];

        uint64_t topPower = 1;
        for (std::size_t i = 1; i < prefixLength; ++i)
            topPower *= hashBase;

        uint64_t aheadHash = firstOccurrences.hashAt (0);
        const auto rollTo = [&] (std::size_t position) {
            if (position > 0)
                aheadHash = (aheadHash - text[position - 1] * topPower) * hashBase + text[position - 1 + prefixLength];
            hashes[position % slotAhead] = aheadHash;
            firstOccurrences.prefetchSlot (aheadHash);
        };
        const auto fetchPrefix = [&] (std::size_t position) {
            if (const auto first = firstOccurrences.likelyFirst (hashes[position % slotAhead]))
                __builtin_prefetch (text.data() + *first);
        };

        for (std::size_t position = 0; position < std::min (slotAhead, lastStart + 1); ++position)
            rollTo (position);

        for (std::size_t position = 0; position <= lastStart; ++position)
        {
            const auto hash = hashes[position % slotAhead];
            if (position + slotAhead <= lastStart)
                rollTo (position + slotAhead);
            if (position + prefixAhead <= lastStart)
                fetchPrefix (position + prefixAhead);

            prefixAt[position] = static_cast<PrefixId> (firstOccurrences.findOrAdd (position, hash));
        }
    }

    // Each position held its prefix's first occurrence; now it gets the prefix's number.
    // Apart from the lookups, these reads of earlier numbers run many at a time.
    for (std::size_t position = 0; position <= lastStart; ++position)
    {
        const auto first = prefixAt[position];
        lastIsNew = first == position;
        prefixAt[position] = lastIsNew ? numPrefixes++ : prefixAt[first];
    }

    // The last prefix of the source has no follower unless it also occurs earlier.
    numTables = numPrefixes - (lastIsNew ? 1 : 0);
    tableStart.assign (numPrefixes + std::size_t (1), 0);
    if (makePairTables (text))
        return;

    // Each entry goes to its prefix's table, in the order of the source: an entry is the
    // position after an occurrence of the prefix, where the prefix that the follower
    // completes begins.
    for (std::size_t position = 0; position < lastStart; ++position)
        ++tableStart[prefixAt[position] + std::size_t (1)];
    for (std::size_t p = 1; p < tableStart.size(); ++p)
        tableStart[p] += tableStart[p - 1];

    entries.resize (lastStart);
    for (std::size_t position = 0; position < lastStart; ++position)
        entries[tableStart[prefixAt[position]]++] = static_cast<uint32_t> (position + 1);

    // Filling moved each start to the next table's: move them back.
    for (auto p = tableStart.size() - 1; p > 0; --p)
        tableStart[p] = tableStart[p - 1];
    tableStart[0] = 0;

    // Within a table, the entries of one follower side by side, the followers in order of
    // first appearance. One follower (most tables of long prefixes) needs no reordering.
    const auto followerOf = [&] (uint32_t entry) { return text[entry + prefixLength - 1]; };
    struct Follower
    {
        Symbol symbol;
        uint32_t start;
    };
    std::vector<Follower> order;
    std::vector<uint32_t> orderOf (alphabet.size(), UINT32_MAX);
    LargeArray<uint32_t> reordered;

    // The followers of the entries some way ahead are fetched while the tables before
    // them are ordered: the entries point all over the source.
    constexpr std::size_t followersAhead = 64;
    std::size_t fetched = 0;

    std::size_t numPairs = 0; // distinct (prefix, follower) pairs
    for (std::size_t p = 0; p < numTables; ++p)
    {
        for (const auto fetchEnd = std::min<std::size_t> (tableStart[p + 1] + followersAhead, lastStart); fetched < fetchEnd; ++fetched)
            __builtin_prefetch (text.data() + entries[fetched] + prefixLength - 1);

        const auto begin = entries.begin() + tableStart[p], end = entries.begin() + tableStart[p + 1];
        ++numPairs;
        if (end - begin == 1)
            continue;
        const auto first = followerOf (*begin);
        if (std::all_of (begin + 1, end, [&] (uint32_t entry) { return followerOf (entry) == first; }))
            continue;

        for (auto entry = begin; entry != end; ++entry)
        {
            auto& index = orderOf[followerOf (*entry)];
            if (index == UINT32_MAX)
            {
                index = static_cast<uint32_t> (order.size());
                order.push_back ({ followerOf (*entry), 0 });
            }
            ++order[index].start;
        }

        uint32_t start = 0;
        for (auto& follower : order)
            start += std::exchange (follower.start, start);

        reordered.resize (static_cast<std::size_t> (end - begin));
        for (auto entry = begin; entry != end; ++entry)
            reordered[order[orderOf[followerOf (*entry)]].start++] = *entry;
        std::copy (reordered.begin(), reordered.end(), begin);

        numPairs += order.size() - 1;
        for (const auto& follower : order)
            orderOf[follower.symbol] = UINT32_MAX;
        order.clear();
    }
}

template <typename Symbol>
bool MarkovChain::makePairTables (const LargeArray<Symbol>& text)
{
    // A pair is a prefix and a follower; the follower also decides the prefix that comes
    // next, so the numbers of two neighbouring prefixes name the pair.
    const auto lastStart = prefixAt.size() - 1;
    const auto mostPairs = lastStart / pairTableShare;
    if (numTables > mostPairs)
        return false;

    struct Pair
    {
        PrefixId prefix, next;
        uint32_t firstEntry; // the position after the pair's first occurrence
        uint32_t count;
    };
    std::vector<Pair> pairs; // in order of first appearance
    HashIndex numbers;
    for (std::size_t position = 0; position < lastStart; ++position)
    {
        const auto prefix = prefixAt[position], next = prefixAt[position + 1];
        const auto number = numbers.findOrInsert (
            HashIndex::mix ((uint64_t (prefix) << 32) | next),
            [&] (uint32_t candidate) { return pairs[candidate].prefix == prefix && pairs[candidate].next == next; },
            [&] {
                pairs.push_back ({ prefix, next, static_cast<uint32_t> (position + 1), 0 });
                return static_cast<uint32_t> (pairs.size() - 1);
            });
        if (pairs.size() > mostPairs)
            return false;
        ++pairs[number].count;
    }

    // Each table's pairs side by side, in order of first appearance within the table, as
    // a draw from the table's entries would meet them.
    for (const auto& pair : pairs)
        ++tableStart[pair.prefix + std::size_t (1)];
    for (std::size_t p = 1; p < tableStart.size(); ++p)
        tableStart[p] += tableStart[p - 1];

    pairFollowers.resize (pairs.size());
    pairCounts.resize (pairs.size());
    pairNext.resize (pairs.size());
    std::vector<uint32_t> filled (tableStart.begin(), tableStart.end() - 1);
    for (const auto& pair : pairs)
    {
        const auto index = filled[pair.prefix]++;
        pairFollowers[index] = alphabet[text[pair.firstEntry + prefixLength - 1]];
        pairCounts[index] = (index == tableStart[pair.prefix] ? 0 : pairCounts[index - 1]) + pair.count;
        pairNext[index] = pair.next;
    }

    prefixAt = {};
    return true;
}

MarkovChain::PrefixId MarkovChain::randomPrefix (RandomSequence& random)
{
    // Once looked up, the dead end is one more entry to draw from (and to reject).
    const auto entries = numTables + (deadEndLookedUp ? 1 : 0);
    return static_cast<PrefixId> (random.nextIndex (entries));
}

std::wstring MarkovChain::generate (std::size_t length, RandomSequence& random)
{
    return std::visit ([&] (const auto& text) { return generateFrom (text, length, random); }, symbols);
}

template <typename Symbol>
std::wstring MarkovChain::generateFrom (const LargeArray<Symbol>& text, std::size_t length, RandomSequence& random)
{
    std::wstring result;

    if (prefixLength == 0)
    {
        if (text.empty())
            return result;

        result.reserve (length);
        for (std::size_t i = 0; i < length; ++i)
            result += alphabet[text[random.nextIndex (text.size())]];
        return result;
    }

    if (numTables == 0)
        return result;

    result.reserve (length);
    auto prefix = randomPrefix (random);

    for (std::size_t i = 0; i < length; ++i)
    {
        // The only prefix without a table is the dead end; its characters are not emitted.
        while (prefix == numTables)
        {
            deadEndLookedUp = true;
            prefix = randomPrefix (random);
        }

        // Each entry is one occurrence of the prefix: drawing one draws each follower
        // with probability count / total, in the order of the followers' first appearance.
        const auto begin = tableStart[prefix], end = tableStart[prefix + 1];
        if (pairCounts.empty())
        {
            const auto next = entries[begin + random.nextIndex (end - begin)];
            result += alphabet[text[next + prefixLength - 1]];
            prefix = prefixAt[next];
        }
        else
        {
            // The first pair whose running count exceeds the draw.
            const auto c = static_cast<uint32_t> (random.nextIndex (pairCounts[end - 1]));
            const auto chosen = static_cast<std::size_t> (std::upper_bound (pairCounts.begin() + begin, pairCounts.begin() + end, c) - pairCounts.begin());
            result += pairFollowers[chosen];
            prefix = pairNext[chosen];
        }
    }

    return result;
}

std::optional<MarkovProbTable> MarkovChain::findTable (const std::wstring& prefix) const
{
    if (prefixLength == 0 || prefix.size() != prefixLength || numTables == 0)
        return std::nullopt;
    return std::visit ([&] (const auto& text) { return findTableIn (text, prefix); }, symbols);
}

template <typename Symbol>
std::optional<MarkovProbTable> MarkovChain::findTableIn (const LargeArray<Symbol>& text, const std::wstring& prefix) const
{
    std::vector<Symbol> wanted;
    for (const auto c : prefix)
    {
        const auto found = std::find (alphabet.begin(), alphabet.end(), c);
        if (found == alphabet.end())
            return std::nullopt;
        wanted.push_back (static_cast<Symbol> (found - alphabet.begin()));
    }

    const auto occurrence = static_cast<std::size_t> (std::search (text.begin(), text.end(), wanted.begin(), wanted.end()) - text.begin());
    if (occurrence == text.size())
        return std::nullopt;

    MarkovProbTable table;
    if (pairCounts.empty())
    {
        const auto id = prefixAt[occurrence];
        if (id >= numTables)
            return std::nullopt;
        for (auto entry = tableStart[id]; entry < tableStart[id + 1]; ++entry)
        {
            const auto c = alphabet[text[entries[entry] + prefixLength - 1]];
            if (table.counts.empty() || table.counts.back().first != c)
                table.counts.emplace_back (c, 0);
            ++table.counts.back().second;
        }
    }
    else
    {
        // The prefix at position 0 is number 0; each step along the source leads to the next.
        PrefixId id = 0;
        for (std::size_t position = 0; position < occurrence; ++position)
            for (auto pair = tableStart[id];; ++pair)
                if (pairFollowers[pair] == alphabet[text[position + prefixLength]])
                {
                    id = pairNext[pair];
                    break;
                }
        if (id >= numTables)
            return std::nullopt;
        for (auto pair = tableStart[id]; pair < tableStart[id + 1]; ++pair)
            table.counts.emplace_back (pairFollowers[pair], static_cast<int32_t> (pairCounts[pair] - (pair > tableStart[id] ? pairCounts[pair - 1] : 0)));
    }
    for (const auto& count : table.counts)
        table.total += count.second;
    return table;
}

} // namespace scrivola
