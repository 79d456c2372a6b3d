// The GIF writer of an export on FFmpeg's libraries, in two passes so that the
// palette fits the whole animation while memory stays bounded however long it is.
// Pass 1, while the script runs: each frame goes into a palettegen filter, which
// keeps only a colour histogram, and into an unnamed frames file beside the target,
// compressed: a few lines of text on a plain background to about a hundredth,
// the benchmark's 20 turning, recoloured lines to about an eighth.
// Pass 2, at the end: the palette and the frames read back one by one go through
// paletteuse into the GIF encoder and the gif muxer, which loops forever.
// Threads: each pass is a pipeline of the calling thread and two serial workers, so
// that it runs on every core while its output stays that of one thread. In pass 1 the
// caller draws and copies each frame, one worker counts its colours and the other
// compresses it into the frames file; in pass 2 the caller reads the frames back, one
// worker maps them to the palette and the other encodes and writes them. A worker
// touches only the FFmpeg objects of its own stage, and records its first failure
// for the caller to see.
// Covered by tests/engines/program/GifExportTest.cpp and bench/bench_export.cpp.
#include "platform/VideoExporter.h"

#include "core/FileReplacement.h"
#include "platform/FfmpegGifStages.h"
#include "platform/FfmpegWriting.h"
#include "platform/LoadedLibraries.h"

#include <juce_graphics/juce_graphics.h>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace scrivola
{

using namespace gif;

namespace
{
    // GIF delays count hundredths of a second: frame n starts at round (n × 100 / rate)
    // in this time base, so that the delays add up to the exact time however they round.
    constexpr int gifTimescale = 100;

    // zlib's fastest level for the stored frames: the export should not wait for
    // them, and they are read back once.
    constexpr int framesCompressionLevel = 1;

    // Scenes are flat colours and the soft edges of text: error diffusion would only
    // sprinkle them with noise, and it takes twice as long as mapping each pixel to
    // its nearest palette colour.
    constexpr const char* paletteuseOptions = "dither=none";

    // The smallest GIF: one pixel each way.
    constexpr int minimumGifSide = 1;

    long long startOfFrame (long long number, int framesPerSecond)
    {
        return (number * gifTimescale * 2 + framesPerSecond) / (framesPerSecond * 2);
    }

    /** The arguments of a buffer source of frames of that size and pixel format. */
    std::string bufferArguments (int width, int height, int pixelFormat)
    {
        return "video_size=" + std::to_string (width) + "x" + std::to_string (height)
             + ":pix_fmt=" + std::to_string (pixelFormat)
             + ":time_base=1/" + std::to_string (gifTimescale) + ":pixel_aspect=1/1";
    }

    /** A filter graph that frees itself, and makes its filters. */
    struct FilterGraph
    {
        ~FilterGraph() { avfilter_graph_free (&graph); }

        /** Adds a filter of the named kind; null when it cannot be made. */
        AVFilterContext* add (const char* kind, const char* name, const std::string& arguments = {})
        {
            AVFilterContext* filter = nullptr;
            const AVFilter* definition = avfilter_get_by_name (kind);
            if (graph == nullptr || definition == nullptr
                || avfilter_graph_create_filter (&filter, definition, name,
                                                 arguments.empty() ? nullptr : arguments.c_str(),
                                                 nullptr, graph) < 0)
                return nullptr;
            return filter;
        }

        AVFilterGraph* graph = avfilter_graph_alloc();
    };

    /** The file at a path, absolute or from the working folder. */
    juce::File fileAt (const std::string& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
    }

    /** The stream into the frames file: every write checked, the first failure's reason kept. */
    class FramesOutput : public juce::OutputStream
    {
    public:
        explicit FramesOutput (int fileDescriptor) : descriptor (fileDescriptor) {}

        void flush() override {}
        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64) override { return false; }

        bool write (const void* data, size_t size) override
        {
            position += (juce::int64) size;
            return reason.empty() && writeAll (descriptor, data, size, reason);
        }

        std::string reason; // empty while every write worked

    private:
        int descriptor;
        juce::int64 position = 0;
    };

    /** Hands one frame (null: the end) to a buffer source and has the graph take it in at once. */
    int push (AVFilterContext* source, AVFrame* frame)
    {
        return av_buffersrc_add_frame_flags (source, frame, AV_BUFFERSRC_FLAG_PUSH | AV_BUFFERSRC_FLAG_KEEP_REF);
    }
}

