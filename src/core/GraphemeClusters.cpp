/*
 * Finds where extended grapheme clusters end in wide text. Each code point maps to one properties
 * byte, taken from a 256-entry table for Latin-1 or found by binary search of the sorted range
 * table. clusterLength walks forward from a position, deciding for each neighbouring pair whether
 * it joins. It carries a little state for the rules that look further back. GraphemeClusters calls
 * it repeatedly to record where every cluster starts.
 */
#include "core/GraphemeClusters.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace scrivola
{

namespace
{
enum Break : uint8_t
{
    other, cr, lf, control, extend, zwj, regionalIndicator, prepend, spacingMark, hangulL, hangulV, hangulT, hangulLV, hangulLVT
};

enum Conjunct : uint8_t
{
    notConjunct, linker, consonant, conjunctExtend
};

// One range of code points, from first up to the next row's first, all sharing one properties
// byte; the rows must ascend by first.
struct Row
{
    char32_t first;
    uint8_t properties;
};

constexpr Row rows[] = {
#include "core/GraphemeTables.inc"
};

// Latin-1 is looked up directly: most texts are mostly in it.
const std::array<uint8_t, 256> latin1 = [] {
    std::array<uint8_t, 256> table {};
    std::size_t row = 0;
    for (char32_t c = 0; c < 256; ++c)
    {
        // Since c only grows, row only moves forward, so the table is filled in one pass over the
        // leading rows.
        while (rows[row + 1].first <= c)
            ++row;
        table[c] = rows[row].properties;
    }
    return table;
}();

// For code 256 and above, upper_bound finds the first row starting beyond the code, and the row
// before it covers the code: with rows starting at 0, 300 and 400, code 350 stops at 400 and takes
// the row of 300.
uint8_t propertiesOf (wchar_t c)
{
    const auto code = static_cast<char32_t> (c);
    if (code < 256)
        return latin1[code];
    const auto after = std::upper_bound (std::begin (rows), std::end (rows), code,
                                         [] (char32_t value, const Row& row) { return value < row.first; });
    return std::prev (after)->properties;
}

// The properties byte holds the break property in bits 0 to 3, the pictographic flag in bit 4 and
// the conjunct class in bits 5 to 7.
Break breakOf (uint8_t properties)       { return static_cast<Break> (properties & 15); }
bool isPictographic (uint8_t properties) { return (properties & 16) != 0; }
Conjunct conjunctOf (uint8_t properties) { return static_cast<Conjunct> (properties >> 5); }

bool isControl (Break b) { return b == cr || b == lf || b == control; }

} // namespace

// Counts the elements from position to the end of its cluster: at least 1 inside the text, 0 at or
// past its end.
std::size_t clusterLength (std::wstring_view text, std::size_t position)
{
    if (position >= text.size())
        return 0;

    auto previous = propertiesOf (text[position]);
    // What the cluster has seen so far, for the rules that look further back than one code point.
    bool emojiThenExtends = isPictographic (previous); // ends in an emoji followed by nothing but Extend
    bool zwjAfterEmoji = false;                        // ends in such a run and a ZWJ: it joins a next emoji
    // An odd count means the last regional indicator is unpaired: of three in a row, the second
    // joins the first (count 1), and the third starts a new cluster (count 2).
    std::size_t regionalIndicators = breakOf (previous) == regionalIndicator ? 1 : 0;
    int conjunctState = conjunctOf (previous) == consonant ? 1 : 0; // 1: a consonant; 2: and a linker after it

    std::size_t end = position + 1;
    for (; end < text.size(); ++end)
    {
        const auto current = propertiesOf (text[end]);
        const auto before = breakOf (previous), after = breakOf (current);

        // The rules are tried in order and the first that matches decides; CR then LF is tested
        // before controls break everything.
        const bool joins = [&] {
            if (before == cr && after == lf)
                return true;
            if (isControl (before) || isControl (after))
                return false;
            if (before == hangulL && (after == hangulL || after == hangulV || after == hangulLV || after == hangulLVT))
                return true;
            if ((before == hangulLV || before == hangulV) && (after == hangulV || after == hangulT))
                return true;
            if ((before == hangulLVT || before == hangulT) && after == hangulT)
                return true;
            if (after == extend || after == zwj || after == spacingMark || before == prepend)
                return true;
            if (conjunctState == 2 && conjunctOf (current) == consonant)
                return true;
            if (zwjAfterEmoji && isPictographic (current))
                return true;
            return before == regionalIndicator && after == regionalIndicator && regionalIndicators % 2 == 1;
        }();
        if (! joins)
            break;

        if (after == regionalIndicator)
            ++regionalIndicators;
        // Updated before emojiThenExtends, so it sees the run as it stood before this code point.
        zwjAfterEmoji = after == zwj && emojiThenExtends;
        emojiThenExtends = isPictographic (current) || (emojiThenExtends && after == extend);

        // A consonant starts a run, a linker after it arms the run, conjunct extenders leave it as
        // it is, and anything else resets it.
        switch (conjunctOf (current))
        {
            case consonant:      conjunctState = 1; break;
            case linker:         conjunctState = conjunctState > 0 ? 2 : 0; break;
            case conjunctExtend: break;
            case notConjunct:    conjunctState = 0; break;
        }
        previous = current;
    }
    return end - position;
}

bool isCombiningMark (wchar_t c)
{
    const auto b = breakOf (propertiesOf (c));
    return b == extend || b == zwj || b == spacingMark;
}

// starts gets each cluster's first index plus text.size() at the end, so cluster i spans starts[i]
// up to starts[i+1]; every cluster has at least one element, so size + 1 entries suffice.
GraphemeClusters::GraphemeClusters (std::wstring_view t) : text (t)
{
    starts.reserve (text.size() + 1);
    for (std::size_t position = 0; position < text.size(); position += clusterLength (text, position))
        starts.push_back (static_cast<uint32_t> (position));
    starts.push_back (static_cast<uint32_t> (text.size()));
}

} // namespace scrivola
