// Movie export: frames in script time, the export errors, the sound track of
// speech, and movies that ffprobe and ffmpeg read back.
#include "engines/program/ProgramTestSupport.h"
#include "modes/ProgramRunner.h"
#include "platform/MovieTags.h"
#include "platform/RegularFile.h"
#include "platform/SpeechSynthesis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>

namespace
{
/** The video stream's properties as ffprobe reads them, frames counted by decoding. */
std::map<std::string, std::string> probe (const std::string& path)
{
    // With nw=1 the default writer prints plain key=value lines. -count_frames makes
    // nb_read_frames a count taken by decoding. 2>&1 mixes any error text into the output, where
    // it is skipped because it has no '='.
    const auto text = readCommand ("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                   "stream=codec_name,width,height,r_frame_rate,pix_fmt,nb_read_frames "
                                   "-show_entries format=format_name -of default=nw=1 " + quoted (path) + " 2>&1");
    std::map<std::string, std::string> properties;
    size_t start = 0;
    // The text is split on line feeds. A last line without one is still taken: find returns npos,
    // substr takes the rest, and start jumps to the end.
    while (start < text.size())
    {
        const size_t end = text.find ('\n', start);
        const auto line = text.substr (start, end - start);
        const size_t equals = line.find ('=');
        // A key that appears twice keeps its last value.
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
    // -1 stands for a file from which ffprobe gave no frame count, for example one that could not
    // be read.
    return found == properties.end() ? -1 : std::stoi (found->second);
}

/** The types of the movie's streams, in order: "video,audio" for a movie with sound. */
std::string streamTypes (const std::string& path)
{
    auto text = readCommand ("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " + quoted (path));
    // With csv=p=0, ffprobe prints one codec_type per line. Turning the line feeds into commas and
    // dropping the last one turns "video\naudio\n" into "video,audio".
    std::replace (text.begin(), text.end(), '\n', ',');
    return text.empty() ? text : text.substr (0, text.size() - 1);
}

/** The duration in seconds of the movie's first stream of a type ("v" or "a"). */
double streamDuration (const std::string& path, const std::string& type)
{
    const auto text = readCommand ("ffprobe -v error -select_streams " + type + ":0 -show_entries stream=duration "
                                   "-of csv=p=0 " + quoted (path));
    // -1 when no stream of that type was printed. std::stod reads the number and stops at the line
    // feed.
    return text.empty() ? -1.0 : std::stod (text);
}

/** The movie's sound as a player gives it: decoded to 16-bit samples at the synthesiser's rate. */
std::vector<short> decodeSound (const std::string& path)
{
    // The first audio stream is decoded to mono 16-bit little-endian samples at the synthesiser's
    // rate and written to standard output. This lets its samples be compared sample for sample
    // with what synthesize returns.
    const auto bytes = readCommand ("ffmpeg -v error -i " + quoted (path) + " -map 0:a:0 -f s16le -ac 1 -ar "
                                    + std::to_string (scrivola::speechSampleRate()) + " -");
    // Integer division drops an odd trailing byte, so memcpy never reads past the bytes received.
    std::vector<short> samples (bytes.size() / sizeof (short));
    std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (short));
    return samples;
}

/** The text as the synthesiser speaks it, alone. */
std::vector<short> synthesize (const std::string& text)
{
    std::vector<short> all;
    // Each chunk of samples is appended in the order it arrives, and the callback returns true
    // every time.
    scrivola::synthesizeSpeech (text, [&] (const short* samples, int count)
    {
        all.insert (all.end(), samples, samples + count);
        return true;
    });
    return all;
}

// Samples this loud (1% of full scale) are sound; quieter ones are silence.
constexpr int soundThreshold = 330;

/** The time in seconds of the first sample of sound from the time 'from' on, or -1 when none follows. */
double firstSound (const std::vector<short>& samples, double from = 0.0)
{
    const double rate = scrivola::speechSampleRate();
    // from is turned into a sample index by rounding. At 22050 Hz, a start of 1 s plus one frame
    // gives 22050 + 735 = 22785.
    for (auto i = (size_t) std::lround (from * rate); i < samples.size(); ++i)
        if (std::abs ((int) samples[i]) > soundThreshold)
            return (double) i / rate;
    return -1.0;
}

/** The time in seconds just after the last sample of sound. */
double lastSoundEnd (const std::vector<short>& samples)
{
    // Scanning backwards, the first loud sample found at index i - 1 gives i / rate, the end of
    // that sample. A track that is silent all through gives 0.
    for (auto i = samples.size(); i > 0; --i)
        if (std::abs ((int) samples[i - 1]) > soundThreshold)
            return (double) i / scrivola::speechSampleRate();
    return 0.0;
}

// The length of one frame at 30 frames a second, the rate the export tests find in r_frame_rate.
// It is used as the tolerance for timing.
constexpr double oneFrame = 1.0 / 30.0;

}

