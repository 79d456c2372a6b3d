#include "engines/markov/MarkovChain.h"

#include <algorithm>

namespace scrivola
{

namespace
{
// Base of the polynomial hash of a prefix; odd, so rolling it loses no bits.
constexpr uint64_t hashBase = 0x100000001b3ULL;

uint64_t pairKey (uint32_t prefix, wchar_t character)
{
    return (static_cast<uint64_t> (prefix) << 32) | static_cast<uint32_t> (character);
}

// Prefixes are short: a plain loop beats a library call.
bool samePrefix (const wchar_t* a, const wchar_t* b, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

MarkovChain::MarkovChain (std::size_t length) : prefixLength (length) {}

uint64_t MarkovChain::hashOf (const wchar_t* prefix) const
{
    uint64_t hash = 0;
    for (std::size_t i = 0; i < prefixLength; ++i)
        hash = hash * hashBase + static_cast<uint32_t> (prefix[i]);
    return hash;
}

MarkovChain::PrefixId MarkovChain::findOrAddPrefix (std::size_t position, uint64_t hash)
{
    const auto* text = source.data();
    return prefixIndex.findOrInsert (
        HashIndex::mix (hash),
        [&] (uint32_t id) { return samePrefix (text + firstPositions[id], text + position, prefixLength); },
        [&] {
            firstPositions.push_back (static_cast<uint32_t> (position));
            return static_cast<PrefixId> (firstPositions.size() - 1);
        });
}

void MarkovChain::learn (const std::wstring& text)
{
    source = text;
    prefixIndex.clear();
    firstPositions.clear();
    numTables = 0;
    deadEndLookedUp = false;
    tableStart.clear();
    followers.clear();
    runningCounts.clear();
    nextPrefix.clear();

    // Only windows of prefixLength + 1 characters count; the text does not wrap around.
    if (prefixLength == 0 || source.size() <= prefixLength)
        return;

    // The (prefix, follower) pairs in order of first appearance, with their counts. Each
    // prefix's first pair is found through firstPairs; only the later ones go into the
    // hash index. Long prefixes mostly have a single follower, so the index stays small.
    struct Pair
    {
        PrefixId prefix;
        wchar_t character;
        int32_t count;
        PrefixId next;
    };
    constexpr uint32_t noPair = UINT32_MAX;
    std::vector<Pair> pairs;
    std::vector<uint32_t> firstPairs;
    HashIndex pairIndex;

    // The rolling hash drops the oldest character's term, shifts, and adds the new character.
    uint64_t topPower = 1;
    for (std::size_t i = 1; i < prefixLength; ++i)
        topPower *= hashBase;

    // At most one prefix and one pair per position. Reserving touches no memory yet,
    // and spares large sources the copies of growing.
    const auto lastStart = source.size() - prefixLength;
    firstPositions.reserve (lastStart + 1);
    firstPairs.reserve (lastStart + 1);
    pairs.reserve (lastStart);

    uint64_t hash = hashOf (source.data());
    auto prefix = findOrAddPrefix (0, hash);
    firstPairs.push_back (noPair);

    for (std::size_t i = 0; i < lastStart; ++i)
    {
        const auto follower = source[i + prefixLength];
        hash = (hash - static_cast<uint32_t> (source[i]) * topPower) * hashBase + static_cast<uint32_t> (follower);
        const auto next = findOrAddPrefix (i + 1, hash);
        if (firstPairs.size() < firstPositions.size())
            firstPairs.push_back (noPair);

        auto addPair = [&] {
            pairs.push_back ({ prefix, follower, 0, next });
            return static_cast<uint32_t> (pairs.size() - 1);
        };

        auto& first = firstPairs[prefix];
        uint32_t pair;
        if (first == noPair)
            pair = first = addPair();
        else if (pairs[first].character == follower)
            pair = first;
        else
            pair = pairIndex.findOrInsert (
                HashIndex::mix (pairKey (prefix, follower)),
                [&] (uint32_t candidate) { return pairs[candidate].prefix == prefix && pairs[candidate].character == follower; },
                addPair);

        ++pairs[pair].count;
        prefix = next;
    }

    // The last prefix of the source has no follower unless it also occurs earlier.
    const auto numPrefixes = firstPositions.size();
    numTables = numPrefixes - (firstPositions.back() == lastStart ? 1 : 0);

    // Lay the tables out one after another, each in order of first appearance.
    tableStart.assign (numPrefixes + 1, 0);
    for (const auto& pair : pairs)
        ++tableStart[pair.prefix + 1];
    for (std::size_t i = 0; i < numPrefixes; ++i)
        tableStart[i + 1] += tableStart[i];

    followers.resize (pairs.size());
    runningCounts.resize (pairs.size());
    nextPrefix.resize (pairs.size());
    std::vector<uint32_t> filled (tableStart.begin(), tableStart.end() - 1);

    for (const auto& pair : pairs)
    {
        const auto slot = filled[pair.prefix]++;
        followers[slot] = pair.character;
        runningCounts[slot] = pair.count + (slot > tableStart[pair.prefix] ? runningCounts[slot - 1] : 0);
        nextPrefix[slot] = pair.next;
    }
}

MarkovChain::PrefixId MarkovChain::randomPrefix (RandomSequence& random)
{
    // Once looked up, the dead end is one more entry to draw from (and to reject).
    const auto entries = numTables + (deadEndLookedUp ? 1 : 0);
    return static_cast<PrefixId> (random.nextIndex (entries));
}

std::wstring MarkovChain::generate (std::size_t length, RandomSequence& random)
{
    std::wstring result;

    if (prefixLength == 0)
    {
        if (source.empty())
            return result;

        result.reserve (length);
        for (std::size_t i = 0; i < length; ++i)
            result += source[random.nextIndex (source.size())];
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

        const auto* begin = runningCounts.data() + tableStart[prefix];
        const auto* end = runningCounts.data() + tableStart[prefix + 1];
        const auto c = static_cast<int32_t> (random.nextIndex (static_cast<std::size_t> (end[-1])));

        // The first entry whose running count exceeds c: each character with probability count / total.
        const auto chosen = static_cast<std::size_t> (std::upper_bound (begin, end, c) - runningCounts.data());
        result += followers[chosen];
        prefix = nextPrefix[chosen];
    }

    return result;
}

std::optional<MarkovProbTable> MarkovChain::findTable (const std::wstring& prefix) const
{
    if (prefixLength == 0 || prefix.size() != prefixLength)
        return std::nullopt;

    const auto id = prefixIndex.find (HashIndex::mix (hashOf (prefix.data())), [&] (uint32_t candidate) {
        return samePrefix (source.data() + firstPositions[candidate], prefix.data(), prefixLength);
    });

    if (! id || *id >= numTables)
        return std::nullopt;

    MarkovProbTable table;
    int32_t previous = 0;
    for (auto i = tableStart[*id]; i < tableStart[*id + 1]; ++i)
    {
        table.counts.emplace_back (followers[i], runningCounts[i] - previous);
        previous = runningCounts[i];
    }
    table.total = previous;
    return table;
}

} // namespace scrivola
