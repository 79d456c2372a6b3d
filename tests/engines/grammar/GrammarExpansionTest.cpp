#include "engines/grammar/Grammar.h"

#include "core/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <map>
#include <utility>
#include <vector>

using scrivola::Grammar;

namespace
{
struct Generated
{
    std::wstring text, errors;
};

// A new grammar's text, drawing from random and leaving it where its draws ended.
Generated generate (const std::wstring& code, scrivola::RandomSequence& random)
{
    Grammar grammar (code);
    grammar.random = random;
    grammar.parse();
    auto text = grammar.generate();
    random = grammar.random;
    return { text, grammar.errors };
}

Generated generate (const std::wstring& code)
{
    scrivola::RandomSequence random;
    return generate (code, random);
}

std::wstring errorLine (int line, const std::wstring& message)
{
    return L"ERROR at line number " + std::to_wstring (line) + L": " + message + L"\n";
}

std::wstring repeated (const std::wstring& line, int times)
{
    std::wstring text;
    for (int i = 0; i < times; ++i)
        text += line;
    return text;
}

struct TextCase
{
    const wchar_t* code;
    const wchar_t* expected;
};

void expectTexts (const std::vector<TextCase>& cases)
{
    for (const auto& c : cases)
    {
        const auto result = generate (c.code);
        EXPECT_EQ (result.errors, L"") << testing::PrintToString (std::wstring (c.code));
        EXPECT_EQ (result.text, c.expected) << testing::PrintToString (std::wstring (c.code));
    }
}
}

TEST (GrammarExpansion, TextsSeparatorsAndVariables)
{
    expectTexts ({
        { L"START = Hello, world!;",                                    L"Hello, world!" },
        { L"START = a + b c;",                                          L"ab c" },
        { L"START = 'quoted  text' + \\; 42;",                          L"quoted  text; 42" },
        { L"START = a E b;\nE = ;",                                     L"a  b" },  // an empty expansion keeps both separators
        { L"START = a E b;\nE {1 == 2} = x;",                           L"a  b" },  // so does a rule whose head never holds
        { L"START = {X = 3} X HALF;\nHALF = {X /= 2} X;",               L"3 1.500000" },
        { L"START = a {X = 1 X == 1} b;",                               L"a##ERRROR##b" },
        { L"START = {X = 1} X;\nX = rule;",                             L"rule" },  // a rule hides a variable of its name
        { L"START = FIRST SECOND;\nFIRST = {N = 0} W;\nSECOND = {N = 1} W;\n"
          L"W {N == 0} = zero;\nW = other;",                            L"zero other" },
        { L"START = {N = 0} W W W N;\nW {N ++} = w;",                    L"w w w 3" },
        { L"START = {N = 0} V V N;\nV {N ++ N > 99} = never;\nV = v;",  L"v v 2" }, // heads run even when not used
        { L"START = W W W W;\nW {order} = a | b | c;",                   L"a b c a" },
    });
}

TEST (GrammarExpansion, StatementsOnFloatVariables)
{
    expectTexts ({
        { L"START = {X = 7 X -= 2} X;",                          L"5" },
        { L"START = {X = 3 X *= 4} X;",                          L"12" },
        { L"START = {X = 1 X /= 4} X;",                          L"0.250000" },
        { L"START = {X = 1 X /= 0} X;",                          L"inf" },
        { L"START = {X = 0 X --} X;",                            L"-1" },
        { L"START = {X = 5 Y = X X = 1 X += Y} X;",              L"6" },
        { L"START = {X = 16777217} X;",                          L"16777216" },     // 32-bit floats
        { L"START = {X = 1000000000000000000000000000000000000000000000} X;", L"inf" }, // too long for a float
    });

    // Conditions: the first definition of W is used when its head holds.
    const std::pair<const wchar_t*, const wchar_t*> conditions[] = {
        { L"",                        L"yes" },
        { L"X = 2 X < 3",             L"yes" },
        { L"X = 2 X > 3",             L"no" },
        { L"X = 3 X <= 3",            L"yes" },
        { L"X = 3 X >= 4",            L"no" },
        { L"X = 1 X == 1",            L"yes" },
        { L"X = 1 X ~= 1",            L"no" },
        { L"X = 0 X /= 0 X ~= X",     L"yes" }, // not a number
        { L"X = 0 X /= 0 X == X",     L"no" },
        { L"X = 1 X == 2 X = 2",      L"yes" }, // only the last statement decides
    };

    for (const auto& [head, expected] : conditions)
        expectTexts ({ { (L"START = W;\nW {" + std::wstring (head) + L"} = yes;\nW = no;").c_str(), expected } });
}

