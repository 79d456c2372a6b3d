// The SVG and PDF writers of a VectorDrawing. SVG is written here directly, as
// cairo's SVG surface draws text as shapes and would lose the real text; PDF with
// text is written by cairo, with the fonts embedded through FreeType and
// fontconfig, and PDF with outlines, which needs no font, directly. An SVG finds
// its fonts' files through fontconfig too, so both writers open these libraries
// first (loadCairo).
#include "platform/TextLayout.h"
#include "platform/VectorRecording.h"
#include "platform/LoadedLibraries.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace scrivola
{

namespace
{
    /** Outlines in SVG and PDF files are written at this height, in whole and tenth units. */
    constexpr double outlineUnits = 1000.0;

    /** Marks placed farther out than this are far off the page: they are left out. */
    constexpr double farOffPage = 1.0e9;

    /** A font of the drawing, found again by fontconfig for its file. */
    struct FontFile
    {
        ~FontFile()
        {
            if (face != nullptr)
                cairo_font_face_destroy (face);
        }

        std::string family;
        double emPerHeight = 1.0; // the em size of a glyph drawn at height 1
        cairo_font_face_t* face = nullptr;
        std::map<juce::juce_wchar, unsigned long> glyphIndices; // of the characters drawn
    };

    /** JUCE's glyphs at height 1 are the font's units over ascent plus descent; text
        sizes in files are ems. FreeType tells both for the font file fontconfig finds
        for the typeface's family and style, the file JUCE draws with. */
    void findFontFile (const juce::Font& font, const std::set<juce::juce_wchar>& characters, FontFile& file)
    {
        const auto typeface = font.getTypefacePtr();
        file.family = typeface->getName().toStdString();

        auto* pattern = FcPatternCreate();
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (file.family.c_str()));
        FcPatternAddString (pattern, FC_STYLE, reinterpret_cast<const FcChar8*> (typeface->getStyle().toRawUTF8()));
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        FcResult result = FcResultNoMatch;
        auto* match = FcFontMatch (nullptr, pattern, &result);
        FcPatternDestroy (pattern);
        if (match == nullptr)
            return;

        file.face = cairo_ft_font_face_create_for_pattern (match);
        FcPatternDestroy (match);

        cairo_matrix_t unit;
        cairo_matrix_init_identity (&unit);
        auto* options = cairo_font_options_create();
        auto* scaled = cairo_scaled_font_create (file.face, &unit, &unit, options);
        if (auto* ft = cairo_ft_scaled_font_lock_face (scaled))
        {
            if (ft->ascender > ft->descender)
                file.emPerHeight = static_cast<double> (ft->units_per_EM) / (ft->ascender - ft->descender);
            for (const auto character : characters)
                file.glyphIndices[character] = FT_Get_Char_Index (ft, static_cast<FT_ULong> (character));
            cairo_ft_scaled_font_unlock_face (scaled);
        }
        cairo_scaled_font_destroy (scaled);
        cairo_font_options_destroy (options);
    }

    /** Shaped text names its font file, and its glyphs are the file's glyph indices, at a height of one em. */
    void openShapedFontFile (const ShapedTypeface& typeface, FontFile& file)
    {
        auto* pattern = FcPatternCreate();
        FcPatternAddString (pattern, FC_FILE, reinterpret_cast<const FcChar8*> (typeface.getFile().c_str()));
        FcPatternAddInteger (pattern, FC_INDEX, typeface.getFaceIndex());
        file.face = cairo_ft_font_face_create_for_pattern (pattern);
        FcPatternDestroy (pattern);
        file.family = typeface.getFamily();
        file.emPerHeight = 1.0;
    }

    std::vector<std::unique_ptr<FontFile>> findFontFiles (const VectorDrawing::Recording& recording)
    {
        std::vector<std::set<juce::juce_wchar>> characters (recording.fonts.size());
        for (const auto& mark : recording.marks)
            if (mark.kind == VectorMark::Kind::glyph)
                characters[mark.font].insert (mark.character);

        std::vector<std::unique_ptr<FontFile>> files;
        for (size_t i = 0; i < recording.fonts.size(); ++i)
        {
            files.push_back (std::make_unique<FontFile>());
            if (const auto* shaped = dynamic_cast<const ShapedTypeface*> (recording.fonts[i].getTypefacePtr().get()))
                openShapedFontFile (*shaped, *files.back());
            else
                findFontFile (recording.fonts[i], characters[i], *files.back());
        }
        return files;
    }

    /** Whether a mark can be placed: finite, invertible and not far off the page. */
    bool isPlaceable (const juce::AffineTransform& t)
    {
        const auto determinant = t.getDeterminant();
        return std::isfinite (determinant) && std::abs (determinant) > 1.0e-12
               && std::isfinite (t.mat00) && std::isfinite (t.mat01) && std::isfinite (t.mat10) && std::isfinite (t.mat11)
               && std::abs (t.mat02) < farOffPage && std::abs (t.mat12) < farOffPage;
    }

    /** The uniform scale in a glyph's transform: its size on the page. */
    double scaleOf (const juce::AffineTransform& t)
    {
        return std::sqrt (std::abs (static_cast<double> (t.getDeterminant())));
    }

    const juce::Path& outlineOf (const juce::Font& font, juce::juce_wchar character,
                                 std::map<juce::juce_wchar, juce::Path>& outlines)
    {
        auto [entry, isNew] = outlines.try_emplace (character);
        if (isNew)
            font.getTypefacePtr()->getOutlineForGlyph (static_cast<int> (character), entry->second);
        return entry->second;
    }

    //==============================================================================
    // SVG

    /** Text that grows by appending; numbers in their shortest fixed form. */
    class SvgText
    {
    public:
        SvgText& operator<< (const char* text) { content += text; return *this; }
        SvgText& operator<< (const std::string& text) { content += text; return *this; }

        void fixed (double value, int decimals)
        {
            char buffer[64];
            auto length = std::snprintf (buffer, sizeof (buffer), "%.*f", decimals, value);
            if (std::memchr (buffer, '.', static_cast<size_t> (length)) != nullptr)
            {
                while (buffer[length - 1] == '0')
                    --length;
                if (buffer[length - 1] == '.')
                    --length;
            }
            if (length == 2 && buffer[0] == '-' && buffer[1] == '0')
                content += '0';
            else
                content.append (buffer, static_cast<size_t> (length));
        }

        void general (double value)
        {
            char buffer[32];
            content.append (buffer, static_cast<size_t> (std::snprintf (buffer, sizeof (buffer), "%.6g", value)));
        }

        void matrix (const juce::AffineTransform& t, double linearScale = 1.0)
        {
            content += " transform=\"matrix(";
            general (t.mat00 * linearScale); content += ' ';
            general (t.mat10 * linearScale); content += ' ';
            general (t.mat01 * linearScale); content += ' ';
            general (t.mat11 * linearScale); content += ' ';
            fixed (t.mat02, 2); content += ' ';
            fixed (t.mat12, 2); content += ")\"";
        }

        void fill (juce::Colour colour)
        {
            content += " fill=\"#" + colour.toDisplayString (false).toLowerCase().toStdString() + "\"";
            if (colour.getAlpha() < 255)
            {
                content += " fill-opacity=\"";
                fixed (colour.getFloatAlpha(), 3);
                content += '"';
            }
        }

        void pathData (const juce::Path& path, double scale, int decimals)
        {
            const auto point = [&] (float x, float y)
            {
                fixed (x * scale, decimals);
                content += ' ';
                fixed (y * scale, decimals);
            };

            for (juce::Path::Iterator i (path); i.next();)
            {
                switch (i.elementType)
                {
                    case juce::Path::Iterator::startNewSubPath: content += 'M'; point (i.x1, i.y1); break;
                    case juce::Path::Iterator::lineTo:          content += 'L'; point (i.x1, i.y1); break;
                    case juce::Path::Iterator::quadraticTo:     content += 'Q'; point (i.x1, i.y1); content += ' '; point (i.x2, i.y2); break;
                    case juce::Path::Iterator::cubicTo:
                        content += 'C'; point (i.x1, i.y1); content += ' '; point (i.x2, i.y2); content += ' '; point (i.x3, i.y3);
                        break;
                    case juce::Path::Iterator::closePath:       content += 'Z'; break;
                }
            }
        }

        /** A character as XML text; false for those XML cannot hold. */
        bool character (juce::juce_wchar c)
        {
            switch (c)
            {
                case '<': content += "&lt;"; return true;
                case '>': content += "&gt;"; return true;
                case '&': content += "&amp;"; return true;
                default: break;
            }
            if (c < 0x20 || (c >= 0xd800 && c <= 0xdfff) || c == 0xfffe || c == 0xffff || c > 0x10ffff)
                return false;

            char buffer[8];
            const auto length = juce::CharPointer_UTF8::getBytesRequiredFor (c);
            juce::CharPointer_UTF8 (buffer).write (c);
            content.append (buffer, length);
            return true;
        }

        /** Characters as XML text; false for none, or any that XML cannot hold. */
        bool text (const std::string& utf8)
        {
            const auto before = content.size();
            for (auto c = juce::CharPointer_UTF8 (utf8.c_str()); ! c.isEmpty();)
                if (! character (c.getAndAdvance()))
                {
                    content.resize (before);
                    return false;
                }
            return ! utf8.empty();
        }

        std::string content;
    };

    std::string attributeText (const std::string& text)
    {
        return juce::String (text).replace ("&", "&amp;").replace ("\"", "&quot;").replace ("<", "&lt;").toStdString();
    }
}

