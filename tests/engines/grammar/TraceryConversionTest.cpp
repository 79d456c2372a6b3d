/*
 * Checks convertToTracery, which turns grammar code into Tracery JSON or else names the first rule
 * it cannot express. The central test runs the original grammar and its conversion over the same
 * seeds and compares the sets of distinct texts. Only which texts can appear is compared, not how
 * often each one does. Further tables fix the exact JSON produced for weights and the exact
 * problem messages.
 */
#include "engines/grammar/TraceryConversion.h"

#include "engines/grammar/Grammar.h"
#include "engines/grammar/Tracery.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace
{
// Both engines run seeds 1 through this value. Because sets are compared, each side must produce,
// within these seeds, every text the other one produces.
constexpr unsigned seeds = 300;

std::set<std::wstring> scrivolaTexts (const std::wstring& code)
{
    std::set<std::wstring> texts;
    for (unsigned seed = 1; seed <= seeds; ++seed)
    {
        scrivola::RandomSequence random (seed);
        const auto result = scrivola::generateFromGrammar (code, random);
        EXPECT_FALSE (result.hasErrors) << result.text;
        texts.insert (result.text);
    }
    return texts;
}

std::set<std::wstring> traceryTexts (const std::wstring& json)
{
    // When fromCode gives null, the loop condition stops before any dereference and an empty set
    // comes back after the EXPECT failure.
    const auto grammar = scrivola::TraceryGrammar::fromCode (json);
    EXPECT_NE (grammar, nullptr) << json;
    std::set<std::wstring> texts;
    for (unsigned seed = 1; grammar != nullptr && seed <= seeds; ++seed)
    {
        // Reseeding the same grammar object before each run makes seed n deterministic. errors is
        // checked after every generated text.
        grammar->random.reseed (seed);
        texts.insert (grammar->generate());
        EXPECT_EQ (grammar->errors, L"");
    }
    return texts;
}
}

TEST (TraceryConversion, WritesRulesInOrderWithStartAsOrigin)
{
    // START becomes "origin" and rules follow in definition order. A "+" join leaves no space, and
    // symbols become #NAME# references. In the expected JSON, the C++ escapes give a backslash
    // before # and a doubled backslash in the Tracery text, with the inner quotes escaped for
    // JSON.
    const auto conversion = scrivola::convertToTracery (L"START = GREETING + , WHO + !;\n"
                                                        L"GREETING = Hello | Good morning;\n"
                                                        L"WHO = \"NASA\" | \\#1 \\\\ 'say \"hi\"';\n");
    EXPECT_EQ (conversion.problem, L"");
    EXPECT_EQ (conversion.json, L"{\n"
                                L"  \"origin\": [\"#GREETING#, #WHO#!\"],\n"
                                L"  \"GREETING\": [\"Hello\", \"Good morning\"],\n"
                                L"  \"WHO\": [\"NASA\", \"\\\\#1 \\\\\\\\ say \\\"hi\\\"\"]\n"
                                L"}\n");
}

TEST (TraceryConversion, ConvertedGrammarsMakeTheSameTexts)
{
    // These grammars cover joins, an empty rule, escapes and quoting, two rules sharing the name
    // W, nested references, and a choice of weight 0 that must never appear.
    const wchar_t* const grammars[] = {
        L"START = GREETING + , WHO + !;\nGREETING = Hello | Good morning | Welcome back;\nWHO = world | my friend;",
        L"START = a EMPTY b | A + B;\nEMPTY = ;\nA = x | y;\nB = 1 | 2;",
        L"START = \"NASA\" 'two  spaces' | \\# \\[ x \\\\ y \\] | 42 + \\n + Z;\nZ = 'a \"quote\"';",
        L"START = W W;\nW = a | b;\nW = c;",
        L"START = T;\nT = the NOUN;\nNOUN = cat | ADJ dog;\nADJ = big | small | ;",
        L"START = W W;\nW = a {weight 2} | b | never {weight 0};",
    };

    for (const auto* code : grammars)
    {
        const auto conversion = scrivola::convertToTracery (code);
        ASSERT_EQ (conversion.problem, L"") << code;
        EXPECT_EQ (traceryTexts (conversion.json), scrivolaTexts (code)) << code << L"\n" << conversion.json;
    }
}

