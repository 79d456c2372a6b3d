// The PDF writer of a VectorDrawing: with text, written by cairo with the fonts
// embedded through FreeType and fontconfig; with outlines, which need no font,
// written directly. Covered by tests/modes/VectorDrawingTest.cpp.
#include "platform/LoadedLibraries.h"
#include "platform/VectorFileFonts.h"
#include "platform/VectorRecording.h"

#include <cairo-pdf.h>
#include <cairo.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <string>

namespace scrivola
{

using namespace vectorfiles;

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

    /** Whether the mark starts a shaped cluster that can be shown in one operation with
        the run that first starts: same font and colour, turned and sized alike. */
    bool continuesRun (const VectorMark& first, const VectorMark& mark)
    {
        const auto& a = first.transform;
        const auto& b = mark.transform;
        return mark.kind == VectorMark::Kind::glyph && mark.shaped && ! mark.text.empty()
               && mark.font == first.font && mark.colour == first.colour
               && a.mat00 == b.mat00 && a.mat01 == b.mat01 && a.mat10 == b.mat10 && a.mat11 == b.mat11
               && isPlaceable (b);
    }

    /** Shaped clusters of one font, colour and turn, as the marks from first on make them:
        their glyphs by index, with the characters they stand for, so that a reader finds
        the text in its logical order. A run of clusters is one operation of cairo's, which
        costs far more than a glyph in it. */
    class PdfClusterRun
    {
    public:
        /** Takes the marks of the run that starts at marks[first]; the index of its last. */
        size_t collect (const std::deque<VectorMark>& marks, size_t first)
        {
            runMarks.assign (1, &marks[first]);
            const auto& start = marks[first];
            auto last = first;
            while (last + 1 < marks.size()
                   && (continuesCluster (start, marks[last + 1]) || (! start.text.empty() && continuesRun (start, marks[last + 1]))))
                runMarks.push_back (&marks[++last]);
            return last;
        }

        void show (cairo_t* cr, const FontFile& font)
        {
            const auto& first = *runMarks.front();
            if (font.face == nullptr)
                return;

            // The glyphs in the first glyph's space, one unit a pixel of the page.
            const auto scale = scaleOf (first.transform);
            const auto& t = first.transform;
            const auto toGlyphSpace = juce::AffineTransform ((float) (t.mat00 / scale), (float) (t.mat01 / scale), t.mat02,
                                                             (float) (t.mat10 / scale), (float) (t.mat11 / scale), t.mat12).inverted();
            glyphs.clear();
            clusters.clear();
            text.clear();
            for (const auto* mark : runMarks)
            {
                const auto origin = juce::Point<float> (mark->transform.mat02, mark->transform.mat12).transformedBy (toGlyphSpace);
                glyphs.push_back ({ static_cast<unsigned long> (mark->character), origin.x, origin.y });
                if (! mark->text.empty() || clusters.empty())
                    clusters.push_back ({ static_cast<int> (mark->text.size()), 0 });
                ++clusters.back().num_glyphs;
                text += mark->text;
            }

            cairo_save (cr);
            applyTransform (cr, first.transform, 1.0 / scale);
            cairo_set_font_face (cr, font.face);
            cairo_set_font_size (cr, scale);
            if (text.empty())
                cairo_show_text_glyphs (cr, nullptr, 0, glyphs.data(), (int) glyphs.size(), nullptr, 0, cairo_text_cluster_flags_t {});
            else
                cairo_show_text_glyphs (cr, text.data(), static_cast<int> (text.size()), glyphs.data(), (int) glyphs.size(),
                                        clusters.data(), static_cast<int> (clusters.size()), cairo_text_cluster_flags_t {});
            cairo_restore (cr);
        }

    private:
        // Kept from run to run, so that a drawing of many runs allocates them once.
        std::vector<const VectorMark*> runMarks;
        std::vector<cairo_glyph_t> glyphs;
        std::vector<cairo_text_cluster_t> clusters;
        std::string text;
    };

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
            // The glyphs of a word or a line share their turn and size: their linear part
            // is written once and copied after that.
            const std::array<float, 4> linear { t.mat00, t.mat10, t.mat01, t.mat11 };
            if (linear != lastLinear || lastLinearText.empty())
            {
                const auto start = content.size();
                number (t.mat00, 6).number (t.mat10, 6).number (t.mat01, 6).number (t.mat11, 6);
                lastLinear = linear;
                lastLinearText.assign (content, start);
            }
            else
            {
                content += lastLinearText;
            }
            return number (t.mat02, 3).number (t.mat12, 3);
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

    private:
        std::array<float, 4> lastLinear {};
        std::string lastLinearText;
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

    PdfClusterRun clusterRun;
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
                    i = clusterRun.collect (recording.marks, i);
                    clusterRun.show (cr, *fontFiles[mark.font]);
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
