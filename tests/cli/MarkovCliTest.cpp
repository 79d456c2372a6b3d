#include "CliRunner.h"

#include "core/TextConversion.h"

#include <gtest/gtest.h>

namespace
{
const std::string source = "Im Nebel ruhet noch die Welt, noch tr\xc3\xa4umen Wald und Wiesen:\n"
                           "bald siehst du, wenn der Schleier f\xc3\xa4llt, den blauen Himmel unverstellt.\n";
}

TEST (MarkovCli, SeedRepeatsTheTextAndLengthCountsCharacters)
{
    const auto path = writeTempFile ("source.txt", source);
    const auto first = runCli ({ "--seed", "7", "markov", "--prefix", "2", "--length", "300", path });
    const auto again = runCli ({ "--seed", "7", "markov", "--length", "300", "--prefix", "2" }, source);
    const auto other = runCli ({ "--seed", "8", "markov", "--prefix", "2", "--length", "300", path });

    ASSERT_EQ (first.status, 0) << first.err;
    EXPECT_EQ (first.err, "");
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
    const auto length = std::stoul (reported.err.substr (std::string ("longest copied passage: ").size()));
    EXPECT_GE (length, 4u); // a prefix of 3 copies at least four characters at a time
    EXPECT_LE (length, 300u);
}

TEST (MarkovCli, DefaultsAndEdges)
{
    const auto defaults = runCli ({ "markov" }, source);
    ASSERT_EQ (defaults.status, 0);
    EXPECT_EQ (scrivola::toWide (defaults.out).size(), 1000u);

    struct Case { std::vector<std::string> arguments; std::string input; };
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

    const auto notUtf8 = runCli ({ "markov" }, "caf\xe9");
    EXPECT_EQ (notUtf8.status, 2);
    EXPECT_EQ (notUtf8.out, "");
}

TEST (MarkovCli, ASourceBeyondTheLimitEndsWithStatusOne)
{
    const auto result = runCli ({ "markov" }, std::string (5'000'001, 'a'));
    EXPECT_EQ (result.status, 1);
    EXPECT_EQ (result.err, "the source text is longer than 5000000 characters\n");
}
