/*
 * Tests for the grammar command. Each test runs the built command-line tool through runCli,
 * feeding a grammar by file path or on standard input, and checks the exit status, standard output
 * and standard error. The tests expect status 0 when texts are made, 1 when the grammar reports an
 * error, and 2 for bad options. One test forks a shell and uses wait4 to read the tool's peak
 * resident memory. The last test runs a Tracery grammar given as a JSON object.
 */
#include "CliRunner.h"
#include "SanitizerBuild.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Splits on newlines with getline, so a final newline adds no empty entry: "a\nb\n" gives {"a",
// "b"}, and 40 newline-ended texts give 40 entries.
std::vector<std::string> lines (const std::string& text)
{
    std::vector<std::string> result;
    std::istringstream in (text);
    for (std::string line; std::getline (in, line);)
        result.push_back (line);
    return result;
}
}

TEST (GrammarCli, PrintsTheTextFromAFileOrStandardInput)
{
    const auto path = writeTempFile ("greeting.grammar", "# a greeting\nSTART = hello + , WHO;\nWHO = world;\n");
    const auto fromFile = runCli ({ "grammar", path });
    EXPECT_EQ (fromFile.status, 0);
    EXPECT_EQ (fromFile.out, "hello, world");
    EXPECT_EQ (fromFile.err, "");

    // The literal is split after the last escape because a \x escape takes every following hex
    // digit, and 'e' is one; written as one piece, "\x9Fe" would become a single out-of-range
    // escape.
    const auto fromInput = runCli ({ "grammar", "-" }, "START = \"Gr\xC3\xBC\xC3\x9F" "e\";");
    EXPECT_EQ (fromInput.status, 0);
    EXPECT_EQ (fromInput.out, "Gr\xC3\xBC\xC3\x9F" "e");
}

TEST (GrammarCli, ErrorReportGoesToStandardErrorWithStatusOne)
{
    const auto result = runCli ({ "grammar" }, "START = a\n  NOPE;\nB {X} = b;");
    EXPECT_EQ (result.status, 1);
    EXPECT_EQ (result.out, "");
    EXPECT_EQ (result.err, "ERROR at line number 3: incomplete statement before '}'\n");
}

TEST (GrammarCli, CountGeneratesOneLinePerFreshGrammar)
{
    const std::string code = "START = W W;\nW {order} = a | b | c;\n";
    // The {order} head makes W give a, then b, within one text. Each of the three texts starts
    // from a fresh grammar, so every line is "a b" and none goes on to c.
    EXPECT_EQ (runCli ({ "grammar", "--count", "3" }, code).out, "a b\na b\na b\n");

    // Random choices follow the seed.
    const std::vector<std::string> seeded = { "--seed", "9", "grammar", "--count", "40" };
    const auto first = runCli (seeded, "START = a | b | c;");
    EXPECT_EQ (first.status, 0);
    EXPECT_EQ (runCli (seeded, "START = a | b | c;").out, first.out);

    const auto words = lines (first.out);
    EXPECT_EQ (words.size(), 40u);
    // Forty draws from three choices are expected to use all three; the fixed seed makes this
    // result the same on every run.
    EXPECT_EQ (std::set<std::string> (words.begin(), words.end()), (std::set<std::string> { "a", "b", "c" }));
}

TEST (GrammarCli, ManyTextsArriveWholeAndInOrder)
{
    // 300 KB, written in several pieces while the texts are made.
    const auto result = runCli ({ "grammar", "--count", "50000" }, "START = W W;\nW {order} = ab | cd | ef;\n");
    EXPECT_EQ (result.status, 0);

    // 50,000 copies of the 6-byte line "ab cd\n" make the 300,000 bytes that are expected whole
    // and in order.
    std::string expected;
    for (int i = 0; i < 50000; ++i)
        expected += "ab cd\n";
    EXPECT_EQ (result.out, expected);
}

