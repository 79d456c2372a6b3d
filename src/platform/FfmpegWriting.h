// What the FFmpeg writers of an export share: how they name the files they
// write, the step that encodes and writes a picture, and FFmpeg's
// error texts and log level.
#pragma once

#include <string>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVStream;

namespace scrivola
{

/** FFmpeg's text for one of its error codes. */
std::string describe (int ffmpegError);

/** Failures of a writer go to standard error as plain lines. */
void logWriterError (const std::string& line);

/** The path as an FFmpeg URL of the file protocol, which FFmpeg cannot take for
    another protocol whatever the name holds ("take:2.mov"). */
std::string fileUrl (const std::string& path);

/** Hands one picture to the encoder (null flushes it) and writes the packets it gives
    back to the stream of the container, using packet. Returns FFmpeg's result. */
int encodeAndWrite (AVCodecContext* codec, const AVFrame* picture, AVPacket* packet, AVStream* stream, AVFormatContext* format);

/** Keeps FFmpeg's log to errors, once per process. */
void quietenFfmpeg();

} // namespace scrivola
