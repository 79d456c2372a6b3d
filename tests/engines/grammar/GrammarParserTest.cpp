/*
 * Checks how Grammar::parse turns grammar code into rules and error text. Each case builds a
 * Grammar from a source string, calls parse once and then reads the public errors, errorCount and
 * rules members. Helpers in the anonymous namespace flatten a rule's choices into compact text
 * such as "a _ b | {1}", so one expected string covers the shape of a whole rule. Table-driven
 * tests compare the exact error text, line numbers included. Further tests look at choice
 * functions, head statements, dropped incomplete statements and choice weights.
 */
#include "engines/grammar/Grammar.h"

#include <gtest/gtest.h>

#include <vector>

using scrivola::Grammar;

namespace
{
// Uses a fresh Grammar on every call, so no errors carry over between cases; an empty result means
// the parse reported nothing.
std::wstring parseErrors (const std::wstring& code)
{
    Grammar grammar (code);
    grammar.parse();
    return grammar.errors;
}

// Every message ends in a line feed, so several expected errors are simply concatenated; errorLine
// (2, L"x") gives "ERROR at line number 2: x" followed by "\n".
std::wstring errorLine (int line, const std::wstring& message)
{
    return L"ERROR at line number " + std::to_wstring (line) + L": " + message + L"\n";
}

// The elements of a choice: lexem texts, "_" for a separator, "{n}" for a block of n statements.
std::wstring describe (const scrivola::RuleChoice& choice)
{
    std::wstring description;
    for (const auto& element : choice.elements)
    {
        if (! description.empty())
            description += L" ";

        // A lexem with line -1 whose text is one space is shown as "_". Any element without a
        // lexem is read as an operation block and shown by its statement count.
        if (auto lexem = element->getLexem())
            description += lexem->line == -1 && lexem->text == L" " ? L"_" : lexem->text;
        else
            description += L"{" + std::to_wstring (element->getOperation()->statements.size()) + L"}";
    }
    return description;
}

// The choices of the only rule named name, separated by " | ".
std::wstring describeRule (const Grammar& grammar, const std::wstring& name)
{
    // rules can hold several entries under one name, as a later test with two rules named A shows.
    // A name with zero or several rules therefore yields a marker text that no expectation
    // matches.
    if (grammar.rules.count (name) != 1)
        return L"<not one rule named " + name + L">";

    const auto& rule = *grammar.rules.find (name)->second;

    std::wstring description;
    for (std::size_t i = 0; i < rule.choices.size(); ++i)
        description += (i == 0 ? L"" : L" | ") + describe (*rule.choices[i]);
    return description;
}

std::shared_ptr<scrivola::Rule> parseOneRule (const std::wstring& code)
{
    Grammar grammar (code);
    grammar.parse();
    EXPECT_EQ (grammar.errors, L"") << code;
    EXPECT_EQ (grammar.rules.size(), 1u) << code;
    // When no rule was produced, an empty Rule is returned so that callers can still dereference
    // the result after the EXPECT failures above have been recorded.
    return grammar.rules.empty() ? std::make_shared<scrivola::Rule> (L"") : grammar.rules.begin()->second;
}
}