//==============================================================================
struct VideoExporter::GifWriter
{
    ~GifWriter()
    {
        endPassOne();
        closeOutput();
        frames.reset();
        framesFile.reset();
        if (framesDescriptor >= 0)
            ::close (framesDescriptor);
    }

    /** The new file, the frames file and the palette graph; false when one cannot be made. */
    bool open (std::string& reason)
    {
        file = std::make_unique<FileReplacement> (path);
        if (file->getStatus().failed())
        {
            reason = file->getReason();
            return false;
        }

        // The frames file has no name in the folder: a killed export leaves nothing.
        framesDescriptor = createScratchFileBeside (path, reason);
        if (framesDescriptor < 0)
            return false;
        framesPath = "/proc/self/fd/" + std::to_string (framesDescriptor);
        framesFile = std::make_unique<FramesOutput> (framesDescriptor);
        frames = std::make_unique<juce::GZIPCompressorOutputStream> (*framesFile, framesCompressionLevel);
        drawnFrames = std::make_unique<FramePool> (width, height);
        histogramWorker = std::make_unique<SerialWorker>();
        storeWorker = std::make_unique<SerialWorker>();

        paletteSource = paletteGraph.add ("buffer", "frames", bufferArguments (width, height, AV_PIX_FMT_BGR24));
        AVFilterContext* palettegen = paletteGraph.add ("palettegen", "palettegen");
        paletteSink = paletteGraph.add ("buffersink", "palette");
        return paletteSource != nullptr && palettegen != nullptr && paletteSink != nullptr
            && avfilter_link (paletteSource, 0, palettegen, 0) >= 0
            && avfilter_link (palettegen, 0, paletteSink, 0) >= 0
            && avfilter_graph_config (paletteGraph.graph, nullptr) >= 0;
    }

    /** Pass 1: a copy of the frame goes to the palette's histogram and into the frames
        file, each on its worker. Returns the first failure of either so far. */
    int append (const juce::Image& image)
    {
        if (const int failure = passOneFailure(); failure < 0)
            return failure;

        auto picture = drawnFrames->take();
        if (picture == nullptr)
            return AVERROR (ENOMEM);

        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
            std::memcpy (picture->data[0] + (size_t) y * (size_t) picture->linesize[0], pixels.getLinePointer (y), rowBytes());
        picture->pts = startOfFrame (frameCount++, framesPerSecond);

        histogramWorker->post ([this, picture]
        {
            if (histogramResult.get() >= 0)
                histogramResult.record (push (paletteSource, picture.get()));
        });
        storeWorker->post ([this, picture] { store (*picture); });
        return 0;
    }

    /** The first failure of pass 1's workers; waits for them when there is one, so
        that describeFailure can read what they recorded. */
    int passOneFailure()
    {
        const int failure = storeResult.get() < 0 ? storeResult.get() : histogramResult.get();
        if (failure < 0)
            waitForPassOne();
        return failure;
    }

    void waitForPassOne()
    {
        if (histogramWorker != nullptr)
            histogramWorker->waitUntilIdle();
        if (storeWorker != nullptr)
            storeWorker->waitUntilIdle();
    }

    /** Ends pass 1's workers once they have done their work. */
    void endPassOne()
    {
        histogramWorker.reset();
        storeWorker.reset();
    }

    /** The store worker's job: one frame's rows into the compressed frames file. */
    void store (const AVFrame& picture)
    {
        for (int y = 0; y < height && storeResult.get() >= 0; ++y)
        {
            if (! frames->write (picture.data[0] + (size_t) y * (size_t) picture.linesize[0], rowBytes()))
            {
                framesFileFailed = true;
                storeResult.record (AVERROR (EIO));
            }
        }
    }

