// The two scanning stages of the grammar language: tokenize splits code into
// whitespace, delimiters and words (dropping comments, resolving escapes);
// lexemize turns those into names, texts, numbers, operators and brackets.
// Covered by tests/engines/grammar/GrammarScannerTest.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scrivola
{

enum class TokenType : std::int32_t
{
    Whitespace = 0, // one whitespace character, always written as " "
    Delimiter = 1,  // one delimiter character
    Word = 2        // a run of other characters, escapes resolved
};

enum class LexemType : std::int32_t
{
    Symbol = 0,    // a rule or variable name: symbol characters only, not all digits
    String = 1,    // any other word, or a quoted string without its quotes
    Number = 2,    // digits only
    Bool = 3,      // made by comparisons during generation, never by the scanner
    Operator = 4,  // one or more adjacent operator characters
    Delimiter = 5, // ";"
    Bracket = 6    // "{", "}", "[" or "]"
};

struct Token
{
    std::wstring text;
    TokenType type;
    std::int32_t line; // 0-based
};

struct Lexem
{
    std::wstring text;
    LexemType type;
    std::int32_t line; // 0-based; error messages show it plus one
};

using LexemPtr = std::shared_ptr<const Lexem>;
using TokenList = std::vector<std::shared_ptr<const Token>>;
using LexemList = std::vector<LexemPtr>;

/** Splits the code into tokens in text order. Comments ("#" to the end of the
    line) are dropped and backslash escapes resolved; nothing is ever reported. */
TokenList tokenize (const std::wstring& text);

/** Tokenizes the code and turns the tokens into lexems in text order: quoted
    strings are assembled and adjacent operator characters joined. */
LexemList lexemize (const std::wstring& text);

/** Hands the lexems of lexemize to the sink one by one as they are found, without
    collecting them: the parser's way in. */
void forEachLexem (const std::wstring& text, const std::function<void (const LexemPtr&)>& sink);

} // namespace scrivola
