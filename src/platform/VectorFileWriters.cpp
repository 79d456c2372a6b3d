// The SVG writer of a VectorDrawing, and the fonts it shares with the PDF writer
// (PdfFileWriter.cpp). SVG is written here directly, as cairo's SVG surface draws
// text as shapes and would lose the real text. An SVG finds its fonts' files
// through fontconfig, as PDF with text does, so both writers open these libraries
// first (loadCairo). Covered by tests/modes/VectorDrawingTest.cpp.
#include "platform/LoadedLibraries.h"
#include "platform/TextLayout.h"
#include "platform/VectorFileFonts.h"
#include "platform/VectorRecording.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>

namespace scrivola
{

using namespace vectorfiles;

namespace
{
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
}

namespace vectorfiles
{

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

bool isPlaceable (const juce::AffineTransform& t)
{
    const auto determinant = t.getDeterminant();
    return std::isfinite (determinant) && std::abs (determinant) > 1.0e-12
           && std::isfinite (t.mat00) && std::isfinite (t.mat01) && std::isfinite (t.mat10) && std::isfinite (t.mat11)
           && std::abs (t.mat02) < farOffPage && std::abs (t.mat12) < farOffPage;
}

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

} // namespace vectorfiles

namespace
{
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

} // namespace scrivola