TEST (Export, ScreenAndShowGiveAMovieOfTheScriptsTime)
{
    struct Case
    {
        std::string code;
        int frames;
    };

    // The expected counts follow from the script's time at 30 frames a second. For example, 1 -
    // 0.25 + 1 = 1.75 s gives 52.5 frames and 52 are written, while 0.25 s gives 7. print, speak
    // and waitForKey add no frames.
    const std::vector<Case> cases = {
        { "screen(640, 480) show('hi', 1)", 29 },                   // just under 1/30 s is carried
        { "screen(640, 480) show('hi', 1) wait(1)", 59 },
        { "screen(640, 480) wait(0.02) wait(0.02)", 1 },
        { "screen(640, 480) wait(1) wait(-0.25) wait(1)", 52 },       // a negative time shortens the next wait
        { "screen(640, 480) print('invisible') speak('silent') waitForKey() wait(0.25)", 7 },
    };

    for (const auto& test : cases)
    {
        // Every case writes to the same path. AnExistingFileIsReplaced shows that an export
        // replaces any file already there.
        const auto path = temporaryPath ("case.mov");
        WaitingMonitor monitor;
        exportScript (test.code, path, monitor);
        EXPECT_TRUE (monitor.movieWritten) << test.code << monitor.errors;
        EXPECT_EQ (monitor.errors, "") << test.code;

        const auto properties = probe (path);
        EXPECT_EQ (properties.at ("codec_name"), "h264") << test.code;
        EXPECT_EQ (properties.at ("width"), "640");
        EXPECT_EQ (properties.at ("height"), "480");
        EXPECT_EQ (properties.at ("pix_fmt"), "yuv420p");
        // This is the format name ffprobe gives to the whole QuickTime and MP4 family, which any
        // .mov file is reported as.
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

    // The comma in eq(n\,3) is escaped for the filter graph. Frame 3 comes out as 8-bit grey, one
    // byte a pixel, hence 320 * 240 bytes.
    const auto pixels = readCommand ("ffmpeg -v error -i " + quoted (path)
                                     + " -vf 'select=eq(n\\,3)' -frames:v 1 -f rawvideo -pix_fmt gray -");
    ASSERT_EQ (pixels.size(), 320u * 240u);
    const auto at = [&] (int x, int y) { return (unsigned char) pixels[(size_t) (y * 320 + x)]; };

    // The box is 60 by 40 pixels around the centre (160, 120). More than 100 pixels darker than 64
    // show that the text was drawn there, and the two near-white corners show the background is
    // white.
    int dark = 0;
    for (int y = 100; y < 140; ++y)
        for (int x = 130; x < 190; ++x)
            dark += at (x, y) < 64 ? 1 : 0;
    EXPECT_GT (dark, 100);
    EXPECT_GT (at (10, 10), 240);
    EXPECT_GT (at (310, 230), 240);
}

// A still scene's frames share one colour conversion; every change must still show, in
// the frame where it happens, whichever of the two frame images it is drawn into.
TEST (Export, EachFrameShowsTheSceneAsItStandsWhenStillSpansAlternateWithChanges)
{
    const auto path = temporaryPath ("still.mov");
    WaitingMonitor monitor;
    // In frames: 0.2 s gives 6 black, 0.1 s gives 3 white, each 1 / 30 s gives one frame, and the
    // last 0.2 s gives 6 black. That is 17 frames, the length of the expected string.
    exportScript ("screen(64, 48) background('black') wait(0.2) background('white') wait(0.1)\n"
                  "background('black') wait(1 / 30) background('white') wait(1 / 30) background('black') wait(0.2)",
                  path, monitor);
    ASSERT_TRUE (monitor.movieWritten) << monitor.errors;

    const auto pixels = readCommand ("ffmpeg -v error -i " + quoted (path) + " -f rawvideo -pix_fmt gray -");
    const std::string expected = "bbbbbbwwwbwbbbbbb"; // each frame black or white, in order
    ASSERT_EQ (pixels.size(), expected.size() * 64u * 48u);
    for (size_t frame = 0; frame < expected.size(); ++frame)
    {
        // Row 24, column 32 is the centre of each 64 by 48 frame.
        const auto middle = (unsigned char) pixels[frame * 64 * 48 + 24 * 64 + 32];
        EXPECT_EQ (middle > 128 ? 'w' : 'b', expected[frame]) << "frame " << frame;
    }
}

TEST (Export, ErrorsOfTheExportRun)
{
    {
        const auto path = temporaryPath ("none.mov");
        WaitingMonitor monitor;
        // With no screen call there is no movie, and no file is left behind. The error carries the
        // script's line prefix ":1:".
        exportScript ("wait(1)", path, monitor);
        EXPECT_FALSE (monitor.movieWritten);
        EXPECT_NE (monitor.errors.find (":1: Export must be started first with 'screen'\n"), std::string::npos)
            << monitor.errors;
        EXPECT_FALSE (fileExists (path));
    }

    // Each command that produces output is refused in the same way before screen has been called.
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
        // The second screen call is reported as an error, yet the movie is still written. Its 29
        // frames equal the count of one second alone, so the frames stop at the second screen.
        EXPECT_EQ (frameCount (path), 29);
    }
}

