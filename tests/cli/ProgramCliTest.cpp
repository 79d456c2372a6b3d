/*
 * Drives the "program" subcommand, which runs a Lua script from standard input or a file, and
 * checks its printing, error messages, time-outs, exit statuses, movie and GIF export and OSC
 * control. Exports are inspected with ffprobe or ffmpeg through readCommand, and some cases go
 * through a shell to merge the two streams or to set a file-size limit. Status 0 is success, 1 a
 * failed run or export, and 2 a usage error. The OSC tests bind port 0 to find a free port, run
 * the command on a second thread, and wait for a file that the script creates before they send
 * anything.
 */
#include "CliRunner.h"
#include "engines/program/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <juce_osc/juce_osc.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// Has ffprobe decode and count the frames of the first video stream; its errors are discarded, so
// a missing or unreadable file gives empty output and returns -1.
int countFrames (const std::string& path)
{
    const auto text = readCommand ("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                   "stream=nb_read_frames -of csv=p=0 " + quoted (path) + " 2>/dev/null");
    return text.empty() ? -1 : std::stoi (text);
}
}

TEST (ProgramCli, PrintsAsTheScriptPrintsAndReportsErrorsOnStandardError)
{
    // print joins its arguments with no separator, so print('b', 2) prints "b2", and the wait must
    // not lose or reorder the printed lines.
    const auto ok = runCli ({ "program" }, "print('a') wait(0.05) print('b', 2)");
    EXPECT_EQ (ok.status, 0);
    EXPECT_EQ (ok.out, "a\nb2\n");
    EXPECT_EQ (ok.err, "");

    const auto failed = runCli ({ "program", writeTempFile ("fails.lua", "print('before')\nerror('after')\n") });
    EXPECT_EQ (failed.status, 1);
    EXPECT_EQ (failed.out, "before\n");
    EXPECT_EQ (failed.err, "[string \"print('before')...\"]:2: after\n");

    // A script that does not compile is a failed run, status 1, not a usage error.
    const auto syntax = runCli ({ "program" }, "x = = 1");
    EXPECT_EQ (syntax.status, 1);
    EXPECT_EQ (syntax.out, "");
    EXPECT_NE (syntax.err.find ("unexpected symbol"), std::string::npos) << syntax.err;
}

// Printed text waits a moment before it is passed on; the script's own writes to standard
// output and standard error must not overtake it.
TEST (ProgramCli, PrintAndWritesReachTheTerminalInTheScriptsOrder)
{
    const auto script = writeTempFile ("order.lua", "io.write('1\\n') print('2') io.write('3\\n') print('4')\n"
                                                    "io.stdout:write('5\\n') print('6') io.stderr:write('7\\n')\n"
                                                    "print('8') io.output():write('9\\n') print('10')\n");
    // With 2>&1 both streams share one pipe, so the text arrives in the order the process wrote
    // it; every kind of write must wait behind printed text still being held back.
    const auto both = readCommand (quoted (SCRIVOLA_CLI_PATH) + " program " + quoted (script) + " 2>&1");
    EXPECT_EQ (both, "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n");
}

TEST (ProgramCli, TimeoutStopsTheScriptAsASecondRunWould)
{
    // The busy loop is stopped with Lua's "User interrupt" message after 0.3 seconds, and the line
    // printed before the loop is kept.
    const auto result = runCli ({ "program", "--timeout", "0.3" }, "print('looping') while true do end");
    EXPECT_EQ (result.status, 1);
    EXPECT_EQ (result.out, "looping\n");
    EXPECT_EQ (result.err, "[string \"print('looping') while true do end\"]:1: User interrupt\n");
}

TEST (ProgramCli, UsageErrors)
{
    // Each list must end with status 2 and empty output: a bad or negative time-out, --export
    // without a path, --fps without a GIF export, an --fps of 0, 51 or 12.5, an unknown option,
    // and a missing script file.
    for (const auto& arguments : std::vector<std::vector<std::string>> {
             { "program", "--timeout", "soon" },
             { "program", "--timeout", "-1" },
             { "program", "--export" },
             { "program", "--fps", "10" },
             { "program", "--export", "x.mov", "--fps", "10" },
             { "program", "--export", "x.gif", "--fps", "0" },
             { "program", "--export", "x.gif", "--fps", "51" },
             { "program", "--export", "x.gif", "--fps", "12.5" },
             { "program", "--bogus" },
             { "program", "/no/such/script.lua" } })
    {
        const auto result = runCli (arguments, "print(1)");
        EXPECT_EQ (result.status, 2) << arguments.back();
        EXPECT_EQ (result.out, "");
    }
}

