// The FreeType functions that JUCE's fonts and the PDF writer call, forwarding to
// the library opened on the first call, so that a program which draws no text
// starts without loading FreeType. JUCE's graphics module calls these from its
// own library (scrivola_juce_graphics in CMakeLists.txt), so this file is compiled
// into that library, not into the platform layer's.
#include "platform/LoadedLibraries.h"

#include <ft2build.h>
#include FT_FREETYPE_H

namespace scrivola
{

namespace
{
#define SCRIVOLA_FREETYPE_FUNCTIONS(X) \
    X (FT_Done_Face) X (FT_Done_FreeType) X (FT_Get_Char_Index) X (FT_Get_First_Char) X (FT_Get_Kerning) \
    X (FT_Get_Next_Char) X (FT_Init_FreeType) X (FT_Load_Glyph) X (FT_New_Face) X (FT_New_Memory_Face) \
    X (FT_Select_Charmap) X (FT_Set_Charmap)

struct FreeTypeFunctions
{
#define SCRIVOLA_POINTER(name) decltype (&::name) name = nullptr;
    SCRIVOLA_FREETYPE_FUNCTIONS (SCRIVOLA_POINTER)
#undef SCRIVOLA_POINTER
};

FreeTypeFunctions functions;

bool openFreeType()
{
    static LoadedLibraries library;
    if (! library.open ({ "libfreetype.so.6" }))
        return false;
#define SCRIVOLA_FIND(name) \
    functions.name = reinterpret_cast<decltype (&::name)> (library.find (#name)); \
    if (functions.name == nullptr) \
        return false;
    SCRIVOLA_FREETYPE_FUNCTIONS (SCRIVOLA_FIND)
#undef SCRIVOLA_FIND
    return true;
}

// Every other function takes a library or a face that FT_Init_FreeType made, so
// only that one can be the first call, and it loads the library.
const FreeTypeFunctions& freeType()
{
    return functions;
}
}

bool loadFreeType()
{
    static const bool loaded = openFreeType();
    return loaded;
}

} // namespace scrivola

using scrivola::freeType;

FT_Error FT_Init_FreeType (FT_Library* library)
{
    if (! scrivola::loadFreeType())
        return FT_Err_Cannot_Open_Resource;
    return freeType().FT_Init_FreeType (library);
}

FT_Error FT_Done_FreeType (FT_Library library) { return freeType().FT_Done_FreeType (library); }
FT_Error FT_New_Face (FT_Library library, const char* filepathname, FT_Long face_index, FT_Face* aface) { return freeType().FT_New_Face (library, filepathname, face_index, aface); }
FT_Error FT_New_Memory_Face (FT_Library library, const FT_Byte* file_base, FT_Long file_size, FT_Long face_index, FT_Face* aface) { return freeType().FT_New_Memory_Face (library, file_base, file_size, face_index, aface); }
FT_Error FT_Done_Face (FT_Face face) { return freeType().FT_Done_Face (face); }
FT_Error FT_Load_Glyph (FT_Face face, FT_UInt glyph_index, FT_Int32 load_flags) { return freeType().FT_Load_Glyph (face, glyph_index, load_flags); }
FT_UInt FT_Get_Char_Index (FT_Face face, FT_ULong charcode) { return freeType().FT_Get_Char_Index (face, charcode); }
FT_ULong FT_Get_First_Char (FT_Face face, FT_UInt* agindex) { return freeType().FT_Get_First_Char (face, agindex); }
FT_ULong FT_Get_Next_Char (FT_Face face, FT_ULong char_code, FT_UInt* agindex) { return freeType().FT_Get_Next_Char (face, char_code, agindex); }
FT_Error FT_Get_Kerning (FT_Face face, FT_UInt left_glyph, FT_UInt right_glyph, FT_UInt kern_mode, FT_Vector* akerning) { return freeType().FT_Get_Kerning (face, left_glyph, right_glyph, kern_mode, akerning); }
FT_Error FT_Select_Charmap (FT_Face face, FT_Encoding encoding) { return freeType().FT_Select_Charmap (face, encoding); }
FT_Error FT_Set_Charmap (FT_Face face, FT_CharMap charmap) { return freeType().FT_Set_Charmap (face, charmap); }
