/*
 * Tests for the markov command. They check that a seed repeats a text and that the length is
 * counted in characters, words or grapheme clusters. They also cover the copying report, the
 * defaults and edge cases, the source size limits, word mode with sentences, start, weights and a
 * copying limit, and the usage errors that give status 2. Outputs are measured by converting them
 * with scrivola::toWide, so multi-byte UTF-8 characters count once.
 */
#include "CliRunner.h"

#include "core/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <sstream>

#include "core/GraphemeClusters.h"

namespace
{
// The source has multi-byte UTF-8 characters, so a length counted in bytes would differ from one
// counted in characters.
const std::string source = "Im Nebel ruhet noch die Welt, noch tr\xc3\xa4umen Wald und Wiesen:\n"
                           "bald siehst du, wenn der Schleier f\xc3\xa4llt, den blauen Himmel unverstellt.\n";
}

TEST (MarkovCli, SeedRepeatsTheTextAndLengthCountsCharacters)
{
    const auto path = writeTempFile ("source.txt", source);
    const auto first = runCli ({ "--seed", "7", "markov", "--prefix", "2", "--length", "300", path });
    // Same seed, options in another order, and the source on standard input instead of a file: the
    // output must still match.
    const auto again = runCli ({ "--seed", "7", "markov", "--length", "300", "--prefix", "2" }, source);
    const auto other = runCli ({ "--seed", "8", "markov", "--prefix", "2", "--length", "300", path });

    ASSERT_EQ (first.status, 0) << first.err;
    EXPECT_EQ (first.err, "");
    // toWide turns the UTF-8 output into characters, so 300 checks characters, not bytes.
    EXPECT_EQ (scrivola::toWide (first.out).size(), 300u);
    EXPECT_EQ (again.out, first.out);
    EXPECT_NE (other.out, first.out);
}

TEST (MarkovCli, ReportsTheLongestCopiedPassageOnStandardError)
{
    const auto path = writeTempFile ("source.txt", source);
    const auto plain = runCli ({ "--seed", "7", "markov", "--prefix", "3", "--length", "300", path });
    const auto reported = runCli ({ "--seed", "7", "markov", "--prefix", "3", "--length", "300", "--report-copying", path });

    ASSERT_EQ (reported.status, 0) << reported.err;
    EXPECT_EQ (reported.out, plain.out); // the report changes no draw
    EXPECT_TRUE (reported.err.rfind ("longest copied passage: ", 0) == 0) << reported.err;
    // stoul reads the leading digits after the prefix and stops at the first character that is not
    // a digit.
    const auto length = std::stoul (reported.err.substr (std::string ("longest copied passage: ").size()));
    EXPECT_GE (length, 4u); // a prefix of 3 copies at least four characters at a time
    EXPECT_LE (length, 300u);
}

TEST (MarkovCli, DefaultsAndEdges)
{
    // With no options the source comes from standard input and 1000 characters are made.
    const auto defaults = runCli ({ "markov" }, source);
    ASSERT_EQ (defaults.status, 0);
    EXPECT_EQ (scrivola::toWide (defaults.out).size(), 1000u);

    struct Case { std::vector<std::string> arguments; std::string input; };
    // Length 0; a prefix of 10 on the five-character input "short", which is too short to chain
    // from; and prefix 0 on empty input. Each ends with status 0 and empty output.
    const Case emptyResults[] = {
        { { "markov", "--length", "0" }, source },
        { { "markov", "--prefix", "10" }, "short" },
        { { "markov", "--prefix", "0", "-" }, "" },
    };
    for (const auto& c : emptyResults)
    {
        const auto result = runCli (c.arguments, c.input);
        EXPECT_EQ (result.status, 0) << c.arguments.back();
        EXPECT_EQ (result.out, "") << c.arguments.back();
    }

    // A lone high byte without continuation bytes is not UTF-8; this is a usage error, status 2.
    const auto notUtf8 = runCli ({ "markov" }, "caf\xe9");
    EXPECT_EQ (notUtf8.status, 2);
    EXPECT_EQ (notUtf8.out, "");
}

