// A PNG encoder on libpng, tuned for speed on large, mostly white drawings: no
// row filters and zlib's fastest level; and the reader of a PNG's text chunks, up
// to the longest text an L-system keeps. Covered by tests/modes/TurtleTest.cpp and
// tests/modes/RestoreTest.cpp.
#pragma once

#include "engines/lsystem/LSystem.h"

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <utility>
#include <vector>

namespace scrivola
{

/** Text stored in a PNG: keyword and UTF-8 text, in order. */
using PngText = std::vector<std::pair<std::string, std::string>>;

/** The keywords whose text is long enough to be worth compressing in the file. */
inline constexpr const char* compressedPngKeywordPrefix = "Scrivola text";

/** Writes the image as an 8-bit RGB PNG (any alpha is dropped), with the texts as
    international text chunks (iTXt; compressed for keywords that start with
    compressedPngKeywordPrefix); false when a write to the stream failed. */
bool writePng (const juce::Image& image, juce::OutputStream& out, const PngText& texts = {});

/** The most bytes of text one chunk gives back: the longest text an L-system
    keeps, in UTF-8's longest characters. A longer or endless (zlib bomb) text
    stops there and is reported as dropped. */
inline constexpr size_t maxPngTextBytes = 4 * LSystem::maxTextLength;

/** What a PNG's text chunks hold. */
struct PngTextReading
{
    bool isPng = false;         // the signature and the chunks up to the image data read well
    PngText texts;              // tEXt, zTXt and iTXt, in file order
    bool droppedText = false;   // a text chunk was damaged, longer than maxPngTextBytes, or beyond libpng's count of chunks
};

/** The text chunks of the PNG in the stream, read from its start. */
PngTextReading readPngText (juce::InputStream& in);

} // namespace scrivola
