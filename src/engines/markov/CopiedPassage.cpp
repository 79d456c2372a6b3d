#include "engines/markov/CopiedPassage.h"

#include "core/TextConversion.h"
#include "engines/markov/SuffixArray.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace scrivola
{

namespace
{
// An open-addressing table from (state, character) to a target state.
class EdgeTable
{
public:
    int find (std::uint64_t key) const
    {
        if (keys.empty())
            return -1;
        for (auto slot = slotOf (key); ; slot = (slot + 1) & (keys.size() - 1))
        {
            if (keys[slot] == key)
                return targets[slot];
            if (keys[slot] == emptyKey)
                return -1;
        }
    }

    void set (std::uint64_t key, int target)
    {
        if ((used + 1) * 2 > keys.size())
            grow();
        for (auto slot = slotOf (key); ; slot = (slot + 1) & (keys.size() - 1))
        {
            if (keys[slot] == emptyKey)
                ++used;
            if (keys[slot] == emptyKey || keys[slot] == key)
            {
                keys[slot] = key;
                targets[slot] = target;
                return;
            }
        }
    }

private:
    static constexpr std::uint64_t emptyKey = ~std::uint64_t (0);

    std::size_t slotOf (std::uint64_t key) const
    {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdULL;
        key ^= key >> 33;
        return static_cast<std::size_t> (key) & (keys.size() - 1);
    }

    void grow()
    {
        std::vector<std::uint64_t> oldKeys (std::max<std::size_t> (64, keys.size() * 2), emptyKey);
        std::vector<int> oldTargets (oldKeys.size());
        oldKeys.swap (keys);
        oldTargets.swap (targets);
        used = 0;
        for (std::size_t i = 0; i < oldKeys.size(); ++i)
            if (oldKeys[i] != emptyKey)
                set (oldKeys[i], oldTargets[i]);
    }

    std::vector<std::uint64_t> keys;
    std::vector<int> targets;
    std::size_t used = 0;
};

// One state of the automaton, with the head of its list of edges: kept together,
// so that following a suffix link touches one place in memory.
struct State
{
    int length = 0;     // the longest substring that ends in this state
    int link = -1;      // the suffix link
    int firstEdge = -1; // the head of the state's list of edges
    int edgeCount = 0;  // beyond maxListLength the edges are looked up in the table
};

// The transitions of all states. Most states have one or two, kept in a short
// list of edges made in order, so a walk stays in nearby memory; a state that
// gathers many (those of short, common contexts) moves them to a hash table.
class Transitions
{
public:
    Transitions (std::vector<State>& automatonStates, std::size_t expectedStates)
        : states (automatonStates)
    {
        edges.reserve (expectedStates * 3 / 2);
    }

    int find (int state, wchar_t c) const
    {
        const auto& list = states[static_cast<std::size_t> (state)];
        if (list.edgeCount > maxListLength)
            return table.find (key (state, c));
        for (int e = list.firstEdge; e != -1; e = edges[static_cast<std::size_t> (e)].next)
            if (edges[static_cast<std::size_t> (e)].c == c)
                return edges[static_cast<std::size_t> (e)].target;
        return -1;
    }

    void set (int state, wchar_t c, int target)
    {
        auto& list = states[static_cast<std::size_t> (state)];
        if (list.edgeCount > maxListLength)
        {
            table.set (key (state, c), target);
            return;
        }
        for (int e = list.firstEdge; e != -1; e = edges[static_cast<std::size_t> (e)].next)
            if (edges[static_cast<std::size_t> (e)].c == c)
            {
                edges[static_cast<std::size_t> (e)].target = target;
                return;
            }

        edges.push_back ({ c, target, list.firstEdge });
        list.firstEdge = static_cast<int> (edges.size()) - 1;
        if (++list.edgeCount > maxListLength)
            for (int e = list.firstEdge; e != -1; e = edges[static_cast<std::size_t> (e)].next)
                table.set (key (state, edges[static_cast<std::size_t> (e)].c), edges[static_cast<std::size_t> (e)].target);
    }

    /** Gives the clone, a new state, every transition of the original. */
    void copy (int from, int to)
    {
        const auto list = states[static_cast<std::size_t> (from)];
        if (list.edgeCount > maxListLength)
        {
            // Rare: the edges are found through the list, which stays as it was.
            for (int e = list.firstEdge; e != -1; e = edges[static_cast<std::size_t> (e)].next)
                set (to, edges[static_cast<std::size_t> (e)].c, table.find (key (from, edges[static_cast<std::size_t> (e)].c)));
            return;
        }
        for (int e = list.firstEdge; e != -1; e = edges[static_cast<std::size_t> (e)].next)
            set (to, edges[static_cast<std::size_t> (e)].c, edges[static_cast<std::size_t> (e)].target);
    }

private:
    // Beyond this many edges a state's list is slower than the table.
    static constexpr int maxListLength = 4;

    static std::uint64_t key (int state, wchar_t c)
    {
        return (static_cast<std::uint64_t> (state) << 32) | static_cast<std::uint32_t> (c);
    }

    struct Edge
    {
        wchar_t c;
        int target;
        int next; // the state's next edge, or -1
    };

    std::vector<State>& states;
    std::vector<Edge> edges;
    EdgeTable table;
};

/** The longest common substring through the suffix automaton of indexed, with the
    characters that forEachWalked gives, one call each, streamed through it: about 70
    bytes for each character of indexed, nothing for the walked ones. */
template <typename ForEachWalked>
std::size_t longestCommonByAutomaton (const std::wstring& indexed, ForEachWalked&& forEachWalked)
{
    // Every substring of indexed is a path from state 0.
    std::vector<State> states (1);
    states.reserve (2 * indexed.size() + 1);
    Transitions next (states, 2 * indexed.size() + 1);
    int last = 0;

    for (const auto c : indexed)
    {
        const int current = static_cast<int> (states.size());
        states.push_back ({ states[static_cast<std::size_t> (last)].length + 1, -1 });

        int p = last;
        while (p != -1 && next.find (p, c) < 0)
        {
            next.set (p, c, current);
            p = states[static_cast<std::size_t> (p)].link;
        }

        if (p == -1)
        {
            states[static_cast<std::size_t> (current)].link = 0;
        }
        else
        {
            const int q = next.find (p, c);
            if (states[static_cast<std::size_t> (p)].length + 1 == states[static_cast<std::size_t> (q)].length)
            {
                states[static_cast<std::size_t> (current)].link = q;
            }
            else
            {
                const int clone = static_cast<int> (states.size());
                states.push_back ({ states[static_cast<std::size_t> (p)].length + 1, states[static_cast<std::size_t> (q)].link });
                next.copy (q, clone);
                while (p != -1 && next.find (p, c) == q)
                {
                    next.set (p, c, clone);
                    p = states[static_cast<std::size_t> (p)].link;
                }
                states[static_cast<std::size_t> (q)].link = clone;
                states[static_cast<std::size_t> (current)].link = clone;
            }
        }
        last = current;
    }

    // Walk through the automaton, shortening the match on a mismatch.
    std::size_t longest = 0;
    int state = 0, matched = 0;
    forEachWalked ([&] (wchar_t c)
    {
        while (state != 0 && next.find (state, c) < 0)
        {
            state = states[static_cast<std::size_t> (state)].link;
            matched = states[static_cast<std::size_t> (state)].length;
        }
        if (const int target = next.find (state, c); target >= 0)
        {
            state = target;
            ++matched;
        }
        longest = std::max (longest, static_cast<std::size_t> (matched));
    });
    return longest;
}

// The joined string is the source, a separator, the text and an end: characters
// become symbols from 2 up, the separator 1 and the end 0, found nowhere else, so
// that no common beginning of two suffixes runs past either.
constexpr std::uint32_t endSymbol = 0, separatorSymbol = 1, firstCharacterSymbol = 2;
constexpr std::uint32_t largestCodePoint = 0x10FFFF;

/** The joined string as symbols, and the size of their alphabet. */
std::vector<std::uint32_t> joinedSymbols (const std::wstring& source, const std::wstring& text, std::uint32_t& alphabetSize)
{
    // Characters beyond the code points are numbered in order instead, which keeps
    // the alphabet small; only equality matters here, not the order of characters.
    const auto isCodePoint = [] (wchar_t c) { return static_cast<std::uint32_t> (c) <= largestCodePoint; };
    std::vector<wchar_t> distinct;
    if (! std::all_of (source.begin(), source.end(), isCodePoint) || ! std::all_of (text.begin(), text.end(), isCodePoint))
    {
        distinct.assign (source.begin(), source.end());
        distinct.insert (distinct.end(), text.begin(), text.end());
        std::sort (distinct.begin(), distinct.end());
        distinct.erase (std::unique (distinct.begin(), distinct.end()), distinct.end());
    }
    const auto symbolOf = [&distinct] (wchar_t c) {
        const auto number = distinct.empty() ? static_cast<std::uint32_t> (c)
                                              : static_cast<std::uint32_t> (std::lower_bound (distinct.begin(), distinct.end(), c) - distinct.begin());
        return number + firstCharacterSymbol;
    };

    std::vector<std::uint32_t> symbols;
    symbols.reserve (source.size() + text.size() + 2);
    for (const auto c : source)
        symbols.push_back (symbolOf (c));
    symbols.push_back (separatorSymbol);
    for (const auto c : text)
        symbols.push_back (symbolOf (c));
    symbols.push_back (endSymbol);

    alphabetSize = *std::max_element (symbols.begin(), symbols.end()) + 1;
    return symbols;
}

/** The longest common substring through the suffix array of both: about 9 bytes for
    each character of either.

    The longest common substring of source and text is the longest common beginning
    of a suffix of the text and a suffix of the source. In the sorted suffixes of the
    joined string, the source suffix with the longest common beginning with a text
    suffix is its nearest source suffix before or after it. Going through the text in
    order, each of those lengths is at least the one before it less one (as in Kasai's
    method), so all of them together take time linear in the text. */
std::size_t longestCommonBySuffixArray (const std::wstring& source, const std::wstring& text)
{
    std::uint32_t alphabetSize = 0;
    const auto symbols = joinedSymbols (source, text, alphabetSize);
    const auto textStart = source.size() + 1;
    constexpr std::int32_t none = -1;

    // For each text suffix, the nearest source suffix before and after it in order.
    std::vector<std::int32_t> sourceBefore (text.size(), none), sourceAfter (text.size(), none);
    {
        const auto suffixes = makeSuffixArray (symbols, alphabetSize);
        const auto isText = [&] (std::size_t p) { return p >= textStart && p + 1 < symbols.size(); };

        std::int32_t nearest = none;
        for (const auto p : suffixes)
            if (static_cast<std::size_t> (p) < source.size())
                nearest = p;
            else if (isText (static_cast<std::size_t> (p)))
                sourceBefore[static_cast<std::size_t> (p) - textStart] = nearest;

        nearest = none;
        for (auto s = suffixes.rbegin(); s != suffixes.rend(); ++s)
            if (static_cast<std::size_t> (*s) < source.size())
                nearest = *s;
            else if (isText (static_cast<std::size_t> (*s)))
                sourceAfter[static_cast<std::size_t> (*s) - textStart] = nearest;
    }

    // The length in common from a known part on; the separator and the end stop it.
    const auto commonLength = [&] (std::size_t sourcePosition, std::size_t textPosition, std::size_t known) {
        while (symbols[sourcePosition + known] == symbols[textPosition + known])
            ++known;
        return known;
    };

    std::size_t longest = 0, withBefore = 0, withAfter = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        withBefore = sourceBefore[i] == none ? 0 : commonLength (static_cast<std::size_t> (sourceBefore[i]), textStart + i, withBefore);
        withAfter = sourceAfter[i] == none ? 0 : commonLength (static_cast<std::size_t> (sourceAfter[i]), textStart + i, withAfter);
        longest = std::max ({ longest, withBefore, withAfter });
        withBefore -= withBefore > 0 ? 1 : 0;
        withAfter -= withAfter > 0 ? 1 : 0;
    }
    return longest;
}
} // namespace

