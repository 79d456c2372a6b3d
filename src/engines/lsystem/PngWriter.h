// A PNG encoder on libpng, tuned for speed on large, mostly white drawings: no
// row filters and zlib's fastest level. Covered by tests/core/TurtleTest.cpp.
#pragma once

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

/** The text chunks of a PNG file (tEXt, zTXt and iTXt), in file order; empty when
    the file is no PNG or cannot be read. */
PngText readPngText (const juce::File& file);

} // namespace scrivola
