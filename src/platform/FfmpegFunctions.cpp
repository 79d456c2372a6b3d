// The FFmpeg functions that the movie and GIF writers and the tag reader call, forwarding to the libraries
// that loadFfmpeg() opens on the first export. The executable is not linked
// against FFmpeg, so these definitions are the ones its calls reach; they are
// not exported, so the libraries' own calls between each other never see them.
#include "platform/LoadedLibraries.h"

// The FFmpeg headers are wrapped in C linkage, so the forwarding definitions at the bottom, which
// match their declarations, get the plain C names that the writers' and tag reader's calls are
// linked to.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libavutil/dict.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <mutex>

namespace scrivola
{

namespace
{
// The functions of the movie writer, forwarded below.
#define SCRIVOLA_FFMPEG_FUNCTIONS(X) \
    X (av_dict_free) X (av_dict_get) X (av_dict_set) X (av_frame_alloc) X (av_frame_free) X (av_frame_get_buffer) \
    X (av_frame_make_writable) X (av_interleaved_write_frame) X (av_log_set_level) X (av_packet_alloc) \
    X (av_packet_free) X (av_packet_rescale_ts) X (av_strerror) X (av_write_trailer) \
    X (avcodec_alloc_context3) X (avcodec_find_encoder_by_name) X (avcodec_free_context) X (avcodec_open2) \
    X (avcodec_parameters_from_context) X (avcodec_receive_packet) X (avcodec_send_frame) \
    X (avformat_alloc_output_context2) X (avformat_close_input) X (avformat_free_context) X (avformat_new_stream) X (avformat_open_input) \
    X (avformat_write_header) X (avio_closep) X (avio_open) X (sws_freeContext) X (sws_getContext) X (sws_scale)

// Those that the movie sound track adds: the AAC encoder's frames, and copying the
// video-only movie into one with sound.
#define SCRIVOLA_FFMPEG_SOUND_FUNCTIONS(X) \
    X (av_channel_layout_copy) X (av_compare_ts) X (av_packet_unref) X (av_read_frame) X (avcodec_parameters_copy)
// Those that only the GIF writer calls: its palette filters.
#define SCRIVOLA_FFMPEG_GIF_FUNCTIONS(X) \
    X (av_buffersink_get_frame) X (av_buffersrc_add_frame_flags) X (av_frame_is_writable) \
    X (avfilter_get_by_name) X (avfilter_graph_alloc) X (avfilter_graph_config) \
    X (avfilter_graph_create_filter) X (avfilter_graph_free) X (avfilter_link)

// Those that reading a movie's tags from a stream adds.
#define SCRIVOLA_FFMPEG_READING_FUNCTIONS(X) \
    X (av_find_input_format) X (av_free) X (av_freep) X (av_log_default_callback) X (av_log_set_callback) \
    X (av_malloc) X (av_max_alloc) X (avformat_alloc_context) X (avio_alloc_context) X (avio_context_free)

// One function pointer per name in the four lists. Each member is typed from the header's own
// declaration, so every forwarder calls through a pointer whose signature matches the headers
// compiled against.
struct FfmpegFunctions
{
// For each name this expands to a member such as "decltype (&::av_frame_alloc) av_frame_alloc =
// nullptr;", so the member and the global function share a name.
#define SCRIVOLA_POINTER(name) decltype (&::name) name = nullptr;
    SCRIVOLA_FFMPEG_FUNCTIONS (SCRIVOLA_POINTER)
    SCRIVOLA_FFMPEG_SOUND_FUNCTIONS (SCRIVOLA_POINTER)
    SCRIVOLA_FFMPEG_GIF_FUNCTIONS (SCRIVOLA_POINTER)
    SCRIVOLA_FFMPEG_READING_FUNCTIONS (SCRIVOLA_POINTER)
#undef SCRIVOLA_POINTER
};

// The libraries by the major versions of the headers compiled against.
#define SCRIVOLA_SONAME(library, major) "lib" library ".so." AV_STRINGIFY (major)

// Written only inside the call_once in loadFfmpeg. After a failed load, the names found before the
// failure keep their pointers and the rest stay null.
FfmpegFunctions functions;
// The opened FFmpeg libraries that the pointers in functions point into, looked up by name through
// find.
LoadedLibraries libraries;
// True only after every name in all four lists has been found. loadFfmpeg returns it to every
// caller.
bool loaded = false;

// Every forwarder reads its pointer from here without checking it. Callers must have had true from
// loadFfmpeg before they reach any of them.
const FfmpegFunctions& ffmpeg()
{
    return functions;
}
}

// Only the first call opens the libraries and looks up the names. Callers on other threads wait in
// call_once until it ends, and every later call returns the same result with the same error text.
// The lambda returns normally even on failure, so call_once counts it as done and a failed load is
// never tried again in this process.
bool loadFfmpeg (std::string& error)
{
    static std::once_flag once;
    // Empty unless the load failed, so a successful call hands back an empty error.
    static std::string loadError;

    std::call_once (once, []
    {
        // Each name comes from the major version of the header it was compiled with. If
        // LIBAVCODEC_VERSION_MAJOR were 60, SCRIVOLA_SONAME would give "libavcodec.so.60", so only
        // libraries with the same major as the headers are asked for.
        if (! libraries.open ({ SCRIVOLA_SONAME ("avutil", LIBAVUTIL_VERSION_MAJOR),
                                SCRIVOLA_SONAME ("avcodec", LIBAVCODEC_VERSION_MAJOR),
                                SCRIVOLA_SONAME ("avformat", LIBAVFORMAT_VERSION_MAJOR),
                                SCRIVOLA_SONAME ("swscale", LIBSWSCALE_VERSION_MAJOR),
                                SCRIVOLA_SONAME ("avfilter", LIBAVFILTER_VERSION_MAJOR) }))
        {
            // The reason comes from LoadedLibraries, and no name is looked up after it.
            loadError = libraries.getError();
            return;
        }

// Each lookup uses the stringised name and casts the result to the member's type. The first name
// that is missing stops the search and is named in the error, so loaded stays false.
#define SCRIVOLA_FIND(name) \
        functions.name = reinterpret_cast<decltype (&::name)> (libraries.find (#name)); \
        if (functions.name == nullptr) \
        { \
            loadError = "FFmpeg has no function " #name; \
            return; \
        }
        // The same four lists that declared the members, so every member of FfmpegFunctions is
        // looked up and none can be skipped.
        SCRIVOLA_FFMPEG_FUNCTIONS (SCRIVOLA_FIND)
        SCRIVOLA_FFMPEG_SOUND_FUNCTIONS (SCRIVOLA_FIND)
        SCRIVOLA_FFMPEG_GIF_FUNCTIONS (SCRIVOLA_FIND)
        SCRIVOLA_FFMPEG_READING_FUNCTIONS (SCRIVOLA_FIND)
#undef SCRIVOLA_FIND

        loaded = true;
    });

    // Copied on every call, not only the first, so each caller gets the reason even after another
    // thread did the loading.
    error = loadError;
    return loaded;
}

} // namespace scrivola

using scrivola::ffmpeg;

// Each forwarder below passes its arguments through unchanged to the pointer of the same name and
// returns what it returns. These first five are the sound track's additions.
int av_channel_layout_copy (AVChannelLayout* dst, const AVChannelLayout* src) { return ffmpeg().av_channel_layout_copy (dst, src); }
int av_compare_ts (int64_t ts_a, AVRational tb_a, int64_t ts_b, AVRational tb_b) { return ffmpeg().av_compare_ts (ts_a, tb_a, ts_b, tb_b); }
void av_packet_unref (AVPacket* pkt) { ffmpeg().av_packet_unref (pkt); }
int av_read_frame (AVFormatContext* s, AVPacket* pkt) { return ffmpeg().av_read_frame (s, pkt); }
int avcodec_parameters_copy (AVCodecParameters* dst, const AVCodecParameters* src) { return ffmpeg().avcodec_parameters_copy (dst, src); }

// The functions of the movie writer. av_dict_free is the first of them, and it is reached only
// through the loaded avutil.
void av_dict_free (AVDictionary** m) { ffmpeg().av_dict_free (m); }
AVDictionaryEntry* av_dict_get (const AVDictionary* m, const char* key, const AVDictionaryEntry* prev, int flags) { return ffmpeg().av_dict_get (m, key, prev, flags); }
int av_dict_set (AVDictionary** pm, const char* key, const char* value, int flags) { return ffmpeg().av_dict_set (pm, key, value, flags); }
AVFrame* av_frame_alloc() { return ffmpeg().av_frame_alloc(); }
void av_frame_free (AVFrame** frame) { ffmpeg().av_frame_free (frame); }
int av_frame_get_buffer (AVFrame* frame, int align) { return ffmpeg().av_frame_get_buffer (frame, align); }
int av_frame_make_writable (AVFrame* frame) { return ffmpeg().av_frame_make_writable (frame); }
int av_interleaved_write_frame (AVFormatContext* s, AVPacket* pkt) { return ffmpeg().av_interleaved_write_frame (s, pkt); }
void av_log_set_level (int level) { ffmpeg().av_log_set_level (level); }
AVPacket* av_packet_alloc() { return ffmpeg().av_packet_alloc(); }
void av_packet_free (AVPacket** pkt) { ffmpeg().av_packet_free (pkt); }
void av_packet_rescale_ts (AVPacket* pkt, AVRational tb_src, AVRational tb_dst) { ffmpeg().av_packet_rescale_ts (pkt, tb_src, tb_dst); }
// The error text is written into the caller's buffer by the loaded avutil, so describing a failure
// also needs a completed load.
int av_strerror (int errnum, char* errbuf, size_t errbuf_size) { return ffmpeg().av_strerror (errnum, errbuf, errbuf_size); }
int av_write_trailer (AVFormatContext* s) { return ffmpeg().av_write_trailer (s); }
AVCodecContext* avcodec_alloc_context3 (const AVCodec* codec) { return ffmpeg().avcodec_alloc_context3 (codec); }
const AVCodec* avcodec_find_encoder_by_name (const char* name) { return ffmpeg().avcodec_find_encoder_by_name (name); }
void avcodec_free_context (AVCodecContext** avctx) { ffmpeg().avcodec_free_context (avctx); }
int avcodec_open2 (AVCodecContext* avctx, const AVCodec* codec, AVDictionary** options) { return ffmpeg().avcodec_open2 (avctx, codec, options); }
int avcodec_parameters_from_context (AVCodecParameters* par, const AVCodecContext* codec) { return ffmpeg().avcodec_parameters_from_context (par, codec); }
int avcodec_receive_packet (AVCodecContext* avctx, AVPacket* avpkt) { return ffmpeg().avcodec_receive_packet (avctx, avpkt); }
int avcodec_send_frame (AVCodecContext* avctx, const AVFrame* frame) { return ffmpeg().avcodec_send_frame (avctx, frame); }
// The double pointer is handed on as it is, so the context the library allocates lands in the
// caller's variable.
int avformat_alloc_output_context2 (AVFormatContext** ctx, const AVOutputFormat* oformat, const char* format_name, const char* filename) { return ffmpeg().avformat_alloc_output_context2 (ctx, oformat, format_name, filename); }
void avformat_close_input (AVFormatContext** s) { ffmpeg().avformat_close_input (s); }
void avformat_free_context (AVFormatContext* s) { ffmpeg().avformat_free_context (s); }
AVStream* avformat_new_stream (AVFormatContext* s, const AVCodec* c) { return ffmpeg().avformat_new_stream (s, c); }
int avformat_open_input (AVFormatContext** ps, const char* url, const AVInputFormat* fmt, AVDictionary** options) { return ffmpeg().avformat_open_input (ps, url, fmt, options); }
int avformat_write_header (AVFormatContext* s, AVDictionary** options) { return ffmpeg().avformat_write_header (s, options); }
int avio_closep (AVIOContext** s) { return ffmpeg().avio_closep (s); }
int avio_open (AVIOContext** s, const char* url, int flags) { return ffmpeg().avio_open (s, url, flags); }
void sws_freeContext (SwsContext* swsContext) { ffmpeg().sws_freeContext (swsContext); }
// All ten arguments, the two filter pointers and param included, go through in the order the
// header declares them.
SwsContext* sws_getContext (int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH, AVPixelFormat dstFormat, int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, const double* param) { return ffmpeg().sws_getContext (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param); }
// The slice arrays are passed as pointers. The loaded swscale reads the source planes and writes
// the destination ones in place.
int sws_scale (SwsContext* c, const uint8_t* const srcSlice[], const int srcStride[], int srcSliceY, int srcSliceH, uint8_t* const dst[], const int dstStride[]) { return ffmpeg().sws_scale (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride); }

// The GIF writer's palette filters.
int av_buffersink_get_frame (AVFilterContext* ctx, AVFrame* frame) { return ffmpeg().av_buffersink_get_frame (ctx, frame); }
// The flags are passed on untouched. The GIF writer's push combines AV_BUFFERSRC_FLAG_PUSH and
// AV_BUFFERSRC_FLAG_KEEP_REF in them.
int av_buffersrc_add_frame_flags (AVFilterContext* buffer_src, AVFrame* frame, int flags) { return ffmpeg().av_buffersrc_add_frame_flags (buffer_src, frame, flags); }
// The frame pool calls this when a frame comes back, to decide whether to reuse it or free it.
int av_frame_is_writable (AVFrame* frame) { return ffmpeg().av_frame_is_writable (frame); }
const AVFilter* avfilter_get_by_name (const char* name) { return ffmpeg().avfilter_get_by_name (name); }
AVFilterGraph* avfilter_graph_alloc() { return ffmpeg().avfilter_graph_alloc(); }
// Configuring the graph runs inside the loaded avfilter, which finds its own filters there, not
// through these definitions.
int avfilter_graph_config (AVFilterGraph* graphctx, void* log_ctx) { return ffmpeg().avfilter_graph_config (graphctx, log_ctx); }
int avfilter_graph_create_filter (AVFilterContext** filt_ctx, const AVFilter* filt, const char* name, const char* args, void* opaque, AVFilterGraph* graph_ctx) { return ffmpeg().avfilter_graph_create_filter (filt_ctx, filt, name, args, opaque, graph_ctx); }
void avfilter_graph_free (AVFilterGraph** graph) { ffmpeg().avfilter_graph_free (graph); }
int avfilter_link (AVFilterContext* src, unsigned srcpad, AVFilterContext* dst, unsigned dstpad) { return ffmpeg().avfilter_link (src, srcpad, dst, dstpad); }

// The tag reader's input from a stream and its quiet log.
const AVInputFormat* av_find_input_format (const char* short_name) { return ffmpeg().av_find_input_format (short_name); }
// Memory from av_malloc goes back through the same loaded avutil here, so allocation and release
// stay in one library.
void av_free (void* ptr) { ffmpeg().av_free (ptr); }
// av_freep takes the address of a pointer as a void* and sets that pointer to null after freeing
// it. Only the address is passed through.
void av_freep (void* ptr) { ffmpeg().av_freep (ptr); }
// The va_list is passed on as it arrived, which lets a replacement log callback hand messages on
// to FFmpeg's default one.
void av_log_default_callback (void* avcl, int level, const char* fmt, va_list vl) { ffmpeg().av_log_default_callback (avcl, level, fmt, vl); }
// This sets the callback inside the loaded avutil, so it covers the library's own log messages as
// well as the calls made from here.
void av_log_set_callback (void (*callback) (void*, int, const char*, va_list)) { ffmpeg().av_log_set_callback (callback); }
void* av_malloc (size_t size) { return ffmpeg().av_malloc (size); }
// A limit set here applies to later allocations made by the loaded avutil.
void av_max_alloc (size_t max) { ffmpeg().av_max_alloc (max); }
AVFormatContext* avformat_alloc_context() { return ffmpeg().avformat_alloc_context(); }
// The read, write and seek callbacks belong to the caller. They are passed through unchanged, and
// the loaded avformat calls them with opaque.
AVIOContext* avio_alloc_context (unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
                                 int (*read_packet) (void*, uint8_t*, int), int (*write_packet) (void*, uint8_t*, int),
                                 int64_t (*seek) (void*, int64_t, int))
{
    // The AVIOContext returned is allocated by the loaded library and must be released with
    // avio_context_free below.
    return ffmpeg().avio_alloc_context (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek);
}
// Takes the address of the context pointer, like the other functions here that free through a
// double pointer.
void avio_context_free (AVIOContext** s) { ffmpeg().avio_context_free (s); }