TEST (GrammarExpansion, VariableTextForms)
{
    const std::pair<float, const wchar_t*> cases[] = {
        { 3.0f,      L"3" },
        { -2.0f,     L"-2" },
        { -0.0f,     L"0" },
        { 2.5f,      L"2.500000" },
        { 0.1f,      L"0.100000" },
        { -0.25f,    L"-0.250000" },
        { 1e21f,     L"1000000020040877342720" }, // whole but beyond 64 bits
        { 1.0f / 0.0f, L"inf" },
    };

    for (const auto& [value, expected] : cases)
        EXPECT_EQ (scrivola::variableText (value), expected) << value;
}

TEST (GrammarExpansion, NumberValuesMatchTheLibraryConversion)
{
    const wchar_t* digits[] = { L"0", L"007", L"3", L"16777217", L"16777219", L"123456789012345",
                                L"999999999999999", L"1234567890123456789", L"340282356779733661637539395458142568447",
                                L"340282356779733661637539395458142568448", L"1000000000000000000000000000000000000000000000" };

    for (auto text : digits)
        EXPECT_EQ (scrivola::numberValue (text), std::wcstof (text, nullptr)) << testing::PrintToString (std::wstring (text));
}

TEST (GrammarExpansion, ErrorsWithTheLineOfTheExpandingSymbol)
{
    struct Case { const wchar_t* code; std::wstring errors; const wchar_t* text; };
    const Case cases[] = {
        { L"A = x;",                      errorLine (1, L"no START symbol found"), L"" },
        { L"",                            errorLine (1, L"no START symbol found"), L"" },
        { L"START = a NOPE b;",           errorLine (1, L"rule or variable \"NOPE\" not found"), L"a  b" },
        { L"START = x\n  A;\nA = {Y ++} Y;", errorLine (2, L"variable \"Y\" undefined"), L"x 1" },
        { L"START = {X += Y} X;",         errorLine (1, L"variable \"X\" undefined") + errorLine (1, L"variable \"Y\" undefined"), L"0" },
        { L"START = {3 = 4} x;",          errorLine (1, L"unknown operand type of \"3\""), L"x" },
        { L"START =\n\n  A;\nA = {3 ++} x;", errorLine (3, L"unknown operand type of \"3\""), L"x" },
        { L"START = x;\nB C;",            errorLine (2, L"unexpected symbol \"C\""), L"" }, // nothing is generated after a parse error
    };

    for (const auto& c : cases)
    {
        const auto result = generate (c.code);
        EXPECT_EQ (result.errors, c.errors) << testing::PrintToString (std::wstring (c.code));
        EXPECT_EQ (result.text, c.text) << testing::PrintToString (std::wstring (c.code));
    }
}

TEST (GrammarExpansion, RandomChoicesDrawFromRandModuloTheChoiceCount)
{
    const std::wstring words[] = { L"a", L"b", L"c" };

    for (unsigned seed = 1; seed <= 8; ++seed)
    {
        std::srand (seed);
        const auto expected = words[static_cast<unsigned> (std::rand()) % 3];

        scrivola::RandomSequence random (seed);
        EXPECT_EQ (generate (L"START = a | b | c;", random).text, expected) << "seed " << seed;
    }
}

TEST (GrammarExpansion, PermutationUsesEveryChoiceOncePerCycle)
{
    for (unsigned seed = 1; seed <= 8; ++seed)
    {
        scrivola::RandomSequence random (seed);
        auto text = generate (L"START = W+W+W+W+W+W;\nW {permutate} = a | b | c;", random).text;
        ASSERT_EQ (text.size(), 6u);

        auto firstCycle = text.substr (0, 3), secondCycle = text.substr (3);
        std::sort (firstCycle.begin(), firstCycle.end());
        std::sort (secondCycle.begin(), secondCycle.end());
        EXPECT_EQ (firstCycle, L"abc") << text;
        EXPECT_EQ (secondCycle, L"abc") << text;
    }
}

namespace
{
/** Pearson's chi-square of observed counts against the counts the weights expect. */
double chiSquare (const std::map<wchar_t, int>& observed, const std::map<wchar_t, double>& weights, int draws)
{
    double total = 0;
    for (const auto& [letter, weight] : weights)
        total += weight;

    double sum = 0;
    for (const auto& [letter, weight] : weights)
    {
        const auto expected = draws * weight / total;
        const auto found = observed.count (letter) != 0 ? observed.at (letter) : 0;
        sum += (found - expected) * (found - expected) / expected;
    }
    return sum;
}

// The chi-square value that three independent categories (two degrees of freedom) exceed
// by chance once in a thousand draws.
constexpr double chiSquareTwoDegreesOneInAThousand = 13.82;
}