juce::Result writeSvg (const VectorDrawing::Recording& recording, GlyphStyle glyphs, juce::OutputStream& out)
{
    if (std::string reason; ! loadCairo (reason))
        return juce::Result::fail (reason);

    const auto fontFiles = findFontFiles (recording);

    SvgText svg;
    svg.content.reserve (256 + recording.marks.size() * 120);
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" version=\"1.1\""
        << " width=\"" << std::to_string (recording.width) << "\" height=\"" << std::to_string (recording.height) << "\""
        << " viewBox=\"0 0 " << std::to_string (recording.width) << " " << std::to_string (recording.height) << "\">\n";

    // Outlines: each glyph's shape once, used wherever the glyph stands.
    const auto outlineId = [] (const VectorMark& mark)
    {
        return "g" + std::to_string (mark.font) + "-" + std::to_string (mark.character);
    };
    if (glyphs == GlyphStyle::outlines)
    {
        std::vector<std::map<juce::juce_wchar, juce::Path>> outlines (recording.fonts.size());
        svg << "<defs>\n";
        for (const auto& mark : recording.marks)
        {
            if (mark.kind != VectorMark::Kind::glyph || outlines[mark.font].count (mark.character) > 0)
                continue;
            svg << "<path id=\"" << outlineId (mark) << "\" d=\"";
            svg.pathData (outlineOf (recording.fonts[mark.font], mark.character, outlines[mark.font]), outlineUnits, 1);
            svg << "\"/>\n";
        }
        svg << "</defs>\n";
    }

    // Marks of one colour and font share a group, which holds both.
    bool groupOpen = false;
    juce::Colour groupColour;
    size_t groupFont = 0;
    bool groupHasFont = false;

    for (const auto& mark : recording.marks)
    {
        if (! isPlaceable (mark.transform))
            continue;

        const bool isText = mark.kind == VectorMark::Kind::glyph && glyphs == GlyphStyle::text;
        if (! groupOpen || mark.colour != groupColour || isText != groupHasFont || (isText && mark.font != groupFont))
        {
            if (groupOpen)
                svg << "</g>\n";
            svg << "<g";
            svg.fill (mark.colour);
            if (isText)
                svg << " font-family=\"'" << attributeText (fontFiles[mark.font]->family) << "', monospace\"";
            svg << ">\n";
            groupOpen = true;
            groupColour = mark.colour;
            groupFont = mark.font;
            groupHasFont = isText;
        }

        switch (mark.kind)
        {
            case VectorMark::Kind::rectangle:
                svg << "<rect x=\"";
                svg.fixed (mark.rectangle.getX(), 3);
                svg << "\" y=\"";
                svg.fixed (mark.rectangle.getY(), 3);
                svg << "\" width=\"";
                svg.fixed (mark.rectangle.getWidth(), 3);
                svg << "\" height=\"";
                svg.fixed (mark.rectangle.getHeight(), 3);
                svg << "\"";
                if (! mark.transform.isIdentity())
                    svg.matrix (mark.transform);
                svg << "/>\n";
                break;

            case VectorMark::Kind::path:
                svg << "<path d=\"";
                svg.pathData (*mark.path, 1.0, 3);
                svg << "\"";
                if (! mark.path->isUsingNonZeroWinding())
                    svg << " fill-rule=\"evenodd\"";
                if (! mark.transform.isIdentity())
                    svg.matrix (mark.transform);
                svg << "/>\n";
                break;

            case VectorMark::Kind::glyph:
                if (glyphs == GlyphStyle::outlines)
                {
                    svg << "<use xlink:href=\"#" << outlineId (mark) << "\"";
                    svg.matrix (mark.transform, 1.0 / outlineUnits);
                    svg << "/>\n";
                }
                else
                {
                    // The size goes into the font size and the transform keeps only the turn,
                    // so that renderers choose the glyphs' detail for their real size.
                    const auto scale = scaleOf (mark.transform);
                    const auto before = svg.content.size();
                    svg << "<text";
                    svg.matrix (mark.transform, 1.0 / scale);
                    svg << " font-size=\"";
                    svg.fixed (scale * fontFiles[mark.font]->emPerHeight, 3);
                    svg << "\">";
                    if (mark.shaped ? svg.text (mark.text) : svg.character (mark.character))
                        svg << "</text>\n";
                    else
                        svg.content.resize (before);
                }
                break;
        }
    }

    if (groupOpen)
        svg << "</g>\n";
    svg << "</svg>\n";

    if (! out.write (svg.content.data(), svg.content.size()))
        return juce::Result::fail ("the write failed");
    return juce::Result::ok();
}

