// The movie writer on FFmpeg's libraries: libx264 in a QuickTime container.
// Covered by tests/modes/ExportTest.cpp and bench/bench_export.cpp.
#include "platform/VideoExporter.h"

#include "core/FileReplacement.h"

#include "platform/FfmpegWriting.h"
#include "platform/LoadedLibraries.h"
#include "platform/MovieSoundTrack.h"

#include <juce_graphics/juce_graphics.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace scrivola
{

namespace
{
    // Units of movie time: frame n stands at n × 20 in a 1/600 s time base.
    constexpr int movieTimescale = 600;
    constexpr int ticksPerFrame = movieTimescale / VideoExporter::framesPerSecond;

    // The speed of the export depends on x264's preset. With "superfast" a moving
    // scene of 20 lines renders and encodes at about 80 frames per second at
    // 1280 × 720 and 55 at 1920 × 1080 on two cores (bench/bench_export.cpp), well
    // above real time; "veryfast" only just keeps real time at 1920 × 1080, and
    // "ultrafast" gives up CABAC and the deblocking filter for its extra speed.
    constexpr const char* encoderPreset = "superfast";
    constexpr const char* constantRateFactor = "20";
    constexpr int keyframeInterval = 2 * VideoExporter::framesPerSecond;

    // A GIF counts the frames of a span in double, with this fraction of a frame to
    // spare, so that whole frames given as float times (1/15 s, 2/3 s) come out whole.
    constexpr double gifFrameSlack = 1.0e-3;

    // Scripts wait at most 10 seconds at a time; this bound only keeps the count of any
    // span a whole number that fits.
    constexpr double maxFramesPerSpan = 1.0e15;

    /** Whether two images of one size hold the same pixels. */
    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        const juce::Image::BitmapData first (a, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData second (b, juce::Image::BitmapData::readOnly);
        const auto rowBytes = (size_t) (first.width * first.pixelStride);
        for (int y = 0; y < first.height; ++y)
            if (std::memcmp (first.getLinePointer (y), second.getLinePointer (y), rowBytes) != 0)
                return false;
        return true;
    }
}

//==============================================================================
struct VideoExporter::Writer
{
    ~Writer()
    {
        sws_freeContext (scaler);
        av_frame_free (&picture);
        av_packet_free (&packet);
        avcodec_free_context (&codec);
        if (format != nullptr && format->pb != nullptr)
            avio_closep (&format->pb);
        avformat_free_context (format);
    }

    /** Hands one picture to the encoder (null flushes it) and writes the packets it gives back. */
    int send (const AVFrame* frameToSend)
    {
        return encodeAndWrite (codec, frameToSend, packet, stream, format);
    }

    std::string path;                      // where the finished movie goes
    std::unique_ptr<FileReplacement> file; // where it is written
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    std::unique_ptr<MovieSoundTrack> sound; // made by the first speech

    // The image that picture holds converted; the next frame is drawn into the other one.
    std::unique_ptr<juce::Image> converted;

    // The frame's last rows, copied with room behind them (see convert).
    std::vector<uint8_t> lastRows;

    /** Converts a frame into picture. swscale's vector code reads a little past the end
        of each row; past the frame's last row that would be past the end of the image.
        The last two rows (one row of chroma) are converted from a copy with room behind it. */
    void convert (const juce::Image& image)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        const int height = image.getHeight();
        const int tailRows = std::min (height, 2);
        const int headRows = height - tailRows;
        const int stride[] = { pixels.lineStride };
        if (headRows > 0)
        {
            const uint8_t* const head[] = { pixels.data };
            sws_scale (scaler, head, stride, 0, headRows, picture->data, picture->linesize);
        }
        const auto tailBytes = static_cast<size_t> (pixels.lineStride) * static_cast<size_t> (tailRows);
        lastRows.resize (tailBytes + overreadRoom);
        std::memcpy (lastRows.data(), pixels.getLinePointer (headRows), tailBytes);
        const uint8_t* const tail[] = { lastRows.data() };
        sws_scale (scaler, tail, stride, headRows, tailRows, picture->data, picture->linesize);
    }

    // More than swscale's widest read past a row's end.
    static constexpr size_t overreadRoom = 64;
};

//==============================================================================
VideoExporter::VideoExporter() = default;

VideoExporter::~VideoExporter()
{
    stop();
}

void VideoExporter::fail (const std::string& message)
{
    if (! failed)
        error = message;
    failed = true;
}

