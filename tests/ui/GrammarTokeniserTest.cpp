/*
 * Checks the grammar and L-system code tokenisers by loading sample texts into a
 * juce::CodeDocument and comparing each token's type and text with an expected line.
 * describeTokens drives a tokeniser one token at a time and turns the result into "Type:text"
 * words, expectTokens runs it over a table of cases, and the last test compares both tokenisers'
 * ten-entry colour schemes by name and colour.
 */
#include "ui/GrammarTokeniser.h"
#include "ui/LSystemTokeniser.h"

#include <gtest/gtest.h>

namespace
{
// "Type:text" for each token of the text, separated by spaces; whitespace around a
// token's text (such as the line feed a comment swallows) is trimmed away.
std::string describeTokens (juce::CodeTokeniser& tokeniser, const juce::String& text)
{
    // Indexed by the token type readNextToken returns, so this order has to match the tokenisers'
    // type numbering, which is also the colour scheme order checked at the end.
    static const char* const names[] = { "Error", "Comment", "Keyword", "Operator", "Identifier",
                                         "Integer", "Float", "String", "Bracket", "Punctuation" };
    juce::CodeDocument document;
    document.replaceAllContent (text);
    juce::CodeDocument::Iterator source (document);

    std::string description;
    // The guard caps the loop at 1000 tokens, so a tokeniser that stops advancing cannot hang the
    // test.
    for (int guard = 0; guard < 1000; ++guard)
    {
        source.skipWhitespace();
        if (source.isEOF())
            break;

        // The token's text is read from the document between the positions before and after
        // readNextToken, so it shows exactly how far the tokeniser moved.
        const auto start = source.getPosition();
        const auto type = tokeniser.readNextToken (source);
        const auto tokenText = document.getTextBetween (juce::CodeDocument::Position (document, start),
                                                        juce::CodeDocument::Position (document, source.getPosition()));

        // Line feeds kept inside a token are written as backslash and n, so the whole description
        // stays on one line.
        description += (description.empty() ? "" : " ") + std::string (names[type]) + ":"
                     + tokenText.trim().replace ("\n", "\\n").toStdString();
    }
    return description;
}

struct TokenCase
{
    const char* text; // UTF-8
    const char* expected;
};

void expectTokens (juce::CodeTokeniser& tokeniser, std::initializer_list<TokenCase> cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (describeTokens (tokeniser, juce::String::fromUTF8 (c.text)), c.expected) << c.text;
}
}

