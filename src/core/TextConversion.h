// UTF-8 <-> UTF-32 conversion at the boundary between the UI and the engines.
// Covered by tests/core/TextConversionTest.cpp.
#pragma once

#include <string>

namespace scrivola
{

/** Decodes UTF-8 into one wide character per code point.
    Throws std::range_error on a sequence that is not valid UTF-8. */
std::wstring toWide (const std::string& utf8);

/** Encodes each wide character as UTF-8.
    Throws std::range_error on a surrogate or a value above U+10FFFF. */
std::string toUtf8 (const std::wstring& text);

/** Decodes UTF-8 up to the first invalid sequence and ignores the rest. */
std::wstring toWideUpToInvalid (const std::string& utf8);

/** True when the bytes are valid UTF-8. */
bool isValidUtf8 (const std::string& bytes);

} // namespace scrivola
