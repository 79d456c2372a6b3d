// The movie writer of an export run: a QuickTime movie with one H.264 video
// track at 30 frames per second, frame n at n × 20 in a 1/600 s time base,
// each frame drawn by a frame function into an RGB image, and an AAC sound
// track when the script speaks. A path ending in ".gif" gets an animated GIF
// instead (FfmpegGifWriter.cpp), which stays silent.
// Covered by tests/modes/ExportTest.cpp and tests/engines/program/GifExportTest.cpp.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace juce { class Image; }

namespace scrivola
{

/** Ages the scene by a time step in seconds and draws it into the frame, all of it: the
    image it is given holds an earlier frame. */
using FrameFunction = std::function<void (float seconds, juce::Image& frame)>;

class VideoExporter
{
public:
    // The movie's frame rate.
    static constexpr int framesPerSecond = 30;
    static constexpr float frameTime = 1.0f / framesPerSecond; // 0.033333335 as a float

    // A GIF's frame rate is chosen per export. GIF delays count hundredths of a
    // second, and browsers slow delays below 2 hundredths down to 10: 50 frames
    // per second is the fastest rate that plays as written.
    static constexpr int defaultGifFramesPerSecond = 15;
    static constexpr int minimumGifFramesPerSecond = 1;
    static constexpr int maximumGifFramesPerSecond = 50;

    // A GIF stores every frame's pixels without motion coding: beyond full HD its
    // files grow too large to share, which is what GIFs are made for.
    static constexpr int maximumGifSide = 1920;

    /** Whether start writes a GIF to the path: its name ends in ".gif", in any case. */
    static bool isGifPath (const std::string& path);

    // Frame sizes the encoder accepts; odd sizes are rounded down to even ones
    // because H.264 in 4:2:0 halves both directions for the colour planes.
    static constexpr int minimumSide = 16;
    static constexpr int maximumSide = 8192;

    VideoExporter();
    ~VideoExporter();

    /** Starts a new movie of width × height pixels at time 0, written beside the path;
        stop() puts it in place of any file there, so that a failed export leaves that
        file as it was. Returns false, with getError() set, when the movie cannot be
        written, or the path names something other than a regular file. Sizes must lie
        within the limits above. A path ending in ".gif" starts a GIF instead, of 1 to
        maximumGifSide pixels each way, at the GIF frame rate. */
    bool start (const std::string& path, int width, int height);

    /** The frame rate of the GIFs that the next start writes; it must lie within the
        limits above. Movies keep their own rate. */
    void setGifFramesPerSecond (int rate) { gifFramesPerSecond = rate; }

    /** The frame rate of the file being written, or last written; may be read on any
        thread, as an export's progress is watched from another. */
    int getFramesPerSecond() const { return fileFramesPerSecond.load(); }

    /** Metadata that the next start writes into the movie: QuickTime tags such as
        "comment" and "description", with UTF-8 values. */
    using Tags = std::vector<std::pair<std::string, std::string>>;
    void setTags (Tags newTags) { tags = std::move (newTags); }

    /** Turns a span of time into frames of the file's rate: while at least one frame's
        time is left, draws a frame with frameFunction and appends it. Returns the time left
        over, less than one frame. Stops early, returning the rest, once shouldStop
        says so. Does nothing after a failure. A GIF's frames are kept until stop(). */
    float encode (const FrameFunction& frameFunction, float seconds,
                  const std::function<bool()>& shouldStop = {});

    /** Speaks the text in the movie from the given time past the last frame written
        on, cutting off the speech before. A movie with speech gets an AAC sound track
        as long as its video; without espeak-ng it stays silent (a note on standard
        error says so). A GIF ignores speech. */
    void speak (const std::string& text, float secondsAfterLastFrame);

    /** Finishes the file so that it plays in any player and moves it to the path; a
        GIF gets its palette and all its frames here. Returns false, leaving no new
        file, when the movie could not be written completely. */
    bool stop();

    int getWidth() const { return width; }
    int getHeight() const { return height; }

    /** Frames appended so far; may be read on any thread. */
    long long getFrameCount() const { return frameCount.load(); }

    bool hasFailed() const { return failed; }

    /** What went wrong, once hasFailed() is true. */
    const std::string& getError() const { return error; }

private:
    struct Writer; // the platform's encoder and container
    struct GifWriter; // the platform's GIF maker
    struct GifWriterDeleter { void operator() (GifWriter*) const; }; // defined beside it
    void fail (const std::string& message);
    long long wholeGifFramesIn (float seconds) const;
    bool writeMovieFrame (long long number);
    bool startGif (const std::string& path, int requestedWidth, int requestedHeight);
    bool appendGifFrame();
    bool stopGif();

    std::unique_ptr<Writer> writer;
    std::unique_ptr<GifWriter, GifWriterDeleter> gif;
    int gifFramesPerSecond = defaultGifFramesPerSecond;
    std::atomic<int> fileFramesPerSecond { framesPerSecond }; // set by start, read by watchers
    Tags tags;
    std::unique_ptr<juce::Image> frame;
    int width = 0, height = 0;
    std::atomic<long long> frameCount { 0 };
    bool failed = false;
    std::string error;

    VideoExporter (const VideoExporter&) = delete;
    VideoExporter& operator= (const VideoExporter&) = delete;
};

} // namespace scrivola