TEST (Export, AMovieThatCannotBeWrittenIsReportedAsNotWritten)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        { "/nonexistent-folder/movie.mov", "cannot write the movie '/nonexistent-folder/movie.mov'" },
        { temporaryPath ("small.mov"), "the movie size must lie between 16 and 8192 pixels each way (was: 8 x 8)" },
    };

    for (const auto& [path, message] : cases)
    {
        WaitingMonitor monitor;
        // The case is chosen by the path's name: only the "small" path gets the 8 by 8 size that
        // is out of range.
        const std::string size = path.find ("small") != std::string::npos ? "8, 8" : "320, 240";
        exportScript ("screen(" + size + ") wait(1)", path, monitor);
        EXPECT_FALSE (monitor.movieWritten) << path;
        EXPECT_NE (monitor.errors.find (message), std::string::npos) << monitor.errors;
        // Neither failure leaves a file at the path.
        EXPECT_FALSE (fileExists (path));
    }
}

TEST (Export, OddSizesAreRoundedDownToEvenOnes)
{
    const auto path = temporaryPath ("odd.mov");
    WaitingMonitor monitor;
    // 321.9 gives 320 and 241 gives 240, the even sizes that the yuv420p images checked above
    // require.
    exportScript ("screen(321.9, 241) wait(0.1)", path, monitor);
    const auto properties = probe (path);
    EXPECT_EQ (properties.at ("width"), "320");
    EXPECT_EQ (properties.at ("height"), "240");
}

TEST (Export, AnExistingFileIsReplaced)
{
    const auto path = temporaryPath ("existing.mov");
    // The temporary stream writes its text and closes at the end of the statement, so a file that
    // is not a movie is in place before the export.
    std::ofstream (path) << "not a movie";
    WaitingMonitor monitor;
    exportScript ("screen(320, 240) wait(0.5)", path, monitor);
    EXPECT_TRUE (monitor.movieWritten);
    // 0.5 s at 30 frames a second gives 15 frames.
    EXPECT_EQ (frameCount (path), 15);
}

