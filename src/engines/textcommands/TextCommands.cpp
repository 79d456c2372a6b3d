#include "engines/textcommands/TextCommands.h"

#include "core/GraphemeClusters.h"
#include "core/ProgramText.h"
#include "core/Runner.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <iterator>
#include <locale>
#include <stdexcept>
#include <string_view>
#include <type_traits>

namespace scrivola
{

namespace
{

//==============================================================================
// Character classes

/** Membership in a fixed set of characters, with a bit table for the Latin-1 range. */
class CharacterClass
{
public:
    explicit CharacterClass (std::wstring chars) : members (std::move (chars))
    {
        for (auto c : members)
            if (isLatin1 (c))
                latin1[static_cast<std::size_t> (c)] = true;
    }

    bool contains (wchar_t c) const
    {
        return isLatin1 (c) ? latin1[static_cast<std::size_t> (c)] : members.find (c) != std::wstring::npos;
    }

private:
    static bool isLatin1 (wchar_t c) { return c >= 0 && c < 256; }

    std::wstring members;
    std::bitset<256> latin1;
};

// The sound classes cover the Latin letters with the German umlauts and sharp s; y is neither vowel nor consonant.
const CharacterClass vowels (L"aeiouAEIOU\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc");
const CharacterClass consonants (L"bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVXWZ\u00df");
const CharacterClass plosives (L"cbdkptCBDKPT");
const CharacterClass fricatives (L"fsvFSV");
const CharacterClass blanks (L" \t\r\n");
const CharacterClass stretchables (L"aefhilmnorsuy\u00e4\u00f6\u00fcAEFHILMNORSUY\u00c4\u00d6\u00dc");

/** The case mapping and white space of the user's default locale, looked up once. */
const std::ctype<wchar_t>& userCharacterType()
{
    static const std::locale userLocale = [] {
        try
        {
            return std::locale ("");
        }
        catch (const std::runtime_error&)
        {
            return std::locale::classic(); // the environment names a locale the system lacks
        }
    }();
    return std::use_facet<std::ctype<wchar_t>> (userLocale);
}

bool isLineBreak (wchar_t c)
{
    return c == L'\n' || c == L'\r';
}

//==============================================================================
// The characters the commands work on: a text whose clusters are all single code
// points is taken as its code points (std::wstring), any other as its grapheme
// clusters (GraphemeClusters), so that a letter keeps its marks and a flag its pair.

wchar_t baseOf (wchar_t c)                   { return c; }
wchar_t baseOf (std::wstring_view cluster)   { return cluster.front(); }
void append (std::wstring& text, wchar_t c)  { text += c; }
void append (std::wstring& text, std::wstring_view cluster) { text.append (cluster); }

std::wstring_view textOf (const std::wstring& text)         { return text; }
std::wstring_view textOf (const GraphemeClusters& clusters) { return clusters.getText(); }
std::wstring_view span (const std::wstring& text, std::size_t first, std::size_t last) { return std::wstring_view (text).substr (first, last - first); }
std::wstring_view span (const GraphemeClusters& clusters, std::size_t first, std::size_t last) { return clusters.span (first, last); }

// A cluster is a line break or a blank when all its code points are (CR LF is one cluster).
template <typename Test>
bool every (wchar_t c, Test test) { return test (c); }
template <typename Test>
bool every (std::wstring_view cluster, Test test) { return std::all_of (cluster.begin(), cluster.end(), test); }

//==============================================================================
// The commands

void checkLength (std::size_t length)
{
    if (length > TextCommands::maxTextLength)
        throw std::length_error ("the text would be longer than " + std::to_string (TextCommands::maxTextLength)
                                 + " characters");
}

template <typename Units>
std::wstring dup (const Units& units, RandomSequence&)
{
    const auto text = textOf (units);
    checkLength (2 * text.size());
    std::wstring result;
    result.reserve (2 * text.size());
    return result.append (text).append (text);
}

template <typename Units>
std::wstring reverse (const Units& units, RandomSequence&)
{
    if constexpr (std::is_same_v<Units, std::wstring>)
        return { units.rbegin(), units.rend() };

    std::wstring result;
    result.reserve (textOf (units).size());
    for (auto i = units.size(); i > 0; --i)
        append (result, units[i - 1]);
    return result;
}

wchar_t foldGerman (wchar_t c)
{
    switch (c)
    {
        case L'\u00c4': return L'A';
        case L'\u00d6': return L'O';
        case L'\u00dc': return L'U';
        case L'\u00e4': return L'a';
        case L'\u00f6': return L'o';
        case L'\u00fc': return L'u';
        case L'\u00df': return L's';
        default:        return c;
    }
}

// Characters with equal keys (A, a and ä) may end in any order among themselves;
// a cluster's key is that of its first code point.
template <typename Units>
std::wstring sort (const Units& units, RandomSequence&)
{
    const auto& type = userCharacterType();
    std::vector<std::pair<wchar_t, typename Units::value_type>> keyed; // (key, character)
    keyed.reserve (units.size());
    for (auto c : units)
        keyed.emplace_back (type.tolower (foldGerman (baseOf (c))), c);

    std::sort (keyed.begin(), keyed.end());

    std::wstring result;
    result.reserve (textOf (units).size());
    for (const auto& k : keyed)
        append (result, k.second);
    return result;
}

// About one character in seven is followed by a torn-in character and repeated, and
// about one in seven is preceded by one; line breaks are copied and never torn in.
template <typename Units>
std::wstring rip (const Units& units, RandomSequence& random)
{
    const auto size = textOf (units).size();
    std::wstring result;
    result.reserve (size + size / 3);

    auto tornIn = [&] {
        const auto r = units[random.nextIndex (units.size())];
        if (! every (r, isLineBreak))
            append (result, r);
    };

    for (auto c : units)
    {
        if (every (c, isLineBreak))
        {
            append (result, c);
            continue;
        }

        switch (random.nextIndex (7))
        {
            case 1:  append (result, c); tornIn(); append (result, c); break;
            case 2:  tornIn(); append (result, c); break;
            default: append (result, c); break;
        }
    }
    return result;
}

/** The positions still in the working copy: one bit per position in blocks of 64, and
    a Fenwick tree over the blocks' counts, so that the i-th remaining position is found
    and removed in log n steps that mostly stay in the cache. */
class RemainingPositions
{
public:
    explicit RemainingPositions (std::size_t size)
        : blocks ((size + blockSize - 1) / blockSize, ~uint64_t (0)), tree (blocks.size() + 1, 0)
    {
        if (const auto tail = size % blockSize; tail != 0)
            blocks.back() = (uint64_t (1) << tail) - 1;

        // Each node adds its count into its parent: a linear build.
        for (std::size_t k = 1; k < tree.size(); ++k)
        {
            tree[k] += static_cast<uint32_t> (__builtin_popcountll (blocks[k - 1]));
            if (const auto parent = k + lowestBit (k); parent < tree.size())
                tree[parent] += tree[k];
        }

        for (highestStep = 1; highestStep * 2 < tree.size(); highestStep *= 2) {}
    }