//==============================================================================
// PDF

namespace
{
    cairo_status_t writeToStream (void* closure, const unsigned char* data, unsigned int length)
    {
        return static_cast<juce::OutputStream*> (closure)->write (data, length) ? CAIRO_STATUS_SUCCESS
                                                                               : CAIRO_STATUS_WRITE_ERROR;
    }

    /** Applies the transform after the page's own scale of pixels to points. */
    void applyTransform (cairo_t* cr, const juce::AffineTransform& t, double linearScale = 1.0)
    {
        cairo_matrix_t matrix;
        cairo_matrix_init (&matrix, t.mat00 * linearScale, t.mat10 * linearScale, t.mat01 * linearScale,
                           t.mat11 * linearScale, t.mat02, t.mat12);
        cairo_transform (cr, &matrix);
    }

    void appendPath (cairo_t* cr, const juce::Path& path)
    {
        double lastX = 0, lastY = 0, startX = 0, startY = 0;
        for (juce::Path::Iterator i (path); i.next();)
        {
            switch (i.elementType)
            {
                case juce::Path::Iterator::startNewSubPath:
                    cairo_move_to (cr, i.x1, i.y1);
                    lastX = startX = i.x1;
                    lastY = startY = i.y1;
                    break;
                case juce::Path::Iterator::lineTo:          cairo_line_to (cr, i.x1, i.y1); lastX = i.x1; lastY = i.y1; break;
                case juce::Path::Iterator::quadraticTo:
                {
                    // A quadratic curve is the cubic whose controls lie two thirds towards its control point.
                    const double c1x = lastX + 2.0 / 3.0 * (i.x1 - lastX), c1y = lastY + 2.0 / 3.0 * (i.y1 - lastY);
                    const double c2x = i.x2 + 2.0 / 3.0 * (i.x1 - i.x2), c2y = i.y2 + 2.0 / 3.0 * (i.y1 - i.y2);
                    cairo_curve_to (cr, c1x, c1y, c2x, c2y, i.x2, i.y2);
                    lastX = i.x2;
                    lastY = i.y2;
                    break;
                }
                case juce::Path::Iterator::cubicTo:
                    cairo_curve_to (cr, i.x1, i.y1, i.x2, i.y2, i.x3, i.y3);
                    lastX = i.x3;
                    lastY = i.y3;
                    break;
                case juce::Path::Iterator::closePath:
                    cairo_close_path (cr);
                    lastX = startX;
                    lastY = startY;
                    break;
            }
        }
    }

