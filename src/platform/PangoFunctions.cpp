// The Pango, GLib and HarfBuzz functions that the text layout calls, forwarding to
// the libraries that loadPango() opens on the first text laid out. As in
// CairoFunctions.cpp, the programs are not linked against these libraries.
#include "platform/LoadedLibraries.h"

#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <pango/pangofc-font.h>
#include <pango/pangoft2.h>

#include <string>

namespace scrivola
{

namespace
{
// Each X-macro entry is expanded twice, once as a pointer field in PangoFunctions and once as a
// lookup in openPango, so a name added here is found at load time, but its forwarding definition
// further down must still be written by hand.
#define SCRIVOLA_PANGO_FUNCTIONS(X) \
    X (g_object_unref) X (g_free) \
    X (pango_context_get_font_map) X (pango_context_set_round_glyph_positions) X (pango_font_description_free) \
    X (pango_font_description_from_string) X (pango_font_description_set_absolute_size) \
    X (pango_font_get_hb_font) X (pango_font_map_create_context) X (pango_font_map_load_font) \
    X (pango_fc_font_get_pattern) X (pango_ft2_font_map_new) \
    X (pango_layout_get_line_readonly) X (pango_layout_line_get_extents) X (pango_layout_new) \
    X (pango_layout_set_font_description) X (pango_layout_set_text) X (pango_layout_set_single_paragraph_mode)

// The HarfBuzz functions, in the same form; they reach the fonts that Pango loads, through
// pango_font_get_hb_font.
#define SCRIVOLA_HARFBUZZ_FUNCTIONS(X) \
    X (hb_draw_funcs_create) X (hb_draw_funcs_make_immutable) X (hb_draw_funcs_set_close_path_func) \
    X (hb_draw_funcs_set_cubic_to_func) X (hb_draw_funcs_set_line_to_func) X (hb_draw_funcs_set_move_to_func) \
    X (hb_draw_funcs_set_quadratic_to_func) X (hb_face_get_upem) X (hb_face_reference) X (hb_face_destroy) \
    X (hb_font_create) X (hb_font_destroy) X (hb_font_get_face) X (hb_font_get_glyph_shape) \
    X (hb_font_get_h_extents)

// The vector writers use these too, for the fonts of shaped text, so after Pango is loaded.
#define SCRIVOLA_PATTERN_FUNCTIONS(X) X (FcPatternAddInteger) X (FcPatternGetString) X (FcPatternGetInteger)

// One pointer per listed function, typed with decltype from the declaration in the library's
// header. A forwarder whose signature strays from that header then fails to compile, rather than
// calling through a mismatched pointer.
struct PangoFunctions
{
// Each pointer stays null until openPango finds it.
#define SCRIVOLA_POINTER(name) decltype (&::name) name = nullptr;
    SCRIVOLA_PANGO_FUNCTIONS (SCRIVOLA_POINTER)
    SCRIVOLA_HARFBUZZ_FUNCTIONS (SCRIVOLA_POINTER)
    SCRIVOLA_PATTERN_FUNCTIONS (SCRIVOLA_POINTER)
#undef SCRIVOLA_POINTER
};

// The only table of pointers. Only openPango writes it, once, through loadPango's static; every
// forwarder below reads it afterwards.
PangoFunctions functions;

// Every forwarder reads through this. loadPango must have returned true before any of them runs,
// since the pointers are null until then.
const PangoFunctions& pango()
{
    return functions;
}

// Opens the libraries and finds every function; the reason when one is missing.
std::string openPango()
{
    // Pango reads its fonts with FreeType too.
    if (! loadFreeType())
        return "cannot load libfreetype.so.6";
    // Static, so the libraries stay open for the rest of the process, and the pointers found in
    // them stay valid after openPango returns.
    static LoadedLibraries libraries;
    // All six must open. When one does not, the reason comes from the loader and no function is
    // looked up.
    if (! libraries.open ({ "libglib-2.0.so.0", "libgobject-2.0.so.0", "libfontconfig.so.1", "libharfbuzz.so.0",
                            "libpango-1.0.so.0", "libpangoft2-1.0.so.0" }))
        return libraries.getError();
// Looks each name up by its spelling and casts the result to the field's type. It stops at the
// first name not found, with a reason that names it; fields set before that one keep their values,
// but loadPango still reports failure.
#define SCRIVOLA_FIND(name) \
    functions.name = reinterpret_cast<decltype (&::name)> (libraries.find (#name)); \
    if (functions.name == nullptr) \
        return "Pango has no function " #name;
    // The order of these three lists does not matter. Any missing function fails the load as a
    // whole.
    SCRIVOLA_PANGO_FUNCTIONS (SCRIVOLA_FIND)
    SCRIVOLA_HARFBUZZ_FUNCTIONS (SCRIVOLA_FIND)
    SCRIVOLA_PATTERN_FUNCTIONS (SCRIVOLA_FIND)
#undef SCRIVOLA_FIND
    return {};
}
}

// Loads on the first call only. Every later call gives the same answer and the same reason,
// whatever happened the first time.
bool loadPango (std::string& error)
{
    // A static local is initialised once, even when threads call at the same time. A failure is
    // therefore never retried: if libpango is missing at the first call, each later call returns
    // that same reason without looking again.
    static const std::string loadError = openPango();
    // Overwritten on success too, with the empty string, so the caller's earlier text never
    // survives.
    error = loadError;
    // The empty reason means every library opened and every function was found.
    return loadError.empty();
}

} // namespace scrivola

using scrivola::pango;

// These definitions supply the symbols that the headers declare, so the text layout links without
// Pango. Each one passes its arguments unchanged to the loaded function and returns its result.
void g_object_unref (gpointer object) { pango().g_object_unref (object); }
void g_free (gpointer mem) { pango().g_free (mem); }
PangoFontMap* pango_context_get_font_map (PangoContext* context) { return pango().pango_context_get_font_map (context); }
void pango_context_set_round_glyph_positions (PangoContext* context, gboolean round_positions) { pango().pango_context_set_round_glyph_positions (context, round_positions); }
void pango_font_description_free (PangoFontDescription* desc) { pango().pango_font_description_free (desc); }
PangoFontDescription* pango_font_description_from_string (const char* str) { return pango().pango_font_description_from_string (str); }
void pango_font_description_set_absolute_size (PangoFontDescription* desc, double size) { pango().pango_font_description_set_absolute_size (desc, size); }
hb_font_t* pango_font_get_hb_font (PangoFont* font) { return pango().pango_font_get_hb_font (font); }
PangoContext* pango_font_map_create_context (PangoFontMap* fontmap) { return pango().pango_font_map_create_context (fontmap); }
PangoFont* pango_font_map_load_font (PangoFontMap* fontmap, PangoContext* context, const PangoFontDescription* desc) { return pango().pango_font_map_load_font (fontmap, context, desc); }
FcPattern* pango_fc_font_get_pattern (PangoFcFont* font) { return pango().pango_fc_font_get_pattern (font); }
PangoFontMap* pango_ft2_font_map_new() { return pango().pango_ft2_font_map_new(); }
PangoLayoutLine* pango_layout_get_line_readonly (PangoLayout* layout, int line) { return pango().pango_layout_get_line_readonly (layout, line); }
void pango_layout_line_get_extents (PangoLayoutLine* line, PangoRectangle* ink_rect, PangoRectangle* logical_rect) { pango().pango_layout_line_get_extents (line, ink_rect, logical_rect); }
PangoLayout* pango_layout_new (PangoContext* context) { return pango().pango_layout_new (context); }
void pango_layout_set_font_description (PangoLayout* layout, const PangoFontDescription* desc) { pango().pango_layout_set_font_description (layout, desc); }
void pango_layout_set_text (PangoLayout* layout, const char* text, int length) { pango().pango_layout_set_text (layout, text, length); }
void pango_layout_set_single_paragraph_mode (PangoLayout* layout, gboolean setting) { pango().pango_layout_set_single_paragraph_mode (layout, setting); }

// HarfBuzz forwarders, the same way: draw callbacks and font metrics for the outlines of shaped
// glyphs.
hb_draw_funcs_t* hb_draw_funcs_create() { return pango().hb_draw_funcs_create(); }
void hb_draw_funcs_make_immutable (hb_draw_funcs_t* dfuncs) { pango().hb_draw_funcs_make_immutable (dfuncs); }
void hb_draw_funcs_set_close_path_func (hb_draw_funcs_t* dfuncs, hb_draw_close_path_func_t func, void* user_data, hb_destroy_func_t destroy) { pango().hb_draw_funcs_set_close_path_func (dfuncs, func, user_data, destroy); }
void hb_draw_funcs_set_cubic_to_func (hb_draw_funcs_t* dfuncs, hb_draw_cubic_to_func_t func, void* user_data, hb_destroy_func_t destroy) { pango().hb_draw_funcs_set_cubic_to_func (dfuncs, func, user_data, destroy); }
void hb_draw_funcs_set_line_to_func (hb_draw_funcs_t* dfuncs, hb_draw_line_to_func_t func, void* user_data, hb_destroy_func_t destroy) { pango().hb_draw_funcs_set_line_to_func (dfuncs, func, user_data, destroy); }
void hb_draw_funcs_set_move_to_func (hb_draw_funcs_t* dfuncs, hb_draw_move_to_func_t func, void* user_data, hb_destroy_func_t destroy) { pango().hb_draw_funcs_set_move_to_func (dfuncs, func, user_data, destroy); }
void hb_draw_funcs_set_quadratic_to_func (hb_draw_funcs_t* dfuncs, hb_draw_quadratic_to_func_t func, void* user_data, hb_destroy_func_t destroy) { pango().hb_draw_funcs_set_quadratic_to_func (dfuncs, func, user_data, destroy); }
unsigned int hb_face_get_upem (const hb_face_t* face) { return pango().hb_face_get_upem (face); }
hb_face_t* hb_face_reference (hb_face_t* face) { return pango().hb_face_reference (face); }
void hb_face_destroy (hb_face_t* face) { pango().hb_face_destroy (face); }
hb_font_t* hb_font_create (hb_face_t* face) { return pango().hb_font_create (face); }
void hb_font_destroy (hb_font_t* font) { pango().hb_font_destroy (font); }
hb_face_t* hb_font_get_face (hb_font_t* font) { return pango().hb_font_get_face (font); }
void hb_font_get_glyph_shape (hb_font_t* font, hb_codepoint_t glyph, hb_draw_funcs_t* dfuncs, void* draw_data) { pango().hb_font_get_glyph_shape (font, glyph, dfuncs, draw_data); }
hb_bool_t hb_font_get_h_extents (hb_font_t* font, hb_font_extents_t* extents) { return pango().hb_font_get_h_extents (font, extents); }

// The fontconfig forwarders also go through the Pango table, so the vector writers can use them
// only after loadPango has succeeded.
FcBool FcPatternAddInteger (FcPattern* p, const char* object, int i) { return pango().FcPatternAddInteger (p, object, i); }
FcResult FcPatternGetString (const FcPattern* p, const char* object, int n, FcChar8** s) { return pango().FcPatternGetString (p, object, n, s); }
FcResult FcPatternGetInteger (const FcPattern* p, const char* object, int n, int* i) { return pango().FcPatternGetInteger (p, object, n, i); }
