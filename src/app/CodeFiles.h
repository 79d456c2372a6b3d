// Reading and writing code files and saved results. Covered by tests/app/CodeFilesTest.cpp.
#pragma once

#include <juce_core/juce_core.h>

/** Reads the whole file as text: UTF-16 when it starts with a UTF-16 byte order mark,
    else UTF-8 with a UTF-8 byte order mark skipped. A file that does not exist gives
    "", one that exists but cannot be read "cannot read PATH: reason". */
juce::Result readCodeFile (const juce::File& file, juce::String& text);

/** Writes the text as UTF-8 with CR LF line ends, replacing the file only once the
    new one is complete (core/FileReplacement.h). Returns the reason on failure. */
juce::Result writeCodeFile (const juce::File& file, const juce::String& text);
