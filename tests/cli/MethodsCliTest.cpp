/*
 * Runs the command-line tool's "methods" subcommand through runCli, feeding text on standard input
 * and checking standard output, standard error and exit status. The cases cover chained text
 * commands, repeatable random commands under one seed, usage errors with status 2, the help text
 * against TextCommands::commandNames(), and status 1 when the text would grow past its bound.
 */
#include "CliRunner.h"

#include "engines/textcommands/TextCommands.h"

#include <gtest/gtest.h>

#include <sstream>

TEST (MethodsCli, AppliesTheCommandsInOrder)
{
    // Each case gives the command words passed after "methods", the standard input and the exact
    // standard output expected.
    struct Case { std::vector<std::string> commands; std::string input, expected; };
    // "dup" then "reverse" and the reverse order both give "cbacba", because reversing a doubled
    // text equals doubling the reversed one.
    const Case cases[] = {
        { { "dup", "reverse" }, "abc", "cbacba" },
        { { "reverse", "dup" }, "abc", "cbacba" },
        { { "vowels only" }, "B\xc3\xa4ume", "\xc3\xa4ue" },
        { { "word lines", "stretch" }, "Haus  Tag", "HHaauuss\nTaag" },
        { { "convert to program" }, "hi",
          "-- copy this to Program mode to execute there\nscreen(1920, 1080)\ncolor(\"black\")\n"
          "background(\"white\")\nsize(30)\ncenter()\nshow([[hi]], 1)\n" },
    };

    for (const auto& c : cases)
    {
        // Each command name stays one argument, so a two-word name such as "vowels only" reaches
        // the tool whole.
        std::vector<std::string> arguments { "methods" };
        arguments.insert (arguments.end(), c.commands.begin(), c.commands.end());
        const auto result = runCli (arguments, c.input);
        // Every case has a different first command, so naming only that one tells the failing case
        // apart.
        EXPECT_EQ (result.status, 0) << c.commands.front() << ": " << result.err;
        EXPECT_EQ (result.out, c.expected) << c.commands.front();
    }
}

TEST (MethodsCli, SeedRepeatsTheRandomCommands)
{
    const std::string text = "Es war einmal ein kleines M\xc3\xa4" "dchen.\nDas ging in den Wald.";
    // Seed 3 twice must give the same output, and seed 4 must differ on this text.
    const auto first = runCli ({ "--seed", "3", "methods", "rip", "shuffle", "part" }, text);
    const auto again = runCli ({ "--seed", "3", "methods", "rip", "shuffle", "part" }, text);
    const auto other = runCli ({ "--seed", "4", "methods", "rip", "shuffle", "part" }, text);

    ASSERT_EQ (first.status, 0) << first.err;
    EXPECT_EQ (again.out, first.out);
    EXPECT_NE (other.out, first.out);
}

TEST (MethodsCli, UnknownOrMissingCommandsAreUsageErrors)
{
    // No command, a name in the wrong case ("Reverse") and a shortened name ("vowels") are all
    // refused, so names match exactly.
    for (const auto& arguments : std::vector<std::vector<std::string>> { { "methods" },
                                                                         { "methods", "dup", "Reverse" },
                                                                         { "methods", "vowels" } })
    {
        const auto result = runCli (arguments, "text");
        EXPECT_EQ (result.status, 2) << arguments.back();
        EXPECT_EQ (result.out, "") << arguments.back();
        // The message lists the valid names.
        EXPECT_NE (result.err.find ("\"vowels only\""), std::string::npos) << result.err;
        EXPECT_NE (result.err.find ("\"convert to program\""), std::string::npos) << result.err;
    }

    // Input that is not valid UTF-8 is a usage error too, and nothing is written to standard
    // output.
    const auto notUtf8 = runCli ({ "methods", "dup" }, "\xff");
    EXPECT_EQ (notUtf8.status, 2);
    EXPECT_EQ (notUtf8.out, "");
}

TEST (MethodsCli, HelpNamesEveryCommandInLinesThatFitATerminal)
{
    const auto help = runCli ({ "methods", "--help" });
    ASSERT_EQ (help.status, 0);

    for (const auto& name : scrivola::TextCommands::commandNames())
        EXPECT_NE (help.out.find ("\"" + name + "\""), std::string::npos) << name;

    std::istringstream lines (help.out);
    for (std::string line; std::getline (lines, line);)
    {
        // Only the synopsis line may run past 80 columns.
        const bool isSynopsis = line.find ("COMMAND [COMMAND") != std::string::npos; // may run longer
        EXPECT_TRUE (isSynopsis || line.size() <= 80u) << line;
    }
}

TEST (MethodsCli, ATextTooLongForTheCommandsEndsWithStatusOne)
{
    // "methods" and 30 "dup": after 21 doublings "abc" holds 6291456 characters, and the 22nd
    // would give 12582912, past 10000000.
    const auto result = runCli ([] { std::vector<std::string> words (31, "dup"); words[0] = "methods"; return words; }(), "abc");
    // The arguments are valid, so this is status 1 rather than 2, and no partial text is printed.
    EXPECT_EQ (result.status, 1);
    EXPECT_EQ (result.err, "\"dup\": the text would be longer than 10000000 characters\n");
    EXPECT_EQ (result.out, "");
}
