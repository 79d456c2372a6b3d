// The libpng and libjpeg functions that JUCE's image formats and the L-system PNG
// writer call, forwarding to the library opened on the first call, so that a
// program which reads and writes no image file starts without loading them. Like
// FreeTypeFunctions.cpp, this file is compiled into JUCE's graphics library, whose
// image formats call these functions.
#include "platform/LoadedLibraries.h"

#include <png.h>

#include <cstdio> // jpeglib.h needs FILE
#include <jpeglib.h>

#include <cstdlib>

namespace scrivola
{

namespace
{
// Each name here is expanded twice: by SCRIVOLA_POINTER into a field of PngFunctions and by
// SCRIVOLA_FIND into its lookup. So this list alone decides which libpng functions are loaded. A
// new function needs an entry here and a forwarding definition below, whose png().name would not
// compile without the entry.
#define SCRIVOLA_PNG_FUNCTIONS(X) \
    X (png_create_info_struct) X (png_create_read_struct) X (png_create_read_struct_2) X (png_create_write_struct) \
    X (png_destroy_read_struct) X (png_destroy_write_struct) X (png_error) X (png_get_IHDR) X (png_get_error_ptr) \
    X (png_get_io_ptr) X (png_get_tRNS) X (png_get_text) X (png_get_valid) X (png_longjmp) X (png_read_end) \
    X (png_read_image) X (png_read_info) X (png_set_IHDR) X (png_set_add_alpha) X (png_set_bgr) \
    X (png_set_chunk_malloc_max) X (png_set_compression_level) X (png_set_error_fn) X (png_set_expand) \
    X (png_set_filter) X (png_set_gray_to_rgb) X (png_set_longjmp_fn) X (png_set_packing) X (png_set_read_fn) \
    X (png_set_sBIT) X (png_set_shift) X (png_set_sig_bytes) X (png_set_strip_16) X (png_set_text) \
    X (png_set_write_fn) X (png_sig_cmp) X (png_write_end) X (png_write_info) X (png_write_row) X (png_write_rows)

// The same list for libjpeg. It names jpeg_CreateCompress and jpeg_CreateDecompress because
// jpeglib.h's jpeg_create_compress and jpeg_create_decompress are macros that call them with the
// header's version and struct size.
#define SCRIVOLA_JPEG_FUNCTIONS(X) \
    X (jpeg_CreateCompress) X (jpeg_CreateDecompress) X (jpeg_calc_output_dimensions) X (jpeg_destroy_compress) \
    X (jpeg_destroy_decompress) X (jpeg_finish_compress) X (jpeg_finish_decompress) X (jpeg_read_header) \
    X (jpeg_read_scanlines) X (jpeg_resync_to_restart) X (jpeg_set_defaults) X (jpeg_set_quality) \
    X (jpeg_start_compress) X (jpeg_start_decompress) X (jpeg_write_scanlines)

// The decltype of the address gives each field the exact type that png.h or jpeglib.h declares for
// the function. The field stays null until the lookup fills it.
#define SCRIVOLA_POINTER(name) decltype (&::name) name = nullptr;

// There is one struct per library, each filled by its own accessor, so a program that only touches
// PNGs opens libpng and never libjpeg, and the reverse.
struct PngFunctions
{
    SCRIVOLA_PNG_FUNCTIONS (SCRIVOLA_POINTER)
};

struct JpegFunctions
{
    SCRIVOLA_JPEG_FUNCTIONS (SCRIVOLA_POINTER)
};

#undef SCRIVOLA_POINTER

// Both libraries are dependencies of the installed package and the callers have no
// way to report that one is missing, so a broken installation ends the program
// with the reason.
template <typename Functions, typename FindAll>
Functions openOrEnd (const char* fileName, FindAll findAll)
{
    // This static sits in a template, so there is one per instantiation: the PNG and JPEG calls
    // each get their own. It is never closed, which keeps every address found in it valid for the
    // rest of the process.
    static LoadedLibraries library;
    Functions functions;
    if (! library.open ({ fileName }))
    {
        // getError holds dlerror's text, or "cannot load" and the file name when dlerror gives
        // none.
        std::fprintf (stderr, "scrivola: %s\n", library.getError().c_str());
        std::abort();
    }
    // One missing function is enough to end the program, even one that no caller reaches on this
    // run.
    if (! findAll (library, functions))
    {
        std::fprintf (stderr, "scrivola: %s lacks a function that Scrivola calls\n", fileName);
        std::abort();
    }
    return functions;
}

// #name turns the argument into the exact C name that dlsym looks up. The return false leaves the
// enclosing lambda at the first name not found, with later fields still null, and openOrEnd then
// aborts instead of handing them out.
#define SCRIVOLA_FIND(name) \
    functions.name = reinterpret_cast<decltype (&::name)> (library.find (#name)); \
    if (functions.name == nullptr) \
        return false;

// The function-local static is initialised on the first call only, and C++ makes that
// initialisation thread-safe. Two threads that first reach libpng at once open it once, and the
// second waits for the first. Every later call returns the same filled struct.
const PngFunctions& png()
{
    // The lambda's parameters must be named library and functions, the names that SCRIVOLA_FIND's
    // expansion uses.
    static const auto functions = openOrEnd<PngFunctions> ("libpng16.so.16", [] (const LoadedLibraries& library, PngFunctions& functions)
    {
        SCRIVOLA_PNG_FUNCTIONS (SCRIVOLA_FIND)
        return true;
    });
    return functions;
}

// The libjpeg counterpart of png(): opened by its own soname into its own static, on the first
// libjpeg call.
const JpegFunctions& jpeg()
{
    static const auto functions = openOrEnd<JpegFunctions> ("libjpeg.so.62", [] (const LoadedLibraries& library, JpegFunctions& functions)
    {
        SCRIVOLA_JPEG_FUNCTIONS (SCRIVOLA_FIND)
        return true;
    });
    return functions;
}

#undef SCRIVOLA_FIND
}

} // namespace scrivola

using scrivola::jpeg;
using scrivola::png;

png_infop png_create_info_struct (png_const_structrp png_ptr) { return png().png_create_info_struct (png_ptr); }
png_structp png_create_read_struct (png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warn_fn) { return png().png_create_read_struct (user_png_ver, error_ptr, error_fn, warn_fn); }
png_structp png_create_read_struct_2 (png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warn_fn, png_voidp mem_ptr, png_malloc_ptr malloc_fn, png_free_ptr free_fn) { return png().png_create_read_struct_2 (user_png_ver, error_ptr, error_fn, warn_fn, mem_ptr, malloc_fn, free_fn); }
png_structp png_create_write_struct (png_const_charp user_png_ver, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warn_fn) { return png().png_create_write_struct (user_png_ver, error_ptr, error_fn, warn_fn); }
void png_destroy_read_struct (png_structpp png_ptr_ptr, png_infopp info_ptr_ptr, png_infopp end_info_ptr_ptr) { png().png_destroy_read_struct (png_ptr_ptr, info_ptr_ptr, end_info_ptr_ptr); }
void png_destroy_write_struct (png_structpp png_ptr_ptr, png_infopp info_ptr_ptr) { png().png_destroy_write_struct (png_ptr_ptr, info_ptr_ptr); }
// The forwarded call leaves by longjmp to the jump buffer that png_set_longjmp_fn registered,
// skipping this frame entirely, so nothing may be placed after the call that needs to run.
void png_error (png_const_structrp png_ptr, png_const_charp error_message)
{
    png().png_error (png_ptr, error_message);
    std::abort(); // not reached: png_error does not return
}
png_uint_32 png_get_IHDR (png_const_structrp png_ptr, png_const_inforp info_ptr, png_uint_32* width, png_uint_32* height, int* bit_depth, int* color_type, int* interlace_method, int* compression_method, int* filter_method) { return png().png_get_IHDR (png_ptr, info_ptr, width, height, bit_depth, color_type, interlace_method, compression_method, filter_method); }
png_voidp png_get_error_ptr (png_const_structrp png_ptr) { return png().png_get_error_ptr (png_ptr); }
png_voidp png_get_io_ptr (png_const_structrp png_ptr) { return png().png_get_io_ptr (png_ptr); }
png_uint_32 png_get_tRNS (png_const_structrp png_ptr, png_inforp info_ptr, png_bytep* trans_alpha, int* num_trans, png_color_16p* trans_color) { return png().png_get_tRNS (png_ptr, info_ptr, trans_alpha, num_trans, trans_color); }
int png_get_text (png_const_structrp png_ptr, png_inforp info_ptr, png_textp* text_ptr, int* num_text) { return png().png_get_text (png_ptr, info_ptr, text_ptr, num_text); }
png_uint_32 png_get_valid (png_const_structrp png_ptr, png_const_inforp info_ptr, png_uint_32 flag) { return png().png_get_valid (png_ptr, info_ptr, flag); }
// png_longjmp is the jump itself: it returns to the caller's registered jump buffer with val,
// skipping this frame as png_error does.
void png_longjmp (png_const_structrp png_ptr, int val)
{
    png().png_longjmp (png_ptr, val);
    std::abort(); // not reached: png_longjmp does not return
}
void png_read_end (png_structrp png_ptr, png_inforp info_ptr) { png().png_read_end (png_ptr, info_ptr); }
void png_read_image (png_structrp png_ptr, png_bytepp image) { png().png_read_image (png_ptr, image); }
void png_read_info (png_structrp png_ptr, png_inforp info_ptr) { png().png_read_info (png_ptr, info_ptr); }
void png_set_IHDR (png_const_structrp png_ptr, png_inforp info_ptr, png_uint_32 width, png_uint_32 height, int bit_depth, int color_type, int interlace_method, int compression_method, int filter_method) { png().png_set_IHDR (png_ptr, info_ptr, width, height, bit_depth, color_type, interlace_method, compression_method, filter_method); }
void png_set_add_alpha (png_structrp png_ptr, png_uint_32 filler, int flags) { png().png_set_add_alpha (png_ptr, filler, flags); }
void png_set_bgr (png_structrp png_ptr) { png().png_set_bgr (png_ptr); }
void png_set_chunk_malloc_max (png_structrp png_ptr, png_alloc_size_t user_chunk_cache_max) { png().png_set_chunk_malloc_max (png_ptr, user_chunk_cache_max); }
void png_set_compression_level (png_structrp png_ptr, int level) { png().png_set_compression_level (png_ptr, level); }
void png_set_error_fn (png_structrp png_ptr, png_voidp error_ptr, png_error_ptr error_fn, png_error_ptr warning_fn) { png().png_set_error_fn (png_ptr, error_ptr, error_fn, warning_fn); }
void png_set_expand (png_structrp png_ptr) { png().png_set_expand (png_ptr); }
void png_set_filter (png_structrp png_ptr, int method, int filters) { png().png_set_filter (png_ptr, method, filters); }
void png_set_gray_to_rgb (png_structrp png_ptr) { png().png_set_gray_to_rgb (png_ptr); }
// png.h's png_jmpbuf macro calls this with longjmp and sizeof (jmp_buf) as compiled into the
// caller. The size goes to libpng unchanged so that it can compare it with its own, and the
// returned buffer is the one the caller's setjmp fills.
jmp_buf* png_set_longjmp_fn (png_structrp png_ptr, png_longjmp_ptr longjmp_fn, size_t jmp_buf_size) { return png().png_set_longjmp_fn (png_ptr, longjmp_fn, jmp_buf_size); }
void png_set_packing (png_structrp png_ptr) { png().png_set_packing (png_ptr); }
void png_set_read_fn (png_structrp png_ptr, png_voidp io_ptr, png_rw_ptr read_data_fn) { png().png_set_read_fn (png_ptr, io_ptr, read_data_fn); }
void png_set_sBIT (png_const_structrp png_ptr, png_inforp info_ptr, png_const_color_8p sig_bit) { png().png_set_sBIT (png_ptr, info_ptr, sig_bit); }
void png_set_shift (png_structrp png_ptr, png_const_color_8p true_bits) { png().png_set_shift (png_ptr, true_bits); }
void png_set_sig_bytes (png_structrp png_ptr, int num_bytes) { png().png_set_sig_bytes (png_ptr, num_bytes); }
void png_set_strip_16 (png_structrp png_ptr) { png().png_set_strip_16 (png_ptr); }
void png_set_text (png_const_structrp png_ptr, png_inforp info_ptr, png_const_textp text_ptr, int num_text) { png().png_set_text (png_ptr, info_ptr, text_ptr, num_text); }
void png_set_write_fn (png_structrp png_ptr, png_voidp io_ptr, png_rw_ptr write_data_fn, png_flush_ptr output_flush_fn) { png().png_set_write_fn (png_ptr, io_ptr, write_data_fn, output_flush_fn); }
// Passes libpng's result through: 0 when the checked bytes match the PNG signature.
int png_sig_cmp (png_const_bytep sig, size_t start, size_t num_to_check) { return png().png_sig_cmp (sig, start, num_to_check); }
void png_write_end (png_structrp png_ptr, png_inforp info_ptr) { png().png_write_end (png_ptr, info_ptr); }
void png_write_info (png_structrp png_ptr, png_const_inforp info_ptr) { png().png_write_info (png_ptr, info_ptr); }
void png_write_row (png_structrp png_ptr, png_const_bytep row) { png().png_write_row (png_ptr, row); }
void png_write_rows (png_structrp png_ptr, png_bytepp row, png_uint_32 num_rows) { png().png_write_rows (png_ptr, row, num_rows); }

// libjpeg compares the version and struct size passed here, taken from the jpeglib.h this was
// compiled with, against its own, and fails on a mismatch. So the header and the library opened as
// libjpeg.so.62 must agree.
void jpeg_CreateCompress (j_compress_ptr cinfo, int version, size_t structsize) { jpeg().jpeg_CreateCompress (cinfo, version, structsize); }
void jpeg_CreateDecompress (j_decompress_ptr cinfo, int version, size_t structsize) { jpeg().jpeg_CreateDecompress (cinfo, version, structsize); }
void jpeg_calc_output_dimensions (j_decompress_ptr cinfo) { jpeg().jpeg_calc_output_dimensions (cinfo); }
void jpeg_destroy_compress (j_compress_ptr cinfo) { jpeg().jpeg_destroy_compress (cinfo); }
void jpeg_destroy_decompress (j_decompress_ptr cinfo) { jpeg().jpeg_destroy_decompress (cinfo); }
void jpeg_finish_compress (j_compress_ptr cinfo) { jpeg().jpeg_finish_compress (cinfo); }
// boolean is libjpeg's own type from jpeglib.h, not bool, and is kept so that each signature
// matches the header's declaration exactly.
boolean jpeg_finish_decompress (j_decompress_ptr cinfo) { return jpeg().jpeg_finish_decompress (cinfo); }
int jpeg_read_header (j_decompress_ptr cinfo, boolean require_image) { return jpeg().jpeg_read_header (cinfo, require_image); }
JDIMENSION jpeg_read_scanlines (j_decompress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION max_lines) { return jpeg().jpeg_read_scanlines (cinfo, scanlines, max_lines); }
// Code that stores this function's address, for instance in a libjpeg source manager's
// resync_to_restart field, gets this forwarder, which still reaches the loaded library on each
// call.
boolean jpeg_resync_to_restart (j_decompress_ptr cinfo, int desired) { return jpeg().jpeg_resync_to_restart (cinfo, desired); }
void jpeg_set_defaults (j_compress_ptr cinfo) { jpeg().jpeg_set_defaults (cinfo); }
void jpeg_set_quality (j_compress_ptr cinfo, int quality, boolean force_baseline) { jpeg().jpeg_set_quality (cinfo, quality, force_baseline); }
void jpeg_start_compress (j_compress_ptr cinfo, boolean write_all_tables) { jpeg().jpeg_start_compress (cinfo, write_all_tables); }
boolean jpeg_start_decompress (j_decompress_ptr cinfo) { return jpeg().jpeg_start_decompress (cinfo); }
// Returns libjpeg's count of lines accepted, which may be fewer than num_lines; the caller sees it
// unchanged.
JDIMENSION jpeg_write_scanlines (j_compress_ptr cinfo, JSAMPARRAY scanlines, JDIMENSION num_lines) { return jpeg().jpeg_write_scanlines (cinfo, scanlines, num_lines); }
