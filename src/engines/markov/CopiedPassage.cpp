#include "engines/markov/CopiedPassage.h"

#include "engines/markov/SuffixArray.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace scrivola
{

namespace
{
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
} // namespace

// The longest common substring of source and text is the longest common beginning
// of a suffix of the text and a suffix of the source. In the sorted suffixes of the
// joined string, the source suffix with the longest common beginning with a text
// suffix is its nearest source suffix before or after it. Going through the text in
// order, each of those lengths is at least the one before it less one (as in Kasai's
// method), so all of them together take time linear in the text.
std::size_t longestCopiedPassage (const std::wstring& source, const std::wstring& text)
{
    if (source.empty() || text.empty())
        return 0;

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

} // namespace scrivola