TEST (TraceryConversion, WeightsBecomeRepeatedEntries)
{
    struct Case { const wchar_t* weights; std::vector<std::pair<const wchar_t*, int>> entries; bool isExact; };
    // Weights become whole entry counts reduced by their common factor. 3, 1 and 0.5 doubled give
    // 6, 2 and 1; 4 and 6 reduce to 2 and 3. A weight of 0 drops its choice. For 0.125 against 2,
    // 13 and 200 keep the ratio only roughly, so notes must not be empty.
    const Case cases[] = {
        { L"x {weight 3} | y | z {weight 0.5}", { { L"x", 6 }, { L"y", 2 }, { L"z", 1 } }, true },
        { L"x {weight 4} | y {weight 6}",      { { L"x", 2 }, { L"y", 3 } }, true },
        { L"x {weight 0} | y {weight 2}",      { { L"y", 1 } }, true },
        { L"x {weight 0.25} | y",              { { L"x", 1 }, { L"y", 4 } }, true },
        { L"x {weight 0.125} | y {weight 2}",  { { L"x", 13 }, { L"y", 200 } }, false }, // 12.5 rounded
    };

    for (const auto& c : cases)
    {
        const auto conversion = scrivola::convertToTracery (std::wstring (L"START = W;\nW = ") + c.weights + L";");
        ASSERT_EQ (conversion.problem, L"") << c.weights;
        std::wstring entries;
        // Each text is repeated count times as a quoted JSON array entry, for example "x", "x",
        // "y".
        for (const auto& [text, count] : c.entries)
            for (int i = 0; i < count; ++i)
                entries += (entries.empty() ? L"\"" : L", \"") + std::wstring (text) + L"\"";
        EXPECT_EQ (conversion.json, L"{\n  \"origin\": [\"#W#\"],\n  \"W\": [" + entries + L"]\n}\n") << c.weights;
        EXPECT_EQ (conversion.notes.empty(), c.isExact) << c.weights << L": " << conversion.notes;
    }

    // A weight of 20000 against an implicit 1 would need more than 10000 entries, so the
    // conversion reports a problem instead.
    const auto tooMany = scrivola::convertToTracery (L"START = x {weight 20000} | y;");
    EXPECT_EQ (tooMany.problem, L"rule \"START\" at line 1 cannot be expressed in Tracery: its weights would need more than 10000 repeated entries\n");
}

TEST (TraceryConversion, NamesTheFirstRuleTraceryCannotExpress)
{
    struct Case { const wchar_t* code; const wchar_t* problem; };
    // Only one problem is reported. In the sixth case both A and B are inexpressible, and B is
    // named because it is defined first, even though START uses A first. A parse error is passed
    // through in the parser's own message format.
    const Case cases[] = {
        { L"START = A;\nA {order} = x | y;", L"rule \"A\" at line 2 cannot be expressed in Tracery: it uses order choices\n" },
        { L"START = A;\nA = x | {permutate} y;", L"rule \"A\" at line 2 cannot be expressed in Tracery: it uses permutate choices\n" },
        { L"START = {X = 1} X;", L"rule \"START\" at line 1 cannot be expressed in Tracery: a block among its choices has statements (variables)\n" },
        { L"START = C;\nC {N < 3} = x;\nC = y;", L"rule \"C\" at line 2 cannot be expressed in Tracery: its head block has statements (a condition or variables)\n" },
        { L"START = hello NOBODY;", L"rule \"START\" at line 1 cannot be expressed in Tracery: it uses \"NOBODY\", which is no rule (a variable, or not defined)\n" },
        { L"START = A B;\nB {order} = x;\nA {permutate} = y;", L"rule \"B\" at line 2 cannot be expressed in Tracery: it uses order choices\n" },
        { L"A B = x;", L"ERROR at line number 1: unexpected symbol \"B\"\n" },
    };

    for (const auto& c : cases)
    {
        const auto conversion = scrivola::convertToTracery (c.code);
        EXPECT_EQ (conversion.problem, c.problem) << c.code;
        EXPECT_EQ (conversion.json, L"") << c.code;
    }
}