TEST (Export, CancellingLeavesACompletePlayableMovie)
{
    const auto path = temporaryPath ("cancelled.mov");
    WaitingMonitor monitor (45);
    // The loop never ends by itself. The errors must report a user interrupt, and the movie
    // written up to then must hold at least 45 frames.
    exportScript ("screen(320, 240)\nwhile true do show('more', 1) end", path, monitor);

    EXPECT_TRUE (monitor.movieWritten);
    EXPECT_NE (monitor.errors.find ("User interrupt"), std::string::npos) << monitor.errors;
    const int frames = frameCount (path);
    EXPECT_GE (frames, 45);
    // Decoding the whole file to the null output prints nothing only when every frame decodes.
    const auto decodeErrors = readCommand ("ffmpeg -v error -i " + quoted (path) + " -f null - 2>&1");
    EXPECT_EQ (decodeErrors, "");
}

TEST (Export, ForeverKeepsTheExportRunningUntilCancelled)
{
    const auto path = temporaryPath ("forever.mov");
    WaitingMonitor monitor (15);
    exportScript ("screen(320, 240) wait(0.5) forever()", path, monitor);
    EXPECT_TRUE (monitor.movieWritten);
    // forever() adds no frames: the count is that of the 0.5 s wait alone.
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
    // waitForOutput confirms that the first script is running before the export is asked for.
    ASSERT_TRUE (context.waitForOutput ("running"));

    const auto path = temporaryPath ("second.mov");
    runner.code = "screen(320, 240) wait(0.2)";
    // This first call only stops the running script: no movie is written and no file is created.
    runner.exportTo (path);
    EXPECT_FALSE (runner.getProgram()->isWorking());
    EXPECT_FALSE (fileExists (path));
    EXPECT_FALSE (monitor->movieWritten);

    runner.exportTo (path);
    EXPECT_TRUE (monitor->movieWritten);
    // The second call exports: 0.2 s gives 6 frames.
    EXPECT_EQ (frameCount (path), 6);
}

TEST (Export, SpeechGoesIntoASoundTrackAsLongAsTheVideo)
{
    // A rate of zero or less means no synthesiser is available, and the message names espeak-ng.
    ASSERT_GT (scrivola::speechSampleRate(), 0) << "espeak-ng is needed";

    struct Case
    {
        std::string code;
        int frames;
    };

    // Expected counts: 1 + 2 s gives 90 frames, and 0.5 + 0.5 s gives 30. The long speech is cut
    // to the 0.4 s of video, giving 12 frames. 0.02 + 1.3 s gives 39.6, so 39 frames are written.
    const std::vector<Case> cases = {
        { "screen(320, 240) wait(1) speak('hello') wait(2)", 90 },
        { "screen(320, 240) showAndSpeak('hello', 0.5) wait(0.5)", 30 },
        { "screen(320, 240) speak('a long speech that goes on well past the end of the movie') wait(0.4)", 12 },
        { "screen(320, 240) wait(0.02) speak('after a carried wait') wait(1.3)", 39 },
    };

    for (const auto& test : cases)
    {
        const auto path = temporaryPath ("spoken.mov");
        WaitingMonitor monitor;
        // LuaProgram is used directly here so that movieTags can be set before startExport.
        scrivola::LuaProgram program;
        program.code = test.code;
        program.movieTags = { { "comment", "spoken" } };
        program.startExport (path, monitor);
        ASSERT_TRUE (monitor.movieWritten) << test.code << monitor.errors;

        // 735 samples a frame at 22050 Hz: the sound ends exactly with the last frame.
        EXPECT_EQ (streamTypes (path), "video,audio") << test.code;
        EXPECT_EQ (frameCount (path), test.frames) << test.code;
        // The video and sound streams must both last frames / 30 seconds, to within a microsecond.
        EXPECT_NEAR (streamDuration (path, "v"), test.frames / 30.0, 1.0e-6) << test.code;
        EXPECT_NEAR (streamDuration (path, "a"), test.frames / 30.0, 1.0e-6) << test.code;
        scrivola::RegularFile movie (path);
        // An unreadable set of tags becomes an empty MovieTags, so the find that follows fails
        // rather than the test stopping.
        const auto tags = scrivola::readMovieTags (movie).value_or (scrivola::MovieTags());
        EXPECT_NE (std::find (tags.begin(), tags.end(), program.movieTags[0]), tags.end()) << test.code;
        EXPECT_EQ (readCommand ("ffmpeg -v error -i " + quoted (path) + " -f null - 2>&1"), "") << test.code;
    }
}

