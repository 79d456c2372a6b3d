/*
 * Tests the Markov runner made by createRunner(markovMode). The code is the source text the chain
 * learns. The number parameters prefixLen and textLen set the context length and the number of
 * characters to make. The runner's random generator, reseeded for each test, decides the draws.
 * Runs pass no context and read the text that run returns.
 */
#include "modes/MarkovRunner.h"
#include "core/TextConversion.h"
#include "engines/markov/MarkovChain.h"
#include "modes/Examples.h"
#include "modes/Modes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
// Builds a fresh runner per call, so each result depends only on source, parameters and seed.
// hasErrors must stay clear in every case.
std::string runMarkov (const std::string& source, std::map<std::string, double> parameters, unsigned seed = 1)
{
    auto runner = scrivola::createRunner (scrivola::markovMode);
    runner->code = source;
    runner->numberParameters = std::move (parameters);
    runner->random.reseed (seed);
    const auto result = runner->run (nullptr);
    EXPECT_FALSE (runner->hasErrors);
    return result;
}
} // namespace

TEST (MarkovRunner, GeneratesFromTheCodeWithItsParameters)
{
    // Fractional parameters are cut down: 4.7 gives four characters. From "abab", one or two
    // characters of context both only allow alternating a and b.
    const auto result = runMarkov ("abab", { { "prefixLen", 1.9 }, { "textLen", 4.7 } });
    EXPECT_TRUE (result == "abab" || result == "baba") << result;

    // Lengths count characters, not bytes.
    EXPECT_EQ (runMarkov ("\xc3\xa4\xc3\xb6\xc3\xa4", { { "prefixLen", 1 }, { "textLen", 2 } }).size(), 4u);
    // With prefix 0 and one character learned, every draw is ä, so three characters make six
    // bytes.
    EXPECT_EQ (runMarkov ("\xc3\xa4", { { "prefixLen", 0 }, { "textLen", 3 } }), "\xc3\xa4\xc3\xa4\xc3\xa4");
}

TEST (MarkovRunner, MissingOrUnusableParametersCountAsZero)
{
    struct Case { const char* what; std::map<std::string, double> parameters; };
    // Each case yields an empty text without an error. A text length that is missing, negative or
    // NaN counts as zero characters.
    const Case cases[] = {
        { "none", {} },
        { "no text length", { { "prefixLen", 3 } } },
        { "negative length", { { "prefixLen", 3 }, { "textLen", -5 } } },
        { "length not a number", { { "prefixLen", 3 }, { "textLen", std::nan ("") } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (runMarkov ("a source text", c.parameters), "") << c.what;

    // Without a prefix length, characters are drawn by their frequency alone.
    EXPECT_EQ (runMarkov ("zzz", { { "textLen", 5 } }), "zzzzz");
    // A negative prefix length counts as zero too, so the only learned character repeats.
    EXPECT_EQ (runMarkov ("zzz", { { "prefixLen", -2 }, { "textLen", 5 } }), "zzzzz");
}

TEST (MarkovRunner, SuccessiveRunsContinueTheRandomSequence)
{
    auto runner = scrivola::createRunner (scrivola::markovMode);
    EXPECT_EQ (runner->getMode(), 2);
    runner->code = "Der Mond ist aufgegangen, die goldnen Sternlein prangen am Himmel hell und klar.";
    runner->numberParameters = { { "prefixLen", 2 }, { "textLen", 200 } };
    runner->random.reseed (4);
    const auto first = runner->run (nullptr);
    const auto second = runner->run (nullptr);
    // The generator is reseeded only once, so the second Run draws on from where the first stopped
    // and makes a different text.
    EXPECT_NE (first, second);
    EXPECT_EQ (scrivola::toWide (first).size(), 200u);
}

TEST (MarkovRunner, OffersItsExamplesEachWorthGeneratingFrom)
{
    scrivola::loadExamples();
    const auto examples = scrivola::createRunner (scrivola::markovMode)->getExamples();
    ASSERT_GE (examples.size(), 8u);

    for (const auto& example : examples)
    {
        EXPECT_FALSE (example.title.empty());
        // Long enough that prefix 3 has many tables to choose among.
        scrivola::MarkovChain chain (3);
        // The chain learns the example with three characters of context. Besides the text being at
        // least 500 long, it must yield at least 200 tables.
        chain.learn (example.code);
        EXPECT_GE (example.code.size(), 500u) << example.title;
        EXPECT_GE (chain.getNumTables(), 200u) << example.title;
    }
}