TEST (GrammarTokeniser, ColoursGrammarCode)
{
    GrammarTokeniser tokeniser;
    // The cases show that # comments run to the end of the line, an unclosed string runs to the
    // end of the text, the longest operator is taken, round brackets are errors, identifiers may
    // hold non-ASCII letters, @ and _, and numbers may be decimal, hexadecimal or start with a
    // dot.
    expectTokens (tokeniser, {
        { "# a whole line\nSTART = b;",        "Comment:# a whole line Identifier:START Operator:= Identifier:b Punctuation:;" },
        { "A = x # note\nB",                    "Identifier:A Operator:= Identifier:x Comment:# note Identifier:B" },
        { "'it\\'s' rest",                      "String:'it\\'s' Identifier:rest" },
        { "\"to the end\nof the text",          "String:\"to the end\\nof the text" },
        { "+= ++ <= >= <+ -- -= == ~= /= // **", "Operator:+= Operator:++ Operator:<= Operator:>= Operator:<+ Operator:-- "
                                                "Operator:-= Operator:== Operator:~= Operator:/= Operator:// Operator:**" },
        { "||= | < ~ *",                        "Operator:||= Operator:| Operator:< Operator:~ Operator:*" },
        { "( )",                                "Error:( Error:)" },
        { "gr\xC3\xBC\xC3\x9F" "e \xC3\x84rger @name _x1",
                                                "Identifier:gr\xC3\xBC\xC3\x9F" "e Identifier:\xC3\x84rger Identifier:@name Identifier:_x1" },
        { "caf\xC3\xA9 na\xC3\xAFve \xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 \xE8\xA9\xA9",
                                                "Identifier:caf\xC3\xA9 Identifier:na\xC3\xAFve Identifier:\xCE\xBB\xCF\x8C\xCE\xB3\xCE\xBF\xCF\x82 Identifier:\xE8\xA9\xA9" },
        { "42 3.5 0x1F . .5",                   "Integer:42 Float:3.5 Integer:0x1F Punctuation:. Float:.5" },
        { "{X ++} [a], b: c;",                  "Bracket:{ Identifier:X Operator:++ Bracket:} Bracket:[ Identifier:a Bracket:] "
                                                "Punctuation:, Identifier:b Punctuation:: Identifier:c Punctuation:;" },
        { "$ \\",                               "Error:$ Error:\\" },
        { "WHO + ! liftoff?",                   "Identifier:WHO Operator:+ Punctuation:! Identifier:liftoff Punctuation:?" },

        // "weight" is a keyword only where it gives a choice its weight.
        { "sun {weight 3} | snow {\n weight .5}", "Identifier:sun Bracket:{ Keyword:weight Integer:3 Bracket:} Operator:| "
                                                  "Identifier:snow Bracket:{ Keyword:weight Float:.5 Bracket:}" },
        { "x {N = 1 weight -2}",                "Identifier:x Bracket:{ Identifier:N Operator:= Integer:1 Keyword:weight Operator:- Integer:2 Bracket:}" },
        { "the weight 3 | {} weight 2 | {weight}", "Identifier:the Identifier:weight Integer:3 Operator:| Bracket:{ Bracket:} "
                                                  "Identifier:weight Integer:2 Operator:| Bracket:{ Identifier:weight Bracket:}" },
    });
}

TEST (GrammarTokeniser, ColoursLSystemCode)
{
    LSystemTokeniser tokeniser;
    // In L-system text only =, ; and # at a token's start are special: everything else up to = or
    // ;, line feeds and a later # included, is one identifier.
    expectTokens (tokeniser, {
        { "F = F+F-F;\n# a comment\nX=YF",      "Identifier:F Punctuation:= Identifier:F+F-F Punctuation:; Comment:# a comment "
                                                "Identifier:X Punctuation:= Identifier:YF" },
        { "A = two\nlines # kept;",             "Identifier:A Punctuation:= Identifier:two\\nlines # kept Punctuation:;" },
        { "==;",                                "Punctuation:= Punctuation:= Punctuation:;" },
    });
}

TEST (GrammarTokeniser, BothHaveTheTenColourScheme)
{
    // Expected names and ARGB colours in type order; both tokenisers must report these same ten
    // entries.
    const std::pair<const char*, juce::uint32> expected[] = {
        { "Error", 0xffcc0000 }, { "Comment", 0xff6e6e6e }, { "Keyword", 0xff0000cc }, { "Operator", 0xff007800 },
        { "Identifier", 0xff000000 }, { "Integer", 0xff880000 }, { "Float", 0xff885500 }, { "String", 0xff990099 },
        { "Bracket", 0xff0000a0 }, { "Punctuation", 0xff007800 },
    };

    GrammarTokeniser grammarTokeniser;
    LSystemTokeniser lsystemTokeniser;

    for (auto* tokeniser : { static_cast<juce::CodeTokeniser*> (&grammarTokeniser), static_cast<juce::CodeTokeniser*> (&lsystemTokeniser) })
    {
        const auto scheme = tokeniser->getDefaultColourScheme();
        // ASSERT stops the test here, so the loop below cannot index past a shorter scheme.
        ASSERT_EQ (scheme.types.size(), 10);

        for (int i = 0; i < 10; ++i)
        {
            EXPECT_EQ (scheme.types[i].name, expected[i].first) << i;
            EXPECT_EQ (scheme.types[i].colour.getARGB(), expected[i].second) << i;
        }
    }
}