    void fillPath (cairo_t* cr, const juce::Path& path, const juce::AffineTransform& transform)
    {
        cairo_save (cr);
        applyTransform (cr, transform);
        cairo_new_path (cr);
        appendPath (cr, path);
        cairo_set_fill_rule (cr, path.isUsingNonZeroWinding() ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_restore (cr); // the path stays, in page coordinates
        cairo_fill (cr);
    }

    /** Whether the mark is a further glyph of the shaped cluster that the first mark starts. */
    bool continuesCluster (const VectorMark& first, const VectorMark& mark)
    {
        return mark.kind == VectorMark::Kind::glyph && mark.shaped && mark.text.empty()
               && mark.font == first.font && mark.colour == first.colour;
    }

    /** A shaped cluster: its glyphs by their indices, shown with the characters they
        stand for, so that a reader finds the text in its logical order. */
    void showShapedCluster (cairo_t* cr, const VectorMark* marks, size_t count, const FontFile& font)
    {
        const auto& first = marks[0];
        if (font.face == nullptr)
            return;

        // The glyphs in the first glyph's space, one unit a pixel of the page.
        const auto scale = scaleOf (first.transform);
        const auto& t = first.transform;
        const auto toGlyphSpace = juce::AffineTransform ((float) (t.mat00 / scale), (float) (t.mat01 / scale), t.mat02,
                                                         (float) (t.mat10 / scale), (float) (t.mat11 / scale), t.mat12).inverted();
        std::vector<cairo_glyph_t> glyphs;
        for (size_t i = 0; i < count; ++i)
        {
            auto origin = juce::Point<float> (marks[i].transform.mat02, marks[i].transform.mat12).transformedBy (toGlyphSpace);
            glyphs.push_back ({ static_cast<unsigned long> (marks[i].character), origin.x, origin.y });
        }
        cairo_text_cluster_t cluster { static_cast<int> (first.text.size()), static_cast<int> (glyphs.size()) };

        cairo_save (cr);
        applyTransform (cr, first.transform, 1.0 / scale);
        cairo_set_font_face (cr, font.face);
        cairo_set_font_size (cr, scale);
        if (first.text.empty())
            cairo_show_text_glyphs (cr, nullptr, 0, glyphs.data(), (int) glyphs.size(), nullptr, 0, cairo_text_cluster_flags_t {});
        else
            cairo_show_text_glyphs (cr, first.text.data(), static_cast<int> (first.text.size()), glyphs.data(), (int) glyphs.size(),
                                    &cluster, 1, cairo_text_cluster_flags_t {});
        cairo_restore (cr);
    }

    void showGlyph (cairo_t* cr, const VectorMark& mark, const FontFile& font)
    {
        const auto index = font.glyphIndices.find (mark.character);
        if (font.face == nullptr || index == font.glyphIndices.end() || index->second == 0)
            return; // the file's font lacks it: nothing to show that a reader could find

        char utf8[8];
        const auto length = juce::CharPointer_UTF8::getBytesRequiredFor (mark.character);
        juce::CharPointer_UTF8 (utf8).write (mark.character);

        const auto scale = scaleOf (mark.transform);
        cairo_glyph_t glyph { index->second, 0.0, 0.0 };
        cairo_text_cluster_t cluster { static_cast<int> (length), 1 };

        cairo_save (cr);
        applyTransform (cr, mark.transform, 1.0 / scale);
        cairo_set_font_face (cr, font.face);
        cairo_set_font_size (cr, scale * font.emPerHeight);
        cairo_show_text_glyphs (cr, utf8, static_cast<int> (length), &glyph, 1, &cluster, 1, cairo_text_cluster_flags_t {});
        cairo_restore (cr);
    }
}

//==============================================================================
// PDF with outlines, written here directly: a form for each glyph's outline and,
// for each glyph drawn, one placing of it, one line of the page's content.
// Through cairo each placing would be an operation of its own, recorded, analysed
// and written again, at several times the cost of the PNG export.

namespace
{
    /** Text of a PDF content stream: operators and numbers in their shortest fixed form. */
    class PdfContent
    {
    public:
        PdfContent& operator<< (const char* text) { content += text; return *this; }
        PdfContent& operator<< (const std::string& text) { content += text; return *this; }

