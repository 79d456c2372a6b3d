// Movie export: frames in script time, the export errors, and movies that
// ffprobe and ffmpeg read back.
#include "ProgramTestSupport.h"
#include "modes/ProgramRunner.h"
#include "ui/ExportProgressWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>

namespace
{
/** The video stream's properties as ffprobe reads them, frames counted by decoding. */
std::map<std::string, std::string> probe (const std::string& path)
{
    // -count_frames makes ffprobe decode the stream, so nb_read_frames is a real count. Output
    // comes as one key=value line per property, and errors are redirected into the same text.
    const auto text = readCommand ("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                   "stream=codec_name,width,height,r_frame_rate,pix_fmt,nb_read_frames "
                                   "-show_entries format=format_name -of default=nw=1 " + quoted (path) + " 2>&1");
    std::map<std::string, std::string> properties;
    size_t start = 0;
    // Splits the text on newlines and skips lines without '=', such as error messages. A last line
    // with no newline is still read, because find gives npos and substr then runs to the end.
    while (start < text.size())
    {
        const size_t end = text.find ('\n', start);
        const auto line = text.substr (start, end - start);
        const size_t equals = line.find ('=');
        if (equals != std::string::npos)
            properties[line.substr (0, equals)] = line.substr (equals + 1);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return properties;
}

int frameCount (const std::string& path)
{
    const auto properties = probe (path);
    const auto found = properties.find ("nb_read_frames");
    // Returns -1 when ffprobe gave no count, for example when the file is missing; std::stoi
    // throws if the value is not a number.
    return found == properties.end() ? -1 : std::stoi (found->second);
}
}

TEST (Export, ScreenAndShowGiveAMovieOfTheScriptsTime)
{
    struct Case
    {
        std::string code;
        int frames;
    };

    // At 30 frames a second: wait(0.02) twice is 0.04 s, or 1.2 frames, so 1. Waits of 1, −0.25
    // and 1 add up to 1.75 s, or 52.5 frames, so 52. A wait of 0.25 s is 7.5 frames, so 7, and
    // print, speak and waitForKey add no frames.
    const std::vector<Case> cases = {
        { "screen(640, 480) show('hi', 1)", 29 },                   // just under 1/30 s is carried
        { "screen(640, 480) show('hi', 1) wait(1)", 59 },
        { "screen(640, 480) wait(0.02) wait(0.02)", 1 },
        { "screen(640, 480) wait(1) wait(-0.25) wait(1)", 52 },       // a negative time shortens the next wait
        { "screen(640, 480) print('invisible') speak('silent') waitForKey() wait(0.25)", 7 },
    };

    for (const auto& test : cases)
    {
        const auto path = temporaryPath ("case.mov");
        WaitingMonitor monitor;
        exportScript (test.code, path, monitor);
        EXPECT_TRUE (monitor.movieWritten) << test.code << monitor.errors;
        EXPECT_EQ (monitor.errors, "") << test.code;

        const auto properties = probe (path);
        // at() throws on a missing key, which fails the test instead of reading an empty value.
        EXPECT_EQ (properties.at ("codec_name"), "h264") << test.code;
        EXPECT_EQ (properties.at ("width"), "640");
        EXPECT_EQ (properties.at ("height"), "480");
        EXPECT_EQ (properties.at ("pix_fmt"), "yuv420p");
        EXPECT_EQ (properties.at ("format_name"), "mov,mp4,m4a,3gp,3g2,mj2");
        EXPECT_EQ (properties.at ("r_frame_rate"), "30/1");
        EXPECT_EQ (properties.at ("nb_read_frames"), std::to_string (test.frames)) << test.code;
    }
}

TEST (Export, AFrameShowsTheBlackTextOnWhiteAtItsCentre)
{
    const auto path = temporaryPath ("centre.mov");
    WaitingMonitor monitor;
    exportScript ("screen(320, 240) size(40) show('HH', 0.5)", path, monitor);
    ASSERT_TRUE (monitor.movieWritten) << monitor.errors;

    // Selects frame index 3 (counted from 0) and outputs it as 8-bit gray, one byte per pixel, so
    // the buffer must hold exactly 320 × 240 bytes.
    const auto pixels = readCommand ("ffmpeg -v error -i " + quoted (path)
                                     + " -vf 'select=eq(n\\,3)' -frames:v 1 -f rawvideo -pix_fmt gray -");
    ASSERT_EQ (pixels.size(), 320u * 240u);
    const auto at = [&] (int x, int y) { return (unsigned char) pixels[(size_t) (y * 320 + x)]; };

    // At least 100 of the 60 × 40 pixels around the centre must be dark, while two corners must
    // stay near white.
    int dark = 0;
    for (int y = 100; y < 140; ++y)
        for (int x = 130; x < 190; ++x)
            dark += at (x, y) < 64 ? 1 : 0;
    EXPECT_GT (dark, 100);
    EXPECT_GT (at (10, 10), 240);
    EXPECT_GT (at (310, 230), 240);
}

// Three groups of errors. Without screen first, no movie is written and no file is left. Each
// output command used before screen is refused. A second screen is reported, yet the movie is
// still written with 29 frames, less than the two seconds the script asks for.
TEST (Export, ErrorsOfTheExportRun)
{
    {
        const auto path = temporaryPath ("none.mov");
        WaitingMonitor monitor;
        exportScript ("wait(1)", path, monitor);
        EXPECT_FALSE (monitor.movieWritten);
        EXPECT_NE (monitor.errors.find (":1: Export must be started first with 'screen'\n"), std::string::npos)
            << monitor.errors;
        EXPECT_FALSE (fileExists (path));
    }

    for (const std::string code : { "print('x')", "speak('x')", "show('x', 1)", "showAndSpeak('x', 1)" })
    {
        WaitingMonitor monitor;
        exportScript (code, temporaryPath ("none.mov"), monitor);
        EXPECT_NE (monitor.errors.find ("Export must be started first with 'screen'"), std::string::npos) << code;
    }

    {
        const auto path = temporaryPath ("twice.mov");
        WaitingMonitor monitor;
        exportScript ("screen(320, 240) wait(1) screen(320, 240) wait(1)", path, monitor);
        EXPECT_TRUE (monitor.movieWritten);
        EXPECT_NE (monitor.errors.find (":1: command 'screen' can only be used once\n"), std::string::npos)
            << monitor.errors;
        EXPECT_EQ (frameCount (path), 29);
    }
}

TEST (Export, AMovieThatCannotBeWrittenIsReportedAsNotWritten)
{
    // An unwritable folder, and a size of 8 × 8, below the 16-pixel minimum; neither may leave a
    // file behind.
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "/nonexistent-folder/movie.mov", "cannot write the movie '/nonexistent-folder/movie.mov'" },
        { temporaryPath ("small.mov"), "the movie size must lie between 16 and 8192 pixels each way (was: 8 x 8)" },
    };

    for (const auto& [path, message] : cases)
    {
        WaitingMonitor monitor;
        const std::string size = path.find ("small") != std::string::npos ? "8, 8" : "320, 240";
        exportScript ("screen(" + size + ") wait(1)", path, monitor);
        EXPECT_FALSE (monitor.movieWritten) << path;
        EXPECT_NE (monitor.errors.find (message), std::string::npos) << monitor.errors;
        EXPECT_FALSE (fileExists (path));
    }
}

