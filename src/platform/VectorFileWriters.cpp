// The SVG and PDF writers of a VectorDrawing. SVG is written here directly, as
// cairo's SVG surface draws text as shapes and would lose the real text; PDF is
// written by cairo, with the fonts embedded through FreeType and fontconfig.
#include "platform/VectorRecording.h"

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <tuple>

namespace scrivola
{

namespace
{
    /** Outlines in the SVG file are written at this height, in whole and tenth units. */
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

        std::string content;
    };

    std::string attributeText (const std::string& text)
    {
        return juce::String (text).replace ("&", "&amp;").replace ("\"", "&quot;").replace ("<", "&lt;").toStdString();
    }
}

juce::Result writeSvg (const VectorDrawing::Recording& recording, GlyphStyle glyphs, juce::OutputStream& out)
{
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
                    if (svg.character (mark.character))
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

    void setTransform (cairo_t* cr, const juce::AffineTransform& t, double linearScale = 1.0)
    {
        cairo_matrix_t matrix;
        cairo_matrix_init (&matrix, t.mat00 * linearScale, t.mat10 * linearScale, t.mat01 * linearScale,
                           t.mat11 * linearScale, t.mat02, t.mat12);
        cairo_set_matrix (cr, &matrix);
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
        setTransform (cr, transform);
        cairo_new_path (cr);
        appendPath (cr, path);
        cairo_set_fill_rule (cr, path.isUsingNonZeroWinding() ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        cairo_restore (cr); // the path stays, in page coordinates
        cairo_fill (cr);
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
        setTransform (cr, mark.transform, 1.0 / scale);
        cairo_set_font_face (cr, font.face);
        cairo_set_font_size (cr, scale * font.emPerHeight);
        cairo_show_text_glyphs (cr, utf8, static_cast<int> (length), &glyph, 1, &cluster, 1, cairo_text_cluster_flags_t {});
        cairo_restore (cr);
    }
}

namespace
{
    /** Each glyph outline in each colour drawn once, as a form that the file places
        wherever the glyph stands: a page of many glyphs stays small and quick to write. */
    class GlyphForms
    {
    public:
        ~GlyphForms()
        {
            for (auto& [key, pattern] : patterns)
                cairo_pattern_destroy (pattern);
        }

        void paint (cairo_t* cr, const VectorMark& mark, const juce::Path& outline)
        {
            auto*& pattern = patterns[{ mark.font, mark.character, mark.colour.getARGB() }];
            if (pattern == nullptr)
                pattern = createForm (outline, mark.colour);

            // The form holds the outline at outlineUnits; the pattern's matrix maps the page to it.
            cairo_matrix_t toForm;
            cairo_matrix_init (&toForm, mark.transform.mat00 / outlineUnits, mark.transform.mat10 / outlineUnits,
                               mark.transform.mat01 / outlineUnits, mark.transform.mat11 / outlineUnits,
                               mark.transform.mat02, mark.transform.mat12);
            if (cairo_matrix_invert (&toForm) != CAIRO_STATUS_SUCCESS)
                return;
            cairo_pattern_set_matrix (pattern, &toForm);
            cairo_set_source (cr, pattern);
            cairo_paint (cr);
        }

    private:
        static cairo_pattern_t* createForm (const juce::Path& outline, juce::Colour colour)
        {
            auto* surface = cairo_recording_surface_create (CAIRO_CONTENT_COLOR_ALPHA, nullptr);
            auto* cr = cairo_create (surface);
            cairo_set_source_rgba (cr, colour.getFloatRed(), colour.getFloatGreen(), colour.getFloatBlue(), colour.getFloatAlpha());
            cairo_scale (cr, outlineUnits, outlineUnits);
            appendPath (cr, outline);
            cairo_set_fill_rule (cr, outline.isUsingNonZeroWinding() ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
            cairo_fill (cr);
            cairo_destroy (cr);

            auto* pattern = cairo_pattern_create_for_surface (surface);
            cairo_surface_destroy (surface); // the pattern holds it
            return pattern;
        }

        std::map<std::tuple<size_t, juce::juce_wchar, juce::uint32>, cairo_pattern_t*> patterns;
    };
}

juce::Result writePdf (const VectorDrawing::Recording& recording, GlyphStyle glyphs, juce::OutputStream& out)
{
    const auto fontFiles = findFontFiles (recording);
    std::vector<std::map<juce::juce_wchar, juce::Path>> outlines (recording.fonts.size());

    auto* surface = cairo_pdf_surface_create_for_stream (writeToStream, &out, recording.width, recording.height);
    cairo_pdf_surface_set_metadata (surface, CAIRO_PDF_METADATA_CREATOR, "Scrivola");
    auto* cr = cairo_create (surface);

    GlyphForms forms;

    for (const auto& mark : recording.marks)
    {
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
                if (glyphs == GlyphStyle::outlines)
                    forms.paint (cr, mark, outlineOf (recording.fonts[mark.font], mark.character, outlines[mark.font]));
                else
                    showGlyph (cr, mark, *fontFiles[mark.font]);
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