    size_t rowBytes() const { return (size_t) width * 3; } // JUCE's RGB pixels: blue, green, red

    /** What went wrong: the frames file's own error where it failed, else FFmpeg's. */
    std::string describeFailure (int result) const
    {
        if (! framesFileFailed)
            return describe (result);
        if (framesFile != nullptr && ! framesFile->reason.empty())
            return framesFile->reason;
        return "its stored frames could not be read back";
    }

    /** Pass 2: writes the GIF of the stored frames to the new file. */
    int finish()
    {
        endPassOne();
        if (const int failure = passOneFailure(); failure < 0)
            return failure;

        frames.reset(); // ends the compressed stream
        if (! framesFile->reason.empty())
        {
            framesFileFailed = true;
            return AVERROR (EIO);
        }

        AVFrame* palette = av_frame_alloc();
        int result = palette == nullptr ? AVERROR (ENOMEM) : push (paletteSource, nullptr);
        if (result >= 0)
            result = av_buffersink_get_frame (paletteSink, palette);
        if (result >= 0)
            result = writeGif (palette);
        av_frame_free (&palette);
        return result;
    }

    int writeGif (AVFrame* palette)
    {
        FilterGraph graph;
        AVFilterContext* frameSource = graph.add ("buffer", "frames", bufferArguments (width, height, AV_PIX_FMT_BGR24));
        AVFilterContext* paletteInput = graph.add ("buffer", "palette", bufferArguments (palette->width, palette->height, palette->format));
        AVFilterContext* paletteuse = graph.add ("paletteuse", "paletteuse", paletteuseOptions);
        AVFilterContext* sink = graph.add ("buffersink", "gif");
        if (frameSource == nullptr || paletteInput == nullptr || paletteuse == nullptr || sink == nullptr)
            return AVERROR (ENOMEM);

        int result = avfilter_link (frameSource, 0, paletteuse, 0);
        if (result >= 0)
            result = avfilter_link (paletteInput, 0, paletteuse, 1);
        if (result >= 0)
            result = avfilter_link (paletteuse, 0, sink, 0);
        if (result >= 0)
            result = avfilter_graph_config (graph.graph, nullptr);
        if (result >= 0)
            result = openOutput();

        // One palette for all frames: paletteuse keeps using it after its input ends.
        palette->pts = 0;
        if (result >= 0)
            result = push (paletteInput, palette);
        if (result >= 0)
            result = push (paletteInput, nullptr);

        juce::FileInputStream framesInput { fileAt (framesPath) };
        juce::GZIPDecompressorInputStream stored (framesInput);

        // Declared in this order so that the mapping worker, which posts to the
        // encoding one, ends first, and both end before their frames and the graph go.
        FramePool storedFrames (width, height);
        StageResult mapResult, encodeResult;
        SerialWorker encodeWorker, mapWorker;
        const auto failure = [&] { return mapResult.get() < 0 ? mapResult.get() : encodeResult.get(); };
        const auto mapAndEncode = [this, frameSource, sink, &mapResult, &encodeResult, &encodeWorker] (SharedFrame picture)
        {
            if (mapResult.get() >= 0)
                mapResult.record (push (frameSource, picture.get()));
            if (mapResult.get() >= 0)
                mapResult.record (encodeFiltered (sink, encodeWorker, encodeResult));
        };

        for (long long number = 0; result >= 0 && number < frameCount; ++number)
        {
            auto picture = storedFrames.take();
            if (picture == nullptr)
                result = AVERROR (ENOMEM);
            for (int y = 0; result >= 0 && y < height; ++y)
            {
                if (stored.read (picture->data[0] + (size_t) y * (size_t) picture->linesize[0], (int) rowBytes()) != (int) rowBytes())
                {
                    framesFileFailed = true; // cut short when it was written
                    result = AVERROR (EIO);
                }
            }

            if (result >= 0)
            {
                picture->pts = startOfFrame (number, framesPerSecond);
                mapWorker.post ([mapAndEncode, picture] { mapAndEncode (picture); });
                result = failure();
            }
        }

        if (result >= 0)
            mapWorker.post ([mapAndEncode] { mapAndEncode (nullptr); }); // the end of the frames
        mapWorker.waitUntilIdle();
        encodeWorker.waitUntilIdle();
        if (result >= 0)
            result = failure();
        if (result >= 0)
            result = send (nullptr);
        if (result >= 0)
            result = av_write_trailer (format);
        if (result >= 0)
            result = avio_closep (&format->pb);
        return result;
    }