TEST (MarkovCli, ASourceBeyondTheLimitEndsWithStatusOne)
{
    // Characters learn a shelf of books; words keep their own, lower bound.
    struct Case
    {
        std::vector<std::string> arguments;
        std::size_t limit;
    };
    // The bounds are 100,000,000 for characters, 5,000,000 for words and 20,000,000 for graphemes.
    for (const auto& c : { Case { { "markov" }, 100'000'000 }, Case { { "markov", "--words" }, 5'000'000 },
                           Case { { "markov", "--graphemes" }, 20'000'000 } })
    {
        // One more than each bound. In word mode the input is a single unbroken word, yet it is
        // still refused.
        const auto result = runCli (c.arguments, std::string (c.limit + 1, 'a'));
        EXPECT_EQ (result.status, 1) << c.limit;
        // The message counts characters in all three modes, matching the input's character length.
        EXPECT_EQ (result.err, "the source text is longer than " + std::to_string (c.limit) + " characters\n");
    }
}

namespace
{
const std::string prose = "The sea was calm under the moon. The moon rose over the sea, and the boats came home.\n"
                          "A boat came home late. Nobody saw the boat, and nobody saw the sea!\n";
}

TEST (MarkovCli, ChainsWordsIntoSentencesFromTheGivenStart)
{
    const auto path = writeTempFile ("prose.txt", prose);
    // Four sentences starting from "Nobody saw"; the prose ends its sentences only with '.' or
    // '!'.
    const auto sentences = runCli ({ "--seed", "3", "markov", "--words", "--sentences", "4", "--start", "Nobody saw", path });
    ASSERT_EQ (sentences.status, 0) << sentences.err;
    EXPECT_EQ (sentences.out.rfind ("Nobody saw ", 0), 0u) << sentences.out;
    // The two marks are counted together, so the total counts the sentences.
    EXPECT_EQ (std::count (sentences.out.begin(), sentences.out.end(), '.') + std::count (sentences.out.begin(), sentences.out.end(), '!'), 4)
        << sentences.out;
    EXPECT_EQ (runCli ({ "--seed", "3", "markov", "--words", "--sentences", "4", "--start", "Nobody saw" }, prose).out, sentences.out);

    // The length counts words, not the marks between them.
    const auto words = runCli ({ "--seed", "3", "markov", "--words", "--length", "25", "--report-copying", path });
    ASSERT_EQ (words.status, 0) << words.err;
    auto spaced = words.out;
    // Commas and sentence marks become spaces, so the whitespace-separated tokens are exactly the
    // words.
    std::replace_if (spaced.begin(), spaced.end(), [] (char c) { return c == ',' || c == '.' || c == '!'; }, ' ');
    std::istringstream split (spaced);
    EXPECT_EQ (std::distance (std::istream_iterator<std::string> (split), std::istream_iterator<std::string>()), 25) << words.out;
    EXPECT_EQ (words.err.rfind ("longest copied passage: ", 0), 0u) << words.err;
    // In word mode the report gives its length in words.
    EXPECT_NE (words.err.find (" words\n"), std::string::npos) << words.err;
}

TEST (MarkovCli, CombinesWeightedSources)
{
    const auto cats = writeTempFile ("cats.txt", "Cats sleep all day.\n");
    const auto dogs = writeTempFile ("dogs.txt", "Dogs run all night.\n");
    int catSentences = 0;
    // Forty seeds, each making one sentence from the two sources weighted 9 to 1.
    for (int seed = 0; seed < 40; ++seed)
    {
        const auto result = runCli ({ "--seed", std::to_string (seed), "markov", "--words", "--sentences", "1", "--weights", "9,1", cats, dogs });
        ASSERT_EQ (result.status, 0) << result.err;
        // The sources share only "all", so a chain can cross there, and four sentences are
        // possible.
        EXPECT_TRUE (result.out == "Cats sleep all day." || result.out == "Dogs run all night." || result.out == "Cats sleep all night."
                     || result.out == "Dogs run all day.") << result.out;
        catSentences += result.out.rfind ("Cats", 0) == 0 ? 1 : 0;
    }
    EXPECT_GT (catSentences, 28); // 9 in 10 start as the first source does
}

