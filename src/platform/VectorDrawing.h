// Drawings as vector files: a juce::Graphics that records what is drawn on it and
// writes it as SVG or PDF, glyphs as real text or as outlines.
// Covered by tests/modes/VectorDrawingTest.cpp and bench/bench_vector.cpp.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>
#include <vector>

namespace scrivola
{

enum class VectorFormat
{
    svg,
    pdf
};

/** How glyphs are written. */
enum class GlyphStyle
{
    text,    // text in the drawing's font: selectable and searchable
    outlines // filled shapes: for pen plotters and cutters, no font needed
};

/** The size in points of a pixel of a width x height drawing on its PDF page: a
    pixel at 96 dpi, and no side longer than an A4 page's (842 points), so that a
    drawing made for a 10,000-pixel PNG prints and places as a page. */
double pdfPointsPerPixel (int width, int height);

/** The vector format that a file name's extension (.svg, .pdf) names, if any. */
std::optional<VectorFormat> vectorFormatOf (const std::string& path);

/** What is drawn on getGraphics(), kept as shapes and glyphs in page coordinates:
    filled rectangles and paths in a solid colour, and glyphs of the fonts JUCE
    draws with. Gradients are written in their first colour and images are left
    out, as the app's drawings have neither. */
class VectorDrawing
{
public:
    /** A page of width x height pixels, clipped to the page (in PDF, scaled by pdfPointsPerPixel). */
    VectorDrawing (int width, int height);
    ~VectorDrawing();

    juce::Graphics& getGraphics();

    int getWidth() const;
    int getHeight() const;

    /** Glyphs drawn so far; whitespace draws none. */
    int getGlyphCount() const;

    /** A glyph drawn: the typeface and the glyph's number there (for JUCE's own
        typefaces the character, for shaped text the font's glyph index). */
    struct DrawnGlyph
    {
        juce::Typeface::Ptr typeface;
        int index = 0;
    };
    /** The glyphs drawn so far, in the order drawn. */
    std::vector<DrawnGlyph> getGlyphs() const;

    /** Keywords for a PDF's document information (printable ASCII), written with
        glyphs as text: how a sheet carries its making. */
    void setPdfKeywords (std::string keywords);

    /** Writes the drawing to a file beside the target and moves it into place, so that
        a failed write leaves an existing file as it was. Refuses a target that exists
        and is not a regular file. */
    juce::Result write (const std::string& path, VectorFormat format, GlyphStyle glyphs) const;

    struct Recording; // the shapes and glyphs drawn

private:
    std::unique_ptr<Recording> recording;
    std::unique_ptr<juce::LowLevelGraphicsContext> context;
    std::unique_ptr<juce::Graphics> graphics;

    JUCE_DECLARE_NON_COPYABLE (VectorDrawing)
};

} // namespace scrivola