// Each expected string is the whole errors text, so an extra or a missing message fails the case.
// Some errors let the pass go on and add later messages, while others end it; the last two cases
// set the two kinds side by side.
TEST (GrammarParser, EveryMessageWithItsLine)
{
    struct Case { const wchar_t* code; std::wstring expected; };
    const Case cases[] = {
        { L"A = x;\nhello = y;",            errorLine (2, L"unexpected string: \"hello\"") },
        { L"A = x;\n\n42 = y;",             errorLine (3, L"unexpected string: \"42\"") },
        { L"A\n 'b c' = y;",                errorLine (2, L"unexpected string: \"b c\"") },
        { L"A B = x;",                      errorLine (1, L"unexpected symbol \"B\"") },
        { L"= x;",                          errorLine (1, L"unexpected operator =") },
        { L"A | x;",                        errorLine (1, L"unexpected operator |") },
        { L"A = x\n  * y;",                 errorLine (2, L"unexpected operator *") },
        { L"A = x ++ y;",                   errorLine (1, L"unexpected operator ++") },
        { L";",                             errorLine (1, L"unexpected delimiter ;") },
        { L"A\n;",                          errorLine (2, L"unexpected delimiter ;") },
        { L"{ A = x; }",                    errorLine (1, L"unexpected bracket '{'") },
        { L"A = {X = 1 [} x;",              errorLine (1, L"unexpected bracket '['") },
        { L"A = x;\nB = {\n  X = 1;\n};",   errorLine (3, L"error parsing token \";\"") },
        { L"A {shuffle} = x;",              errorLine (1, L"unknown rule option \"shuffle\"") },
        { L"A = {X 1} x;",                  errorLine (1, L"too many operands") + errorLine (1, L"incomplete statement before '}'") },
        { L"A = {X 1 =} x;",                errorLine (1, L"too many operands") + errorLine (1, L"incomplete statement before '}'") },
        { L"A = {X = 1\n Y Z W} x;",        errorLine (2, L"too many operands") + errorLine (2, L"too many operands")
                                          + errorLine (2, L"incomplete statement before '}'") },
        { L"A = {X ** = 2} x;",             errorLine (1, L"unknown operator \"**\"") },
        { L"A = {++} x;",                   errorLine (1, L"wrong number of operands for ++") },
        { L"A = {X Y --} x;",               errorLine (1, L"too many operands") + errorLine (1, L"wrong number of operands for --") },
        { L"A {X =\n} = x;",                errorLine (2, L"incomplete statement before '}'") },

        // Weights of choices.
        { L"A = x {weight -1};",             errorLine (1, L"a weight cannot be negative") },
        { L"A = x {weight heavy};",          errorLine (1, L"weight must be a number, not \"heavy\"") },
        { L"A = x {weight 1.2.3};",          errorLine (1, L"weight must be a number, not \"1.2.3\"") },
        { L"A = x {weight W};",              errorLine (1, L"weight must be a number, not \"W\"") },
        { L"A = x {weight\n};",              errorLine (2, L"weight without a number before '}'") },
        { L"A = x {weight 2000000};",        errorLine (1, L"weight must be at most 1000000") },
        { L"A = x {weight 2 weight 3};",     errorLine (1, L"a second weight for one choice") },
        { L"A = x {weight 2} {weight 3};",   errorLine (1, L"a second weight for one choice") },
        { L"A {weight 2} = x;",              errorLine (1, L"a weight belongs in a block of a choice, not in the rule's head") },
        { L"A = x {weight 0} |\n y {weight 0.0}\n;", errorLine (3, L"the weights of rule \"A\" add up to zero") },

        // Stopping errors end the pass; the others let it go on.
        { L"A = x y;\nB C;\nD E;",          errorLine (2, L"unexpected symbol \"C\"") },
        { L"A = {++} x;\nB q;\nC = ;",      errorLine (1, L"wrong number of operands for ++") + errorLine (2, L"unexpected string: \"q\"") },
    };

    // The case's code goes through PrintToString so that a failing wide string prints readably.
    for (const auto& c : cases)
        EXPECT_EQ (parseErrors (c.code), c.expected) << testing::PrintToString (std::wstring (c.code));
}

// Text after "#" and blank lines yields no rules and no errors; an empty rules container counts as
// a valid parse.
TEST (GrammarParser, CodeWithoutRulesIsValid)
{
    Grammar grammar (L"# only comments\n\n   # and blank lines\n");
    grammar.parse();
    EXPECT_EQ (grammar.errorCount, 0);
    EXPECT_TRUE (grammar.rules.empty());
}

TEST (GrammarParser, RulesOfOneNameStayInDefinitionOrderAndAnOpenRuleIsDropped)
{
    // The last rule has no closing semicolon. The test expects it to be dropped without any error,
    // while both rules named A stay as separate entries.
    Grammar grammar (L"A = first;\nB = b;\nA = second;\nC = never closed");
    grammar.parse();

    EXPECT_EQ (grammar.errorCount, 0);
    ASSERT_EQ (grammar.rules.size(), 3u);
    ASSERT_EQ (grammar.rules.count (L"A"), 2u);
    auto first = grammar.rules.find (L"A");
    EXPECT_EQ (describe (*first->second->choices.front()), L"first");
    // std::next from the first A reaches the second A because equal names sit next to each other,
    // in the order they were defined.
    EXPECT_EQ (describe (*std::next (first)->second->choices.front()), L"second");
    EXPECT_EQ (grammar.rules.count (L"C"), 0u);
}

