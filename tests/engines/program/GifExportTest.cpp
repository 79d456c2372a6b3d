// GIF export: frames and delays in script time at the chosen rate, the loop, the
// palette made for the scene, the errors, and the progress that a watcher reads at the
// file's rate; ffprobe and ffmpeg read the files back.
#include "ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>
#include <utility>

namespace
{
struct Packet
{
    long long start, delay; // in hundredths of a second
};

/** The GIF's frames as ffprobe reads them: where each starts and how long it shows. */
std::vector<Packet> readPackets (const std::string& path)
{
    std::istringstream lines (readCommand ("ffprobe -v error -select_streams v:0 -show_entries packet=pts,duration "
                                           "-of csv=p=0 " + quoted (path)));
    std::vector<Packet> packets;
    Packet packet {};
    char comma;
    while (lines >> packet.start >> comma >> packet.delay)
        packets.push_back (packet);
    return packets;
}

std::string readFile (const std::string& path)
{
    std::ifstream file (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (file), {} };
}

/** The hidden files named after the target beside it: what an export left of its work. */
std::vector<std::string> leftBeside (const std::string& path)
{
    const std::filesystem::path target (path);
    const auto prefix = "." + target.filename().string();
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator (target.parent_path()))
        if (entry.path().filename().string().rfind (prefix, 0) == 0)
            found.push_back (entry.path().string());
    return found;
}

long long roundedHundredths (long long frame, int framesPerSecond)
{
    return (frame * 200 + framesPerSecond) / (2 * framesPerSecond);
}
}

TEST (GifExport, FramesShowForExactlyTheScriptsTime)
{
    struct Case
    {
        int framesPerSecond;
        std::string code;
        int frames;
    };

    const std::vector<Case> cases = {
        { 15, "screen(161, 99) wait(1) wait(0.2) show('hi', 2/3)", 28 }, // 15 + 3 + 10: no frame lost to rounding
        { 10, "screen(161, 99) wait(0.35) wait(0.35)", 7 },              // half a frame carried to the next wait
        { 50, "screen(161, 99) print('unseen') wait(1)", 50 },
        { 7, "screen(161, 99) wait(2) wait(0.01)", 14 },                 // delays of 14 and 15 hundredths
    };

    for (const auto& test : cases)
    {
        const auto path = temporaryPath ("timing.GIF");
        WaitingMonitor monitor;
        exportScript (test.code, path, monitor, test.framesPerSecond);
        ASSERT_TRUE (monitor.movieWritten) << test.code << monitor.errors;
        EXPECT_EQ (monitor.errors, "");

        const auto packets = readPackets (path);
        ASSERT_EQ ((int) packets.size(), test.frames) << test.code;
        long long total = 0;
        for (int n = 0; n < test.frames; ++n)
        {
            EXPECT_EQ (packets[(size_t) n].start, roundedHundredths (n, test.framesPerSecond)) << test.code << " frame " << n;
            EXPECT_EQ (packets[(size_t) n].delay, roundedHundredths (n + 1, test.framesPerSecond)
                                                      - roundedHundredths (n, test.framesPerSecond))
                << test.code << " frame " << n;
            total += packets[(size_t) n].delay;
        }
        EXPECT_EQ (total, roundedHundredths (test.frames, test.framesPerSecond)) << test.code;
        EXPECT_EQ (readCommand ("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " + quoted (path)),
                   "gif,161,99\n"); // odd sizes stay as they are
        EXPECT_EQ (leftBeside (path), std::vector<std::string>()) << test.code;
    }
}