        /** A number and a space. PDF has no exponents, so the form is always fixed. */
        PdfContent& number (double value, int decimals)
        {
            // Room for the digits of the largest double and the decimals.
            char buffer[std::numeric_limits<double>::max_exponent10 + 32];
            auto end = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, decimals).ptr;
            if (decimals > 0)
            {
                while (end[-1] == '0')
                    --end;
                if (end[-1] == '.')
                    --end;
            }
            if (end - buffer == 2 && buffer[0] == '-' && buffer[1] == '0')
                content += '0';
            else
                content.append (buffer, end);
            content += ' ';
            return *this;
        }

        /** The transform as the operands of cm: its linear part finely, its offset to a thousandth. */
        PdfContent& matrix (const juce::AffineTransform& t)
        {
            return number (t.mat00, 6).number (t.mat10, 6).number (t.mat01, 6).number (t.mat11, 6)
                       .number (t.mat02, 3).number (t.mat12, 3);
        }

        /** The path's operators and its fill, in units of scale. */
        void fill (const juce::Path& path, double scale, int decimals)
        {
            double lastX = 0, lastY = 0, startX = 0, startY = 0;
            const auto point = [&] (double x, double y) { number (x * scale, decimals).number (y * scale, decimals); };
            for (juce::Path::Iterator i (path); i.next();)
            {
                switch (i.elementType)
                {
                    case juce::Path::Iterator::startNewSubPath:
                        point (i.x1, i.y1);
                        content += "m ";
                        lastX = startX = i.x1;
                        lastY = startY = i.y1;
                        break;
                    case juce::Path::Iterator::lineTo:
                        point (i.x1, i.y1);
                        content += "l ";
                        lastX = i.x1;
                        lastY = i.y1;
                        break;
                    case juce::Path::Iterator::quadraticTo:
                        // A quadratic curve is the cubic whose controls lie two thirds towards its control point.
                        point (lastX + 2.0 / 3.0 * (i.x1 - lastX), lastY + 2.0 / 3.0 * (i.y1 - lastY));
                        point (i.x2 + 2.0 / 3.0 * (i.x1 - i.x2), i.y2 + 2.0 / 3.0 * (i.y1 - i.y2));
                        point (i.x2, i.y2);
                        content += "c ";
                        lastX = i.x2;
                        lastY = i.y2;
                        break;
                    case juce::Path::Iterator::cubicTo:
                        point (i.x1, i.y1);
                        point (i.x2, i.y2);
                        point (i.x3, i.y3);
                        content += "c ";
                        lastX = i.x3;
                        lastY = i.y3;
                        break;
                    case juce::Path::Iterator::closePath:
                        content += "h ";
                        lastX = startX;
                        lastY = startY;
                        break;
                }
            }
            content += path.isUsingNonZeroWinding() ? "f" : "f*";
        }

