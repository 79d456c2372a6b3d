// The movie sound track on espeak-ng and FFmpeg's native AAC encoder.
// Covered by tests/modes/ExportTest.cpp and bench/bench_export.cpp.
#include "platform/MovieSoundTrack.h"

#include "platform/LoadedLibraries.h"
#include "platform/SpeechSynthesis.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <cmath>
#include <vector>

namespace scrivola
{

namespace
{
    // Speech at the synthesiser's rate (22050 Hz, mono) needs little: 64 kbit/s
    // AAC keeps it clear and adds 8 KB per second of movie.
    constexpr int64_t aacBitRate = 64000;

    std::string describe (int ffmpegError)
    {
        char text[AV_ERROR_MAX_STRING_SIZE] = {};
        av_make_error_string (text, sizeof (text), ffmpegError);
        return text;
    }
}

//==============================================================================
struct MovieSoundTrack::Encoder
{
    ~Encoder()
    {
        for (auto* packet : packets)
            av_packet_free (&packet);
        av_frame_free (&frame);
        avcodec_free_context (&codec);
    }

    /** Hands one frame of sound to the encoder (null flushes it) and keeps the packets it gives back. */
    bool send (const AVFrame* frameToSend)
    {
        if (avcodec_send_frame (codec, frameToSend) < 0)
            return false;

        for (;;)
        {
            AVPacket* packet = av_packet_alloc();
            if (packet == nullptr)
                return false;

            const int result = avcodec_receive_packet (codec, packet);
            if (result < 0)
            {
                av_packet_free (&packet);
                return result == AVERROR (EAGAIN) || result == AVERROR_EOF;
            }
            packets.push_back (packet);
        }
    }

    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    std::vector<AVPacket*> packets; // in the codec's time base, one sample per tick
    bool failed = false;
};

//==============================================================================
MovieSoundTrack::MovieSoundTrack() = default;
MovieSoundTrack::~MovieSoundTrack() = default;

bool MovieSoundTrack::open()
{
    if (encoder != nullptr || unavailable)
        return ! unavailable;

    unavailable = true;
    std::string reason;
    sampleRate = speechSampleRate();
    const AVCodec* aac = sampleRate > 0 && loadFfmpeg (reason) ? avcodec_find_encoder_by_name ("aac") : nullptr;
    if (aac == nullptr)
        return false;

    auto newEncoder = std::make_unique<Encoder>();
    auto& codec = newEncoder->codec;
    codec = avcodec_alloc_context3 (aac);
    newEncoder->frame = av_frame_alloc();
    if (codec == nullptr || newEncoder->frame == nullptr)
        return false;

    codec->sample_fmt = AV_SAMPLE_FMT_FLTP; // the native encoder's only format
    codec->sample_rate = sampleRate;
    codec->ch_layout.order = AV_CHANNEL_ORDER_NATIVE;
    codec->ch_layout.nb_channels = 1;
    codec->ch_layout.u.mask = AV_CH_LAYOUT_MONO;
    codec->bit_rate = aacBitRate;
    codec->time_base = { 1, sampleRate };
    codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER; // QuickTime keeps the decoder setup in the track header
    if (avcodec_open2 (codec, aac, nullptr) < 0)
        return false;

    auto& frame = *newEncoder->frame;
    frame.format = codec->sample_fmt;
    frame.sample_rate = sampleRate;
    frame.nb_samples = codec->frame_size;
    if (av_channel_layout_copy (&frame.ch_layout, &codec->ch_layout) < 0 || av_frame_get_buffer (&frame, 0) < 0)
        return false;

    encoder = std::move (newEncoder);
    unavailable = false;
    return true;
}

bool MovieSoundTrack::speak (const std::string& text, double seconds)
{
    if (! open())
        return false;

    // The sound before pendingStart is encoded already; the host never speaks
    // earlier than the time it last encoded up to.
    const long long start = std::max (pendingStart, std::llround (seconds * sampleRate));
    pending.resize ((size_t) (start - pendingStart)); // cuts the speech before, or pads with silence

    synthesizeSpeech (text, [this] (const short* samples, int count)
    {
        pending.insert (pending.end(), samples, samples + count);
        spoken = spoken || count > 0;
        return true;
    });
    return true;
}

bool MovieSoundTrack::encodeFrame (int count)
{
    auto& frame = *encoder->frame;
    if (av_frame_make_writable (&frame) < 0)
        return false;

    constexpr float fullScale = 32768.0f;
    auto* samples = reinterpret_cast<float*> (frame.data[0]);
    for (int i = 0; i < count; ++i)
        samples[i] = (size_t) i < pending.size() ? (float) pending[(size_t) i] / fullScale : 0.0f;

    frame.nb_samples = count;
    frame.pts = pendingStart;
    pending.erase (pending.begin(), pending.begin() + std::min ((size_t) count, pending.size()));
    pendingStart += count;
    return encoder->send (&frame);
}

bool MovieSoundTrack::encodeUntil (double seconds)
{
    if (encoder == nullptr || encoder->failed)
        return encoder == nullptr;

    const long long end = std::llround (seconds * sampleRate);
    while (! encoder->failed && pendingStart + encoder->codec->frame_size <= end)
        encoder->failed = ! encodeFrame (encoder->codec->frame_size);
    return ! encoder->failed;
}

bool MovieSoundTrack::finish (double seconds)
{
    if (encoder == nullptr)
        return true;

    const long long end = std::llround (seconds * sampleRate);
    if (end > pendingStart)
        pending.resize ((size_t) (end - pendingStart)); // pads with silence, or cuts what is past the end
    if (! encodeUntil (seconds))
        return false;

    // The last frame may be short: the encoder marks its packet's length, so that
    // the track ends exactly with the movie.
    if (end > pendingStart)
        encoder->failed = ! encodeFrame ((int) (end - pendingStart));
    if (! encoder->failed)
        encoder->failed = ! encoder->send (nullptr);
    return ! encoder->failed;
}

bool MovieSoundTrack::hasSound() const
{
    return spoken && encoder != nullptr && ! encoder->packets.empty();
}

//==============================================================================
namespace
{
    /** The input and output movies of a copy, closed on every way out. */
    struct MovieCopy
    {
        ~MovieCopy()
        {
            av_packet_free (&packet);
            avformat_close_input (&input);
            if (output != nullptr && output->pb != nullptr)
                avio_closep (&output->pb);
            avformat_free_context (output);
        }

