#include "CliRunner.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace
{
int countFrames (const std::string& path)
{
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_read_frames -of csv=p=0 '" + path + "' 2>/dev/null";
    std::string text;
    if (FILE* pipe = popen (command.c_str(), "r"))
    {
        char buffer[256];
        while (fgets (buffer, sizeof (buffer), pipe) != nullptr)
            text += buffer;
        pclose (pipe);
    }
    return text.empty() ? -1 : std::stoi (text);
}
}

TEST (ProgramCli, PrintsAsTheScriptPrintsAndReportsErrorsOnStandardError)
{
    const auto ok = runCli ({ "program" }, "print('a') wait(0.05) print('b', 2)");
    EXPECT_EQ (ok.status, 0);
    EXPECT_EQ (ok.out, "a\nb2\n");
    EXPECT_EQ (ok.err, "");

    const auto failed = runCli ({ "program", writeTempFile ("fails.lua", "print('before')\nerror('after')\n") });
    EXPECT_EQ (failed.status, 1);
    EXPECT_EQ (failed.out, "before\n");
    EXPECT_EQ (failed.err, "[string \"print('before')...\"]:2: after\n");

    const auto syntax = runCli ({ "program" }, "x = = 1");
    EXPECT_EQ (syntax.status, 1);
    EXPECT_EQ (syntax.out, "");
    EXPECT_NE (syntax.err.find ("unexpected symbol"), std::string::npos) << syntax.err;
}

TEST (ProgramCli, TimeoutStopsTheScriptAsASecondRunWould)
{
    const auto result = runCli ({ "program", "--timeout", "0.3" }, "print('looping') while true do end");
    EXPECT_EQ (result.status, 1);
    EXPECT_EQ (result.out, "looping\n");
    EXPECT_EQ (result.err, "[string \"print('looping') while true do end\"]:1: User interrupt\n");
}

TEST (ProgramCli, UsageErrors)
{
    for (const auto& arguments : std::vector<std::vector<std::string>> {
             { "program", "--timeout", "soon" },
             { "program", "--timeout", "-1" },
             { "program", "--export" },
             { "program", "--bogus" },
             { "program", "/no/such/script.lua" } })
    {
        const auto result = runCli (arguments, "print(1)");
        EXPECT_EQ (result.status, 2) << arguments[1];
        EXPECT_EQ (result.out, "");
    }
}

TEST (ProgramCli, ExportWritesAMovieWithProgressOnStandardError)
{
    const auto path = writeTempFile ("cli.mov", "");
    const auto result = runCli ({ "program", "--export", path }, "screen(320, 240) print('not shown') show('hi', 1)");
    EXPECT_EQ (result.status, 0) << result.err;
    EXPECT_EQ (result.out, "");
    EXPECT_NE (result.err.find ("exported: 29 frames, 1.0 seconds of movie\n"), std::string::npos) << result.err;
    EXPECT_EQ (countFrames (path), 29);
}

TEST (ProgramCli, ExportErrorsGiveStatusOne)
{
    const auto missing = writeTempFile ("missing.mov", "");
    std::remove (missing.c_str());
    const auto noScreen = runCli ({ "program", "--export", missing }, "wait(1)");
    EXPECT_EQ (noScreen.status, 1);
    EXPECT_NE (noScreen.err.find ("Export must be started first with 'screen'\n"), std::string::npos);
    EXPECT_FALSE (std::ifstream (missing).good());

    const auto unwritable = runCli ({ "program", "--export", "/no/such/folder/x.mov" }, "screen(320, 240) wait(1)");
    EXPECT_EQ (unwritable.status, 1);
    EXPECT_NE (unwritable.err.find ("cannot write the movie '/no/such/folder/x.mov'"), std::string::npos)
        << unwritable.err;
}

TEST (ProgramCli, ExportTimeoutLeavesAPlayableMovie)
{
    const auto path = writeTempFile ("timeout.mov", "");
    const auto result = runCli ({ "program", "--timeout", "1", "--export", path },
                                "screen(320, 240) while true do show('again', 0.5) end");
    EXPECT_EQ (result.status, 1);
    EXPECT_NE (result.err.find ("User interrupt"), std::string::npos) << result.err;
    EXPECT_GT (countFrames (path), 15);
}