TEST (GifExport, LoopsForeverInTheScenesOwnColours)
{
    const auto path = temporaryPath ("colours.gif");
    WaitingMonitor monitor;
    exportScript ("screen(200, 100) background(37/255, 141/255, 203/255) color(200/255, 30/255, 90/255)\n"
                  "size(60) show('HH', 0.5)",
                  path, monitor);
    ASSERT_TRUE (monitor.movieWritten) << monitor.errors;

    // The application extension that makes players loop, with a loop count of 0: forever.
    const std::string loopForever ("NETSCAPE2.0\x03\x01\x00\x00\x00", 16);
    EXPECT_NE (readFile (path).find (loopForever), std::string::npos);

    const auto pixels = readCommand ("ffmpeg -v error -i " + quoted (path)
                                     + " -vf 'select=eq(n\\,3)' -frames:v 1 -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ (pixels.size(), 200u * 100u * 3u);
    const auto isColour = [&] (size_t pixel, int red, int green, int blue)
    {
        return (unsigned char) pixels[pixel * 3] == red && (unsigned char) pixels[pixel * 3 + 1] == green
            && (unsigned char) pixels[pixel * 3 + 2] == blue;
    };

    EXPECT_TRUE (isColour (0, 37, 141, 203));
    EXPECT_TRUE (isColour (200 * 100 - 1, 37, 141, 203));
    int textPixels = 0;
    for (size_t pixel = 0; pixel < 200 * 100; ++pixel)
        textPixels += isColour (pixel, 200, 30, 90) ? 1 : 0;
    EXPECT_GT (textPixels, 200);
}

// Both passes run as pipelines over several threads; the file must be what one
// thread doing every step in turn wrote. The fixture was written that way, by this
// FFmpeg and these fonts: a new FFmpeg or font may change it, and it is then made
// again with the single-threaded writer of commit 1525303.
TEST (GifExport, AMovingSceneIsWrittenByteForByteAsByOneThread)
{
    const std::string data = SCRIVOLA_TEST_DATA "/gif/";
    const auto path = temporaryPath ("moving.gif");
    WaitingMonitor monitor;
    exportScript (readFile (data + "moving-scene.lua"), path, monitor);
    ASSERT_TRUE (monitor.movieWritten) << monitor.errors;
    EXPECT_EQ (readFile (path), readFile (data + "moving-scene.gif"));
}

TEST (GifExport, AGifThatCannotBeWrittenLeavesTheOldFile)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "screen(2000, 400) wait(1)", "a GIF can be 1 to 1920 pixels each way (was: 2000 x 400)" },
        { "screen(300, 0) wait(1)", "a GIF can be 1 to 1920 pixels each way (was: 300 x 0)" },
        { "screen(300, 200) wait(0.01)", "it has no frames" },
    };

    for (const auto& [code, message] : cases)
    {
        const auto path = temporaryPath ("kept.gif");
        std::ofstream (path) << "old picture";
        WaitingMonitor monitor;
        exportScript (code, path, monitor);
        EXPECT_FALSE (monitor.movieWritten) << code;
        EXPECT_NE (monitor.errors.find (message), std::string::npos) << monitor.errors;
        EXPECT_EQ (readFile (path), "old picture");
        EXPECT_EQ (leftBeside (path), std::vector<std::string>()) << code;
    }

    WaitingMonitor monitor;
    exportScript ("screen(300, 200) wait(1)", "/nonexistent-folder/a.gif", monitor);
    EXPECT_FALSE (monitor.movieWritten);
    EXPECT_NE (monitor.errors.find ("cannot write the GIF '/nonexistent-folder/a.gif'"), std::string::npos)
        << monitor.errors;
}

TEST (GifExport, CancellingLeavesACompleteGifOfTheFramesSoFar)
{
    const auto path = temporaryPath ("cancelled.gif");
    WaitingMonitor monitor (20);
    exportScript ("screen(160, 120)\nwhile true do randomPosition() show('more', 0.2) end", path, monitor);

    EXPECT_TRUE (monitor.movieWritten);
    EXPECT_NE (monitor.errors.find ("User interrupt"), std::string::npos) << monitor.errors;
    EXPECT_GE (readPackets (path).size(), 20u);
    EXPECT_EQ (readCommand ("ffmpeg -v error -i " + quoted (path) + " -f null - 2>&1"), "");
    EXPECT_EQ (leftBeside (path), std::vector<std::string>());
}


// The app's export window and the command line read the frames and seconds written on a
// thread of their own while the worker writes them; the seconds count at the file's own
// rate from the start: a GIF's chosen one, a movie's 30.
TEST (GifExport, ProgressIsReadAtTheFilesRateWhileTheWorkerWrites)
{
    class ProgressMonitor : public WaitingMonitor
    {
    public:
        void watch (scrivola::LuaProgram& program) override
        {
            do
            {
                seen.emplace_back (program.getExportedFrames(), program.getExportedSeconds());
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            } while (program.isWorking());
            seen.emplace_back (program.getExportedFrames(), program.getExportedSeconds());
        }

        std::vector<std::pair<long long, double>> seen; // frames and seconds at each look
    };

    const struct
    {
        std::string name;
        int framesPerSecond;
        long long frames; // of wait(1)
    } cases[] = {
        { "watched.gif", 10, 10 },
        { "watched.gif", 25, 25 },
        { "watched.mov", scrivola::VideoExporter::framesPerSecond, 29 }, // a second is 29.99999 float frame times
    };

    for (const auto& test : cases)
    {
        const auto path = temporaryPath (test.name);
        ProgressMonitor monitor;
        exportScript ("screen(64, 48) wait(1)", path, monitor, test.framesPerSecond);
        ASSERT_TRUE (monitor.movieWritten) << test.name << monitor.errors;

        double previous = 0.0;
        for (const auto& [frames, seconds] : monitor.seen)
        {
            const double shownFrames = seconds * test.framesPerSecond;
            EXPECT_NEAR (shownFrames, std::round (shownFrames), 1e-6) << test.name << " at " << frames << " frames";
            EXPECT_GE (seconds, previous) << test.name << " at " << frames << " frames";
            previous = seconds;
        }
        EXPECT_EQ (monitor.seen.back().first, test.frames) << test.name;
        EXPECT_DOUBLE_EQ (monitor.seen.back().second, (double) test.frames / test.framesPerSecond) << test.name;
    }
}
