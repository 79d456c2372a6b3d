// Reading and writing code files and saved results. Covered by tests/gui/CodeFilesTest.cpp.
#pragma once

#include <juce_core/juce_core.h>

/** The whole file as text: UTF-16 when it starts with a UTF-16 byte order mark,
    else UTF-8 with a UTF-8 byte order mark skipped. Unreadable files give "". */
juce::String readCodeFile (const juce::File& file);

/** Writes the text as UTF-8 with CR LF line ends. The text goes to a temporary
    file in the same folder which then replaces the target, so a failure never
    leaves a half-written file. Returns the reason on failure. */
juce::Result writeCodeFile (const juce::File& file, const juce::String& text);

/** Writes the bytes in the same way: to a temporary file beside the target, which
    then replaces it. Returns the reason on failure. */
juce::Result writeFileAtomically (const juce::File& file, const std::string& bytes);