        std::string content;
    };

    /** A stream's data compressed for /FlateDecode, at zlib's quickest level: page
        contents are mostly numbers, which the quickest level shrinks nearly as well.
        The data may come a piece at a time, so that a large page never holds all of
        its text at once. */
    class Deflated
    {
    public:
        /** Compresses the text once it has grown to a piece, and empties it. */
        void takePiece (std::string& text)
        {
            if (text.size() >= pieceSize)
                take (text);
        }

        /** Compresses all of the text, and empties it. */
        void take (std::string& text)
        {
            zlib->write (text.data(), text.size());
            text.clear();
        }

        /** The compressed data of everything taken. */
        std::string finish()
        {
            zlib.reset();
            return { static_cast<const char*> (compressed.getData()), compressed.getDataSize() };
        }

        // Pieces small enough to stay in the processor's cache between writing and compressing.
        static constexpr size_t pieceSize = 1 << 16;

    private:
        juce::MemoryOutputStream compressed;
        std::unique_ptr<juce::GZIPCompressorOutputStream> zlib = std::make_unique<juce::GZIPCompressorOutputStream> (compressed, 1);
    };

    /** A PDF file of numbered objects, with the table of where each starts. */
    class PdfObjects
    {
    public:
        PdfObjects() { text = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"; }

        void object (int number, const std::string& dictionary)
        {
            begin (number);
            text += dictionary + "\nendobj\n";
        }

        void stream (int number, const std::string& entries, std::string data)
        {
            Deflated deflated;
            deflated.take (data);
            deflatedStream (number, entries, deflated.finish());
        }

        void deflatedStream (int number, const std::string& entries, const std::string& compressed)
        {
            begin (number);
            text += "<< " + entries + " /Filter /FlateDecode /Length " + std::to_string (compressed.size()) + " >>\nstream\n";
            text += compressed;
            text += "\nendstream\nendobj\n";
        }

        /** The cross-reference table and the trailer, after the last object. */
        const std::string& finish (int root, int info)
        {
            const auto tableStart = text.size();
            text += "xref\n0 " + std::to_string (offsets.size() + 1) + "\n0000000000 65535 f \n";
            for (const auto offset : offsets)
            {
                char entry[24];
                std::snprintf (entry, sizeof (entry), "%010zu 00000 n \n", offset);
                text += entry;
            }
            text += "trailer\n<< /Size " + std::to_string (offsets.size() + 1) + " /Root " + std::to_string (root)
                  + " 0 R /Info " + std::to_string (info) + " 0 R >>\nstartxref\n" + std::to_string (tableStart) + "\n%%EOF\n";
            return text;
        }

    private:
        void begin (int number)
        {
            // Objects are numbered 1, 2, ... in the order they are written.
            jassert (number == static_cast<int> (offsets.size()) + 1);
            juce::ignoreUnused (number);
            offsets.push_back (text.size());
            text += std::to_string (number) + " 0 obj\n";
        }

        std::string text;
        std::vector<size_t> offsets;
    };

