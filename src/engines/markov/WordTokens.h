// Texts as sequences of words: splitting a source into tokens (words, numbers and
// punctuation marks) and joining generated tokens back into text with the spacing
// the source uses. Covered by tests/engines/markov/WordTokensTest.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace scrivola
{

/** What a token is, as far as spacing and sentences are concerned. */
enum class TokenKind : uint8_t
{
    word,        // letters of any script, with apostrophes and hyphens inside; numbers; emoji
    closeUpWord, // a word of a script written without spaces (Han, kana): no space beside another
    mark         // a punctuation mark, or a run of the same mark ("...", "--"), or of sentence ends ("?!")
};

/** The white space a token had before it in the source. */
enum class Separator : uint8_t
{
    none,
    space,
    noBreakSpace,       // U+00A0, as French puts before ! ? ; : and inside « »
    narrowNoBreakSpace, // U+202F
    count
};

struct WordToken
{
    std::wstring text;
    TokenKind kind = TokenKind::word;
    Separator before = Separator::none;
    bool startsParagraph = false; // a blank line stands before it
};

/** Where a token stands in its text. */
struct TokenSpan
{
    uint32_t start = 0, length = 0; // texts of over four billion characters are not taken
    TokenKind kind = TokenKind::word;
    Separator before = Separator::none;
    bool startsParagraph = false;
};

/** The source's tokens in order. Words are runs of letters, digits and combining
    marks of any script; an apostrophe or hyphen between two such characters and a
    point or comma between two digits stay inside the word. Han characters are a
    word each and runs of hiragana or of katakana are a word, as those scripts
    separate words by no space. Every other visible character is a mark. */
std::vector<TokenSpan> findTokens (const std::wstring& text);

/** The tokens that findTokens finds, as texts of their own. */
std::vector<WordToken> tokenise (const std::wstring& text);

/** Whether a mark ends a sentence: . ! ? … and their runs, and the full stops of
    other scripts (。 । ؟ …). */
bool endsSentence (std::wstring_view mark);

/** Marks that open a phrase (no space after them), that close one (no space before
    them), and straight quotes, which do either by turns. */
bool isOpeningMark (std::wstring_view mark);
bool isClosingMark (std::wstring_view mark);
bool isStraightQuote (std::wstring_view mark);

/** How marks are spaced in a source: for each mark, how often each separator stood
    before it and after it. Words go by fixed rules. */
class Spacing
{
public:
    /** Counts the separators around the marks of a text, as findTokens found them. */
    void learn (const std::wstring& text, const std::vector<TokenSpan>& tokens);

    /** The tokens as text: one space between words; marks spaced as the source
        spaced them most often, or else by the usual rules (no space before . , ; : ! ?
        and closing marks, none after opening marks); no space between words of
        scripts written without spaces. */
    std::wstring join (const std::vector<const WordToken*>& tokens) const;

private:
    struct Counts
    {
        uint32_t before[static_cast<int> (Separator::count)] {};
        uint32_t after[static_cast<int> (Separator::count)] {};
    };

    struct Learned
    {
        std::wstring mark;
        Counts counts;
    };

    const Counts* find (const std::wstring& mark) const;
    std::vector<Learned> marks; // few distinct marks: a short list beats a map
};

} // namespace scrivola
