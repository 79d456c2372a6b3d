/*
 * Helpers that the FFmpeg writers share: turning FFmpeg error codes into text, the send-and-drain
 * step that encodes one picture and writes its packets to a container stream, file URLs, error
 * lines on standard error, and a one-time lowering of FFmpeg's log level.
 */
#include "platform/FfmpegWriting.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <iostream>
#include <mutex>

namespace scrivola
{

std::string describe (int ffmpegError)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_make_error_string (text, sizeof (text), ffmpegError);
    return text;
}

int encodeAndWrite (AVCodecContext* codec, const AVFrame* picture, AVPacket* packet, AVStream* stream, AVFormatContext* format)
{
    int result = avcodec_send_frame (codec, picture);
    while (result >= 0)
    {
        result = avcodec_receive_packet (codec, packet);
        // EAGAIN means the encoder wants another picture, and EOF means a flush has drained it;
        // either way the call ends with 0.
        if (result == AVERROR (EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0)
            break;

        // Packets come out counted in the codec's time base, but the container counts in the
        // stream's.
        av_packet_rescale_ts (packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        result = av_interleaved_write_frame (format, packet);
    }
    return result;
}

void logWriterError (const std::string& line)
{
    std::cerr << line << std::endl;
}

std::string fileUrl (const std::string& path)
{
    return "file:" + path;
}

void quietenFfmpeg()
{
    static std::once_flag once;
    std::call_once (once, [] { av_log_set_level (AV_LOG_ERROR); });
}

} // namespace scrivola