TEST (GrammarExpansion, RandomChoicesFollowTheirWeights)
{
    // d has weight 0 and must never come; the seed is fixed, so the test is deterministic.
    Grammar grammar (L"START = W;\nW = a {weight 3} | b | c {weight 0.5} | d {weight 0};");
    grammar.random.reseed (38);
    grammar.parse();

    constexpr int draws = 9000;
    std::map<wchar_t, int> counts;
    for (int i = 0; i < draws; ++i)
    {
        grammar.restart();
        const auto text = grammar.generate();
        ASSERT_EQ (text.size(), 1u) << grammar.errors;
        ++counts[text.front()];
    }

    EXPECT_EQ (counts.count (L'd'), 0u);
    EXPECT_LT (chiSquare (counts, { { L'a', 3 }, { L'b', 1 }, { L'c', 0.5 } }, draws), chiSquareTwoDegreesOneInAThousand);

    // Unequal counts with the wrong weights: the test can tell weights apart.
    EXPECT_GT (chiSquare (counts, { { L'a', 1 }, { L'b', 1 }, { L'c', 1 } }, draws), 100.0);
}

TEST (GrammarExpansion, WeightedPermutationDrawsWithoutReplacementInProportion)
{
    constexpr int rounds = 3000;
    std::map<wchar_t, int> firstOfRound;

    for (unsigned seed = 1; seed <= rounds; ++seed)
    {
        scrivola::RandomSequence random (seed);
        const auto text = generate (L"START = W+W+W+W+W+W;\nW {permutate} = a {weight 5} | b | c | z {weight 0};", random).text;
        ASSERT_EQ (text.size(), 6u);

        // Each round of three uses a, b and c once; z, of weight 0, never comes.
        auto firstRound = text.substr (0, 3), secondRound = text.substr (3);
        std::sort (firstRound.begin(), firstRound.end());
        std::sort (secondRound.begin(), secondRound.end());
        ASSERT_EQ (firstRound, L"abc") << text;
        ASSERT_EQ (secondRound, L"abc") << text;

        ++firstOfRound[text.front()];
    }

    // The first of a round is drawn from all three in proportion to 5 : 1 : 1.
    EXPECT_LT (chiSquare (firstOfRound, { { L'a', 5 }, { L'b', 1 }, { L'c', 1 } }, rounds), chiSquareTwoDegreesOneInAThousand);
}

TEST (GrammarExpansion, OrderIgnoresWeightsAndUnweightedRulesDrawAsBefore)
{
    EXPECT_EQ (generate (L"START = W+W+W+W;\nW {order} = a {weight 5} | b {weight 0} | c;").text, L"abca");

    // One draw each, taken modulo the count, whatever blocks without weights a rule has.
    for (unsigned seed = 1; seed <= 8; ++seed)
    {
        std::srand (seed);
        std::rand(); // START's own draw among its one choice
        const auto first = std::rand() % 3;
        const auto second = std::rand() % 3;

        scrivola::RandomSequence random (seed);
        const auto text = generate (L"START = W W;\nW = a | {} b | c;", random).text;
        EXPECT_EQ (text, std::wstring (1, L"abc"[first]) + L" " + std::wstring (1, L"abc"[second])) << "seed " << seed;
    }
}

TEST (GrammarExpansion, ChoiceStateStartsAfreshWithEveryGrammar)
{
    // The same draws give the same text only when no pool or counter carries over
    // from the previous grammar, which left one choice unused.
    for (auto code : { L"START = W W;\nW {permutate} = a | b | c;", L"START = W W;\nW {order} = a | b | c;" })
    {
        scrivola::RandomSequence random (5);
        const auto first = generate (code, random).text;
        random.reseed (5);
        EXPECT_EQ (generate (code, random).text, first) << testing::PrintToString (std::wstring (code));
    }
}