TEST (Export, SpeechStartsAtTheTimeOfTheSpeakCall)
{
    ASSERT_GT (scrivola::speechSampleRate(), 0) << "espeak-ng is needed";
    // The synthesiser's own lead-in before the first sound is part of the speech.
    const double leadIn = firstSound (synthesize ("hello"));
    ASSERT_GE (leadIn, 0.0);

    // 1.51 s is not a whole number of frames (45.3), so this case checks that the start lands
    // within one frame of the call.
    for (const double at : { 0.0, 1.0, 1.51 })
    {
        const auto path = temporaryPath ("sync.mov");
        WaitingMonitor monitor;
        // std::to_string writes six decimals, for example "1.510000", which the script reads as an
        // ordinary number.
        exportScript ("screen(320, 240) wait(" + std::to_string (at) + ") speak('hello') wait(2)", path, monitor);
        ASSERT_TRUE (monitor.movieWritten) << monitor.errors;
        EXPECT_NEAR (firstSound (decodeSound (path)), at + leadIn, oneFrame) << at;
    }
}

TEST (Export, ANewSpeechCutsOffThePreviousOne)
{
    ASSERT_GT (scrivola::speechSampleRate(), 0) << "espeak-ng is needed";
    const std::string longText = "this sentence goes on for several seconds, far longer than the one second "
                                 "it is given before the next speech cuts it off";
    const double rate = scrivola::speechSampleRate();
    // Spoken alone, the long text lasts more than 4 s, so cutting it at 1 s makes a clear
    // difference.
    ASSERT_GT ((double) synthesize (longText).size() / rate, 4.0);
    const auto shortSpeech = synthesize ("yes");
    const double shortLeadIn = firstSound (shortSpeech), shortEnd = lastSoundEnd (shortSpeech);

    const auto path = temporaryPath ("cut.mov");
    WaitingMonitor monitor;
    exportScript ("screen(320, 240) speak('" + longText + "') wait(1) speak('yes') wait(3)", path, monitor);
    ASSERT_TRUE (monitor.movieWritten) << monitor.errors;

    // The long speech sounds until the cut; then only the short one, which ends long
    // before the long one would have.
    const auto sound = decodeSound (path);
    // The long speech starts within the first half second.
    EXPECT_LT (firstSound (sound), 0.5);
    // The search starts one frame after 1 s. The first sound from there on must be the short
    // speech, starting at its own lead-in after 1 s.
    EXPECT_NEAR (firstSound (sound, 1.0 + oneFrame), 1.0 + shortLeadIn, oneFrame);
    // Sound must end where the short speech ends, offset by 1 s, well before the long speech's 4 s
    // and more.
    EXPECT_NEAR (lastSoundEnd (sound), 1.0 + shortEnd, oneFrame);
}

TEST (Export, AMovieWithoutSpeechHasNoSoundTrack)
{
    // Neither a script with no speak nor speak('') produces sound samples, so each movie has a
    // video stream only.
    for (const std::string code : { "screen(320, 240) show('quiet', 1)", "screen(320, 240) speak('') wait(1)" })
    {
        const auto path = temporaryPath ("quiet.mov");
        WaitingMonitor monitor;
        exportScript (code, path, monitor);
        ASSERT_TRUE (monitor.movieWritten) << monitor.errors;
        EXPECT_EQ (streamTypes (path), "video") << code;
    }
}