TEST (MarkovCli, CopyingLimitIsKeptOrReported)
{
    // A single sentence cannot be rephrased: the report says so, and the command ends.
    const auto result = runCli ({ "--seed", "1", "markov", "--words", "--sentences", "2", "--max-copy", "3" }, "The cat sat on the mat.\n");
    ASSERT_EQ (result.status, 0) << result.err;
    EXPECT_EQ (result.out, "The cat sat on the mat. The cat sat on the mat.");
    // Every draw copies more than three words, so the closest of the 100 draws is kept for each
    // sentence, and the report counts those sentences.
    EXPECT_EQ (result.err, "2 sentences copy more than 3 words of the source: the closest of 100 draws kept\n");
}

TEST (MarkovCli, WordOptionsAreCheckedBeforeAnyRun)
{
    const auto path = writeTempFile ("prose.txt", prose);
    // Each pair holds the arguments and the exact standard error expected; all of these fail with
    // status 2 before any source is learned.
    const std::pair<std::vector<std::string>, std::string> usageErrors[] = {
        { { "markov", "--sentences", "3", path }, "scrivola-cli: --sentences needs --words\n" },
        { { "markov", "--start", "The", path }, "scrivola-cli: --start needs --words\n" },
        { { "markov", "--max-copy", "3", path }, "scrivola-cli: --max-copy needs --words\n" },
        { { "markov", path, path }, "scrivola-cli: a second source file needs --words\n" },
        { { "markov", "--words", "--weights", "1,2", path }, "scrivola-cli: --weights gives 2 weights for 1 source\n" },
        { { "markov", "--words", "--weights", "0,2", path, path }, "scrivola-cli: --weights must be whole numbers from 1 to 1000\n" },
        { { "markov", "--words", "--sentences", "0", path }, "scrivola-cli: --sentences must be from 1 to 1000000 (was: 0)\n" },
        { { "markov", "--words", "-", "-" }, "scrivola-cli: standard input can be only one of the sources\n" },
    };
    for (const auto& [arguments, message] : usageErrors)
    {
        const auto result = runCli (arguments);
        EXPECT_EQ (result.status, 2) << message;
        EXPECT_EQ (result.err, message);
    }

    // "the sea" appears only inside sentences, and the sentence that begins "The sea" differs in
    // case, so the start is refused with status 1.
    const auto refused = runCli ({ "markov", "--words", "--start", "the sea", path });
    EXPECT_EQ (refused.status, 1);
    EXPECT_EQ (refused.err, "no sentence of the source starts with \"the sea\"\n");
}

TEST (MarkovCli, GraphemesChainUserPerceivedCharacters)
{
    // Hindi with conjuncts and vowel signs, and e + combining acute: a code-point chain splits them.
    const std::string hindi = "\xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87 "      // नमस्ते
                              "\xe0\xa4\x95\xe0\xa5\x8d\xe0\xa4\xb7\xe0\xa4\xae\xe0\xa4\xbe "                   // क्षमा
                              "\xe0\xa4\xa6\xe0\xa5\x81\xe0\xa4\xa8\xe0\xa4\xbf\xe0\xa4\xaf\xe0\xa4\xbe e\xcc\x81t\xc3\xa9.\n"; // दुनिया étè
    const auto path = writeTempFile ("hindi.txt", hindi);
    // Prefix 1 and length 120, both counted in grapheme clusters.
    const auto first = runCli ({ "--seed", "5", "markov", "--graphemes", "--prefix", "1", "--length", "120", "--report-copying", path });
    const auto again = runCli ({ "--seed", "5", "markov", "--prefix", "1", "--graphemes", "--length", "120" }, hindi);
    ASSERT_EQ (first.status, 0) << first.err;
    EXPECT_EQ (first.err.rfind ("longest copied passage: ", 0), 0u) << first.err;
    EXPECT_EQ (again.out, first.out);

    const auto text = scrivola::toWide (first.out);
    // Splitting the output into clusters must give exactly 120, and no cluster may begin with a
    // combining mark; that shows a mark is never cut from its base.
    const scrivola::GraphemeClusters clusters (text);
    EXPECT_EQ (clusters.size(), 120u);
    for (auto cluster : clusters)
        EXPECT_FALSE (scrivola::isCombiningMark (cluster.front())) << first.out;

    // Grapheme and word modes cannot be combined; this is a usage error, status 2.
    const auto both = runCli ({ "markov", "--graphemes", "--words" }, hindi);
    EXPECT_EQ (both.status, 2);
    EXPECT_NE (both.err.find ("--graphemes and --words"), std::string::npos) << both.err;
}
