// What a VectorDrawing keeps, and the writers that turn it into files.
// Internal to platform/VectorDrawing.cpp, VectorFileWriters.cpp and PdfFileWriter.cpp.
#pragma once

#include "platform/VectorDrawing.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace scrivola
{

/** One filled shape or glyph, in its own coordinates, with the transform that places it on the page. */
struct VectorMark
{
    enum class Kind
    {
        rectangle,
        path,
        glyph
    };

    Kind kind = Kind::rectangle;
    juce::Colour colour;
    juce::AffineTransform transform;

    juce::Rectangle<float> rectangle;       // a rectangle
    std::shared_ptr<const juce::Path> path; // a path

    // A glyph at height 1: its origin on the baseline at the left, y downwards. Of
    // JUCE's own typefaces the character; of shaped text (a ShapedTypeface) the
    // font's glyph index, with the characters it stands for, on the first glyph of
    // each cluster.
    juce::juce_wchar character = 0;
    bool shaped = false;
    std::string text; // UTF-8, shaped glyphs only
    size_t font = 0;  // index into Recording::fonts
};

struct VectorDrawing::Recording
{
    int width = 0, height = 0;
    std::deque<VectorMark> marks; // grows without moving the marks already recorded
    std::vector<juce::Font> fonts; // one per typeface
    int glyphCount = 0;
    std::string pdfKeywords; // the document information's keywords, when not empty
};

juce::Result writeSvg (const VectorDrawing::Recording& recording, GlyphStyle glyphs, juce::OutputStream& out);
juce::Result writePdf (const VectorDrawing::Recording& recording, GlyphStyle glyphs, juce::OutputStream& out);

} // namespace scrivola
