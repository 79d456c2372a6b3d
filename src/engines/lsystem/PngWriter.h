// A PNG encoder on libpng, tuned for speed on large, mostly white drawings: no
// row filters and zlib's fastest level. Covered by tests/core/TurtleTest.cpp.
#pragma once

#include <juce_graphics/juce_graphics.h>

namespace scrivola
{

/** Writes the image as an 8-bit RGB PNG (any alpha is dropped); false when a
    write to the stream failed. */
bool writePng (const juce::Image& image, juce::OutputStream& out);

} // namespace scrivola
