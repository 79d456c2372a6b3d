/*
 * Checks the two scanning stages on small inputs. tokenize splits code into whitespace, delimiter
 * and word tokens. lexemize types the pieces as symbols, strings, numbers, operators, delimiters
 * or brackets, each with a zero-based line. Both tables compare one string from describe, which
 * prints each unit's type name, its text with control characters escaped, and its line.
 */
#include "engines/grammar/Scanner.h"

#include <gtest/gtest.h>

namespace
{
const char* lexemTypeName (scrivola::LexemType type)
{
    // The return after the switch covers enum values outside the listed cases, which an enum class
    // variable can still hold.
    switch (type)
    {
        case scrivola::LexemType::Symbol:    return "Symbol";
        case scrivola::LexemType::String:    return "String";
        case scrivola::LexemType::Number:    return "Number";
        case scrivola::LexemType::Bool:      return "Bool";
        case scrivola::LexemType::Operator:  return "Operator";
        case scrivola::LexemType::Delimiter: return "Delimiter";
        case scrivola::LexemType::Bracket:   return "Bracket";
    }
    return "?";
}

const char* tokenTypeName (scrivola::TokenType type)
{
    switch (type)
    {
        case scrivola::TokenType::Whitespace: return "Whitespace";
        case scrivola::TokenType::Delimiter:  return "Delimiter";
        case scrivola::TokenType::Word:       return "Word";
    }
    return "?";
}

// Control characters written as escapes, so that expectations stay on one line.
std::wstring visible (const std::wstring& text)
{
    std::wstring shown;
    for (auto c : text)
        shown += c == L'\n' ? L"\\n" : c == L'\t' ? L"\\t" : c == L'\r' ? L"\\r" : std::wstring (1, c);
    return shown;
}

// "Type(text)line" for each unit, separated by spaces.
template <typename List, typename NameFunction>
std::wstring describe (const List& units, NameFunction typeName)
{
    std::wstring description;
    for (const auto& unit : units)
    {
        // The type names are ASCII literals, so copying their chars one by one into a wstring
        // keeps them unchanged.
        const std::string name = typeName (unit->type);
        description += (description.empty() ? L"" : L" ") + std::wstring (name.begin(), name.end())
                     + L"(" + visible (unit->text) + L")" + std::to_wstring (unit->line);
    }
    return description;
}

struct ScanCase
{
    const wchar_t* code;
    const wchar_t* expected;
};
}

TEST (GrammarScanner, TokenizeKeepsWhitespaceDelimitersAndWords)
{
    // In these cases a tab, CR and LF all come out as whitespace tokens whose text is a space. A
    // word carries the line of its last character, as "x#note\ny" shows, and an escaped line feed
    // does not advance the line.
    const ScanCase cases[] = {
        { L"ab\t=",          L"Word(ab)0 Whitespace( )0 Delimiter(=)0" },
        { L"a\r\nb",         L"Word(a)0 Whitespace( )0 Whitespace( )0 Word(b)1" },
        { L"x#note\ny",      L"Word(xy)1" },                  // a comment does not end a word
        { L"a\\ b\\#c",      L"Word(a b#c)0" },               // escaped space and comment start
        { L"a\\\nb c",       L"Word(a\\nb)0 Whitespace( )0 Word(c)0" }, // an escaped line feed is no new line
        { L"end\\",          L"Word(end)0" },                 // a pending escape at the end is dropped
        { L"",               L"" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (scrivola::tokenize (c.code), tokenTypeName), c.expected) << testing::PrintToString (std::wstring (c.code));
}

TEST (GrammarScanner, LexemizeTypesTextsAndLines)
{
    // Words made of capitals, digits and underscores (non-ASCII capitals included) are symbols,
    // while "Ab" and "ß" are strings. Digit runs are numbers, "1.5" stays a string and a leading
    // minus is its own operator. Adjacent operator characters merge unless a space splits them,
    // but a comment between them does not split them. Inside quotes, whitespace becomes one space,
    // and unescaped delimiters and operators are pulled out ahead of the string.
    const ScanCase cases[] = {
        { L"START = hello WORLD;",  L"Symbol(START)0 Operator(=)0 String(hello)0 Symbol(WORLD)0 Delimiter(;)0" },
        { L"X+=3",                  L"Symbol(X)0 Operator(+=)0 Number(3)0" },
        { L"X+ =3",                 L"Symbol(X)0 Operator(+)0 Operator(=)0 Number(3)0" },
        { L"-12 1.5",               L"Operator(-)0 Number(12)0 String(1.5)0" },
        { L"a||b =| c",             L"String(a)0 Operator(||)0 String(b)0 Operator(=|)0 String(c)0" },
        { L"a;=b",                  L"String(a)0 Delimiter(;)0 Operator(=)0 String(b)0" },
        { L"[x]{y}",                L"Bracket([)0 String(x)0 Bracket(])0 Bracket({)0 String(y)0 Bracket(})0" },
        { L"\u00C4\u00D6\u00DC_1 \u00DF Ab",  L"Symbol(\u00C4\u00D6\u00DC_1)0 String(\u00DF)0 String(Ab)0" },
        { L"A1 007 _",              L"Symbol(A1)0 Number(007)0 Symbol(_)0" },

        // Quoting
        { L"\"two  words\"",        L"String(two  words)0" },
        { L"\"it's\" 'say \"hi\"'", L"String(it's)0 String(say \"hi\")0" },
        { L"\"a\tb\nc\"",           L"String(a b c)1" },       // a string carries its closing quote's line
        { L"\"a\\tb\\nc\"",         L"String(a\\tb\\nc)0" },    // escapes give real control characters
        { L"\"a;b\"",               L"Delimiter(;)0 String(ab)0" },
        { L"\"a\\;b = c\"",         L"Operator(=)0 String(a;b  c)0" },
        { L"don't",                 L"String(don)0" },         // the apostrophe opens a string that never closes
        { L"don\\'t",               L"String(don't)0" },
        { L"A = \"b c ; d {",       L"Symbol(A)0 Operator(=)0 Delimiter(;)0 Bracket({)0" },

        // Comments and lines
        { L"# only a comment\nA",   L"Symbol(A)1" },
        { L"A # note\r\nB",         L"Symbol(A)0 Symbol(B)1" },
        { L"\"a #b\" c\nd\"",       L"String(a d)1" },         // "#" between quotes still starts a comment
        { L"\"a \\#b\"",            L"String(a #b)0" },
        { L"A +#c\n= b",            L"Symbol(A)0 Operator(+=)1 String(b)1" }, // an operator carries its last character's line
        { L"A = b",                 L"Symbol(A)0 Operator(=)0 String(b)0" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (scrivola::lexemize (c.code), lexemTypeName), c.expected) << testing::PrintToString (std::wstring (c.code));
}