// Expectations use describe's notation. "+" joins two words without a separator, plain spaces
// become "_" and blocks show their statement count. Square brackets and a stray '}' leave no
// element and raise no error. Empty choices show as empty text around " | ".
TEST (GrammarParser, ChoicesSeparatorsJoinsAndBlocks)
{
    struct Case { const wchar_t* code; const wchar_t* expected; };
    const Case cases[] = {
        { L"A = ;",                     L"" },
        { L"A = x |;",                  L"x | " },
        { L"A = | x | ;",               L" | x | " },
        { L"A = a b c;",                L"a _ b _ c" },
        { L"A = a + b c;",              L"a b _ c" },
        { L"A = a+b+c;",                L"a b c" },
        { L"A = a {X = 1} b;",          L"a {1} b" },
        { L"A = {X = 1} b c;",          L"{1} b _ c" },
        { L"A = a {} {} b;",            L"a {0} {0} b" },
        { L"A = a [b] c;",              L"a _ b _ c" },
        { L"A [ ] = a } b;",            L"a _ b" },
        { L"A = 'quoted text' 42 NAME;", L"quoted text _ 42 _ NAME" },
        { L"A = a\n| b\n| c d;",        L"a | b | c _ d" },
    };

    for (const auto& c : cases)
    {
        Grammar grammar (c.code);
        grammar.parse();
        EXPECT_EQ (grammar.errors, L"") << testing::PrintToString (std::wstring (c.code));
        EXPECT_EQ (describeRule (grammar, L"A"), c.expected) << testing::PrintToString (std::wstring (c.code));
    }
}

TEST (GrammarParser, OptionsSetTheChoiceFunctionFromHeadOrBodyBlocks)
{
    // dynamic_cast on the stored choice function tells which of the three function classes the
    // options selected.
    auto isOrder = [] (const scrivola::Rule& rule) { return dynamic_cast<scrivola::OrderChoiceFunction*> (rule.choiceFunction.get()) != nullptr; };
    auto isPermutation = [] (const scrivola::Rule& rule) { return dynamic_cast<scrivola::PermutationChoiceFunction*> (rule.choiceFunction.get()) != nullptr; };
    auto isRandom = [] (const scrivola::Rule& rule) { return dynamic_cast<scrivola::RandomChoiceFunction*> (rule.choiceFunction.get()) != nullptr; };

    // Random is the default. An option block in the head or in any choice sets the function, and
    // its name may be quoted. A later option wins, as {random} after a head {order} shows.
    EXPECT_TRUE (isRandom (*parseOneRule (L"A = x | y;")));
    EXPECT_TRUE (isOrder (*parseOneRule (L"A {order} = x | y;")));
    EXPECT_TRUE (isPermutation (*parseOneRule (L"A = x | {permutate} y;")));
    EXPECT_TRUE (isOrder (*parseOneRule (L"A {\"order\"} = x | y;")));
    EXPECT_TRUE (isRandom (*parseOneRule (L"A {order} = x | y {random};")));

    // The choice function refers back to its own rule.
    const auto rule = parseOneRule (L"A {order} = x | y;");
    // The order function hands out the choices in turn and wraps after the last, giving 0, 1, 0
    // for two choices; this expectation does not depend on the random sequence passed in.
    scrivola::RandomSequence random;
    EXPECT_EQ (rule->choiceFunction->choose (random), rule->choices[0]);
    EXPECT_EQ (rule->choiceFunction->choose (random), rule->choices[1]);
    EXPECT_EQ (rule->choiceFunction->choose (random), rule->choices[0]);
}

TEST (GrammarParser, StatementForms)
{
    using scrivola::OperatorType;
    struct Case { const wchar_t* block; OperatorType type; const wchar_t* operands; };
    // Prefix form "= X 1" yields the same statement as "X = 1", because operands are listed in the
    // order they appear. In the last case '=' arrives before the second operand of '<' and
    // replaces it.
    const Case cases[] = {
        { L"X = 1",   OperatorType::Assign,         L"X 1" },
        { L"= X 1",   OperatorType::Assign,         L"X 1" },
        { L"X == Y",  OperatorType::Equal,          L"X Y" },
        { L"X ~= 2",  OperatorType::NotEqual,       L"X 2" },
        { L"X < 2",   OperatorType::Less,           L"X 2" },
        { L"X > 2",   OperatorType::Greater,        L"X 2" },
        { L"X <= 2",  OperatorType::LessEqual,      L"X 2" },
        { L"X >= 2",  OperatorType::GreaterEqual,   L"X 2" },
        { L"X += 2",  OperatorType::AddAssign,      L"X 2" },
        { L"X -= 2",  OperatorType::SubtractAssign, L"X 2" },
        { L"X *= 2",  OperatorType::MultiplyAssign, L"X 2" },
        { L"X /= 2",  OperatorType::DivideAssign,   L"X 2" },
        { L"X ++",    OperatorType::Increment,      L"X" },
        { L"X--",     OperatorType::Decrement,      L"X" },
        { L"X < = 2", OperatorType::Assign,         L"X 2" }, // a later operator replaces the pending one
    };

    for (const auto& c : cases)
    {
        // For example, the block "X ++" becomes the code "A {X ++} = x;", and that head block must
        // hold exactly one statement.
        const auto rule = parseOneRule (std::wstring (L"A {") + c.block + L"} = x;");
        ASSERT_NE (rule->headOperation, nullptr) << c.block;
        ASSERT_EQ (rule->headOperation->statements.size(), 1u) << c.block;

        const auto& statement = *rule->headOperation->statements.front();
        EXPECT_EQ (statement.operatorType, c.type) << c.block;

        std::wstring operands;
        for (const auto& operand : statement.operands)
            operands += (operands.empty() ? L"" : L" ") + operand->text;
        EXPECT_EQ (operands, c.operands) << c.block;
    }
}

