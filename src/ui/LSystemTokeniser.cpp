/*
 * Splits an L-system document into three token kinds for the code editor: "#" comments up to the
 * line end, a single ";" or "=", and all text between them. It uses GrammarTokeniser's token
 * values and colour scheme.
 */
#include "ui/LSystemTokeniser.h"

#include "ui/GrammarTokeniser.h"

int LSystemTokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    source.skipWhitespace();

    // At the end of the document the error type is returned and nothing is read.
    if (source.isEOF())
        return GrammarTokeniser::tokenType_error;

    const auto c = source.peekNextChar();

    if (c == '#')
    {
        source.skipToEndOfLine();
        return GrammarTokeniser::tokenType_comment;
    }

    if (c == ';' || c == '=')
    {
        source.skip();
        return GrammarTokeniser::tokenType_punctuation;
    }

    // Everything up to the next "=" or ";", line breaks and "#" included.
    while (! source.isEOF() && source.peekNextChar() != ';' && source.peekNextChar() != '=')
        source.skip();

    return GrammarTokeniser::tokenType_identifier;
}

juce::CodeEditorComponent::ColourScheme LSystemTokeniser::getDefaultColourScheme()
{
    return GrammarTokeniser::makeColourScheme();
}
