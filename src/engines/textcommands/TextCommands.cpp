#include "engines/textcommands/TextCommands.h"

#include "core/ProgramText.h"
#include "core/Runner.h"

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <iterator>
#include <locale>
#include <stdexcept>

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
// The commands

void checkLength (std::size_t length)
{
    if (length > TextCommands::maxTextLength)
        throw std::length_error ("the text would be longer than " + std::to_string (TextCommands::maxTextLength)
                                 + " characters");
}

std::wstring dup (const std::wstring& text)
{
    checkLength (2 * text.size());
    return text + text;
}

std::wstring reverse (const std::wstring& text)
{
    return { text.rbegin(), text.rend() };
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

// Characters with equal keys (A, a and ä) may end in any order among themselves.
std::wstring sort (const std::wstring& text)
{
    const auto& type = userCharacterType();
    std::vector<std::pair<wchar_t, wchar_t>> keyed; // (key, character)
    keyed.reserve (text.size());
    for (auto c : text)
        keyed.emplace_back (type.tolower (foldGerman (c)), c);

    std::sort (keyed.begin(), keyed.end());

    std::wstring result;
    result.reserve (text.size());
    for (const auto& k : keyed)
        result += k.second;
    return result;
}

// About one character in seven is followed by a torn-in character and repeated, and
// about one in seven is preceded by one; line breaks are copied and never torn in.
std::wstring rip (const std::wstring& text, RandomSequence& random)
{
    std::wstring result;
    result.reserve (text.size() + text.size() / 3);

    auto tornIn = [&] {
        const auto r = text[random.nextIndex (text.size())];
        if (! isLineBreak (r))
            result += r;
    };

    for (auto c : text)
    {
        if (isLineBreak (c))
        {
            result += c;
            continue;
        }

        switch (random.nextIndex (7))
        {
            case 1:  result += c; tornIn(); result += c; break;
            case 2:  tornIn(); result += c; break;
            default: result += c; break;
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
std::wstring shuffle (const std::wstring& text, RandomSequence& random)
{
    // All positions first, then the characters: the scattered reads of a long text then
    // overlap instead of waiting on each other.
    RemainingPositions remaining (text.size());
    std::vector<std::size_t> order;
    order.reserve (text.size());
    for (auto left = text.size(); left > 0; --left)
        order.push_back (remaining.removeAt (random.nextIndex (left)));

    std::wstring result (text.size(), L' ');
    for (std::size_t i = 0; i < order.size(); ++i)
        result[i] = text[order[i]];
    return result;
}

// Pieces of 1 to 5 characters, each followed by a space.
std::wstring part (const std::wstring& text, RandomSequence& random)
{
    std::wstring result;
    result.reserve (text.size() * 4 / 3 + 1);

    for (std::size_t start = 0; start < text.size();)
    {
        const auto length = random.nextIndex (5) + 1;
        result.append (text, start, length);
        result += L' ';
        start += length;
    }
    return result;
}

std::wstring split (const std::wstring& text)
{
    std::wstring result;
    result.reserve (text.size() * 2);
    for (auto c : text)
    {
        result += c;
        result += L' ';
    }
    return result;
}

// Each run of white space (as the user's locale classifies it) becomes one line feed.
std::wstring wordLines (const std::wstring& text)
{
    const auto& type = userCharacterType();
    std::wstring result;
    result.reserve (text.size());
    bool previousIsSpace = false;

    for (auto c : text)
    {
        const bool isSpace = type.is (std::ctype_base::space, c);
        if (! isSpace)
            result += c;
        else if (! previousIsSpace)
            result += L'\n';
        previousIsSpace = isSpace;
    }
    return result;
}

// Each run of blanks is kept as its first character.
std::wstring condense (const std::wstring& text)
{
    std::wstring result;
    result.reserve (text.size());
    bool previousIsBlank = false;

    for (auto c : text)
    {
        const bool isBlank = blanks.contains (c);
        if (! (isBlank && previousIsBlank))
            result += c;
        previousIsBlank = isBlank;
    }
    return result;
}

std::wstring stretch (const std::wstring& text)
{
    std::wstring result;
    result.reserve (text.size() * 2);
    for (auto c : text)
    {
        result += c;
        if (stretchables.contains (c))
            result += c;
    }
    return result;
}

std::wstring keepOnly (const std::wstring& text, const CharacterClass& kept)
{
    std::wstring result;
    std::copy_if (text.begin(), text.end(), std::back_inserter (result), [&] (wchar_t c) { return kept.contains (c); });
    return result;
}

std::wstring vowelsOnly (const std::wstring& text)     { return keepOnly (text, vowels); }
std::wstring consOnly (const std::wstring& text)       { return keepOnly (text, consonants); }
std::wstring fricativesOnly (const std::wstring& text) { return keepOnly (text, fricatives); }
std::wstring plosivesOnly (const std::wstring& text)   { return keepOnly (text, plosives); }

// Every distinct arrangement in lexicographic order, each followed by a space.
std::wstring permutate (const std::wstring& text)
{
    if (text.size() > TextCommands::maxPermutateLength)
        return text;

    auto arrangement = text;
    std::sort (arrangement.begin(), arrangement.end());

    std::wstring result;
    do
    {
        result += arrangement;
        result += L' ';
    }
    while (std::next_permutation (arrangement.begin(), arrangement.end()));

    return result;
}

std::wstring convertToProgram (const std::wstring& text)
{
    return makeProgramText ({}, text, methodsMode);
}

struct Command
{
    const char* name;
    std::wstring (*apply) (const std::wstring&, RandomSequence&);
};

// A command that draws nothing, in the table's form.
template <std::wstring (*command) (const std::wstring&)>
std::wstring drawing (const std::wstring& text, RandomSequence&)
{
    return command (text);
}

// In button order; the name is the button's caption.
const Command commands[] = {
    { "dup", drawing<dup> },
    { "reverse", drawing<reverse> },
    { "sort", drawing<sort> },
    { "rip", rip },
    { "shuffle", shuffle },
    { "part", part },
    { "split", drawing<split> },
    { "word lines", drawing<wordLines> },
    { "condense", drawing<condense> },
    { "stretch", drawing<stretch> },
    { "vowels only", drawing<vowelsOnly> },
    { "cons only", drawing<consOnly> },
    { "fricatives only", drawing<fricativesOnly> },
    { "plosives only", drawing<plosivesOnly> },
    { "permutate", drawing<permutate> },
    { "convert to program", drawing<convertToProgram> },
};

} // namespace

//==============================================================================
std::wstring TextCommands::executeCommand (const std::string& command, std::wstring text, RandomSequence& random)
{
    checkLength (text.size());
    for (const auto& c : commands)
    {
        if (command == c.name)
        {
            auto result = c.apply (text, random);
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
