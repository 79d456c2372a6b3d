// The cairo and fontconfig functions that the SVG and PDF writers call, forwarding
// to the libraries that loadCairo() opens on the first such export. As in
// FfmpegFunctions.cpp, the programs are not linked against these libraries.
#include "platform/LoadedLibraries.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <string>

namespace scrivola
{

namespace
{
// These are X-macro lists: every name must be declared in the included headers, because the
// pointer type and the lookup string both come from it. A name added here also needs a forwarding
// definition below.
#define SCRIVOLA_CAIRO_FUNCTIONS(X) \
    X (cairo_close_path) X (cairo_create) X (cairo_curve_to) X (cairo_destroy) X (cairo_fill) \
    X (cairo_font_face_destroy) X (cairo_font_options_create) X (cairo_font_options_destroy) \
    X (cairo_ft_font_face_create_for_pattern) X (cairo_ft_scaled_font_lock_face) X (cairo_ft_scaled_font_unlock_face) \
    X (cairo_line_to) X (cairo_matrix_init) X (cairo_matrix_init_identity) X (cairo_move_to) X (cairo_new_path) \
    X (cairo_pdf_surface_create_for_stream) X (cairo_pdf_surface_set_metadata) X (cairo_restore) X (cairo_save) \
    X (cairo_scale) X (cairo_scaled_font_create) X (cairo_scaled_font_destroy) X (cairo_set_fill_rule) X (cairo_set_font_face) \
    X (cairo_set_font_size) X (cairo_set_source_rgba) X (cairo_show_text_glyphs) X (cairo_status) \
    X (cairo_status_to_string) X (cairo_surface_destroy) X (cairo_surface_finish) X (cairo_surface_status) X (cairo_transform)

#define SCRIVOLA_FONTCONFIG_FUNCTIONS(X) \
    X (FcConfigSubstitute) X (FcDefaultSubstitute) X (FcFontMatch) X (FcPatternAddString) X (FcPatternCreate) \
    X (FcPatternDestroy)

// Holds one pointer per listed function, typed with decltype of the header's declaration, so each
// call through it is checked against the real signature; all start null.
struct CairoFunctions
{
#define SCRIVOLA_POINTER(name) decltype (&::name) name = nullptr;
    SCRIVOLA_CAIRO_FUNCTIONS (SCRIVOLA_POINTER)
    SCRIVOLA_FONTCONFIG_FUNCTIONS (SCRIVOLA_POINTER)
#undef SCRIVOLA_POINTER
};

// Only openCairo fills this; the forwarding functions read it through cairo().
CairoFunctions functions;

const CairoFunctions& cairo()
{
    return functions;
}

// Opens the libraries and finds every function; the reason when one is missing.
std::string openCairo()
{
    // cairo's FreeType faces are read with the FreeType functions too.
    if (! loadFreeType())
        return "cannot load libfreetype.so.6";
    // This is static so the libraries stay open after openCairo returns; the pointers found below
    // point into them for the rest of the process.
    static LoadedLibraries libraries;
    // The library's own error is returned when either library cannot be opened.
    if (! libraries.open ({ "libfontconfig.so.1", "libcairo.so.2" }))
        return libraries.getError();
// Looks up each name by its string and stops at the first one missing, returning a reason that
// names it. Pointers found before that stay set, but loadCairo then reports failure.
#define SCRIVOLA_FIND(name) \
    functions.name = reinterpret_cast<decltype (&::name)> (libraries.find (#name)); \
    if (functions.name == nullptr) \
        return "cairo has no function " #name;
    SCRIVOLA_CAIRO_FUNCTIONS (SCRIVOLA_FIND)
    SCRIVOLA_FONTCONFIG_FUNCTIONS (SCRIVOLA_FIND)
#undef SCRIVOLA_FIND
    return {};
}
}

bool loadCairo (std::string& error)
{
    // openCairo runs once, on the first call, and its result is kept. Later calls, from any
    // thread, get the same empty string or reason without trying again; if libcairo.so.2 is
    // missing, every call returns false with that error.
    static const std::string loadError = openCairo();
    error = loadError;
    return loadError.empty();
}

} // namespace scrivola

using scrivola::cairo;

// These define cairo's own symbols in the global namespace. Code built against the headers calls
// them, and each forwards through the loaded pointer of the same name. Call them only after
// loadCairo has returned true, since the pointers are null until then.
void cairo_close_path (cairo_t* cr) { cairo().cairo_close_path (cr); }
cairo_t* cairo_create (cairo_surface_t* target) { return cairo().cairo_create (target); }
void cairo_curve_to (cairo_t* cr, double x1, double y1, double x2, double y2, double x3, double y3) { cairo().cairo_curve_to (cr, x1, y1, x2, y2, x3, y3); }
void cairo_destroy (cairo_t* cr) { cairo().cairo_destroy (cr); }
void cairo_fill (cairo_t* cr) { cairo().cairo_fill (cr); }
void cairo_font_face_destroy (cairo_font_face_t* font_face) { cairo().cairo_font_face_destroy (font_face); }
cairo_font_options_t* cairo_font_options_create() { return cairo().cairo_font_options_create(); }
void cairo_font_options_destroy (cairo_font_options_t* options) { cairo().cairo_font_options_destroy (options); }
cairo_font_face_t* cairo_ft_font_face_create_for_pattern (FcPattern* pattern) { return cairo().cairo_ft_font_face_create_for_pattern (pattern); }
FT_Face cairo_ft_scaled_font_lock_face (cairo_scaled_font_t* scaled_font) { return cairo().cairo_ft_scaled_font_lock_face (scaled_font); }
void cairo_ft_scaled_font_unlock_face (cairo_scaled_font_t* scaled_font) { cairo().cairo_ft_scaled_font_unlock_face (scaled_font); }
void cairo_line_to (cairo_t* cr, double x, double y) { cairo().cairo_line_to (cr, x, y); }
void cairo_matrix_init (cairo_matrix_t* matrix, double xx, double yx, double xy, double yy, double x0, double y0) { cairo().cairo_matrix_init (matrix, xx, yx, xy, yy, x0, y0); }
void cairo_matrix_init_identity (cairo_matrix_t* matrix) { cairo().cairo_matrix_init_identity (matrix); }
void cairo_move_to (cairo_t* cr, double x, double y) { cairo().cairo_move_to (cr, x, y); }
void cairo_new_path (cairo_t* cr) { cairo().cairo_new_path (cr); }
cairo_surface_t* cairo_pdf_surface_create_for_stream (cairo_write_func_t write_func, void* closure, double width_in_points, double height_in_points) { return cairo().cairo_pdf_surface_create_for_stream (write_func, closure, width_in_points, height_in_points); }
void cairo_pdf_surface_set_metadata (cairo_surface_t* surface, cairo_pdf_metadata_t metadata, const char* utf8) { cairo().cairo_pdf_surface_set_metadata (surface, metadata, utf8); }
void cairo_restore (cairo_t* cr) { cairo().cairo_restore (cr); }
void cairo_save (cairo_t* cr) { cairo().cairo_save (cr); }
void cairo_scale (cairo_t* cr, double sx, double sy) { cairo().cairo_scale (cr, sx, sy); }
cairo_scaled_font_t* cairo_scaled_font_create (cairo_font_face_t* font_face, const cairo_matrix_t* font_matrix, const cairo_matrix_t* ctm, const cairo_font_options_t* options) { return cairo().cairo_scaled_font_create (font_face, font_matrix, ctm, options); }
void cairo_scaled_font_destroy (cairo_scaled_font_t* scaled_font) { cairo().cairo_scaled_font_destroy (scaled_font); }
void cairo_set_fill_rule (cairo_t* cr, cairo_fill_rule_t fill_rule) { cairo().cairo_set_fill_rule (cr, fill_rule); }
void cairo_set_font_face (cairo_t* cr, cairo_font_face_t* font_face) { cairo().cairo_set_font_face (cr, font_face); }
void cairo_set_font_size (cairo_t* cr, double size) { cairo().cairo_set_font_size (cr, size); }
void cairo_set_source_rgba (cairo_t* cr, double red, double green, double blue, double alpha) { cairo().cairo_set_source_rgba (cr, red, green, blue, alpha); }
void cairo_show_text_glyphs (cairo_t* cr, const char* utf8, int utf8_len, const cairo_glyph_t* glyphs, int num_glyphs, const cairo_text_cluster_t* clusters, int num_clusters, cairo_text_cluster_flags_t cluster_flags) { cairo().cairo_show_text_glyphs (cr, utf8, utf8_len, glyphs, num_glyphs, clusters, num_clusters, cluster_flags); }
cairo_status_t cairo_status (cairo_t* cr) { return cairo().cairo_status (cr); }
const char* cairo_status_to_string (cairo_status_t status) { return cairo().cairo_status_to_string (status); }
void cairo_surface_destroy (cairo_surface_t* surface) { cairo().cairo_surface_destroy (surface); }
void cairo_surface_finish (cairo_surface_t* surface) { cairo().cairo_surface_finish (surface); }
cairo_status_t cairo_surface_status (cairo_surface_t* surface) { return cairo().cairo_surface_status (surface); }
void cairo_transform (cairo_t* cr, const cairo_matrix_t* matrix) { cairo().cairo_transform (cr, matrix); }

// The fontconfig functions forward in the same way, to pointers found in libfontconfig.so.1.
FcBool FcConfigSubstitute (FcConfig* config, FcPattern* p, FcMatchKind kind) { return cairo().FcConfigSubstitute (config, p, kind); }
void FcDefaultSubstitute (FcPattern* pattern) { cairo().FcDefaultSubstitute (pattern); }
FcPattern* FcFontMatch (FcConfig* config, FcPattern* p, FcResult* result) { return cairo().FcFontMatch (config, p, result); }
FcBool FcPatternAddString (FcPattern* p, const char* object, const FcChar8* s) { return cairo().FcPatternAddString (p, object, s); }
FcPattern* FcPatternCreate() { return cairo().FcPatternCreate(); }
void FcPatternDestroy (FcPattern* p) { cairo().FcPatternDestroy (p); }
