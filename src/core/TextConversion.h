// UTF-8 <-> UTF-32 conversion at the boundary between the UI and the engines.
// Covered by tests/core/TextConversionTest.cpp.
#pragma once

#include <cstddef>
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

/** The text with every sequence that is not valid UTF-8 (surrogates and values
    above U+10FFFF included) replaced by U+FFFD. */
std::string replaceInvalidUtf8 (const std::string& bytes);

/** The number of code points of valid UTF-8: the bytes that begin a sequence. */
std::size_t countCodePoints (const std::string& utf8);

/** Decodes UTF-8 one code point at a time, for texts too long to hold decoded. */
class Utf8Decoder
{
public:
    explicit Utf8Decoder (const std::string& utf8) : text (utf8) {}

    /** The next code point; false at the end. Throws std::range_error on a sequence
        that is not valid UTF-8, as toWide does. */
    bool next (char32_t& c)
    {
        if (position == text.size())
            return false;
        const auto byte = static_cast<unsigned char> (text[position]);
        if (byte < 0x80)
        {
            c = byte;
            ++position;
            return true;
        }
        c = decodeSequence (text, position);
        return true;
    }

private:
    /** Decodes the sequence of two or more bytes at position and moves past it. */
    static char32_t decodeSequence (const std::string& utf8, std::size_t& position);

    const std::string& text;
    std::size_t position = 0;
};

} // namespace scrivola