TEST (GrammarExpansion, DepthLimitAfter501Copies)
{
    Grammar grammar (L"START = w START;");
    grammar.parse();
    const auto text = grammar.generate();

    EXPECT_EQ (std::count (text.begin(), text.end(), L'w'), 501);
    EXPECT_EQ (grammar.errors, errorLine (1, L"potential infinite recursion in rule \"START\""));

    // Depths up to 500 expand normally: R reaches depth 500 with N = 499.
    expectTexts ({ { L"START = {N = 0} R;  R {N < 499} = {N ++} R;  R = end;", L"end" } });
    EXPECT_EQ (generate (L"START = {N = 0} R;  R {N < 500} = {N ++} R;  R = end;").errors,
               errorLine (1, L"potential infinite recursion in rule \"R\""));
}

TEST (GrammarExpansion, BranchingRecursionStopsAfterTenReports)
{
    const auto result = generate (L"START = START START;");

    EXPECT_EQ (result.errors, repeated (errorLine (1, L"potential infinite recursion in rule \"START\""), scrivola::maxRecursionErrors)
                            + errorLine (1, L"generation stopped after 10 recursion errors"));
}

TEST (GrammarExpansion, TotalWorkAndTextLengthAreBounded)
{
    // Thirty levels that each double the work, within the depth limit: 2^31 expansions.
    std::wstring exponential = L"START = A0;";
    for (int level = 0; level < 30; ++level)
        exponential += L" A" + std::to_wstring (level) + L" = A" + std::to_wstring (level + 1) + L" + A" + std::to_wstring (level + 1) + L";";
    exponential += L" A30 = ;";

    EXPECT_EQ (generate (exponential).errors,
               errorLine (1, L"generation stopped after 10000000 expansions: the grammar does too much work"));

    // Five levels of ten times a thousand characters: 10^8 characters.
    std::wstring longText = L"START = T5; T0 = '" + std::wstring (1000, L'x') + L"';";
    for (int level = 1; level <= 5; ++level)
    {
        longText += L" T" + std::to_wstring (level) + L" = T" + std::to_wstring (level - 1);
        for (int i = 1; i < 10; ++i)
            longText += L"+T" + std::to_wstring (level - 1);
        longText += L";";
    }

    const auto result = generate (longText);
    EXPECT_EQ (result.errors, errorLine (1, L"generation stopped: the text grew longer than 10000000 characters"));
    EXPECT_LE (result.text.size(), scrivola::maxTextLength + 1000);
}

// Eight levels of ten names over an undefined one would report 10^8 errors.
TEST (GrammarExpansion, ErrorReportsStopAtTheirCapWithOneClosingLine)
{
    std::wstring flood = L"START = L0;";
    for (int level = 0; level < 8; ++level)
        flood += L"\nL" + std::to_wstring (level) + L" = " + repeated (L"L" + std::to_wstring (level + 1) + L" ", 10) + L";";
    flood += L"\nL8 = Q;";

    const auto result = generate (flood);
    EXPECT_EQ (result.errors, repeated (errorLine (10, L"rule or variable \"Q\" not found"), scrivola::maxErrorReports)
                            + L"ERROR: more than 100 errors; the rest are not shown\n");
}

TEST (GrammarExpansion, AStopRequestEndsGeneration)
{
    // Thirty levels that each double the work, within the depth limit.
    std::wstring exponential = L"START = A0;";
    for (int level = 0; level < 30; ++level)
        exponential += L" A" + std::to_wstring (level) + L" = A" + std::to_wstring (level + 1) + L" A" + std::to_wstring (level + 1) + L";";
    exponential += L" A30 = x;";

    Grammar grammar (exponential);
    grammar.parse();
    int asked = 0;
    grammar.shouldStop = [&asked] { return ++asked > 1; };
    grammar.generate();
    EXPECT_EQ (grammar.errors, errorLine (1, L"generation stopped: the run was stopped"));
    EXPECT_EQ (asked, 2);
}