    /** Removes the index-th (from 0) remaining position and returns it. */
    std::size_t removeAt (std::size_t index)
    {
        // Descend to the block that holds it: the most blocks holding at most index positions.
        std::size_t block = 0;
        for (auto step = highestStep; step > 0; step /= 2)
        {
            if (block + step < tree.size() && tree[block + step] <= index)
            {
                block += step;
                index -= tree[block];
            }
        }

        const auto bit = selectBit (blocks[block], static_cast<unsigned> (index));
        blocks[block] &= ~(uint64_t (1) << bit);

        for (auto k = block + 1; k < tree.size(); k += lowestBit (k))
            --tree[k];

        return block * blockSize + bit;
    }

private:
    static constexpr std::size_t blockSize = 64;

    static std::size_t lowestBit (std::size_t k) { return k & (~k + 1); }

    // The place of the k-th (from 0) set bit: halve the search by counts, then step through the last byte.
    static unsigned selectBit (uint64_t bits, unsigned k)
    {
        unsigned offset = 0;
        for (unsigned width : { 32u, 16u, 8u })
        {
            const auto count = static_cast<unsigned> (__builtin_popcountll (bits & ((uint64_t (1) << width) - 1)));
            if (k >= count)
            {
                k -= count;
                bits >>= width;
                offset += width;
            }
        }
        for (; k > 0; --k)
            bits &= bits - 1;
        return offset + static_cast<unsigned> (__builtin_ctzll (bits));
    }

