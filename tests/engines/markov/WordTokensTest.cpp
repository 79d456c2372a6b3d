// Splitting texts of many languages into words and marks, and joining them back.
#include "core/TextConversion.h"
#include "engines/markov/WordTokens.h"

#include <gtest/gtest.h>

namespace
{
using scrivola::toUtf8;
using scrivola::toWide;

std::string tokensOf (const std::vector<scrivola::WordToken>& tokens)
{
    std::string joined;
    for (const auto& token : tokens)
        joined += (joined.empty() ? "" : "|") + toUtf8 (token.text);
    return joined;
}

struct TokenCase
{
    const char* language;
    const char* text;   // spaced as that language spaces it
    const char* tokens; // split by "|"
};

// Each text splits into its tokens, and its tokens join back into the text: the
// spacing is learned from the text itself, or follows the usual rules.
const TokenCase tokenCases[] = {
    { "English", "He said, \"Don't go.\" Then (quietly) he left...",
      "He|said|,|\"|Don't|go|.|\"|Then|(|quietly|)|he|left|..." },
    { "English, curly quotes", "\xe2\x80\x9cWell-known,\xe2\x80\x9d she wrote; it\xe2\x80\x99s true!",
      "\xe2\x80\x9c|Well-known|,|\xe2\x80\x9d|she|wrote|;|it\xe2\x80\x99s|true|!" },
    { "French", "\xc2\xab\xc2\xa0" "Bonjour\xc2\xa0\xc2\xbb, dit-elle. L'amour\xc2\xa0? Oui\xc2\xa0!",
      "\xc2\xab|Bonjour|\xc2\xbb|,|dit-elle|.|L'amour|?|Oui|!" },
    { "German", "\xe2\x80\x9eWas?\xe2\x80\x9c, fragte er. Die Stra\xc3\x9f" "e ist 3,5 km lang.",
      "\xe2\x80\x9e|Was|?|\xe2\x80\x9c|,|fragte|er|.|Die|Stra\xc3\x9f" "e|ist|3,5|km|lang|." },
    { "Russian", "\xd0\x9e\xd0\xbd \xd1\x81\xd0\xba\xd0\xb0\xd0\xb7\xd0\xb0\xd0\xbb: \xc2\xab\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82!\xc2\xbb \xe2\x80\x94 \xd0\xb8 \xd1\x83\xd1\x88\xd1\x91\xd0\xbb.",
      "\xd0\x9e\xd0\xbd|\xd1\x81\xd0\xba\xd0\xb0\xd0\xb7\xd0\xb0\xd0\xbb|:|\xc2\xab|\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82|!|\xc2\xbb|\xe2\x80\x94|\xd0\xb8|\xd1\x83\xd1\x88\xd1\x91\xd0\xbb|." },
    { "Greek, with its question mark", "\xce\xa4\xce\xb9 \xce\xba\xce\xac\xce\xbd\xce\xb5\xce\xb9\xcf\x82\xcd\xbe \xce\x9a\xce\xb1\xce\xbb\xce\xac.",
      "\xce\xa4\xce\xb9|\xce\xba\xce\xac\xce\xbd\xce\xb5\xce\xb9\xcf\x82|\xcd\xbe|\xce\x9a\xce\xb1\xce\xbb\xce\xac|." },
    { "Hindi, with vowel signs and the danda", "\xe0\xa4\xae\xe0\xa5\x88\xe0\xa4\x82 \xe0\xa4\x98\xe0\xa4\xb0 \xe0\xa4\x9c\xe0\xa4\xbe \xe0\xa4\xb0\xe0\xa4\xb9\xe0\xa4\xbe \xe0\xa4\xb9\xe0\xa5\x82\xe0\xa4\x81\xe0\xa5\xa4 \xe0\xa4\xa4\xe0\xa5\x81\xe0\xa4\xae?",
      "\xe0\xa4\xae\xe0\xa5\x88\xe0\xa4\x82|\xe0\xa4\x98\xe0\xa4\xb0|\xe0\xa4\x9c\xe0\xa4\xbe|\xe0\xa4\xb0\xe0\xa4\xb9\xe0\xa4\xbe|\xe0\xa4\xb9\xe0\xa5\x82\xe0\xa4\x81|\xe0\xa5\xa4|\xe0\xa4\xa4\xe0\xa5\x81\xe0\xa4\xae|?" },
    // Without spaces, a word is a Han character, or a run of hiragana or of katakana.
    { "Japanese", "\xe7\xa7\x81\xe3\x81\xaf\xe3\x82\xb3\xe3\x83\xbc\xe3\x83\x92\xe3\x83\xbc\xe3\x81\x8c\xe5\xa5\xbd\xe3\x81\x8d\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82\xe6\x9d\xb1\xe4\xba\xac\xe3\x81\xb8\xef\xbc\x81",
      "\xe7\xa7\x81|\xe3\x81\xaf|\xe3\x82\xb3\xe3\x83\xbc\xe3\x83\x92\xe3\x83\xbc|\xe3\x81\x8c|\xe5\xa5\xbd|\xe3\x81\x8d\xe3\x81\xa7\xe3\x81\x99|\xe3\x80\x82|\xe6\x9d\xb1|\xe4\xba\xac|\xe3\x81\xb8|\xef\xbc\x81" },
    { "numbers", "Pi is 3.14, not 1,000.5 or 42.", "Pi|is|3.14|,|not|1,000.5|or|42|." },
    // An emoji is a word; a skin tone or a joined family stays with it.
    { "emoji", "I love it \xf0\x9f\x98\x80 \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd \xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7 ok",
      "I|love|it|\xf0\x9f\x98\x80|\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd|\xf0\x9f\x91\xa8\xe2\x80\x8d\xf0\x9f\x91\xa9\xe2\x80\x8d\xf0\x9f\x91\xa7|ok" },
};

TEST (WordTokens, SplitAndJoinTextsOfManyLanguages)
{
    for (const auto& [language, text, expected] : tokenCases)
    {
        const auto tokens = scrivola::tokenise (toWide (text));
        EXPECT_EQ (tokensOf (tokens), expected) << language;

        scrivola::Spacing spacing;
        spacing.learn (toWide (text), scrivola::findTokens (toWide (text)));
        std::vector<const scrivola::WordToken*> pointers;
        for (const auto& token : tokens)
            pointers.push_back (&token);
        EXPECT_EQ (toUtf8 (spacing.join (pointers)), text) << language;
    }
}

TEST (WordTokens, JoinSpacesMarksByTheRulesWhereTheSourceHadNone)
{
    // Learned from nothing: no space before closing marks, none after opening ones,
    // straight quotes open and close by turns.
    const auto tokens = scrivola::tokenise (L"hello , world ( yes ) \" quoted \" end !");
    std::vector<const scrivola::WordToken*> pointers;
    for (const auto& token : tokens)
        pointers.push_back (&token);
    EXPECT_EQ (toUtf8 (scrivola::Spacing().join (pointers)), "hello, world (yes) \"quoted\" end!");
}

TEST (WordTokens, MarksThatEndSentences)
{
    for (const auto* mark : { L".", L"!", L"?", L"...", L"?!", L"\u2026", L"\u3002", L"\u0964", L"\u037e" })
        EXPECT_TRUE (scrivola::endsSentence (mark)) << toUtf8 (mark);
    for (const auto* mark : { L",", L";", L":", L"\"", L")", L"-" })
        EXPECT_FALSE (scrivola::endsSentence (mark)) << toUtf8 (mark);
}

TEST (WordTokens, ABlankLineStartsAParagraph)
{
    const auto tokens = scrivola::tokenise (L"one\ntwo\n\nthree");
    ASSERT_EQ (tokens.size(), 3u);
    EXPECT_FALSE (tokens[1].startsParagraph);
    EXPECT_TRUE (tokens[2].startsParagraph);
}
} // namespace
