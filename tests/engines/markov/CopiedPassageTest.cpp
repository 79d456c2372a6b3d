// The longest passage a text copies from its source, against the plain check.
#include "core/TextConversion.h"
#include "engines/markov/CopiedPassage.h"
#include "engines/markov/SuffixArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <numeric>
#include <random>

namespace
{
// Tries every substring of text: quadratic and more, for small cases only.
std::size_t plainLongestCopiedPassage (const std::wstring& source, const std::wstring& text)
{
    std::size_t longest = 0;
    for (std::size_t start = 0; start < text.size(); ++start)
        for (std::size_t length = longest + 1; start + length <= text.size(); ++length)
            if (source.find (text.substr (start, length)) != std::wstring::npos)
                longest = length;
    return longest;
}

TEST (CopiedPassage, MatchesThePlainCheck)
{
    struct Case { const wchar_t* source; const wchar_t* text; std::size_t longest; };
    const Case cases[] = {
        { L"",                    L"abc",               0 },
        { L"abc",                 L"",                  0 },
        { L"abc",                 L"xyz",               0 },  // nothing copied
        { L"abc",                 L"abc",               3 },
        { L"the sea is old",      L"a sea is wide",     8 },  // " sea is "
        { L"abababab",            L"babab",             5 },
        { L"mississippi",         L"issip",             5 },
        { L"mississippi",         L"sissy",             4 },
        { L"\u00e4\u00f6\u00fc\U0001F600", L"x\u00f6\u00fc\U0001F600y", 3 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (scrivola::longestCopiedPassage (c.source, c.text), c.longest) << c.source << " / " << c.text;
        EXPECT_EQ (plainLongestCopiedPassage (c.source, c.text), c.longest) << c.source << " / " << c.text;
    }

    // Random texts over a small alphabet, where repeats are many.
    std::srand (7);
    for (int round = 0; round < 200; ++round)
    {
        std::wstring source, text;
        for (int i = std::rand() % 40; i > 0; --i)
            source += static_cast<wchar_t> (L'a' + std::rand() % 3);
        for (int i = std::rand() % 40; i > 0; --i)
            text += static_cast<wchar_t> (L'a' + std::rand() % 3);
        ASSERT_EQ (scrivola::longestCopiedPassage (source, text), plainLongestCopiedPassage (source, text)) << round;
    }
}

TEST (CopiedPassage, LongerTextsAndAnyCharactersMatchThePlainCheck)
{
    // Two letters make long repeats; the wide set mixes code points with values
    // beyond them (negative ones included), which are numbered apart.
    const std::wstring alphabets[] = { L"ab", { L'\U0001F600', L'\u00e9', L'\0', L'z' }, { L'a', static_cast<wchar_t> (-1), static_cast<wchar_t> (0x7FFFFFFF), L'\U0010FFFF' } };
    std::mt19937 random (11);
    for (const auto& alphabet : alphabets)
        for (int round = 0; round < 60; ++round)
        {
            const auto pick = [&] (std::size_t maxLength) {
                std::wstring word;
                for (auto length = random() % (maxLength + 1); length > 0; --length)
                    word += alphabet[random() % alphabet.size()];
                return word;
            };
            // Texts of up to an eighth of the source, and longer: both ways of measuring.
            const auto source = pick (300), text = pick (round % 2 == 0 ? 30 : 120);
            const auto plain = plainLongestCopiedPassage (source, text);
            ASSERT_EQ (scrivola::longestCopiedPassage (source, text), plain)
                << "alphabet " << &alphabet - alphabets << ", round " << round;

            // A source in UTF-8, decoded as it streams, where its characters are code points.
            if (&alphabet != &alphabets[2])
                ASSERT_EQ (scrivola::longestCopiedPassage (scrivola::toUtf8 (source), text), plain)
                    << "alphabet " << &alphabet - alphabets << ", round " << round << ", in UTF-8";
        }
}

TEST (SuffixArray, SortsTheSuffixesAsComparingThemDoes)
{
    std::mt19937 random (5);
    for (int round = 0; round < 300; ++round)
    {
        // Alphabets of 1 to 4 symbols above the closing 0, so that runs and repeats abound.
        const auto alphabetSize = 2 + random() % 4;
        std::vector<std::uint32_t> symbols (random() % 200);
        for (auto& s : symbols)
            s = 1 + static_cast<std::uint32_t> (random() % (alphabetSize - 1));
        symbols.push_back (0);

        std::vector<std::int32_t> expected (symbols.size());
        std::iota (expected.begin(), expected.end(), 0);
        std::sort (expected.begin(), expected.end(), [&] (std::int32_t a, std::int32_t b) {
            return std::lexicographical_compare (symbols.begin() + a, symbols.end(), symbols.begin() + b, symbols.end());
        });

        ASSERT_EQ (scrivola::makeSuffixArray (symbols, static_cast<std::uint32_t> (alphabetSize)), expected) << round;
    }
}
} // namespace
