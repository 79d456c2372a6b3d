// --timeout in every mode that can run long: the command ends within a second of
// its time, with status 1, and takes every process the run started with it.
#include "CliRunner.h"
#include "EscapingChildren.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
/** True when no live process has the marker in its command line. */
bool noProcessHolds (const std::string& marker)
{
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        if (entry.getFile().getFileName().getIntValue() <= 0)
            continue;
        const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
        if (stat.fromLastOccurrenceOf (")", false, false).trimStart().startsWith ("Z"))
            continue;
        if (entry.getFile().getChildFile ("cmdline").loadFileAsString().contains (marker))
            return false;
    }
    return true;
}
}

TEST (TimeoutCli, EndsEveryLongRunWithinASecondOfItsTime)
{
    // Rules that swap two letters keep the text as long as it was, generation after
    // generation: two billion generations of it do not end.
    const auto rules = writeTempFile ("swap.txt", "a = b;\nb = a;\n");
    const auto text = writeTempFile ("text.txt", std::string (100000, 'a'));

    struct Case { std::string mode; std::vector<std::string> arguments; };
    const std::vector<Case> cases = {
        { "lsystem", { "lsystem", "--timeout", "0.5", "--generations", "2000000000", "--text-file", text, rules } },
        { "program", { "program", "--timeout", "0.5" } },
    };

    for (const auto& c : cases)
    {
        const auto started = std::chrono::steady_clock::now();
        const auto result = runCli (c.arguments, c.mode == "program" ? "string.find(string.rep('a', 40), string.rep('a*', 30) .. 'b')" : "");
        const auto took = std::chrono::steady_clock::now() - started;

        EXPECT_EQ (result.status, 1) << c.mode;
        EXPECT_LT (took, std::chrono::milliseconds (1500 + 500)) << c.mode; // the time-out, its second, and the start
        if (c.mode != "program")
        {
            EXPECT_EQ (result.err, "scrivola-cli: the run was ended after its time-out of 0.5 seconds\n") << c.mode;
        }
    }
}

TEST (TimeoutCli, EndsTheCommandsAScriptStarted)
{
    const auto result = runCli ({ "program", "--timeout", "0.3" }, "os.execute('sleep 97.25')");
    EXPECT_EQ (result.status, 1);
    EXPECT_NE (result.err.find ("User interrupt"), std::string::npos) << result.err;
    EXPECT_TRUE (noProcessHolds ("97.25"));
}

TEST (TimeoutCli, WithoutItAShortRunIsUntouchedAndBadValuesAreUsageErrors)
{
    const auto source = writeTempFile ("source.txt", "the sea is calm tonight");
    const auto plain = runCli ({ "--seed", "3", "markov", "--length", "50", source });
    const auto timed = runCli ({ "--seed", "3", "markov", "--timeout", "30", "--length", "50", source });
    EXPECT_EQ (timed.status, 0);
    EXPECT_EQ (timed.out, plain.out);

    for (const auto* mode : { "markov", "grammar", "lsystem" })
        EXPECT_EQ (runCli ({ mode, "--timeout", "soon", source }).status, 2) << mode;
}

TEST (TimeoutCli, EndsAScriptWaitingForInputThatNeverComes)
{
    // Standard input is a pipe that stays open and empty, as a terminal nobody types into.
    const auto script = writeTempFile ("read.lua", "print(io.read())");
    int input[2];
    ASSERT_EQ (::pipe (input), 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_addclose (&actions, input[1]);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string program = SCRIVOLA_CLI_PATH;
    const char* arguments[] = { program.c_str(), "program", "--timeout", "0.3", script.c_str(), nullptr };

    const auto started = std::chrono::steady_clock::now();
    pid_t pid = -1;
    ASSERT_EQ (::posix_spawn (&pid, program.c_str(), &actions, nullptr, const_cast<char* const*> (arguments), environ), 0);
    posix_spawn_file_actions_destroy (&actions);
    ::close (input[0]);

    int status = 0;
    ::waitpid (pid, &status, 0);
    const auto took = std::chrono::steady_clock::now() - started;
    ::close (input[1]);

    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 1);
    EXPECT_LT (took, std::chrono::milliseconds (1300 + 500)); // the time-out, its second, and the start
}

TEST (TimeoutCli, EndsEveryProcessTheScriptStartedHoweverItLeft)
{
    const EscapingChildren children (9);
    const auto result = runCli ({ "program", "--timeout", "1" }, children.script);
    EXPECT_EQ (result.status, 1);
    EXPECT_EQ (result.out, "started\n");
    const auto ended = std::chrono::steady_clock::now();
    while (! children.left().empty() && std::chrono::steady_clock::now() - ended < std::chrono::seconds (1))
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    EXPECT_EQ (children.left(), "");
}