TEST (ProgramCli, ExportWritesAMovieWithProgressOnStandardError)
{
    // While exporting, printed text stays off standard output and progress goes to standard error;
    // the frame count reported must match what ffprobe finds in the file.
    const auto path = writeTempFile ("cli.mov", "");
    const auto result = runCli ({ "program", "--export", path }, "screen(320, 240) print('not shown') show('hi', 1)");
    EXPECT_EQ (result.status, 0) << result.err;
    EXPECT_EQ (result.out, "");
    EXPECT_NE (result.err.find ("exported: 29 frames, 1.0 seconds of movie\n"), std::string::npos) << result.err;
    EXPECT_EQ (countFrames (path), 29);
}

TEST (ProgramCli, ExportOfASpeakingScriptHasASoundTrack)
{
    const auto path = writeTempFile ("spoken.mov", "");
    const auto result = runCli ({ "program", "--export", path }, "screen(320, 240) showAndSpeak('hello', 1)");
    EXPECT_EQ (result.status, 0) << result.err;
    EXPECT_EQ (countFrames (path), 29);

    // The exact codec and duration of the audio stream pin down that the spoken text was written
    // as the movie's sound track.
    EXPECT_EQ (readCommand ("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name,duration "
                            "-of csv=p=0 " + quoted (path) + " 2>&1"),
               "aac,0.966667\n");
}

TEST (ProgramCli, ExportWritesAGifAtTheChosenFrameRate)
{
    const auto path = writeTempFile ("cli.gif", "");
    // --fps 10 over one second of show gives 10 frames; without --fps the same script gives 15.
    const auto result = runCli ({ "program", "--export", path, "--fps", "10" }, "screen(320, 240) show('hi', 1)");
    EXPECT_EQ (result.status, 0) << result.err;
    EXPECT_NE (result.err.find ("exported: 10 frames, 1.0 seconds of movie\n"), std::string::npos) << result.err;
    EXPECT_EQ (countFrames (path), 10);

    const auto byDefault = runCli ({ "program", "--export", path }, "screen(320, 240) show('hi', 1)");
    EXPECT_EQ (byDefault.status, 0) << byDefault.err;
    EXPECT_EQ (countFrames (path), 15);

    // A width of 1921 is refused with status 1, and the GIF from the previous export keeps its 15
    // frames, so the failed export did not touch it.
    const auto tooLarge = runCli ({ "program", "--export", path }, "screen(1921, 240) show('hi', 1)");
    EXPECT_EQ (tooLarge.status, 1);
    EXPECT_NE (tooLarge.err.find ("a GIF can be 1 to 1920 pixels each way (was: 1921 x 240)"), std::string::npos)
        << tooLarge.err;
    EXPECT_EQ (countFrames (path), 15);
}

TEST (ProgramCli, ExportErrorsGiveStatusOne)
{
    // Writing and then removing the temporary file gives a path that does not exist; an export
    // without screen must not create it.
    const auto missing = writeTempFile ("missing.mov", "");
    std::remove (missing.c_str());
    const auto noScreen = runCli ({ "program", "--export", missing }, "wait(1)");
    EXPECT_EQ (noScreen.status, 1);
    EXPECT_NE (noScreen.err.find ("Export must be started first with 'screen'\n"), std::string::npos);
    EXPECT_FALSE (std::ifstream (missing).good());

    // A path whose folder does not exist fails with status 1, and the message names the path.
    const auto unwritable = runCli ({ "program", "--export", "/no/such/folder/x.mov" }, "screen(320, 240) wait(1)");
    EXPECT_EQ (unwritable.status, 1);
    EXPECT_NE (unwritable.err.find ("cannot write the movie '/no/such/folder/x.mov'"), std::string::npos)
        << unwritable.err;
}

TEST (ProgramCli, ExportTimeoutLeavesAPlayableMovie)
{
    const auto path = writeTempFile ("timeout.mov", "");
    // Showing text every half second, the endless loop is stopped by the 3-second time-out; the
    // movie must still decode, with more than 15 frames, so frames made before the interrupt are
    // kept.
    const auto result = runCli ({ "program", "--timeout", "3", "--export", path },
                                "screen(320, 240) while true do show('again', 0.5) end");
    EXPECT_EQ (result.status, 1);
    EXPECT_NE (result.err.find ("User interrupt"), std::string::npos) << result.err;
    EXPECT_GT (countFrames (path), 15);
}

