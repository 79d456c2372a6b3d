// Where a script or an export meets its borders on the command line: a handler that
// ends the script ends it; a time-out ends an export caught in a long call; a GIF
// frame shows what the script showed for it; an export never replaces a link that
// leads back to itself; a code file beyond its bound is refused at once.
#include "CliRunner.h"
#include "engines/program/ProgramTestSupport.h"

#include <gtest/gtest.h>
#include <juce_osc/juce_osc.h>

#include <chrono>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

int freePort()
{
    juce::DatagramSocket probe;
    probe.bindToPort (0, "127.0.0.1");
    return probe.getBoundPort();
}
}

TEST (RunBordersCli, AHandlerThatExitsOrFailsEndsTheScriptWithItsMessage)
{
    struct Case { const char* name; std::string handler, body, send; int status; std::string error; };
    const Case cases[] = {
        { "os.exit in onMessage", "onMessage (function () ", "os.exit (0)", "/hello", 0, "" },
        { "error in onMessage", "onMessage (function () ", "error ('the handler failed')", "/hello", 1, "the handler failed" },
        { "os.exit in a key handler", "onKey (65, function () ", "os.exit (0)", "/scrivola/key", 0, "" },
        { "error in a key handler", "onKey (65, function () ", "error ('the key failed')", "/scrivola/key", 1, "the key failed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int port = freePort();
        const juce::File ready (temporaryPath ("handler-ready"));
        ready.deleteFile();
        // A script that goes on would print "after" once its handler has run.
        const auto script = writeTempFile ("handler.lua",
            c.handler + "handled = true print ('handled') " + c.body + " end)\n"
            "io.open ('" + ready.getFullPathName().toStdString() + "', 'w'):close ()\n"
            "while true do wait (0.05) if handled then print ('after') end end\n");

        CliResult result;
        std::thread command ([&] { result = runCli ({ "program", "--osc", std::to_string (port), "--timeout", "3", script }); });
        for (int waited = 0; ! ready.existsAsFile() && waited < 5000; waited += 10)
            juce::Thread::sleep (10);
        EXPECT_TRUE (ready.existsAsFile());

        juce::OSCSender sender;
        EXPECT_TRUE (sender.connect ("127.0.0.1", port));
        EXPECT_TRUE (sender.send (juce::OSCMessage (juce::OSCAddressPattern (c.send), c.send == "/hello" ? 1 : 65)));
        command.join();

        EXPECT_EQ (result.out, "handled\n");
        EXPECT_EQ (result.status, c.status) << result.err;
        if (! c.error.empty())
            EXPECT_NE (result.err.find (c.error), std::string::npos) << result.err;
        else
            EXPECT_EQ (result.err, "");
    }
}

TEST (RunBordersCli, ExportsEndWithinTheirTimeOutAndNeverReplaceALoopOfLinks)
{
    const auto folder = juce::File (temporaryPath ("exports"));
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    const auto movie = folder.getChildFile ("out.mov").getFullPathName().toStdString();
    const auto loop = folder.getChildFile ("loop.mov").getFullPathName().toStdString();
    ASSERT_EQ (::symlink ("loop.mov", loop.c_str()), 0);

    struct Case { const char* name; std::vector<std::string> arguments; std::string script, error; int status; int mostSeconds; };
    const Case cases[] = {
        // A pattern match that Lua's hook cannot interrupt.
        { "a stuck call", { "program", "--timeout", "2", "--export", movie },
          "screen(64, 48)\nstring.find(string.rep('a', 40), string.rep('a*', 30) .. 'b')", "User interrupt", 1, 4 },
        { "a long spoken text", { "program", "--timeout", "2", "--export", movie },
          "screen(64, 48)\nfor i = 1, 5 do speak(string.rep('word ', 20000)) end\nwait(1)", "User interrupt", 1, 4 },
        { "a link to itself", { "program", "--export", loop },
          "screen(64, 48)\nshow('hi', 0.2)", "Too many levels of symbolic links", 1, 30 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto started = Clock::now();
        const auto result = runCli (c.arguments, c.script);
        EXPECT_LT (Clock::now() - started, std::chrono::seconds (c.mostSeconds));
        EXPECT_EQ (result.status, c.status) << result.err;
        EXPECT_NE (result.err.find (c.error), std::string::npos) << result.err;
    }

    struct stat link {};
    ASSERT_EQ (::lstat (loop.c_str(), &link), 0);
    EXPECT_TRUE (S_ISLNK (link.st_mode));
    folder.deleteRecursively();
}

TEST (RunBordersCli, EveryFrameOfAGifShowsWhatTheScriptShowedForIt)
{
    // One frame a second, each showing one text for one second: no frame is blank.
    const auto path = writeTempFile ("shown.gif", "");
    const auto result = runCli ({ "program", "--export", path, "--fps", "1" },
                                "screen(64, 48) background('black') color('white') size(30)\n"
                                "show('XXXX', 1) show('XXXX', 1) show('XXXX', 1)");
    ASSERT_EQ (result.status, 0) << result.err;

    const auto pixels = readCommand ("ffmpeg -v error -i " + quoted (path) + " -f rawvideo -pix_fmt gray -");
    constexpr size_t frameBytes = 64 * 48;
    ASSERT_EQ (pixels.size(), 3 * frameBytes);
    for (size_t frame = 0; frame < 3; ++frame)
    {
        int lit = 0;
        for (size_t i = 0; i < frameBytes; ++i)
            lit += static_cast<unsigned char> (pixels[frame * frameBytes + i]) > 128 ? 1 : 0;
        EXPECT_GT (lit, 20) << "frame " << frame;
    }
}

TEST (RunBordersCli, ACodeFileBeyondItsBoundIsRefusedAtOnce)
{
    // A Tracery grammar of 20 MB, one rule of many words: refused once 16 MiB are read.
    std::string grammar = "{\"origin\": [\"#w#\"], \"w\": [\"a\"";
    while (grammar.size() < (std::size_t (20) << 20))
        grammar += ", \"word\"";
    grammar += "]}";
    const auto path = writeTempFile ("large.json", grammar);

    for (const auto& file : { path, std::string ("/dev/zero") })
    {
        const auto result = runCli ({ "grammar", file });
        EXPECT_EQ (result.status, 2) << file;
        EXPECT_EQ (result.err, "scrivola-cli: " + file + " has more than 16777216 bytes, the most it may have\n");
    }
}