bool VideoExporter::start (const std::string& path, int requestedWidth, int requestedHeight)
{
    if (isGifPath (path))
        return startGif (path, requestedWidth, requestedHeight);

    if (std::string reason; ! loadFfmpeg (reason))
    {
        fail ("cannot write the movie '" + path + "': " + reason);
        return false;
    }

    quietenFfmpeg();

    if (requestedWidth < minimumSide || requestedHeight < minimumSide
        || requestedWidth > maximumSide || requestedHeight > maximumSide)
    {
        fail ("the movie size must lie between " + std::to_string (minimumSide) + " and "
              + std::to_string (maximumSide) + " pixels each way (was: "
              + std::to_string (requestedWidth) + " x " + std::to_string (requestedHeight) + ")");
        return false;
    }

    width = requestedWidth & ~1;
    height = requestedHeight & ~1;
    frameCount = 0;
    fileFramesPerSecond = framesPerSecond;

    auto newWriter = std::make_unique<Writer>();
    newWriter->path = path;
    newWriter->file = std::make_unique<FileReplacement> (path);
    if (newWriter->file->getStatus().failed())
    {
        fail ("cannot write the movie '" + path + "': " + newWriter->file->getReason());
        return false;
    }

    const auto url = fileUrl (newWriter->file->getDescriptorPath());
    int result = avformat_alloc_output_context2 (&newWriter->format, nullptr, "mov", url.c_str());
    const AVCodec* h264 = avcodec_find_encoder_by_name ("libx264");
    if (result < 0 || h264 == nullptr)
    {
        const std::string reason = result < 0 ? describe (result) : "no H.264 encoder";
        logWriterError ("cannot add video input to asset writer! " + reason + " file: " + path);
        fail ("cannot write the movie '" + path + "': " + reason);
        return false;
    }

    auto& w = *newWriter;
    w.stream = avformat_new_stream (w.format, nullptr);
    w.codec = avcodec_alloc_context3 (h264);
    w.packet = av_packet_alloc();
    w.picture = av_frame_alloc();
    if (w.stream == nullptr || w.codec == nullptr || w.packet == nullptr || w.picture == nullptr)
    {
        logWriterError ("cannot add video input to asset writer! out of memory file: " + path);
        fail ("cannot write the movie '" + path + "': out of memory");
        return false;
    }

    w.codec->width = width;
    w.codec->height = height;
    w.codec->time_base = { 1, movieTimescale };
    w.codec->framerate = { framesPerSecond, 1 };
    w.codec->pix_fmt = AV_PIX_FMT_YUV420P;
    w.codec->gop_size = keyframeInterval;
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
        w.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;

    AVDictionary* encoderOptions = nullptr;
    av_dict_set (&encoderOptions, "preset", encoderPreset, 0);
    av_dict_set (&encoderOptions, "crf", constantRateFactor, 0);
    result = avcodec_open2 (w.codec, h264, &encoderOptions);
    av_dict_free (&encoderOptions);
    if (result >= 0)
        result = avcodec_parameters_from_context (w.stream->codecpar, w.codec);
    if (result < 0)
    {
        logWriterError ("cannot add video input to asset writer! " + describe (result) + " file: " + path);
        fail ("cannot write the movie '" + path + "': " + describe (result));
        return false;
    }

    w.stream->time_base = { 1, movieTimescale };
    w.stream->avg_frame_rate = { framesPerSecond, 1 };

    result = avio_open (&w.format->pb, url.c_str(), AVIO_FLAG_WRITE);
    if (result >= 0)
    {
        // Without this the mov muxer picks its own time base for the track.
        AVDictionary* muxerOptions = nullptr;
        av_dict_set (&muxerOptions, "video_track_timescale", std::to_string (movieTimescale).c_str(), 0);
        // QuickTime's own tags hold only a few names: metadata keys hold any.
        if (! tags.empty())
            av_dict_set (&muxerOptions, "movflags", "use_metadata_tags", 0);
        for (const auto& [name, value] : tags)
            av_dict_set (&w.format->metadata, name.c_str(), value.c_str(), 0);
        result = avformat_write_header (w.format, &muxerOptions);
        av_dict_free (&muxerOptions);
    }
    if (result < 0)
    {
        logWriterError ("error writing video '" + path + "': " + describe (result));
        fail ("cannot write the movie '" + path + "': " + describe (result));
        return false;
    }

    w.picture->format = AV_PIX_FMT_YUV420P;
    w.picture->width = width;
    w.picture->height = height;
    result = av_frame_get_buffer (w.picture, 0);
    // The frame image holds JUCE's RGB pixels, stored blue, green, red in memory.
    w.scaler = sws_getContext (width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                               SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (result < 0 || w.scaler == nullptr)
    {
        logWriterError ("cannot add video input to asset writer! out of memory file: " + path);
        fail ("cannot write the movie '" + path + "': out of memory");
        return false;
    }

    frame = std::make_unique<juce::Image> (juce::Image::RGB, width, height, true);
    writer = std::move (newWriter);
    return true;
}

float VideoExporter::encode (const FrameFunction& frameFunction, float seconds,
                             const std::function<bool()>& shouldStop)
{
    // A movie subtracts float frame times, as it always has: one second gives 29 frames
    // and carries just under a frame to the next wait. A GIF counts the span's whole
    // frames at once, so that one second gives exactly its frames.
    const float frameStep = 1.0f / (float) fileFramesPerSecond; // a movie's is frameTime
    const long long gifFrames = gif != nullptr ? wholeGifFramesIn (seconds) : 0;
    long long done = 0;

    for (; gif != nullptr ? done < gifFrames : seconds >= frameTime; ++done)
    {
        if (shouldStop && shouldStop())
            break;

        if ((writer != nullptr || gif != nullptr) && ! failed)
        {
            // A GIF's frame shows the scene as its span starts, so that a text shown for
            // one frame's time is in that frame, not aged out before it is drawn.
            const long long number = frameCount.load();
            frameFunction (gif != nullptr && done == 0 ? 0.0f : frameStep, *frame);
            if (gif != nullptr ? appendGifFrame() : writeMovieFrame (number))
                ++frameCount;
        }

        if (gif == nullptr)
            seconds -= frameTime;
    }

    // The span's last frame has its time too: the scene leaves the span as old as the span.
    if (gif != nullptr && done > 0 && ! failed)
        frameFunction (frameStep, *frame);

    // The sound up to the last frame is final: later speech starts after it.
    if (writer != nullptr && writer->sound != nullptr && ! failed
        && ! writer->sound->encodeUntil ((double) frameCount.load() / framesPerSecond))
        fail ("cannot encode the sound of the movie '" + writer->path + "'");

    return gif != nullptr ? (float) ((double) seconds - (double) done / fileFramesPerSecond) : seconds;
}

long long VideoExporter::wholeGifFramesIn (float seconds) const
{
    return (long long) std::clamp (std::floor ((double) seconds * fileFramesPerSecond + gifFrameSlack),
                                   0.0, maxFramesPerSpan);
}

bool VideoExporter::writeMovieFrame (long long number)
{
    // A still scene draws the same picture frame after frame: its colour conversion,
    // the dearest step after the encoder, is done once.
    const bool unchanged = writer->converted != nullptr && samePixels (*frame, *writer->converted);
    int result = av_frame_make_writable (writer->picture);
    if (result >= 0 && ! unchanged)
    {
        writer->convert (*frame);
        std::swap (frame, writer->converted);
        if (frame == nullptr)
            frame = std::make_unique<juce::Image> (juce::Image::RGB, width, height, false);
    }
    if (result >= 0)
    {
        writer->picture->pts = number * ticksPerFrame;
        result = writer->send (writer->picture);
    }

    if (result < 0)
    {
        logWriterError ("error while appending pixel buffer for frame " + std::to_string (number));
        fail ("cannot write frame " + std::to_string (number) + " of the movie '"
              + writer->path + "': " + describe (result));
    }
    return result >= 0;
}

void VideoExporter::speak (const std::string& text, float secondsAfterLastFrame)
{
    if (writer == nullptr || failed)
        return;

    const bool firstSpeech = writer->sound == nullptr;
    if (firstSpeech)
        writer->sound = std::make_unique<MovieSoundTrack>();

    const double seconds = (double) frameCount.load() / framesPerSecond + secondsAfterLastFrame;
    if (! writer->sound->speak (text, seconds) && firstSpeech)
        logWriterError ("speech is not available (espeak-ng or FFmpeg's AAC encoder is missing): the movie '"
                        + writer->path + "' stays silent");
}

bool VideoExporter::stop()
{
    if (gif != nullptr)
        return stopGif();
    if (writer == nullptr)
        return ! failed;

    int result = writer->send (nullptr);
    const int trailerResult = av_write_trailer (writer->format);
    if (result >= 0)
        result = trailerResult;
    if (result >= 0)
        result = avio_closep (&writer->format->pb);

    if (result < 0)
    {
        logWriterError ("error writing video '" + writer->path + "': " + describe (result));
        fail ("cannot finish the movie '" + writer->path + "': " + describe (result));
    }

    // A movie stopped before its first frame holds nothing: the old file stays.
    if (! failed && frameCount.load() == 0)
        fail ("cannot write the movie '" + writer->path + "': it has no frames (the script shows nothing for any time)");

    // A movie with speech is copied into one with a sound track beside the video.
    FileReplacement* finished = writer->file.get();
    std::unique_ptr<FileReplacement> withSound;
    if (! failed && writer->sound != nullptr)
    {
        std::string reason = "cannot encode the sound";
        bool written = writer->sound->finish ((double) frameCount.load() / framesPerSecond);
        if (written && writer->sound->hasSound())
        {
            withSound = std::make_unique<FileReplacement> (writer->path);
            finished = withSound.get();
            written = withSound->getStatus().wasOk()
                   && writer->sound->writeMovieWithSound (fileUrl (writer->file->getDescriptorPath()),
                                                          fileUrl (withSound->getDescriptorPath()), tags, reason);
            if (! withSound->getReason().empty())
                reason = withSound->getReason();
        }
        if (! written)
        {
            logWriterError ("error writing the sound of video '" + writer->path + "': " + reason);
            fail ("cannot add the sound to the movie '" + writer->path + "': " + reason);
        }
    }

    if (! failed && finished->commit().failed())
        fail ("cannot write the movie '" + writer->path + "': " + finished->getReason());

    writer.reset();
    frame.reset();
    return ! failed;
}

} // namespace scrivola