// A script ends itself, never the command: os.exit's status becomes 0 or 1.
TEST (ProgramCli, OsExitEndsTheScriptWithStatusZeroOrOne)
{
    // os.exit(0) ends the script before print('b'); os.exit(3) turns into status 1 with a message;
    // os.exit() during an export still finishes the 29-frame movie.
    const auto plain = runCli ({ "program" }, "print('a') os.exit(0) print('b')");
    EXPECT_EQ (plain.status, 0) << plain.err;
    EXPECT_EQ (plain.out, "a\n");

    const auto failing = runCli ({ "program" }, "os.exit(3)");
    EXPECT_EQ (failing.status, 1);
    EXPECT_EQ (failing.err, "the script ended with os.exit(3)\n");

    const auto path = writeTempFile ("exit.mov", "");
    const auto exported = runCli ({ "program", "--export", path }, "screen(320, 240) show('hi', 1) os.exit()");
    EXPECT_EQ (exported.status, 0) << exported.err;
    EXPECT_EQ (countFrames (path), 29);
}

// The old file stays until the new movie or GIF is complete, even when a file-size limit
// cuts the new one short (its video, the copy that adds the sound, or the GIF's frames);
// a folder is never replaced.
TEST (ProgramCli, ExportKeepsTheOldFileOnFailureAndNeverTakesAFolder)
{
    // moving makes 50 frames of 640 x 480, large enough to pass the limit while the video is
    // written; speaking makes the sound far larger than the picture, so the limit falls while the
    // sound is copied in.
    const std::string moving = "screen(640, 480) for i = 1, 50 do randomPosition() show(i, 0.1) end";
    const std::string speaking = "screen(64, 64) speak('this sentence keeps the synthesiser busy for several "
                                 "seconds, so that the sound is far larger than the picture') wait(8)";
    for (const auto& [name, code] : { std::pair { "kept.mov", moving }, std::pair { "kept.mov", speaking },
                                      std::pair { "kept.gif", moving } })
    {
        const auto path = writeTempFile (name, "old file");
        const auto script = writeTempFile ("moving.lua", code);
        // ulimit -f 16 limits the size of files the shell's children may write to 16 blocks;
        // writing past it raises SIGXFSZ, and the next assertion needs the tool to exit with
        // status 1 instead of dying from that signal.
        const std::string limited = "ulimit -f 16; '" SCRIVOLA_CLI_PATH "' program --export '" + path + "' '" + script + "' 2>/dev/null";
        const int status = std::system (limited.c_str());
        ASSERT_TRUE (WIFEXITED (status)) << "ended by signal " << WTERMSIG (status);
        EXPECT_EQ (WEXITSTATUS (status), 1) << name << " " << code;
        std::ifstream kept (path);
        // The file must still hold exactly "old file", so the new export never overwrote it in
        // place.
        EXPECT_EQ (std::string (std::istreambuf_iterator<char> (kept), {}), "old file") << name << " " << code;
        const std::filesystem::path target (path);
        // rfind with position 0 is a starts-with test: no entry may begin with "." plus the
        // target's name, so no temporary file is left next to it.
        for (const auto& entry : std::filesystem::directory_iterator (target.parent_path()))
            EXPECT_NE (entry.path().filename().string().rfind ("." + target.filename().string(), 0), 0u)
                << name << ": " << entry.path() << " left beside it";

        // substr(5) of "kept.mov" is "mov", so the folder is named like a .mov or .gif file and
        // the tool must still refuse it.
        const auto folder = writeTempFile ("folder-" + std::string (name), "") + ".d." + std::string (name).substr (5);
        ASSERT_EQ (::mkdir (folder.c_str(), 0700), 0);
        const auto refused = runCli ({ "program", "--export", folder }, "screen(320, 240) show('hi', 1)");
        EXPECT_EQ (refused.status, 1);
        EXPECT_NE (refused.err.find ("it exists and is not a regular file"), std::string::npos) << refused.err;
        EXPECT_EQ (::rmdir (folder.c_str()), 0);
    }
}

// A script stuck where the stop request cannot reach it still ends within a second of the time-out.
TEST (ProgramCli, TimeoutEndsEvenALongLibraryCall)
{
    // The lazy pattern of 40 "a-" items followed by 'b' backtracks at length inside one
    // string.find call, where the stop request cannot reach it, yet the time-out must still end
    // it.
    const auto result = runCli ({ "program", "--timeout", "0.2" },
                                "string.find(string.rep('a', 40), string.rep('a-', 40) .. 'b')");
    EXPECT_EQ (result.status, 1);
    EXPECT_NE (result.err.find ("User interrupt"), std::string::npos) << result.err;
}

