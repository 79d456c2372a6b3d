#include "engines/grammar/Scanner.h"

#include <functional>

namespace scrivola
{

namespace
{

bool isWhitespace (wchar_t c)
{
    return c == L' ' || c == L'\n' || c == L'\r' || c == L'\t';
}

bool isQuote (wchar_t c)
{
    return c == L'"' || c == L'\'';
}

bool isBracket (wchar_t c)
{
    return c == L'{' || c == L'}' || c == L'[' || c == L']';
}

bool isOperatorCharacter (wchar_t c)
{
    switch (c)
    {
        case L'=': case L'|': case L'+': case L'<': case L'>':
        case L'~': case L'-': case L'*': case L'/':
            return true;
        default:
            return false;
    }
}

bool isDelimiter (wchar_t c)
{
    return isOperatorCharacter (c) || isQuote (c) || isBracket (c) || c == L';';
}

bool isDigit (wchar_t c)
{
    return c >= L'0' && c <= L'9';
}

// Upper-case ASCII letters, the upper-case umlauts Ä Ö Ü, digits and the underscore.
bool isSymbolCharacter (wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || isDigit (c) || c == L'_'
        || c == L'\u00C4' || c == L'\u00D6' || c == L'\u00DC';
}

wchar_t translateEscape (wchar_t c)
{
    switch (c)
    {
        case L'n': return L'\n';
        case L'r': return L'\r';
        case L't': return L'\t';
        default:   return c;
    }
}

LexemType classifyWord (const std::wstring& word)
{
    bool allDigits = true, allSymbol = true;

    for (auto c : word)
    {
        allDigits = allDigits && isDigit (c);
        allSymbol = allSymbol && isSymbolCharacter (c);
    }

    if (allDigits)
        return LexemType::Number;

    return allSymbol ? LexemType::Symbol : LexemType::String;
}

// Walks the text once and hands each token (text, type, line) to the sink, in order.
// tokenize collects them; lexemize consumes them directly, with no token objects.
template <typename Sink>
void scanTokens (const std::wstring& text, Sink&& sink)
{
    static const std::wstring space = L" ";
    std::wstring word, delimiter; // a word in progress is never empty
    bool escapePending = false, inComment = false;
    std::int32_t line = 0;

    auto endWord = [&]
    {
        if (! word.empty())
        {
            sink (word, TokenType::Word, line);
            word.clear();
        }
    };

    for (auto c : text)
    {
        if (inComment)
        {
            // The line feed ending a comment does not end a word written before the comment.
            if (c == L'\n')
            {
                ++line;
                inComment = false;
            }
        }
        else if (escapePending)
        {
            word += translateEscape (c);
            escapePending = false;
        }
        else if (c == L'#')
        {
            inComment = true;
        }
        else if (isWhitespace (c))
        {
            endWord();
            sink (space, TokenType::Whitespace, line);
            if (c == L'\n')
                ++line;
        }
        else if (isDelimiter (c))
        {
            endWord();
            delimiter.assign (1, c);
            sink (delimiter, TokenType::Delimiter, line);
        }
        else if (c == L'\\')
        {
            escapePending = true;
        }
        else
        {
            word += c;
        }
    }

    endWord();
}

} // namespace

TokenList tokenize (const std::wstring& text)
{
    TokenList tokens;

    // Tokens never change, so the whitespace tokens of one line can all be the same object.
    std::shared_ptr<const Token> space;

    scanTokens (text, [&] (const std::wstring& tokenText, TokenType type, std::int32_t line)
    {
        if (type != TokenType::Whitespace)
            tokens.push_back (std::make_shared<const Token> (Token { tokenText, type, line }));
        else
        {
            if (space == nullptr || space->line != line)
                space = std::make_shared<const Token> (Token { tokenText, type, line });
            tokens.push_back (space);
        }
    });

    return tokens;
}

void forEachLexem (const std::wstring& text, const std::function<void (const LexemPtr&)>& sink)
{
    bool inString = false;
    wchar_t openingQuote = 0;
    std::wstring stringText;

    // Adjacent operator characters form one operator: the run is emitted when it ends,
    // with the line of its last character.
    std::wstring operatorRun;
    std::int32_t operatorLine = 0;

    auto emit = [&sink] (const std::wstring& lexemText, LexemType type, std::int32_t line)
    {
        sink (std::make_shared<const Lexem> (Lexem { lexemText, type, line }));
    };

    auto endOperatorRun = [&]
    {
        if (! operatorRun.empty())
        {
            emit (operatorRun, LexemType::Operator, operatorLine);
            operatorRun.clear();
        }
    };

    scanTokens (text, [&] (const std::wstring& tokenText, TokenType type, std::int32_t line)
    {
        const auto c = tokenText.front();

        if (type == TokenType::Delimiter && isOperatorCharacter (c))
        {
            operatorRun += c;
            operatorLine = line;
            return;
        }

        endOperatorRun();

        if (type == TokenType::Whitespace)
        {
            if (inString)
                stringText += L' ';
        }
        else if (type == TokenType::Word)
        {
            if (inString)
                stringText += tokenText;
            else
                emit (tokenText, classifyWord (tokenText), line);
        }
        else if (isQuote (c))
        {
            if (! inString)
            {
                inString = true;
                openingQuote = c;
                stringText.clear();
            }
            else if (c == openingQuote)
            {
                emit (stringText, LexemType::String, line);
                inString = false;
            }
            else
            {
                stringText += c;
            }
        }
        else
        {
            // ";" and the brackets, inside a string as well as outside
            emit (tokenText, c == L';' ? LexemType::Delimiter : LexemType::Bracket, line);
        }
    });

    endOperatorRun();
    // A string still open at the end is dropped.
}

LexemList lexemize (const std::wstring& text)
{
    LexemList lexems;
    forEachLexem (text, [&lexems] (const LexemPtr& lexem) { lexems.push_back (lexem); });
    return lexems;
}

} // namespace scrivola