    std::vector<uint64_t> blocks;
    std::vector<uint32_t> tree;
    std::size_t highestStep = 0;
};

// Draws as taking the i-th character out of a shrinking working copy would, in n log n.
template <typename Units>
std::wstring shuffle (const Units& units, RandomSequence& random)
{
    // All positions first, then the characters: the scattered reads of a long text then
    // overlap instead of waiting on each other.
    RemainingPositions remaining (units.size());
    std::vector<std::size_t> order;
    order.reserve (units.size());
    for (auto left = units.size(); left > 0; --left)
        order.push_back (remaining.removeAt (random.nextIndex (left)));

    std::wstring result;
    result.reserve (textOf (units).size());
    for (const auto position : order)
        append (result, units[position]);
    return result;
}

// Pieces of 1 to 5 characters, each followed by a space.
template <typename Units>
std::wstring part (const Units& units, RandomSequence& random)
{
    const auto size = textOf (units).size();
    std::wstring result;
    result.reserve (size * 4 / 3 + 1);

    for (std::size_t start = 0; start < units.size();)
    {
        const auto end = std::min (start + random.nextIndex (5) + 1, units.size());
        result.append (span (units, start, end));
        result += L' ';
        start = end;
    }
    return result;
}

template <typename Units>
std::wstring split (const Units& units, RandomSequence&)
{
    std::wstring result;
    result.reserve (textOf (units).size() * 2);
    for (auto c : units)
    {
        append (result, c);
        result += L' ';
    }
    return result;
}

// Each run of white space (as the user's locale classifies it) becomes one line feed.
template <typename Units>
std::wstring wordLines (const Units& units, RandomSequence&)
{
    const auto& type = userCharacterType();
    const auto isSpace = [&type] (wchar_t c) { return type.is (std::ctype_base::space, c); };
    std::wstring result;
    result.reserve (textOf (units).size());
    bool previousIsSpace = false;

    for (auto c : units)
    {
        const bool space = every (c, isSpace);
        if (! space)
            append (result, c);
        else if (! previousIsSpace)
            result += L'\n';
        previousIsSpace = space;
    }
    return result;
}

// Each run of blanks is kept as its first character.
template <typename Units>
std::wstring condense (const Units& units, RandomSequence&)
{
    const auto isBlank = [] (wchar_t c) { return blanks.contains (c); };
    std::wstring result;
    result.reserve (textOf (units).size());
    bool previousIsBlank = false;

    for (auto c : units)
    {
        const bool blank = every (c, isBlank);
        if (! (blank && previousIsBlank))
            append (result, c);
        previousIsBlank = blank;
    }
    return result;
}

// A letter with marks sounds as its letter: the sound classes look at a cluster's first code point.
template <typename Units>
std::wstring stretch (const Units& units, RandomSequence&)
{
    std::wstring result;
    result.reserve (textOf (units).size() * 2);
    for (auto c : units)
    {
        append (result, c);
        if (stretchables.contains (baseOf (c)))
            append (result, c);
    }
    return result;
}

template <typename Units>
std::wstring keepOnly (const Units& units, const CharacterClass& kept)
{
    std::wstring result;
    for (auto c : units)
        if (kept.contains (baseOf (c)))
            append (result, c);
    return result;
}

template <typename Units>
std::wstring vowelsOnly (const Units& units, RandomSequence&)     { return keepOnly (units, vowels); }
template <typename Units>
std::wstring consOnly (const Units& units, RandomSequence&)       { return keepOnly (units, consonants); }
template <typename Units>
std::wstring fricativesOnly (const Units& units, RandomSequence&) { return keepOnly (units, fricatives); }
template <typename Units>
std::wstring plosivesOnly (const Units& units, RandomSequence&)   { return keepOnly (units, plosives); }

// Every distinct arrangement in lexicographic order, each followed by a space. Eight
// characters that are long clusters could arrange into more than a text may hold.
template <typename Units>
std::wstring permutate (const Units& units, RandomSequence&)
{
    const auto text = textOf (units);
    if (units.size() > TextCommands::maxPermutateLength)
        return std::wstring (text);

    std::vector<typename Units::value_type> arrangement;
    for (auto c : units)
        arrangement.push_back (c);
    std::sort (arrangement.begin(), arrangement.end());

    std::wstring result;
    do
    {
        checkLength (result.size() + text.size() + 1);
        for (auto c : arrangement)
            append (result, c);
        result += L' ';
    }
    while (std::next_permutation (arrangement.begin(), arrangement.end()));

    return result;
}

template <typename Units>
std::wstring convertToProgram (const Units& units, RandomSequence&)
{
    return makeProgramText ({}, std::wstring (textOf (units)), methodsMode);
}

struct Command
{
    const char* name;
    std::wstring (*onCodePoints) (const std::wstring&, RandomSequence&);
    std::wstring (*onClusters) (const GraphemeClusters&, RandomSequence&);
};

#define SCRIVOLA_COMMAND(name, function) { name, function<std::wstring>, function<GraphemeClusters> }

// In button order; the name is the button's caption.
const Command commands[] = {
    SCRIVOLA_COMMAND ("dup", dup),
    SCRIVOLA_COMMAND ("reverse", reverse),
    SCRIVOLA_COMMAND ("sort", sort),
    SCRIVOLA_COMMAND ("rip", rip),
    SCRIVOLA_COMMAND ("shuffle", shuffle),
    SCRIVOLA_COMMAND ("part", part),
    SCRIVOLA_COMMAND ("split", split),
    SCRIVOLA_COMMAND ("word lines", wordLines),
    SCRIVOLA_COMMAND ("condense", condense),
    SCRIVOLA_COMMAND ("stretch", stretch),
    SCRIVOLA_COMMAND ("vowels only", vowelsOnly),
    SCRIVOLA_COMMAND ("cons only", consOnly),
    SCRIVOLA_COMMAND ("fricatives only", fricativesOnly),
    SCRIVOLA_COMMAND ("plosives only", plosivesOnly),
    SCRIVOLA_COMMAND ("permutate", permutate),
    SCRIVOLA_COMMAND ("convert to program", convertToProgram),
};

#undef SCRIVOLA_COMMAND

// True when no cluster of the text can be longer than one code point, found without
// segmenting it: Latin-1 has no marks, and CR LF is the one pair it joins.
bool isPlainLatin1 (const std::wstring& text)
{
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] < 0 || text[i] > 0xff || (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n'))
            return false;
    return true;
}

} // namespace

//==============================================================================
std::wstring TextCommands::executeCommand (const std::string& command, std::wstring text, RandomSequence& random)
{
    checkLength (text.size());
    for (const auto& c : commands)
    {
        if (command == c.name)
        {
            std::wstring result;
            if (isPlainLatin1 (text))
                result = c.onCodePoints (text, random);
            else if (const GraphemeClusters clusters (text); clusters.areCodePoints())
                result = c.onCodePoints (text, random);
            else
                result = c.onClusters (clusters, random);
            checkLength (result.size());
            return result;
        }
    }

    return text;
}

const std::vector<std::string>& TextCommands::commandNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& c : commands)
            list.emplace_back (c.name);
        return list;
    }();
    return names;
}

} // namespace scrivola
