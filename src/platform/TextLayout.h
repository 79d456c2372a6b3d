// Lines of text in any script, laid out by Pango: split into runs of one script,
// direction and font, ordered by the Unicode bidirectional algorithm, shaped by
// HarfBuzz, with fontconfig's fallback fonts for what the chosen font cannot draw.
// The shaped glyphs are drawn through JUCE typefaces whose glyph numbers are the
// fonts' own glyph indices, so any juce::Graphics draws them.
// Covered by tests/modes/ScriptsTest.cpp, tests/app/CodeEditorTest.cpp and bench/bench_text_layout.cpp.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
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

/** Where a grapheme cluster stands on its line, in ems from the line's start. */
struct ClusterBox
{
    int start = 0, end = 0; // its bytes in the line's text
    float left = 0, right = 0;
    bool rightToLeft = false;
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
    std::vector<ClusterBox> clusterBoxes; // one for each grapheme cluster, in the text's order

    /** Where a caret before the cluster starting at a byte offset stands, in ems: at the
        cluster's left edge in a left-to-right run, at its right edge in a right-to-left
        one. At the text's end, the caret stands after the last cluster. */
    float getCaretX (int offset) const;

    /** The cluster boundary (a byte offset) whose caret stands nearest to x, in ems. */
    int getOffsetAt (float x) const;

    /** The cluster boundaries (byte offsets, the text's length too) in the order their
        carets stand from left to right: the arrow keys step through them. */
    std::vector<int> getCaretOrder() const;

    /** Adds the glyphs for a JUCE font height, the line starting at x on the baseline. */
    void addTo (juce::GlyphArrangement& glyphs, float height, float x, float baseline) const;

    /** Draws the line in g's colour. */
    void draw (juce::Graphics& g, float height, float x, float baseline) const;

    /** Draws each glyph in the colour of the characters it draws, by their first byte. */
    void draw (juce::Graphics& g, float height, float x, float baseline,
               const std::function<juce::Colour (int offset)>& colourAt) const;

    /** The advance width at a JUCE font height. */
    float getWidth (float height) const { return width * emPerHeight * height; }
};

/** A typeface for the toolkit's own components (lists, menus, labels, dialogs),
    which ask a typeface for glyphs and positions of a text: it lays the text out as
    layOutLine does, in a family with fonts standing in for what it lacks, and gives
    each shaping cluster as one glyph, so that no text has more glyphs than characters.
    Each run of text is shaped on its own: words of a right-to-left script join and
    read right to left, but the toolkit orders the words of a line left to right. */
class FallbackTypeface : public juce::Typeface
{
public:
    /** family as Pango reads it, with a style if any ("DejaVu Sans Bold"); the metrics
        are those of the toolkit's own typeface of the family. */
    FallbackTypeface (const juce::String& family, juce::Typeface::Ptr metrics);

    float getAscent() const override { return metrics->getAscent(); }
    float getDescent() const override { return metrics->getDescent(); }
    float getHeightToPointsFactor() const override { return metrics->getHeightToPointsFactor(); }
    float getStringWidth (const juce::String& text) override;
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override;
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override;

    const juce::String& getFamily() const { return family; }

private:
    juce::String family;
    juce::Typeface::Ptr metrics;
    std::mutex lock;
    std::map<std::string, int> clusterNumbers; // a cluster's glyphs and their places, by its number
    std::vector<juce::Path> clusterOutlines;     // in font heights, at the cluster's origin
};

/** The family of a font, as the text layout reads it. */
juce::String getFamilyOf (const juce::Font& font);

/** The family of JUCE's default monospaced font, the one every view of text uses. */
juce::String getMonospacedFamily();

/** The line laid out in the family; the same line for the same text while it stays in
    the cache. Thread-safe. A line with no glyphs where Pango cannot be loaded. */
std::shared_ptr<const ShapedLine> layOutLine (const juce::String& text, const juce::String& family = getMonospacedFamily());

} // namespace scrivola