TEST (GrammarParser, TheLastHeadBlockCountsAndStatementsFollowEachOther)
{
    // Only the second head block survives, so the first statement's operand is Y and not X. Inside
    // that block, "Y = 2 Y ++ Y > 3" splits into three statements with no delimiters between them.
    const auto rule = parseOneRule (L"A {X = 1} {Y = 2 Y ++ Y > 3} = x;");
    ASSERT_NE (rule->headOperation, nullptr);
    ASSERT_EQ (rule->headOperation->statements.size(), 3u);
    EXPECT_EQ (rule->headOperation->statements[0]->operands[0]->text, L"Y");
    EXPECT_EQ (rule->headOperation->statements[1]->operatorType, scrivola::OperatorType::Increment);
    EXPECT_EQ (rule->headOperation->statements[2]->operatorType, scrivola::OperatorType::Greater);
}

TEST (GrammarParser, AClosingBraceDropsAnIncompleteStatement)
{
    // Without the drop, X would pair with Y in the next block and report "too many operands".
    Grammar grammar (L"A = {X} {Y = 2} Y;");
    grammar.parse();

    EXPECT_EQ (grammar.errors, errorLine (1, L"incomplete statement before '}'"));
    ASSERT_EQ (grammar.rules.size(), 1u);
    const auto& choice = *grammar.rules.begin()->second->choices.front();
    ASSERT_EQ (choice.elements.size(), 3u);
    // The emptied block still stays as an element of the choice, and the second block holds only Y
    // = 2.
    EXPECT_TRUE (choice.elements[0]->getOperation()->statements.empty());
    const auto& statements = choice.elements[1]->getOperation()->statements;
    ASSERT_EQ (statements.size(), 1u);
    EXPECT_EQ (statements[0]->operands[0]->text, L"Y");
    EXPECT_EQ (statements[0]->operands[1]->text, L"2");
}

TEST (GrammarParser, WeightsBelongToTheirChoiceAndLeaveItsWordsApart)
{
    // Weight forms used here: an integer, a decimal, a decimal with a leading dot, a quoted
    // 'weight' keyword with 0, and choices with no weight block at all.
    Grammar grammar (L"W = sun {weight 3} | rain | snow {weight 0.5} falls | {weight .25} {X = 1} fog | mist {'weight' 0};\n"
                     L"PLAIN = a {} b | c;");
    grammar.parse();
    ASSERT_EQ (grammar.errors, L"");

    // A block that only gives a weight is no item: "snow falls" keeps its space.
    EXPECT_EQ (describeRule (grammar, L"W"), L"sun | rain | snow _ falls | {1} fog | mist");
    const auto& weighted = *grammar.rules.find (L"W")->second;
    // isWeighted is set because at least one choice carries a weight block.
    EXPECT_TRUE (weighted.isWeighted);
    std::vector<double> weights;
    for (const auto& choice : weighted.choices)
        weights.push_back (choice->weight);
    // rain and fog-free rules aside, rain has no weight block and gets 1. mist's 0 is accepted
    // because the rule's total is still above zero.
    EXPECT_EQ (weights, (std::vector<double> { 3, 1, 0.5, 0.25, 0 }));

    // Without weights nothing changes, empty blocks included.
    EXPECT_EQ (describeRule (grammar, L"PLAIN"), L"a {0} b | c");
    // With no weight block anywhere, isWeighted stays false.
    EXPECT_FALSE (grammar.rules.find (L"PLAIN")->second->isWeighted);
}