TEST (GrammarCli, CountStopsAtTheFirstErrorReport)
{
    // One run in two reaches the missing name; texts made before it are not printed.
    const auto result = runCli ({ "--seed", "1", "grammar", "--count", "50" }, "START = fine | NOPE;");
    EXPECT_EQ (result.status, 1);
    EXPECT_EQ (result.out, "");
    EXPECT_EQ (result.err, "ERROR at line number 1: rule or variable \"NOPE\" not found\n");

    // A count of zero is a usage error, status 2, not a grammar error.
    EXPECT_EQ (runCli ({ "grammar", "--count", "0" }, "START = a;").status, 2);
}

// A rule head with a statement means a later text could still fail, so the texts wait
// for the last one; they wait in a temporary file, and memory stays flat.
TEST (GrammarCli, ABatchThatMayFailWaitsOutsideMemory)
{
    if (builtWithSanitizer)
        GTEST_SKIP() << "a sanitizer's shadow memory and pace make the peak meaningless";

    // 300 texts of 1 MB each.
    std::string code = "START {N = 1} = L4;\nWORD = " + std::string (99, 'w') + ";\n";
    for (const auto& [rule, part] : { std::pair { "L1", "WORD" }, std::pair { "L2", "L1" }, std::pair { "L3", "L2" }, std::pair { "L4", "L3" } })
    {
        code += rule + std::string (" =");
        for (int i = 0; i < 10; ++i)
            code += std::string (" ") + part;
        code += ";\n";
    }
    // exec makes the shell replace itself with the tool, so the usage that wait4 reports belongs
    // to the tool itself. Standard output is discarded so that the texts are only written, not
    // kept.
    const std::string command = "exec '" SCRIVOLA_CLI_PATH "' grammar --count 300 '" + writeTempFile ("large.grammar", code) + "' >/dev/null";

    const pid_t child = ::fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        ::execl ("/bin/sh", "sh", "-c", command.c_str(), nullptr);
        ::_exit (127);
    }
    int status = 0;
    rusage usage {};
    // wait4 reaps the child and fills usage with its resource counts, including the peak resident
    // set.
    ASSERT_EQ (::wait4 (child, &status, 0, &usage), child);

    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0);
    // ru_maxrss is compared as kilobytes: 150 × 1024 = 153,600, about half of the texts' 300 MB.
    constexpr long largestKilobytes = 150 * 1024; // well under the 300 MB of texts
    EXPECT_LT (usage.ru_maxrss, largestKilobytes);
}

TEST (GrammarCli, RunsTraceryGrammarsFromOriginOrTheGivenStart)
{
    // "origin" is used when no start is given; the .a and .s modifiers on w are expected to give
    // "an owl" and "owls".
    const std::string tracery = R"({"origin": "#w.a#", "other": "#w.s#", "w": "owl"})";

    struct Case { std::vector<std::string> arguments; std::string out; };
    const Case cases[] = {
        { { "grammar" }, "an owl" },
        { { "grammar", "--start", "other" }, "owls" },
        { { "grammar", "--count", "2", "--start", "w" }, "owl\nowl\n" },
    };

    for (const auto& c : cases)
    {
        const auto result = runCli (c.arguments, tracery);
        EXPECT_EQ (result.status, 0) << result.err;
        EXPECT_EQ (result.out, c.out);
    }

    const auto missing = runCli ({ "grammar", "--count", "3", "--start", "nope" }, tracery);
    EXPECT_EQ (missing.status, 1);
    EXPECT_EQ (missing.out, "");
    // An unknown start symbol gives status 1, with the report followed by the text made so far.
    EXPECT_EQ (missing.err, "ERROR at the start: symbol \"nope\" not found\ntext made: ((nope))\n");

    // --start applies only to Tracery input; the same option on a Scrivola grammar is a usage
    // error, status 2.
    const auto scrivola = runCli ({ "grammar", "--start", "START" }, "START = a;");
    EXPECT_EQ (scrivola.status, 2);
    EXPECT_EQ (scrivola.err, "scrivola-cli: --start: a start symbol can only be given for a Tracery grammar (a JSON object); "
                             "a Scrivola grammar always starts from START\n");

    // An empty start symbol is also refused as a usage error, before any text is made.
    EXPECT_EQ (runCli ({ "grammar", "--start", "" }, tracery).status, 2);
}