TEST (ProgramCli, ANulCharacterInAScriptIsPartOfTheScript)
{
    const std::string script ("print('before')\n\0\nprint(", 24);
    const auto result = runCli ({ "program" }, script);
    EXPECT_EQ (result.status, 1);
    EXPECT_NE (result.err.find (":2:"), std::string::npos) << result.err; // the NUL stands on line 2

    // A movie stores its script in a tag that ends at a NUL: such a script is not exported.
    const auto movie = writeTempFile ("nul.mov", "old movie");
    // The NUL stands in a Lua comment, so the script itself would run; the export is refused and
    // the earlier "old movie" content stays.
    const auto exported = runCli ({ "program", "--export", movie }, std::string ("screen(64, 48)\n-- \0\n", 20));
    EXPECT_EQ (exported.status, 1);
    EXPECT_EQ (exported.err, "line 2 of the code holds a NUL character, which an export cannot store\n");
    EXPECT_EQ (readWhole (juce::File (movie)), "old movie");
}

TEST (ProgramCli, AMovieSizeBeyondTheLimitsIsReportedAsTheScriptGaveIt)
{
    // Each width is reported with one decimal as the script gave it, inf and nan included.
    const std::pair<std::string, std::string> cases[] = {
        { "2^31", "2147483648.0 x 16.0" }, { "1e9", "1000000000.0 x 16.0" }, { "math.huge", "inf x 16.0" }, { "0/0", "nan x 16.0" },
    };
    for (const auto& [width, shown] : cases)
    {
        const auto movie = writeTempFile ("size.mov", "");
        const auto result = runCli ({ "program", "--export", movie }, "screen(" + width + ", 16)\n");
        EXPECT_EQ (result.status, 1) << width;
        EXPECT_NE (result.err.find (shown + ")"), std::string::npos) << width << ": " << result.err;
    }
}

TEST (ProgramCli, OscDrivesTheScriptItsKeysAndItsRestarts)
{
    int port;
    {
        // Binding port 0 lets the system choose a free port; the probe is closed at the end of the
        // block so that the command can bind that port.
        juce::DatagramSocket probe;
        probe.bindToPort (0, "127.0.0.1");
        port = probe.getBoundPort();
    }
    // The script says when its handlers are in place: messages before that find none.
    const juce::File ready (temporaryPath ("stage-ready"));
    // The script prints "started", handles key 65 and every message, creates the ready file and
    // then runs forever.
    const auto script = writeTempFile ("stage.lua", R"(
        print ("started")
        onKey (65, function () print ("key A") end)
        onMessage (function (address, a, b) print (address, " ", a, " ", b) end)
        io.open (")" + ready.getFullPathName().toStdString() + R"(", "w"):close ()
        forever ()
    )");

    CliResult result;
    // runCli blocks until the 4-second time-out ends the command, so it runs on its own thread;
    // result is read only after join.
    std::thread command ([&] { result = runCli ({ "program", "--osc", std::to_string (port), "--timeout", "4", script }); });
    // Polls every 10 ms for up to 5 seconds.
    for (int waited = 0; ! ready.existsAsFile() && waited < 5000; waited += 10)
        juce::Thread::sleep (10);
    ASSERT_TRUE (ready.existsAsFile());

    // One at a time: a restart forgets what the script had not taken yet.
    juce::OSCSender sender;
    ASSERT_TRUE (sender.connect ("127.0.0.1", port));
    // An ordinary message reaches onMessage, key 65 reaches onKey, the key message without a code
    // is counted as malformed, /scrivola/run restarts the script, which prints "started" again,
    // and /scrivola/stop follows.
    const juce::OSCMessage messages[] = {
        juce::OSCMessage ("/hello", 1, juce::String ("two")),
        juce::OSCMessage ("/scrivola/key", 65),
        juce::OSCMessage ("/scrivola/key"), // malformed: no key code
        juce::OSCMessage ("/scrivola/run"),
        juce::OSCMessage ("/scrivola/stop"),
    };
    for (const auto& message : messages)
    {
        ASSERT_TRUE (sender.send (message));
        // The 300 ms pause gives the script time to handle each message before the next one
        // arrives.
        juce::Thread::sleep (300);
    }
    command.join();

    EXPECT_EQ (result.out, "started\n/hello 1 two\nkey A\nstarted\n");
    EXPECT_NE (result.err.find ("User interrupt"), std::string::npos) << result.err;
    EXPECT_NE (result.err.find ("OSC: 1 malformed packet ignored"), std::string::npos) << result.err;
    EXPECT_EQ (result.status, 1);
}

TEST (ProgramCli, OscOnAPortInUseIsAUsageError)
{
    // holder keeps the port bound for the whole test, so the command must find it in use and give
    // status 2.
    juce::DatagramSocket holder (false);
    ASSERT_TRUE (holder.bindToPort (0, "127.0.0.1"));
    const auto result = runCli ({ "program", "--osc", std::to_string (holder.getBoundPort()) }, "print ('never')");
    EXPECT_EQ (result.status, 2);
    EXPECT_NE (result.err.find ("is in use"), std::string::npos) << result.err;
}
