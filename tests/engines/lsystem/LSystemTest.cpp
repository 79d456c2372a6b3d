// The L-system engine: rule parsing, rewriting, and the growth limit.
#include "core/TextConversion.h"
#include "engines/lsystem/LSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using scrivola::LSystem;

namespace
{

/** The text after the given number of generations, or the error report of the first failure. */
std::wstring rewrite (const std::wstring& rules, std::wstring text, int generations)
{
    // The rules are parsed again for each generation. A parse or iteration error ends the loop and
    // returns the error report in place of the text, and zero generations return the text
    // unchanged.
    for (int i = 0; i < generations; ++i)
    {
        const auto system = LSystem::parse (rules);
        if (system->errorCount > 0)
            return system->errors;

        // The system's text is UTF-8, so it is converted on the way in and back to wide text on
        // the way out.
        system->text = scrivola::toUtf8 (text);
        system->iterate();
        if (system->errorCount > 0)
            return system->errors;

        text = scrivola::toWide (system->text);
    }

    return text;
}

struct RewriteCase
{
    const char* name;
    std::wstring rules, text;
    int generations;
    // For error cases, expected holds the whole report, one "ERROR at line number" line for each
    // error.
    std::wstring expected; // the text, or the error report
};

TEST (LSystem, RewritesOneGenerationPerIteration)
{
    // In the algae cases, a → ab and b → a give lengths 2, 3, 5 and 8. "rewritten text not
    // rescanned" turns "ab" into "bc", not "cc". In "comment inside successor" the blank before #
    // stays, and the comment with its line feed is dropped. A rule without its closing semicolon
    // is dropped, so "no final semicolon" leaves "a" as it was.
    const RewriteCase cases[] = {
        { "algae 1", L"a = ab;\nb = a;", L"a", 1, L"ab" },
        { "algae 2", L"a = ab;\nb = a;", L"a", 2, L"aba" },
        { "algae 3", L"a = ab;\nb = a;", L"a", 3, L"abaab" },
        { "algae 4", L"a = ab;\nb = a;", L"a", 4, L"abaababa" },
        { "longest wins", L"a = x;\nab = y;", L"abc", 1, L"yc" },
        { "longest wins, defined first", L"ab = y;\na = x;", L"abc", 1, L"yc" },
        { "first of equals wins", L"a = x;\na = y;", L"a", 1, L"x" },
        { "no blanks", L"a=b;", L"a", 1, L"b" },
        { "successor over two lines", L"a = b\nc;", L"a", 1, L"b\nc" },
        { "trailing blank kept", L"a = b ;", L"a", 1, L"b " },
        { "rewritten text not rescanned", L"a = b;\nb = c;", L"ab", 1, L"bc" },
        { "case-sensitive", L"a = x;", L"Aa", 1, L"Ax" },
        { "unmatched copied", L"F = G;", L"+F-[F]", 1, L"+G-[G]" },
        { "wide characters", L"\u00e9 = \U0001F600\u00e9;", L"\u00e9t\u00e9", 1, L"\U0001F600\u00e9t\U0001F600\u00e9" },
        { "comment inside successor", L"a = b # note\nc;", L"a", 1, L"b c" },
        { "escaped blank", L"x = a\\sb;", L"x", 1, L"a b" },
        { "semicolon starts successor", L"a = ;b;", L"a", 1, L";b" },
        { "no final semicolon", L"a = b", L"a", 1, L"a" },
        { "empty code", L"", L"abc", 1, L"abc" },
        { "empty text", L"a = b;", L"", 1, L"" },
        { "empty predecessor never applies", L"= x;", L"abc", 1, L"abc" },
        { "zero generations", L"a = b;", L"a", 0, L"a" },
        { "missing equals", L"a b = c;", L"a", 1, L"ERROR at line number 1: '=' expected\n" },
        { "wrong escape", L"x = a\\qb;", L"x", 1, L"ERROR at line number 1: wrong escape sequence '\\q'\n" },
        { "error line counted", L"a = b;\n# c\nx = \\q;\n\nc d = e;",
          L"a", 1, L"ERROR at line number 3: wrong escape sequence '\\q'\nERROR at line number 5: '=' expected\n" },
    };

    // Each case names itself in the failure message, so one failure does not hide the others.
    for (const auto& c : cases)
        EXPECT_EQ (rewrite (c.rules, c.text, c.generations), c.expected) << c.name;
}

struct ParseCase
{
    const char* name;
    std::wstring code;
    std::vector<std::pair<std::wstring, std::wstring>> rules; // predecessor, successor
    std::wstring errors;
};

TEST (LSystem, ParsesRulesCommentsAndEscapes)
{
    // A wrong escape is reported but parsing goes on, keeping the escaped character; a missing '='
    // stops parsing, so later rules are lost. An escaped '=' or ';' still ends the predecessor or
    // the rule. In "escape survives comment", the backslash carries over "#c" and its line feed,
    // so "\s" becomes a blank and the successor is "x y".
    const ParseCase cases[] = {
        { "two rules", L"  F = F+F ;\n\tab=c;", { { L"F", L"F+F " }, { L"ab", L"c" } }, L"" },
        { "escapes", L"a = \\s\\n\\\\\\=;", { { L"a", L" \n\\=" } }, L"" },
        { "escape in predecessor", L"\\s = x;", { { L" ", L"x" } }, L"" },
        { "wrong escape is taken", L"x = a\\qb;", { { L"x", L"aqb" } },
          L"ERROR at line number 1: wrong escape sequence '\\q'\n" },
        { "escaped equals still ends predecessor", L"a\\=b = c;", { { L"a", L"b = c" } }, L"" },
        { "escaped semicolon still ends rule", L"a = b\\;c;", { { L"a", L"b" } }, L"" },
        { "blank ending predecessor cancels escape", L"a\\ = b;", { { L"a", L"b" } }, L"" },
        { "skipped blank keeps escape", L"\\ a = b;", { { L"a", L"b" } },
          L"ERROR at line number 1: wrong escape sequence '\\a'\n" },
        { "escape survives comment", L"a = x\\#c\nsy;", { { L"a", L"x y" } }, L"" },
        { "comment inside predecessor", L"ab#x\nc = y;", { { L"abc", L"y" } }, L"" },
        { "comment after rules", L"a = b; # the end", { { L"a", L"b" } }, L"" },
        { "empty predecessor", L"= x;", { { L"", L"x" } }, L"" },
        { "equals starts successor", L"a = =;", { { L"a", L"=" } }, L"" },
        { "parsing stops at missing equals", L"a = b;\n\nc d = e;\nf = g;", { { L"a", L"b" } },
          L"ERROR at line number 3: '=' expected\n" },
        { "comment line feed counts", L"# c\na b = c;", {}, L"ERROR at line number 2: '=' expected\n" },
        { "unfinished rule dropped", L"a = b;\nc = d", { { L"a", L"b" } }, L"" },
    };

    for (const auto& c : cases)
    {
        const auto system = LSystem::parse (c.code);
        std::vector<std::pair<std::wstring, std::wstring>> rules;
        for (const auto& rule : system->getRules())
            rules.emplace_back (rule->predecessor, rule->successor);

        EXPECT_EQ (rules, c.rules) << c.name;
        EXPECT_EQ (system->errors, c.errors) << c.name;
        // errorCount must equal the number of lines in errors, one line for each error.
        EXPECT_EQ (system->errorCount, static_cast<int32_t> (std::count (c.errors.begin(), c.errors.end(), L'\n'))) << c.name;
        // Parsing sets the rules only; the text stays empty until it is assigned.
        EXPECT_TRUE (system->text.empty()) << c.name;
    }
}

TEST (LSystem, FindRuleReportsTheLengthOfTheMatch)
{
    // The rules are defined with the shortest first, so the longest match cannot win merely by
    // coming first.
    const auto system = LSystem::parse (L"a = x;\nabc = y;\nab = z;");
    // Starting length at 99 shows that every call sets it, including to 0 when nothing matches.
    size_t length = 99;

    // "abcd" begins with a, ab and abc; the longest, abc, gives y with length 3. "ab" alone still
    // matches ab, and "b" or "" match nothing and give an empty successor.
    EXPECT_EQ (system->findRule (L"abcd", length), L"y");
    EXPECT_EQ (length, 3u);
    EXPECT_EQ (system->findRule (L"abd", length), L"z");
    EXPECT_EQ (length, 2u);
    EXPECT_EQ (system->findRule (L"ab", length), L"z");
    EXPECT_EQ (length, 2u);
    EXPECT_EQ (system->findRule (L"b", length), L"");
    EXPECT_EQ (length, 0u);
    EXPECT_EQ (system->findRule (L"", length), L"");
    EXPECT_EQ (length, 0u);
}

/** The plain definition: every rule at every position, the longest match, the first among equals. */
std::wstring rewriteByDefinition (const LSystem& system, const std::wstring& text)
{
    std::wstring output;

    for (size_t position = 0; position < text.size();)
    {
        const LSystem::LSystemRule* best = nullptr;
        // Empty predecessors are skipped, since they would match everywhere without moving on. The
        // strict > keeps the first of equally long predecessors.
        for (const auto& rule : system.getRules())
            if (! rule->predecessor.empty() && text.compare (position, rule->predecessor.size(), rule->predecessor) == 0
                && (best == nullptr || rule->predecessor.size() > best->predecessor.size()))
                best = rule.get();

        if (best != nullptr)
        {
            output += best->successor;
            position += best->predecessor.size();
        }
        else
        {
            // A character that no rule matches is copied as it is, and the scan moves on by one.
            output += text[position++];
        }
    }

    return output;
}

TEST (LSystem, MatchingAllRulesAtOnceAgreesWithThePlainDefinition)
{
    // Small alphabets make overlapping predecessors, duplicates and misses common;
    // long predecessors over two characters make long chains of suffixes that are
    // predecessors too.
    struct RuleSetShape { const char* name; std::wstring alphabet; size_t maxRules, maxPredecessor, maxText; };
    // Each shape gives the alphabet, the most rules, the longest predecessor and the longest text.
    const RuleSetShape shapes[] = {
        { "few short rules", L"ab+[\u00e9\U0001F600", 8, 3, 40 },
        { "many long rules", L"ab", 40, 9, 200 },
        { "wide characters", L"\u00e9\U0001F600\uFFFFx", 20, 5, 100 },
    };
    // A fixed seed makes every run draw the same rule sets, so a failing round can be repeated.
    std::mt19937 random (12345);

    for (const auto& shape : shapes)
    {
        const auto pick = [&] (size_t maxLength)
        {
            std::wstring word;
            for (auto length = random() % (maxLength + 1); length > 0; --length)
                word += shape.alphabet[random() % shape.alphabet.size()];
            return word;
        };

        for (int round = 0; round < 300; ++round)
        {
            // addRule is called directly, so empty predecessors and duplicates occur, which the
            // parser would not give so freely.
            auto system = std::make_shared<LSystem>();
            for (auto count = random() % (shape.maxRules + 1); count > 0; --count)
                system->addRule (pick (shape.maxPredecessor), pick (4));

            const auto text = pick (shape.maxText);
            system->text = scrivola::toUtf8 (text);
            system->iterate();

            // Both results are compared as UTF-8, the form that iterate leaves in the text.
            ASSERT_EQ (system->text, scrivola::toUtf8 (rewriteByDefinition (*system, text))) << shape.name << ", round " << round;
        }
    }
}

TEST (LSystem, NearMissRulesAreMatchedWhereTheyFitAndNowhereElse)
{
    // Every predecessor runs along the text almost to its end: the longest that fits wins.
    const std::wstring run (300, L'a');
    // The three predecessors are 300 a's then b, 300 a's then c, and 299 a's then c, plus a single
    // a.
    const auto system = LSystem::parse (run + L"b = 1;\n" + run + L"c = 2;\n" + run.substr (1) + L"c = 3;\na = 4;");
    system->text = scrivola::toUtf8 (run + L"c" + run.substr (1) + L"c" + run + L"b" + run.substr (1) + L"b");
    system->iterate();
    // 300 a's then c give 2, and 299 a's then c give 3. 300 a's then b give 1. The last 299 a's
    // then b fit no long rule, so each a becomes 4 and the b is copied.
    EXPECT_EQ (system->text, "231" + std::string (299, '4') + "b");
}

TEST (LSystem, StopsAGenerationThatWouldGrowBeyondTheLimit)
{
    const auto limit = LSystem::maxTextLength;
    const auto limitError = L"ERROR: the next generation would be longer than " + std::to_wstring (limit)
                          + L" characters, so it was not made\n";

    // Up to the limit a generation is made as usual.
    auto atLimit = LSystem::parse (L"a = aa;");
    // limit/2 a's, each doubled, come to exactly limit characters, which is allowed.
    atLimit->text.assign (limit / 2, 'a');
    atLimit->iterate();
    EXPECT_EQ (atLimit->errorCount, 0);
    EXPECT_EQ (atLimit->text.size(), limit);

    // One character more is refused and leaves the text as it was.
    auto beyond = LSystem::parse (L"a = aa;");
    // limit/2 + 1 a's would double to limit + 2 characters, so the generation is refused and the
    // text stays as it was.
    beyond->text.assign (limit / 2, 'a');
    beyond->text += 'a';
    beyond->iterate();
    EXPECT_EQ (beyond->errorCount, 1);
    EXPECT_EQ (beyond->errors, limitError);
    EXPECT_EQ (beyond->text.size(), limit / 2 + 1);

    // The limit counts characters, not the bytes of their UTF-8: two bytes each here,
    // rewritten by the rule and copied as they are.
    std::string doubled;
    // limit/2 − 1 é's double to limit − 2 characters; two ü's bring the total to exactly limit
    // characters, which is 2 × limit bytes.
    for (size_t i = 0; i < limit / 2 - 1; ++i)
        doubled += "\u00e9";
    auto twoByte = LSystem::parse (L"\u00e9 = \u00e9\u00e9;");
    twoByte->text = doubled + "\u00fc\u00fc";
    twoByte->iterate();
    EXPECT_EQ (twoByte->errorCount, 0);
    EXPECT_EQ (twoByte->text.size(), 2 * limit);

    twoByte = LSystem::parse (L"\u00e9 = \u00e9\u00e9;");
    // A third ü makes limit + 1 characters, which is refused, and the text keeps its
    // doubled.size() + 6 bytes.
    twoByte->text = doubled + "\u00fc\u00fc\u00fc";
    twoByte->iterate();
    EXPECT_EQ (twoByte->errors, limitError);
    EXPECT_EQ (twoByte->text.size(), doubled.size() + 6);
}

} // namespace
