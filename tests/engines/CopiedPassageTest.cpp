// The longest passage a text copies from its source, against the plain check.
#include "engines/markov/CopiedPassage.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
} // namespace