    /** The GIF encoder and the gif muxer on the new file, its header written. */
    int openOutput()
    {
        const auto url = fileUrl (file->getDescriptorPath());
        const AVCodec* encoder = avcodec_find_encoder_by_name ("gif");
        int result = avformat_alloc_output_context2 (&format, nullptr, "gif", url.c_str());
        if (result < 0 || encoder == nullptr)
            return result < 0 ? result : AVERROR_ENCODER_NOT_FOUND;

        stream = avformat_new_stream (format, nullptr);
        codec = avcodec_alloc_context3 (encoder);
        packet = av_packet_alloc();
        if (stream == nullptr || codec == nullptr || packet == nullptr)
            return AVERROR (ENOMEM);

        codec->width = width;
        codec->height = height;
        codec->pix_fmt = AV_PIX_FMT_PAL8;
        codec->time_base = { 1, gifTimescale };
        codec->framerate = { framesPerSecond, 1 };
        stream->time_base = codec->time_base;

        result = avcodec_open2 (codec, encoder, nullptr);
        if (result >= 0)
            result = avcodec_parameters_from_context (stream->codecpar, codec);
        if (result >= 0)
            result = avio_open (&format->pb, url.c_str(), AVIO_FLAG_WRITE);
        if (result < 0)
            return result;

        // The muxer takes each frame's delay from the next frame's start; the last
        // frame has none after it and is given its own.
        const auto lastDelay = startOfFrame (frameCount, framesPerSecond) - startOfFrame (frameCount - 1, framesPerSecond);
        AVDictionary* muxerOptions = nullptr;
        av_dict_set (&muxerOptions, "loop", "0", 0); // forever
        av_dict_set (&muxerOptions, "final_delay", std::to_string (lastDelay).c_str(), 0);
        result = avformat_write_header (format, &muxerOptions);
        av_dict_free (&muxerOptions);
        return result;
    }

    /** Hands every frame that paletteuse has ready to the encoding worker. */
    int encodeFiltered (AVFilterContext* sink, SerialWorker& encodeWorker, StageResult& encodeResult)
    {
        for (;;)
        {
            auto mapped = shareFrame (av_frame_alloc());
            if (mapped == nullptr)
                return AVERROR (ENOMEM);

            const int result = av_buffersink_get_frame (sink, mapped.get());
            if (result == AVERROR (EAGAIN) || result == AVERROR_EOF)
                return 0;
            if (result < 0)
                return result;

            encodeWorker.post ([this, mapped, &encodeResult]
            {
                if (encodeResult.get() >= 0)
                    encodeResult.record (send (mapped.get()));
            });
        }
    }

    /** Hands one picture to the encoder (null flushes it) and writes the packets it gives back. */
    int send (const AVFrame* frameToSend)
    {
        return encodeAndWrite (codec, frameToSend, packet, stream, format);
    }

    /** Frees the encoder and the muxer, closing FFmpeg's handle on the new file. */
    void closeOutput()
    {
        av_packet_free (&packet);
        avcodec_free_context (&codec);
        if (format != nullptr && format->pb != nullptr)
            avio_closep (&format->pb);
        avformat_free_context (format);
        format = nullptr;
    }

    std::string path;                      // where the finished GIF goes
    std::unique_ptr<FileReplacement> file; // where it is written
    int framesDescriptor = -1;             // the unnamed file where the frames wait for their palette
    std::string framesPath;                // its name under /proc, for reading it back
    int width = 0, height = 0, framesPerSecond = 0;
    long long frameCount = 0;

