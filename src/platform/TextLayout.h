// Lines of text in any script, laid out by Pango: split into runs of one script,
// direction and font, ordered by the Unicode bidirectional algorithm, shaped by
// HarfBuzz, with fontconfig's fallback fonts for what the chosen font cannot draw.
// The shaped glyphs are drawn through JUCE typefaces whose glyph numbers are the
// fonts' own glyph indices, so any juce::Graphics draws them.
// Covered by tests/modes/ScriptsTest.cpp and bench/bench_text_layout.cpp.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>
#include <vector>

namespace scrivola
{

/** A font file's glyphs by glyph index, at a height of one em. */
class ShapedTypeface : public juce::Typeface
{
public:
    struct Face; // the font's HarfBuzz face

    ShapedTypeface (std::unique_ptr<Face> face, const std::string& file, int index, const std::string& family);
    ~ShapedTypeface() override;

    /** The font file and the face's index in it. */
    const std::string& getFile() const { return file; }
    int getFaceIndex() const { return faceIndex; }
    /** The font's family name, as fontconfig gives it. */
    const std::string& getFamily() const { return family; }

    float getAscent() const override { return ascent; }
    float getDescent() const override { return descent; }
    float getHeightToPointsFactor() const override { return 1.0f; }
    /** The glyphs are found by shaping, never by character: these know none. */
    float getStringWidth (const juce::String&) override { return 0.0f; }
    void getGlyphPositions (const juce::String&, juce::Array<int>&, juce::Array<float>&) override {}
    bool getOutlineForGlyph (int glyphIndex, juce::Path& path) override;

private:
    std::unique_ptr<Face> face;
    std::string file;
    int faceIndex = 0;
    std::string family;
    float ascent = 0.8f, descent = 0.2f;
};

/** A graphics context that keeps the characters each shaped glyph stands for, as
    vector files with real text need them: told before each glyph is drawn. */
class ShapedTextRecorder
{
public:
    virtual ~ShapedTextRecorder() = default;
    /** The UTF-8 characters of the next glyph drawn: its cluster's, on the cluster's
        first glyph, and none on the others. */
    virtual void setNextGlyphText (std::string text) = 0;
};

/** A glyph to draw: its font's typeface, its index there, and where it stands, in
    ems from an origin on the baseline, y down; with the characters it stands for
    (see ShapedTextRecorder). */
struct GlyphToDraw
{
    juce::Typeface::Ptr typeface;
    int index = 0;
    float x = 0, y = 0;
    std::string text;
    bool isWhitespace = false;
};

/** Draws the glyphs at an em size, their origin at x on the baseline, in g's colour. */
void drawGlyphs (juce::Graphics& g, const std::vector<GlyphToDraw>& glyphs, float em, float x = 0, float baseline = 0);

/** One glyph of a line, in ems from the line's start on its baseline, y down. */
struct ShapedGlyph
{
    unsigned int index = 0; // in its run's font
    float x = 0, y = 0, advance = 0;
    int cluster = 0; // byte offset in the line's text of the first character it draws
};

/** Glyphs of one font and direction, in visual order. */
struct ShapedRun
{
    juce::Typeface::Ptr typeface; // a ShapedTypeface
    bool rightToLeft = false;
    int textStart = 0, textEnd = 0; // the bytes of the line's text it draws
    std::vector<ShapedGlyph> glyphs;
};

/** A line laid out once, drawn at any size; immutable, so any thread may draw it. */
struct ShapedLine
{
    std::string text;            // UTF-8, as laid out
    std::vector<ShapedRun> runs; // in visual order, left to right
    std::vector<GlyphToDraw> glyphs; // the runs' glyphs, ready to draw
    float width = 0;             // advance width in ems
    float emPerHeight = 1;       // ems in a JUCE font height of 1 of the line's family
    std::vector<int> clusterStarts; // byte offsets where grapheme clusters start, and the text's length

    /** Adds the glyphs for a JUCE font height, the line starting at x on the baseline. */
    void addTo (juce::GlyphArrangement& glyphs, float height, float x, float baseline) const;

    /** Draws the line in g's colour. */
    void draw (juce::Graphics& g, float height, float x, float baseline) const;

    /** The advance width at a JUCE font height. */
    float getWidth (float height) const { return width * emPerHeight * height; }
};

/** The family of JUCE's default monospaced font, the one every view of text uses. */
juce::String getMonospacedFamily();

/** The line laid out in the family; the same line for the same text while it stays in
    the cache. Thread-safe. A line with no glyphs where Pango cannot be loaded. */
std::shared_ptr<const ShapedLine> layOutLine (const juce::String& text, const juce::String& family = getMonospacedFamily());

} // namespace scrivola
