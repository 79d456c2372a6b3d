#include "platform/MovieTags.h"

#include "platform/LoadedLibraries.h"

extern "C"
{
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <climits>
#include <cstdio>
#include <mutex>

namespace scrivola
{

namespace
{
    // FFmpeg's reader complains on standard error about a damaged file ("moov atom
    // not found"); while this thread reads tags, its lines are dropped.
    thread_local bool readingTags = false;

    void logUnlessReadingTags (void* context, int level, const char* format, va_list arguments)
    {
        if (! readingTags)
            av_log_default_callback (context, level, format, arguments);
    }

    struct QuietLog
    {
        QuietLog()
        {
            static std::once_flag once;
            std::call_once (once, [] { av_log_set_callback (logUnlessReadingTags); });
            readingTags = true;
        }
        ~QuietLog() { readingTags = false; }
    };

    int readPacket (void* opaque, uint8_t* buffer, int size)
    {
        const int got = static_cast<juce::InputStream*> (opaque)->read (buffer, size);
        return got > 0 ? got : AVERROR_EOF;
    }

    int64_t seekStream (void* opaque, int64_t offset, int whence)
    {
        auto* in = static_cast<juce::InputStream*> (opaque);
        const auto length = in->getTotalLength();
        switch (whence & ~AVSEEK_FORCE)
        {
            case AVSEEK_SIZE: return length;
            case SEEK_CUR:    offset += in->getPosition(); break;
            case SEEK_END:    offset += length; break;
            case SEEK_SET:    break;
            default:          return AVERROR (EINVAL);
        }
        return offset >= 0 && offset <= length && in->setPosition (offset) ? offset : AVERROR (EINVAL);
    }

    /** Caps each of FFmpeg's allocations while a movie's tags are read: a table whose
        damaged count claims billions of entries would otherwise have it allocate and
        clear gigabytes for a file of a few bytes. A real table is no larger than the
        file that holds it. */
    struct AllocationCap
    {
        explicit AllocationCap (int64_t fileLength)
        {
            constexpr int64_t smallest = 16 << 20;
            av_max_alloc (static_cast<size_t> (std::clamp<int64_t> (smallest + 4 * fileLength, smallest, INT_MAX)));
        }
        ~AllocationCap() { av_max_alloc (INT_MAX); } // FFmpeg's own cap
    };

    /** The stream as FFmpeg's input, with a buffer of FFmpeg's own. */
    struct StreamInput
    {
        static constexpr int bufferSize = 64 * 1024;

        explicit StreamInput (juce::InputStream& in)
        {
            if (auto* buffer = static_cast<unsigned char*> (av_malloc (bufferSize)))
            {
                context = avio_alloc_context (buffer, bufferSize, 0, &in, readPacket, nullptr, seekStream);
                if (context == nullptr)
                    av_free (buffer);
            }
        }

        ~StreamInput()
        {
            if (context != nullptr)
            {
                av_freep (&context->buffer); // FFmpeg may have replaced the buffer it was given
                avio_context_free (&context);
            }
        }

        AVIOContext* context = nullptr;

        StreamInput (const StreamInput&) = delete;
        StreamInput& operator= (const StreamInput&) = delete;
    };
}

std::optional<MovieTags> readMovieTags (juce::InputStream& in)
{
    if (std::string error; ! loadFfmpeg (error) || ! in.setPosition (0))
        return std::nullopt;

    const QuietLog quiet;
    const AllocationCap cap (in.getTotalLength());
    StreamInput input (in);
    const auto* quickTime = av_find_input_format ("mov");
    AVFormatContext* format = avformat_alloc_context();
    if (input.context == nullptr || quickTime == nullptr || format == nullptr)
    {
        avformat_free_context (format);
        return std::nullopt;
    }

    format->pb = input.context;
    if (avformat_open_input (&format, nullptr, quickTime, nullptr) < 0) // frees the context on failure
        return std::nullopt;

    MovieTags tags;
    for (const AVDictionaryEntry* entry = nullptr; (entry = av_dict_get (format->metadata, "", entry, AV_DICT_IGNORE_SUFFIX)) != nullptr;)
        tags.emplace_back (entry->key, entry->value);
    avformat_close_input (&format);
    return tags;
}

} // namespace scrivola