// A text much shorter than its source, as generated texts mostly are, is held in an
// automaton that stays in the cache while the source streams through it; beyond an
// eighth of the source, the suffix array of both takes less memory.
constexpr std::size_t automatonShare = 8;

std::size_t longestCopiedPassage (const std::wstring& source, const std::wstring& text)
{
    if (source.empty() || text.empty())
        return 0;

    if (text.size() <= source.size() / automatonShare)
        return longestCommonByAutomaton (text, [&source] (auto&& walk) {
            for (const auto c : source)
                walk (c);
        });
    return longestCommonBySuffixArray (source, text);
}

std::size_t longestCopiedPassage (const std::string& sourceUtf8, const std::wstring& text)
{
    if (sourceUtf8.empty() || text.empty())
        return 0;

    // The usual case, a text much shorter than its source, decodes the source as it
    // streams through the text's automaton: a long source is never held decoded.
    if (text.size() <= countCodePoints (sourceUtf8) / automatonShare)
        return longestCommonByAutomaton (text, [&sourceUtf8] (auto&& walk) {
            Utf8Decoder decoder (sourceUtf8);
            for (char32_t c = 0; decoder.next (c);)
                walk (static_cast<wchar_t> (c));
        });
    return longestCommonBySuffixArray (toWide (sourceUtf8), text);
}

} // namespace scrivola