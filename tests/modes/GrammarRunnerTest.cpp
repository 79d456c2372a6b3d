/*
 * Tests GrammarRunner, which runs grammar code and returns either the text it generates or, when
 * there are errors, only the error report. It handles both Scrivola's own grammars and Tracery
 * JSON. The fixture keeps one runner for the whole test. Its run() helper clears hasErrors and
 * sets the code before each run, while textParameters and the random source keep their state from
 * run to run, and the tests vary them.
 */
#include "modes/GrammarRunner.h"

#include "core/TextConversion.h"
#include "engines/grammar/Grammar.h"
#include "engines/grammar/Tracery.h"
#include "modes/Examples.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
struct GrammarRunner : public ::testing::Test
{
    // hasErrors is cleared first, so the flag read after this call reflects this run alone.
    std::string run (const std::string& code)
    {
        runner.hasErrors = false;
        runner.code = code;
        return runner.run (nullptr);
    }

    scrivola::GrammarRunner runner;
};
}

TEST_F (GrammarRunner, ReturnsTheTextOrOnlyTheErrorReport)
{
    struct Case { const char* code; const char* expected; bool hasErrors; };
    // The text is written as UTF-8 bytes. A Tracery error also reports the text made so far, with
    // the missing symbol shown in double parentheses.
    const Case cases[] = {
        { "START = Gr\xC3\xBC\xC3\x9F" "e an alle;",  "Gr\xC3\xBC\xC3\x9F" "e an alle", false },
        { "START = ;",                                "",                              false },
        { "START = some text MISSING;",               "ERROR at line number 1: rule or variable \"MISSING\" not found\n", true },
        { "A = x;\nB C;",                             "ERROR at line number 2: unexpected symbol \"C\"\n", true },
        { "{\"origin\": \"#w.capitalize#\", \"w\": \"tracery\"}", "Tracery", false },
        { "{\"origin\": \"a #b#\"}",
          "ERROR at origin, in rule \"a #b#\": symbol \"b\" not found\ntext made: a ((b))\n", true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (run (c.code), c.expected) << c.code;
        EXPECT_EQ (runner.hasErrors, c.hasErrors) << c.code;
    }
}

TEST_F (GrammarRunner, StartsATraceryGrammarFromTheGivenSymbol)
{
    const std::string tracery = "{\"origin\": \"o\", \"other\": \"x\"}";
    // The "start" parameter picks the Tracery symbol to begin from. With a Scrivola grammar a
    // non-empty start is an error, and setting it back to empty returns to origin.
    runner.textParameters["start"] = "other";
    EXPECT_EQ (run (tracery), "x");
    EXPECT_FALSE (runner.hasErrors);

    EXPECT_EQ (run ("START = a;"), "ERROR at line number 1: " + scrivola::toUtf8 (scrivola::startNeedsTracery) + "\n");
    EXPECT_TRUE (runner.hasErrors);

    runner.textParameters["start"] = "";
    EXPECT_EQ (run (tracery), "o");
}

TEST_F (GrammarRunner, EveryRunBuildsAFreshGrammar)
{
    const std::string code = "START = W W;\nW {order} = a | b | c;";
    // Both runs give "a b", so the {order} state of one run does not carry over into the next.
    EXPECT_EQ (run (code), "a b");
    EXPECT_EQ (run (code), "a b");
}

TEST_F (GrammarRunner, EveryExampleGeneratesTextWithoutErrors)
{
    // loadExamples must come before getExamples, which returns the examples for this runner's
    // mode.
    scrivola::loadExamples();
    const auto examples = runner.getExamples();
    ASSERT_GE (examples.size(), 10u);

    // Three examples are Tracery grammars; every other one must run as Scrivola's own.
    int traceryExamples = 0;
    for (const auto& example : examples)
    {
        const auto code = scrivola::toUtf8 (example.code);

        if (scrivola::isTraceryCode (example.code))
        {
            ++traceryExamples;
        }
        else
        {
            // Grammars that are not Tracery are also parsed on their own, so a parse error is
            // caught apart from the runner.
            scrivola::Grammar grammar (example.code);
            grammar.parse();
            EXPECT_EQ (grammar.errorCount, 0) << example.title;
        }

        // Reseeding makes each of the 20 runs repeatable. Every seed must give text that is not
        // empty and has no errors.
        for (unsigned seed = 1; seed <= 20; ++seed)
        {
            runner.random.reseed (seed);
            const auto text = run (code);
            EXPECT_FALSE (runner.hasErrors) << example.title << ", seed " << seed << ":\n" << text;
            EXPECT_FALSE (text.empty()) << example.title << ", seed " << seed;
        }
    }

    EXPECT_EQ (traceryExamples, 3);
}