        AVFormatContext* input = nullptr;
        AVFormatContext* output = nullptr;
        AVPacket* packet = nullptr;
    };
}

bool MovieSoundTrack::writeMovieWithSound (const std::string& videoPath, const std::string& outputPath,
                                           const VideoExporter::Tags& tags, std::string& error)
{
    MovieCopy copy;
    int result = avformat_open_input (&copy.input, videoPath.c_str(), nullptr, nullptr);
    if (result >= 0 && (copy.input->nb_streams != 1 || copy.input->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO))
        result = AVERROR_INVALIDDATA;
    if (result >= 0)
        result = avformat_alloc_output_context2 (&copy.output, nullptr, "mov", outputPath.c_str());
    if (result < 0)
    {
        error = describe (result);
        return false;
    }

    const AVStream* videoIn = copy.input->streams[0];
    AVStream* video = avformat_new_stream (copy.output, nullptr);
    AVStream* sound = avformat_new_stream (copy.output, nullptr);
    copy.packet = av_packet_alloc();
    if (video == nullptr || sound == nullptr || copy.packet == nullptr)
    {
        error = "out of memory";
        return false;
    }

    result = avcodec_parameters_copy (video->codecpar, videoIn->codecpar);
    if (result >= 0)
        result = avcodec_parameters_from_context (sound->codecpar, encoder->codec);
    if (result >= 0)
        result = avio_open (&copy.output->pb, outputPath.c_str(), AVIO_FLAG_WRITE);
    if (result >= 0)
    {
        video->codecpar->codec_tag = 0; // the muxer picks the tag for its own container
        video->time_base = videoIn->time_base;
        video->avg_frame_rate = videoIn->avg_frame_rate;
        sound->time_base = encoder->codec->time_base;

        // The same settings as the video-only movie: its time base, and the tags. The
        // edit lists that trim the sound are counted in the movie's time base, by
        // default milliseconds: the video's time base ends the sound on a frame exactly.
        const auto timescale = std::to_string (videoIn->time_base.den);
        AVDictionary* muxerOptions = nullptr;
        av_dict_set (&muxerOptions, "video_track_timescale", timescale.c_str(), 0);
        av_dict_set (&muxerOptions, "movie_timescale", timescale.c_str(), 0);
        if (! tags.empty())
            av_dict_set (&muxerOptions, "movflags", "use_metadata_tags", 0);
        for (const auto& [name, value] : tags)
            av_dict_set (&copy.output->metadata, name.c_str(), value.c_str(), 0);
        result = avformat_write_header (copy.output, &muxerOptions);
        av_dict_free (&muxerOptions);
    }

    // The demuxer gives every video packet a length of one tick, which would end
    // the copied track a frame early; each frame lasts one frame time.
    const AVRational frameRate = videoIn->avg_frame_rate;
    const int64_t ticksPerFrame = frameRate.num > 0 && videoIn->time_base.num > 0
        ? (int64_t) videoIn->time_base.den * frameRate.den / ((int64_t) videoIn->time_base.num * frameRate.num)
        : 0;

    // Sound packets go in by time between the video's, so the muxer never holds
    // more than a few of either; its edit list skips the encoder's priming samples
    // (the first packet starts before time 0), so the sound starts where it was spoken.
    size_t nextSound = 0;
    const auto writeSoundBefore = [&] (const AVPacket* videoPacket)
    {
        int written = 0;
        while (written >= 0 && nextSound < encoder->packets.size()
               && (videoPacket == nullptr
                   || av_compare_ts (encoder->packets[nextSound]->dts, encoder->codec->time_base,
                                     videoPacket->dts, videoIn->time_base) <= 0))
        {
            AVPacket* packet = encoder->packets[nextSound++];
            av_packet_rescale_ts (packet, encoder->codec->time_base, sound->time_base);
            packet->stream_index = sound->index;
            written = av_interleaved_write_frame (copy.output, packet);
        }
        return written;
    };

    while (result >= 0)
    {
        result = av_read_frame (copy.input, copy.packet);
        if (result == AVERROR_EOF)
        {
            result = 0;
            break;
        }
        if (result >= 0)
            result = writeSoundBefore (copy.packet);
        if (result >= 0)
        {
            if (ticksPerFrame > 0)
                copy.packet->duration = ticksPerFrame;
            av_packet_rescale_ts (copy.packet, videoIn->time_base, video->time_base);
            copy.packet->stream_index = video->index;
            result = av_interleaved_write_frame (copy.output, copy.packet);
        }
        av_packet_unref (copy.packet);
    }

    if (result >= 0)
        result = writeSoundBefore (nullptr);
    if (result >= 0)
        result = av_write_trailer (copy.output);
    if (result >= 0)
        result = avio_closep (&copy.output->pb);
    if (result < 0)
    {
        error = describe (result);
        return false;
    }
    return true;
}

} // namespace scrivola