TEST (Export, OddSizesAreRoundedDownToEvenOnes)
{
    const auto path = temporaryPath ("odd.mov");
    WaitingMonitor monitor;
    // 321.9 becomes 320 and 241 becomes 240; the height is checked through the same property map.
    exportScript ("screen(321.9, 241) wait(0.1)", path, monitor);
    const auto properties = probe (path);
    EXPECT_EQ (properties.at ("width"), "320");
    EXPECT_EQ (properties.at ("height"), "240");
}

TEST (Export, AnExistingFileIsReplaced)
{
    const auto path = temporaryPath ("existing.mov");
    // A file that is not a movie already stands at the path; 0.5 s later gives 15 frames in its
    // place.
    std::ofstream (path) << "not a movie";
    WaitingMonitor monitor;
    exportScript ("screen(320, 240) wait(0.5)", path, monitor);
    EXPECT_TRUE (monitor.movieWritten);
    EXPECT_EQ (frameCount (path), 15);
}

TEST (Export, CancellingLeavesACompletePlayableMovie)
{
    const auto path = temporaryPath ("cancelled.mov");
    // The monitor is built with 45. The test expects the infinite script to end with a User
    // interrupt error, at least 45 frames, and a file that ffmpeg decodes to the end with no
    // errors.
    WaitingMonitor monitor (45);
    exportScript ("screen(320, 240)\nwhile true do show('more', 1) end", path, monitor);

    EXPECT_TRUE (monitor.movieWritten);
    EXPECT_NE (monitor.errors.find ("User interrupt"), std::string::npos) << monitor.errors;
    const int frames = frameCount (path);
    EXPECT_GE (frames, 45);
    const auto decodeErrors = readCommand ("ffmpeg -v error -i " + quoted (path) + " -f null - 2>&1");
    EXPECT_EQ (decodeErrors, "");
}

TEST (Export, ForeverKeepsTheExportRunningUntilCancelled)
{
    const auto path = temporaryPath ("forever.mov");
    // forever() adds no frames: the movie holds exactly the 15 frames of wait(0.5).
    WaitingMonitor monitor (15);
    exportScript ("screen(320, 240) wait(0.5) forever()", path, monitor);
    EXPECT_TRUE (monitor.movieWritten);
    EXPECT_EQ (frameCount (path), 15);
}

TEST (Export, ExportWhileAScriptRunsOnlyStopsIt)
{
    scrivola::ProgramRunner runner;
    auto monitor = std::make_shared<WaitingMonitor>();
    runner.setExportMonitor (monitor);
    RecordingContext context;

    runner.code = "print('running') forever()";
    runner.run (&context);
    ASSERT_TRUE (context.waitForOutput ("running"));

    const auto path = temporaryPath ("second.mov");
    runner.code = "screen(320, 240) wait(0.2)";
    // While a script is running, exportTo only stops it: nothing is written and the monitor sees
    // no movie.
    runner.exportTo (path);
    EXPECT_FALSE (runner.getProgram()->isWorking());
    EXPECT_FALSE (fileExists (path));
    EXPECT_FALSE (monitor->movieWritten);

    // The second call exports: 0.2 s gives 6 frames.
    runner.exportTo (path);
    EXPECT_TRUE (monitor->movieWritten);
    EXPECT_EQ (frameCount (path), 6);
}

TEST (Export, TheAppsExportingWindowWatchesTheExport)
{
    scrivola::ProgramRunner runner;
    // The app's own progress window serves as the monitor, and the export must still write all 29
    // frames.
    runner.setExportMonitor (std::make_shared<scrivola::ExportProgressWindow>());
    runner.code = "screen(320, 240) show('window', 1)";
    const auto path = temporaryPath ("window.mov");
    runner.exportTo (path);
    EXPECT_EQ (frameCount (path), 29);
}