    std::unique_ptr<FramesOutput> framesFile;
    std::unique_ptr<juce::GZIPCompressorOutputStream> frames; // written by the store worker in pass 1
    bool framesFileFailed = false; // read once the store worker is idle

    FilterGraph paletteGraph;
    AVFilterContext* paletteSource = nullptr;
    AVFilterContext* paletteSink = nullptr;

    // Pass 1's frames, workers and their first failures; the workers end first.
    std::unique_ptr<FramePool> drawnFrames;
    std::unique_ptr<SerialWorker> histogramWorker, storeWorker;
    StageResult histogramResult, storeResult;

    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
    AVPacket* packet = nullptr;
};

void VideoExporter::GifWriterDeleter::operator() (GifWriter* writer) const
{
    delete writer;
}

//==============================================================================
bool VideoExporter::isGifPath (const std::string& path)
{
    const std::string extension = ".gif";
    return path.size() >= extension.size()
        && std::equal (extension.begin(), extension.end(), path.end() - (std::ptrdiff_t) extension.size(),
                       [] (char lower, char given) { return lower == std::tolower ((unsigned char) given); });
}

bool VideoExporter::startGif (const std::string& path, int requestedWidth, int requestedHeight)
{
    if (std::string reason; ! loadFfmpeg (reason))
    {
        fail ("cannot write the GIF '" + path + "': " + reason);
        return false;
    }

    quietenFfmpeg();

    if (requestedWidth < minimumGifSide || requestedHeight < minimumGifSide
        || requestedWidth > maximumGifSide || requestedHeight > maximumGifSide)
    {
        fail ("a GIF can be " + std::to_string (minimumGifSide) + " to " + std::to_string (maximumGifSide)
              + " pixels each way (was: " + std::to_string (requestedWidth) + " x "
              + std::to_string (requestedHeight) + ")");
        return false;
    }

    if (gifFramesPerSecond < minimumGifFramesPerSecond || gifFramesPerSecond > maximumGifFramesPerSecond)
    {
        fail ("a GIF's frame rate must lie between " + std::to_string (minimumGifFramesPerSecond) + " and "
              + std::to_string (maximumGifFramesPerSecond) + " (was: " + std::to_string (gifFramesPerSecond) + ")");
        return false;
    }

    width = requestedWidth;
    height = requestedHeight;
    frameCount = 0;
    fileFramesPerSecond = gifFramesPerSecond;

    std::unique_ptr<GifWriter, GifWriterDeleter> newGif (new GifWriter());
    newGif->path = path;
    newGif->width = width;
    newGif->height = height;
    newGif->framesPerSecond = gifFramesPerSecond;

    if (std::string reason; ! newGif->open (reason))
    {
        fail ("cannot write the GIF '" + path + "': " + (reason.empty() ? "out of memory" : reason));
        return false;
    }

    frame = std::make_unique<juce::Image> (juce::Image::RGB, width, height, true);
    gif = std::move (newGif);
    return true;
}

bool VideoExporter::appendGifFrame()
{
    const int result = gif->append (*frame);
    if (result < 0)
    {
        const auto number = std::to_string (frameCount.load());
        logWriterError ("error while storing frame " + number + " of the GIF");
        fail ("cannot write frame " + number + " of the GIF '" + gif->path + "': " + gif->describeFailure (result));
    }
    return result >= 0;
}

bool VideoExporter::stopGif()
{
    if (! failed && gif->frameCount == 0)
        fail ("cannot write the GIF '" + gif->path + "': it has no frames (the script shows nothing for any time)");

    if (! failed)
    {
        const int result = gif->finish();
        gif->closeOutput(); // closes the file before it is moved
        if (result < 0)
        {
            const auto reason = gif->describeFailure (result);
            logWriterError ("error writing GIF '" + gif->path + "': " + reason);
            fail ("cannot finish the GIF '" + gif->path + "': " + reason);
        }
    }

    if (! failed && gif->file->commit().failed())
        fail ("cannot write the GIF '" + gif->path + "': " + gif->file->getReason());

    gif.reset();
    frame.reset();
    return ! failed;
}

} // namespace scrivola
