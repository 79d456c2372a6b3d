/*
 * Turns program text into lexems in two passes. tokenize splits the text into word,
 * single-character delimiter and whitespace tokens, drops everything from # to the end of the
 * line, and applies backslash escapes. lexemize walks those tokens and classifies words as
 * numbers, symbols or strings. It gathers words and spaces between matching quotes into one string
 * lexem and merges adjacent operator characters into one operator. Each token carries its line,
 * counted from 0, and lexemize copies it onto the lexems it emits.
 */
#include "Scanner.h"

namespace lyr
{

namespace
{

bool isWhitespace (wchar_t c)
{
    // A carriage return counts as whitespace but only a line feed advances the line count.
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
    // Quotes count as delimiters, so each quote becomes its own token and lexemize pairs them up.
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

// Any character other than n, r or t stands for itself, so \" or \# puts a literal quote or hash
// into a word.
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

// For example, "42" is a Number, "X_1" a Symbol, and "Xa" a String because a lower-case letter is
// not a symbol character.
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

} // namespace

TokenList tokenize (const std::wstring& text)
{
    enum class Seen { start, whitespace, delimiter, word };

    TokenList tokens;
    std::wstring word;
    auto seen = Seen::start;
    bool escapePending = false, inComment = false;
    std::int32_t line = 0;

    auto add = [&tokens, &line] (std::wstring tokenText, TokenType type)
    {
        tokens.push_back (std::make_shared<const Token> (Token { std::move (tokenText), type, line }));
    };

    // The word being collected is never empty while the last thing seen is a word.
    auto endWord = [&]
    {
        if (seen == Seen::word)
        {
            // The word is emitted before the caller advances the line, so a word ended by a line
            // feed keeps its own line.
            add (word, TokenType::Word);
            word.clear();
        }
    };

    for (auto c : text)
    {
        // Escapes have no effect inside a comment. For example, "ab#x\ncd" yields the single word
        // "abcd".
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
            // Even whitespace, a delimiter or # becomes part of the word when escaped. A backslash
            // at the very end of the text is dropped.
            word += translateEscape (c);
            seen = Seen::word;
            escapePending = false;
        }
        else if (c == L'#')
        {
            // A comment may start in the middle of a word; the word stays open.
            inComment = true;
        }
        else if (isWhitespace (c))
        {
            endWord();
            // Every whitespace character gives its own " " token, so "a  b" has two whitespace
            // tokens between the words.
            add (L" ", TokenType::Whitespace);
            if (c == L'\n')
                ++line;
            seen = Seen::whitespace;
        }
        else if (isDelimiter (c))
        {
            endWord();
            add (std::wstring (1, c), TokenType::Delimiter);
            seen = Seen::delimiter;
        }
        else if (c == L'\\')
        {
            escapePending = true;
        }
        else
        {
            word += c;
            seen = Seen::word;
        }
    }

    endWord();
    return tokens;
}

LexemList lexemize (const std::wstring& text)
{
    LexemList lexems;
    bool inString = false;
    wchar_t openingQuote = 0;
    std::wstring stringText, operatorRun;

    auto add = [&lexems] (std::wstring lexemText, LexemType type, std::int32_t line)
    {
        lexems.push_back (std::make_shared<const Lexem> (Lexem { std::move (lexemText), type, line }));
    };

    for (const auto& token : tokenize (text))
    {
        if (token->type == TokenType::Whitespace)
        {
            // Whitespace breaks an operator run, so "< =" gives two operators rather than "<=".
            operatorRun.clear();
            // Each whitespace character inside quotes becomes one space, so tabs and line feeds in
            // a string turn into spaces.
            if (inString)
                stringText += L' ';
        }
        else if (token->type == TokenType::Word)
        {
            operatorRun.clear();
            if (inString)
                stringText += token->text;
            else
                add (token->text, classifyWord (token->text), token->line);
        }
        else
        {
            const auto c = token->text.front();

            if (isQuote (c))
            {
                operatorRun.clear();
                // The string lexem takes the line of its closing quote, not its opening one.
                if (! inString)
                {
                    inString = true;
                    openingQuote = c;
                    stringText.clear();
                }
                else if (c == openingQuote)
                {
                    add (stringText, LexemType::String, token->line);
                    inString = false;
                }
                else
                {
                    // A quote of the other kind is kept as text, as in 'say "hi"'.
                    stringText += c;
                }
            }
            else if (c == L';')
            {
                operatorRun.clear();
                add (token->text, LexemType::Delimiter, token->line);
            }
            else if (isBracket (c))
            {
                operatorRun.clear();
                add (token->text, LexemType::Bracket, token->line);
            }
            else
            {
                // An operator character extends the run: the operator lexem emitted
                // for the run so far is replaced by one holding the whole run.
                if (! operatorRun.empty())
                    lexems.pop_back();

                // For example, "<=>" emits "<", replaces it with "<=", and then with "<=>". The
                // run's line is that of its last character.
                operatorRun += c;
                add (operatorRun, LexemType::Operator, token->line);
            }
        }
    }

    // A string still open at the end is dropped.
    return lexems;
}

} // namespace lyr
