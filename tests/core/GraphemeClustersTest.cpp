/*
 * Checks how GraphemeClusters splits wide text into user-perceived characters. The helper indexes
 * a GraphemeClusters from 0 to size() and copies each cluster into a vector, so a whole split is
 * compared at once. The split is checked against a table of hand-picked scripts and sequences,
 * empty text and Unicode's own GraphemeBreakTest.txt. The file also checks which characters
 * isCombiningMark accepts.
 */
#include "core/GraphemeClusters.h"
#include "core/TextConversion.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using scrivola::GraphemeClusters;

namespace
{
// Collects the clusters by index so the result compares against an expected list with one
// EXPECT_EQ, and a failure prints both lists.
std::vector<std::wstring> clustersOf (const std::wstring& text)
{
    GraphemeClusters clusters (text);
    std::vector<std::wstring> list;
    for (std::size_t i = 0; i < clusters.size(); ++i)
        list.emplace_back (clusters[i]);
    return list;
}

} // namespace

// Each case names a sequence that must stay in one cluster or must split: marks, CR LF, flag
// pairs, ZWJ emoji, jamo, conjuncts and prepend characters.
TEST (GraphemeClusters, UserPerceivedCharactersStayWhole)
{
    const struct
    {
        const char* name;
        std::wstring text;
        std::vector<std::wstring> clusters;
    } cases[] = {
        { "plain Latin", L"ab", { L"a", L"b" } },
        { "combining acute", L"e\u0301b", { L"e\u0301", L"b" } },
        { "two marks", L"a\u0323\u0302!", { L"a\u0323\u0302", L"!" } },
        { "CR LF", L"a\r\nb", { L"a", L"\r\n", L"b" } },
        { "line feed before a mark", L"\n\u0301a", { L"\n", L"\u0301", L"a" } },
        { "flags pair up", L"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA\U0001F1EB", { L"\U0001F1EB\U0001F1F7", L"\U0001F1E9\U0001F1EA", L"\U0001F1EB" } },
        { "emoji ZWJ sequence", L"\U0001F469\u200D\U0001F4BB!", { L"\U0001F469\u200D\U0001F4BB", L"!" } },
        { "skin tone and ZWJ", L"\U0001F44D\U0001F3FD\u200D\u2642\uFE0F", { L"\U0001F44D\U0001F3FD\u200D\u2642\uFE0F" } },
        { "ZWJ after a letter", L"a\u200D\U0001F4BB", { L"a\u200D", L"\U0001F4BB" } },
        { "Hangul jamo", L"\u1100\u1161\u11A8\uAC00", { L"\u1100\u1161\u11A8", L"\uAC00" } },
        { "Devanagari vowel sign", L"\u0928\u092E\u0938\u094D\u0924\u0947", { L"\u0928", L"\u092E", L"\u0938\u094D\u0924\u0947" } },
        { "Devanagari conjunct ksha", L"\u0915\u094D\u0937", { L"\u0915\u094D\u0937" } },
        { "conjunct with nukta", L"\u0915\u093C\u094D\u0937", { L"\u0915\u093C\u094D\u0937" } },
        { "virama then ZWNJ splits", L"\u0915\u094D\u200C\u0937", { L"\u0915\u094D\u200C", L"\u0937" } },
        { "Bengali conjunct", L"\u0995\u09CD\u09B7", { L"\u0995\u09CD\u09B7" } },
        { "Tamil virama is no conjunct", L"\u0B95\u0BCD\u0BB7", { L"\u0B95\u0BCD", L"\u0BB7" } },
        { "Thai vowel above", L"\u0E01\u0E34\u0E19", { L"\u0E01\u0E34", L"\u0E19" } },
        { "Arabic with harakat", L"\u0628\u064E\u0627", { L"\u0628\u064E", L"\u0627" } },
        { "prepend", L"\u0600\u0661", { L"\u0600\u0661" } },
    };
    // The case name is streamed into the failure message, because the expected lists alone do not
    // say which rule broke.
    for (const auto& c : cases)
        EXPECT_EQ (clustersOf (c.text), c.clusters) << c.name;
}

TEST (GraphemeClusters, EmptyTextHasNone)
{
    EXPECT_EQ (GraphemeClusters (L"").size(), 0u);
    // With the text's own length as its second argument, clusterLength gives 0 rather than
    // failing.
    EXPECT_EQ (scrivola::clusterLength (L"ab", 2), 0u);
}

TEST (GraphemeClusters, AgreesWithUnicodesBreakTests)
{
    // The path is fixed, so the assertion stops the test with a hint when the file is not
    // installed.
    std::ifstream file ("/usr/share/unicode/auxiliary/GraphemeBreakTest.txt");
    ASSERT_TRUE (file) << "Debian's unicode-data holds Unicode's break tests";

    int checked = 0;
    for (std::string line; std::getline (file, line);)
    {
        // Drops the trailing '#' comment; a line holding only a comment becomes empty here.
        line = line.substr (0, line.find ('#'));
        // "÷ 0020 × 0308 ÷ 0020 ÷": the expected clusters between the ÷ signs.
        std::istringstream fields (line);
        std::wstring text;
        std::vector<std::wstring> expected;
        // Each ÷ opens a new expected cluster and each code point joins the newest one. For "÷
        // 0020 × 0308 ÷ 0020 ÷" this gives three entries: U+0020 U+0308, then U+0020, then an
        // empty one.
        for (std::string field; fields >> field;)
        {
            if (field == "\xC3\xB7") // ÷
                expected.emplace_back();
            else if (field != "\xC3\x97") // ×
            {
                // The hex field becomes a single wchar_t, so a code point above U+FFFF is held as
                // one character.
                const auto c = static_cast<wchar_t> (std::stoul (field, nullptr, 16));
                text += c;
                expected.back() += c;
            }
        }
        // Blank and comment-only lines give no text. Skipping them here also keeps pop_back away
        // from an empty vector.
        if (text.empty())
            continue;
        // Removes the empty cluster opened by the final ÷. In the example above this leaves two
        // clusters.
        expected.pop_back(); // after the last ÷
        EXPECT_EQ (clustersOf (text), expected) << line;
        ++checked;
    }
    // Guards against a file that opens but yields almost no test lines.
    EXPECT_GT (checked, 500);
}

TEST (GraphemeClusters, CombiningMarks)
{
    EXPECT_TRUE (scrivola::isCombiningMark (L'\u0301'));
    // A spacing vowel sign still counts as a combining mark, although it takes its own width.
    EXPECT_TRUE (scrivola::isCombiningMark (L'\u093E')); // a spacing vowel sign
    // The zero width joiner counts as a combining mark too.
    EXPECT_TRUE (scrivola::isCombiningMark (L'\u200D'));
    EXPECT_FALSE (scrivola::isCombiningMark (L'a'));
    EXPECT_FALSE (scrivola::isCombiningMark (L'\u0915'));
}