TEST (GrammarExpansion, ErrorLinesGoToTheReportOnly)
{
    Grammar grammar (L"START = {\u00C4 ++} x;");
    grammar.parse();

    testing::internal::CaptureStdout();
    grammar.generate();
    EXPECT_EQ (testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ (scrivola::toUtf8 (grammar.errors), "ERROR at line number 1: variable \"\xC3\x84\" undefined\n");
}

TEST (GrammarExpansion, GenerateFromGrammarGivesTheTextOrOnlyTheErrors)
{
    scrivola::RandomSequence random;
    const auto good = scrivola::generateFromGrammar (L"START = hello;", random);
    EXPECT_FALSE (good.hasErrors);
    EXPECT_EQ (good.text, L"hello");

    // Text was produced, but an error replaces it.
    const auto bad = scrivola::generateFromGrammar (L"START = hello NOPE;", random);
    EXPECT_TRUE (bad.hasErrors);
    EXPECT_EQ (bad.text, errorLine (1, L"rule or variable \"NOPE\" not found"));
}

TEST (GrammarExpansion, RestartedGrammarGivesWhatFreshGrammarsGive)
{
    // Each grammar carries something from one text to the next unless restarted: a random
    // draw, an order or permutate cycle, a variable, an error report that only some draws make.
    const wchar_t* const codes[] = {
        L"START = A A A; A = a | b | c; B = d;",
        L"START = W W; W {order} = a | b | c;",
        L"START = P P; P {permutate} = a | b | c | d | e;",
        L"START = {N ++} N;",
        L"START = fine | {X = 2} set | X;",
        L"START = a; START = b;",
        L"START = a",
    };
    constexpr int textCount = 20;

    for (const auto* code : codes)
    {
        std::vector<Generated> fresh, restarted;

        scrivola::RandomSequence random (7);
        for (int i = 0; i < textCount; ++i)
            fresh.push_back (generate (code, random));

        Grammar grammar (code);
        grammar.random.reseed (7);
        grammar.parse();
        for (int i = 0; i < textCount; ++i)
        {
            if (i > 0)
                grammar.restart();
            auto text = grammar.generate();
            restarted.push_back ({ text, grammar.errors });
        }

        for (int i = 0; i < textCount; ++i)
        {
            EXPECT_EQ (restarted[i].text, fresh[i].text) << testing::PrintToString (std::wstring (code)) << " text " << i;
            EXPECT_EQ (restarted[i].errors, fresh[i].errors) << testing::PrintToString (std::wstring (code)) << " text " << i;
        }
    }
}

TEST (GrammarExpansion, GenerationCannotFailOnlyWhenNoDrawCanFail)
{
    // A chain of rules START, R1, R2, ...: `length` nested expansions.
    const auto chain = [] (int length)
    {
        std::wstring code = L"START = R1;";
        for (int i = 1; i < length - 1; ++i)
            code += L" R" + std::to_wstring (i) + L" = R" + std::to_wstring (i + 1) + L";";
        return code + L" R" + std::to_wstring (length - 1) + L" = end;";
    };

    // `levels` rules that each expand the next twice: 2^(levels + 1) - 1 expansions, and
    // 2^levels copies of the text at the bottom.
    const auto doubling = [] (int levels, const std::wstring& bottom)
    {
        std::wstring code = L"START = D1 D1;";
        for (int i = 1; i < levels; ++i)
            code += L" D" + std::to_wstring (i) + L" = D" + std::to_wstring (i + 1) + L" + D" + std::to_wstring (i + 1) + L";";
        return code + L" D" + std::to_wstring (levels) + L" = " + bottom + L";";
    };

    const std::vector<std::pair<std::wstring, bool>> cases = {
        { L"START = a b | c;", true },
        { L"START = A A; A {order} = x | y; A = unused;", true },
        { L"START = A; A = B;", false },                     // B is neither rule nor variable
        { L"START = a {} b;", true },                         // an empty block does nothing
        { L"START = {X = 1} X;", false },                    // a block with a statement
        { L"START {1 == 1} = a;", false },                   // a head
        { L"START = a S; S = b S | c;", false },             // recursion
        { L"NOSTART = a;", false },
        { L"START = a; B = ;;", false },                     // parse error
        { chain (scrivola::recursionDepthLimit), true },
        { chain (scrivola::recursionDepthLimit + 1), false },
        { doubling (21, L"x"), true },                       // 4,194,303 expansions
        { doubling (23, L"x"), false },                      // 16,777,215
        { doubling (13, std::wstring (1220, L'x')), true },  // 9,994,240 characters and a space
        { doubling (13, std::wstring (1221, L'x')), false }, // 10,002,432 and a space
    };

    for (const auto& [code, cannotFail] : cases)
    {
        Grammar grammar (code);
        grammar.parse();
        EXPECT_EQ (grammar.generationCannotFail(), cannotFail) << testing::PrintToString (code.substr (0, 60));
    }

    // At the limits the analysis agrees with generation.
    for (int length : { scrivola::recursionDepthLimit, scrivola::recursionDepthLimit + 1 })
        EXPECT_EQ (generate (chain (length)).errors.empty(), length == scrivola::recursionDepthLimit);
    for (int size : { 1220, 1221 })
        EXPECT_EQ (generate (doubling (13, std::wstring (size, L'x'))).errors.empty(), size == 1220);
}
