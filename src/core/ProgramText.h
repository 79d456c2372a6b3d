// The script builder behind Convert To Program and the text command
// "convert to program". Covered by tests/modes/ProgramTextTest.cpp.
#pragma once

#include <string>

namespace scrivola
{

/** A program-mode script that reproduces the work of a mode: grammar (0) code,
    L-system (1) rules and text, or methods (4) text shown line by line.
    Any other mode gives the header alone. */
std::wstring makeProgramText (const std::wstring& code, const std::wstring& text, int mode);

} // namespace scrivola
