// The fonts and the placing of marks that the SVG and PDF writers share: each font
// of a drawing found again for its file, and the glyphs' outlines.
// Internal to platform/VectorFileWriters.cpp and platform/PdfFileWriter.cpp.
// Covered by tests/modes/VectorDrawingTest.cpp.
#pragma once

#include "platform/VectorRecording.h"

#include <cairo.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace scrivola::vectorfiles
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

/** The file of each font of the recording, in the recording's order. */
std::vector<std::unique_ptr<FontFile>> findFontFiles (const VectorDrawing::Recording& recording);

/** Whether a mark can be placed: finite, invertible and not far off the page. */
bool isPlaceable (const juce::AffineTransform& t);

/** The uniform scale in a glyph's transform: its size on the page. */
double scaleOf (const juce::AffineTransform& t);

/** The outline of a character of the font at height 1, kept in outlines once made. */
const juce::Path& outlineOf (const juce::Font& font, juce::juce_wchar character,
                             std::map<juce::juce_wchar, juce::Path>& outlines);

} // namespace scrivola::vectorfiles
