// Writing a file so that a failure never costs the file that was there.
// Covered by tests/core/TurtleTest.cpp and tests/core/VectorDrawingTest.cpp.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace scrivola
{

/** Whether a new file may take the path's place: nothing is there, or a regular file.
    A rename into place would replace a folder or a device as readily as a file. */
bool isReplaceable (const std::string& path);

/** Writes the content to a hidden file beside the target and moves it into place once
    complete, so that a failed write leaves an existing file as it was. Refuses a target
    that is not replaceable. Errors read "cannot write PATH: reason". */
juce::Result replaceFile (const juce::File& target, const std::function<juce::Result (juce::OutputStream&)>& writeContent);

} // namespace scrivola
