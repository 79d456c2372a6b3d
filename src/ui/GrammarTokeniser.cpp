#include "ui/GrammarTokeniser.h"

#include <cstring>

namespace
{
// Every character beyond ASCII belongs to a word in grammars, whatever the locale says
// of it: "café", "naïve", "λόγος".
bool isIdentifierStart (juce::juce_wchar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80 || c == '_' || c == '@';
}

bool isIdentifierBody (juce::juce_wchar c)
{
    return isIdentifierStart (c) || (c >= '0' && c <= '9');
}

bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// Consumes the next character when it is one of the given ones.
void skipIfOneOf (juce::CodeDocument::Iterator& source, const char* characters)
{
    const auto c = source.peekNextChar();
    if (! source.isEOF() && c != 0 && std::strchr (characters, static_cast<int> (c)) != nullptr)
        source.skip();
}

// Whether the word "weight" between start and end gives a choice its weight: a number
// (or a minus, a mistake worth seeing) follows it, and it stands inside a block, an
// opening brace coming before it with no closing brace or ";" between them. Blocks are
// short, so the look back ends after a few hundred characters.
bool isWeightOfABlock (juce::CodeDocument::Iterator start, juce::CodeDocument::Iterator end)
{
    end.skipWhitespace();
    const auto next = end.peekNextChar();
    if (! (isDigit (next) || next == '.' || next == '-'))
        return false;

    for (int lookedAt = 0; lookedAt < 500 && ! start.isSOF(); ++lookedAt)
    {
        const auto c = start.previousChar();
        if (c == '{')
            return true;
        if (c == '}' || c == ';')
            return false;
    }
    return false;
}

// The opening quote, then up to and including the same quote or the end of the text;
// a backslash takes the character after it along.
void skipQuotedText (juce::CodeDocument::Iterator& source)
{
    const auto quote = source.nextChar();

    while (! source.isEOF())
    {
        const auto c = source.nextChar();
        if (c == quote)
            break;
        if (c == '\\')
            source.skip();
    }
}
}

int GrammarTokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    source.skipWhitespace();

    if (source.isEOF())
        return tokenType_error;

    const auto c = source.peekNextChar();

    switch (c)
    {
        case '"': case '\'':
            skipQuotedText (source);
            return tokenType_string;

        case '#':
            source.skipToEndOfLine();
            return tokenType_comment;

        case '*':                     source.skip(); skipIfOneOf (source, "=*"); return tokenType_operator;
        case '+': case '<': case '>': source.skip(); skipIfOneOf (source, "=+"); return tokenType_operator;
        case '-':                     source.skip(); skipIfOneOf (source, "-="); return tokenType_operator;
        case '/':                     source.skip(); skipIfOneOf (source, "=/"); return tokenType_operator;
        case '=': case '~':           source.skip(); skipIfOneOf (source, "=");  return tokenType_operator;

        case '|':
            source.skip();
            skipIfOneOf (source, "|");
            skipIfOneOf (source, "=");
            return tokenType_operator;

        // "!" and "?" end the sentences of many grammars: text, not mistakes.
        case ',': case ':': case ';': case '!': case '?':
            source.skip();
            return tokenType_punctuation;

        case '[': case ']': case '{': case '}':
            source.skip();
            return tokenType_bracket;

        default:
            break;
    }

    if (c == '.' || isDigit (c))
    {
        const auto type = juce::CppTokeniserFunctions::parseNumber (source);

        if (type == juce::CPlusPlusCodeTokeniser::tokenType_float)
            return tokenType_float;
        if (type == juce::CPlusPlusCodeTokeniser::tokenType_integer)
            return tokenType_integer;

        source.skip();
        return c == '.' ? tokenType_punctuation : tokenType_error;
    }

    if (isIdentifierStart (c))
    {
        static constexpr char weight[] = "weight";
        const auto start = source;
        std::size_t length = 0;
        bool isWeight = true;
        do
        {
            const auto next = source.nextChar();
            isWeight = isWeight && length < std::strlen (weight) && next == static_cast<juce::juce_wchar> (weight[length]);
            ++length;
        }
        while (isIdentifierBody (source.peekNextChar()));

        isWeight = isWeight && length == std::strlen (weight);
        return isWeight && isWeightOfABlock (start, source) ? tokenType_keyword : tokenType_identifier;
    }

    source.skip();
    return tokenType_error;
}

juce::CodeEditorComponent::ColourScheme GrammarTokeniser::getDefaultColourScheme()
{
    return makeColourScheme();
}

juce::CodeEditorComponent::ColourScheme GrammarTokeniser::makeColourScheme()
{
    static const struct { const char* name; juce::uint32 colour; } types[] = {
        { "Error",       0xffcc0000 },
        { "Comment",     0xff6e6e6e },
        { "Keyword",     0xff0000cc },
        { "Operator",    0xff007800 },
        { "Identifier",  0xff000000 },
        { "Integer",     0xff880000 },
        { "Float",       0xff885500 },
        { "String",      0xff990099 },
        { "Bracket",     0xff0000a0 },
        { "Punctuation", 0xff007800 },
    };

    juce::CodeEditorComponent::ColourScheme scheme;

    for (const auto& type : types)
        scheme.set (type.name, juce::Colour (type.colour));

    return scheme;
}