    juce::Result writePdfOutlines (const VectorDrawing::Recording& recording, juce::OutputStream& out)
    {
        std::vector<std::map<juce::juce_wchar, juce::Path>> outlines (recording.fonts.size());
        std::map<std::pair<size_t, juce::juce_wchar>, size_t> formOf; // by font and character
        std::vector<const juce::Path*> forms;
        std::map<juce::uint8, size_t> opacityOf; // the graphics state of each alpha
        juce::Colour colour = juce::Colours::black;

        PdfContent page;
        Deflated pageData;
        page.content.reserve (2 * Deflated::pieceSize);
        const auto scale = pdfPointsPerPixel (recording.width, recording.height);
        page.number (scale, 6).number (0, 0).number (0, 0).number (-scale, 6).number (0, 0).number (recording.height * scale, 3)
            << "cm\n"; // pixels to points, y downwards, as drawn

        for (const auto& mark : recording.marks)
        {
            pageData.takePiece (page.content);

            if (! isPlaceable (mark.transform))
                continue;

            const juce::Path* outline = nullptr;
            if (mark.kind == VectorMark::Kind::glyph)
            {
                outline = &outlineOf (recording.fonts[mark.font], mark.character, outlines[mark.font]);
                if (outline->isEmpty())
                    continue;
            }

            if (mark.colour.getARGB() != colour.getARGB())
            {
                if (mark.colour.getAlpha() != colour.getAlpha())
                {
                    const auto [entry, isNew] = opacityOf.try_emplace (mark.colour.getAlpha(), opacityOf.size());
                    page << "/A" << std::to_string (entry->second) << " gs ";
                }
                page.number (mark.colour.getFloatRed(), 3).number (mark.colour.getFloatGreen(), 3).number (mark.colour.getFloatBlue(), 3);
                page << "rg\n";
                colour = mark.colour;
            }

            page << "q ";
            page.matrix (mark.transform) << "cm ";
            switch (mark.kind)
            {
                case VectorMark::Kind::rectangle:
                    page.number (mark.rectangle.getX(), 3).number (mark.rectangle.getY(), 3)
                        .number (mark.rectangle.getWidth(), 3).number (mark.rectangle.getHeight(), 3) << "re f";
                    break;
                case VectorMark::Kind::path:
                    page.fill (*mark.path, 1.0, 3);
                    break;
                case VectorMark::Kind::glyph:
                {
                    const auto [entry, isNew] = formOf.try_emplace ({ mark.font, mark.character }, forms.size());
                    if (isNew)
                        forms.push_back (outline);
                    page << "/G" << std::to_string (entry->second) << " Do";
                    break;
                }
            }
            page << " Q\n";
        }

        // Objects: the catalogue, the page tree, the page, its content, the information, then the forms.
        constexpr int catalogue = 1, pageTree = 2, pageObject = 3, contentObject = 4, information = 5, firstForm = 6;
        std::string resources = "/XObject <<";
        for (size_t i = 0; i < forms.size(); ++i)
            resources += " /G" + std::to_string (i) + " " + std::to_string (firstForm + static_cast<int> (i)) + " 0 R";
        resources += " >> /ExtGState <<";
        for (const auto& [alpha, number] : opacityOf)
        {
            PdfContent opacity;
            opacity.number (alpha / 255.0, 3);
            resources += " /A" + std::to_string (number) + " << /ca " + opacity.content + ">>";
        }
        resources += " >>";

        PdfObjects file;
        file.object (catalogue, "<< /Type /Catalog /Pages 2 0 R >>");
        file.object (pageTree, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
        PdfContent pageSize;
        pageSize.number (recording.width * scale, 3).number (recording.height * scale, 3);
        file.object (pageObject, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + pageSize.content + "] /Resources << " + resources
                                     + " >> /Contents 4 0 R >>");
        pageData.take (page.content);
        file.deflatedStream (contentObject, "", pageData.finish());
        file.object (information, "<< /Creator (Scrivola) /Producer (Scrivola) >>");

        // Each form holds its outline at outlineUnits; its matrix brings it back to height 1.
        PdfContent toUnits;
        toUnits.number (1.0 / outlineUnits, 6).number (0, 0).number (0, 0).number (1.0 / outlineUnits, 6).number (0, 0).number (0, 0);
        for (size_t i = 0; i < forms.size(); ++i)
        {
            const auto bounds = forms[i]->getBounds().expanded (0.01f);
            PdfContent box, outline;
            box.number (bounds.getX() * outlineUnits, 1).number (bounds.getY() * outlineUnits, 1)
               .number (bounds.getRight() * outlineUnits, 1).number (bounds.getBottom() * outlineUnits, 1);
            outline.fill (*forms[i], outlineUnits, 1);
            file.stream (firstForm + static_cast<int> (i),
                         "/Type /XObject /Subtype /Form /BBox [" + box.content + "] /Matrix [" + toUnits.content + "]",
                         outline.content);
        }

        const auto& text = file.finish (catalogue, information);
        if (! out.write (text.data(), text.size()))
            return juce::Result::fail ("the write failed");
        return juce::Result::ok();
    }
}

juce::Result writePdf (const VectorDrawing::Recording& recording, GlyphStyle glyphs, juce::OutputStream& out)
{
    if (glyphs == GlyphStyle::outlines)
        return writePdfOutlines (recording, out);

    if (std::string reason; ! loadCairo (reason))
        return juce::Result::fail (reason);

    const auto fontFiles = findFontFiles (recording);

    const auto scale = pdfPointsPerPixel (recording.width, recording.height);
    auto* surface = cairo_pdf_surface_create_for_stream (writeToStream, &out, recording.width * scale, recording.height * scale);
    cairo_pdf_surface_set_metadata (surface, CAIRO_PDF_METADATA_CREATOR, "Scrivola");
    if (! recording.pdfKeywords.empty())
        cairo_pdf_surface_set_metadata (surface, CAIRO_PDF_METADATA_KEYWORDS, recording.pdfKeywords.c_str());
    auto* cr = cairo_create (surface);
    cairo_scale (cr, scale, scale);

    for (size_t i = 0; i < recording.marks.size(); ++i)
    {
        const auto& mark = recording.marks[i];
        if (! isPlaceable (mark.transform))
            continue;

        const auto colour = mark.colour;
        cairo_set_source_rgba (cr, colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), colour.getFloatAlpha());

        switch (mark.kind)
        {
            case VectorMark::Kind::rectangle:
            {
                juce::Path path;
                path.addRectangle (mark.rectangle);
                fillPath (cr, path, mark.transform);
                break;
            }
            case VectorMark::Kind::path:
                fillPath (cr, *mark.path, mark.transform);
                break;
            case VectorMark::Kind::glyph:
                if (mark.shaped)
                {
                    // The marks of a cluster follow one another, its characters on the first.
                    std::vector<VectorMark> cluster { mark };
                    while (i + 1 < recording.marks.size() && continuesCluster (mark, recording.marks[i + 1]))
                        cluster.push_back (recording.marks[++i]);
                    showShapedCluster (cr, cluster.data(), cluster.size(), *fontFiles[mark.font]);
                }
                else
                {
                    showGlyph (cr, mark, *fontFiles[mark.font]);
                }
                break;
        }
    }

    const auto drawingStatus = cairo_status (cr);
    cairo_destroy (cr);
    cairo_surface_finish (surface);
    const auto surfaceStatus = cairo_surface_status (surface);
    cairo_surface_destroy (surface);

    const auto status = drawingStatus != CAIRO_STATUS_SUCCESS ? drawingStatus : surfaceStatus;
    if (status != CAIRO_STATUS_SUCCESS)
        return juce::Result::fail (cairo_status_to_string (status));
    return juce::Result::ok();
}

} // namespace scrivola
