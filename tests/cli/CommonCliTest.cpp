/*
 * Checks scrivola-cli's command line end to end: bad arguments, help and version output, and which
 * shared libraries the program loads at start. Each case starts the program afresh through runCli
 * or popen, so the tests share no state.
 */
#include "CliRunner.h"

#include <gtest/gtest.h>

#include <cstdio>

TEST (Cli, UsageErrorsExitWithStatusTwoAndAMessage)
{
    // Each case is a usage error: a missing or unknown mode, an option without its value, a seed
    // that is negative or not a number, a prefix of 11, an unknown option, a missing file, a
    // surplus argument, or a folder given as input.
    const std::vector<std::vector<std::string>> cases = {
        {},
        { "nosuchmode" },
        { "--seed" },
        { "--seed", "-1", "markov" },
        { "--seed", "abc", "markov" },
        { "markov", "--prefix", "11" },
        { "markov", "--length" },
        { "markov", "--bogus" },
        { "markov", "/no/such/file" },
        { "grammar", "a", "b" },
        { "grammar", "/tmp" }, // a folder
    };

    for (const auto& arguments : cases)
    {
        const auto result = runCli (arguments);
        std::string line;
        // The arguments, each followed by a space, name the failing case; {"markov", "--bogus"}
        // gives "markov --bogus ".
        for (const auto& a : arguments)
            line += a + " ";
        EXPECT_EQ (result.status, 2) << line;
        // rfind from position 0 returns 0 only when err begins with the prefix, so this checks a
        // prefix, not a substring.
        EXPECT_EQ (result.err.rfind ("scrivola-cli: ", 0), 0u) << line << "-> " << result.err;
        EXPECT_TRUE (result.out.empty()) << line;
    }

    // Beyond the prefix, the folder case must have exactly this message, newline included.
    EXPECT_EQ (runCli ({ "grammar", "/tmp" }).err, "scrivola-cli: cannot read /tmp: it is a folder\n");
}

TEST (Cli, HelpAndVersion)
{
    const auto help = runCli ({ "--help" });
    EXPECT_EQ (help.status, 0);
    for (auto mode : { "markov", "grammar", "lsystem", "methods", "program", "convert", "examples" })
        EXPECT_NE (help.out.find (std::string ("\n  ") + mode), std::string::npos) << mode;

    const auto modeHelp = runCli ({ "grammar", "--help" });
    EXPECT_EQ (modeHelp.status, 0);
    EXPECT_NE (modeHelp.out.find ("--count"), std::string::npos);

    const auto version = runCli ({ "--version" });
    EXPECT_EQ (version.status, 0);
    EXPECT_EQ (version.out, "scrivola-cli 0.1.0\n");
}

// The drawing, image, movie and speech libraries are opened by the commands that
// use them (platform/LoadedLibraries.h), and the window's libraries not at all.
TEST (Cli, StartsWithoutTheLibrariesThatCommandsOpenOnFirstUse)
{
    // With LD_TRACE_LOADED_OBJECTS the dynamic loader lists what the program loads
    // at start, as ldd does, and runs nothing.
    std::string loaded;
    // The macro is pasted into the string literal and single-quoted for the shell.
    FILE* listing = popen ("LD_TRACE_LOADED_OBJECTS=1 '" SCRIVOLA_CLI_PATH "'", "r");
    ASSERT_NE (listing, nullptr);
    char buffer[4096];
    for (size_t read; (read = fread (buffer, 1, sizeof (buffer), listing)) > 0;)
        loaded.append (buffer, read);
    EXPECT_EQ (pclose (listing), 0);

    // Requiring libc keeps an empty listing from passing the absence checks below with nothing
    // tested.
    EXPECT_NE (loaded.find ("libc.so.6"), std::string::npos) << loaded;
    for (auto library : { "libcairo", "libfontconfig", "libfreetype", "libpng", "libjpeg", "libX11", "libxcb",
                          "libavcodec", "libavformat", "libespeak-ng", "libasound", "libpango", "libharfbuzz", "libglib" })
        EXPECT_EQ (loaded.find (library), std::string::npos) << library << " is loaded at start:\n" << loaded;
}
