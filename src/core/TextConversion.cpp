/*
 * Converts between UTF-8 and one wide character per code point, refusing overlong forms,
 * surrogates and values above U+10FFFF. Every decode goes through one strict sequence decoder, and
 * toWide and isValidUtf8 first skip ASCII runs eight bytes at a time. On bad input toWide, toUtf8
 * and Utf8Decoder throw std::range_error, toWideUpToInvalid stops, isValidUtf8 returns false and
 * replaceInvalidUtf8 puts in U+FFFD.
 */
#include "core/TextConversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace scrivola
{

namespace
{
    bool isScalarValue (char32_t c)
    {
        return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
    }

    // Decodes the sequence starting at i; returns false when it is not valid UTF-8
    // (overlong forms, surrogates and values above U+10FFFF included).
    bool decodeOne (const std::string& s, size_t& i, char32_t& out)
    {
        // Callers must ensure i < s.size(). The lead byte sets the length and its payload bits,
        // and minimum is the smallest value that needs that length, so shorter encodings of a
        // value are refused.
        const auto lead = static_cast<unsigned char> (s[i]);
        int length;
        char32_t value, minimum;

        if (lead < 0x80)                { out = lead; ++i; return true; }
        else if ((lead & 0xE0) == 0xC0) { length = 2; value = lead & 0x1F; minimum = 0x80; }
        else if ((lead & 0xF0) == 0xE0) { length = 3; value = lead & 0x0F; minimum = 0x800; }
        else if ((lead & 0xF8) == 0xF0) { length = 4; value = lead & 0x07; minimum = 0x10000; }
        else return false;

        // A sequence cut off by the end of the text fails before any continuation byte is read.
        if (i + static_cast<size_t> (length) > s.size())
            return false;

        for (int k = 1; k < length; ++k)
        {
            const auto next = static_cast<unsigned char> (s[i + static_cast<size_t> (k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            value = (value << 6) | (next & 0x3F);
        }

        // Example: C0 80 decodes to 0, below the minimum 0x80, and fails; ED A0 80 decodes to
        // 0xD800, a surrogate, and fails.
        if (value < minimum || ! isScalarValue (value))
            return false;

        // i moves only on success, so after a failure it still points at the lead byte, which is
        // the position toWide's error names.
        out = value;
        i += static_cast<size_t> (length);
        return true;
    }

    // The number of ASCII bytes from i on, checked eight at a time: most text is ASCII.
    size_t asciiRunLength (const std::string& s, size_t i)
    {
        constexpr uint64_t highBits = 0x8080808080808080ULL;
        auto end = i;
        // Goes on while a whole 8-byte word fits, and memcpy avoids an unaligned read; the first
        // word with a high bit set stops it, and the byte loop then finds the exact end.
        for (uint64_t word; end + sizeof word <= s.size(); end += sizeof word)
        {
            std::memcpy (&word, s.data() + end, sizeof word);
            if ((word & highBits) != 0)
                break;
        }
        while (end < s.size() && static_cast<unsigned char> (s[end]) < 0x80)
            ++end;
        return end - i;
    }
}

std::wstring toWide (const std::string& utf8)
{
    std::wstring result;
    result.reserve (utf8.size());

    for (size_t i = 0; i < utf8.size();)
    {
        const auto ascii = asciiRunLength (utf8, i);
        result.append (utf8.begin() + static_cast<std::ptrdiff_t> (i), utf8.begin() + static_cast<std::ptrdiff_t> (i + ascii));
        i += ascii;
        if (i == utf8.size())
            break;

        char32_t c;
        if (! decodeOne (utf8, i, c))
            throw std::range_error ("invalid UTF-8 at byte " + std::to_string (i));
        result.push_back (static_cast<wchar_t> (c));
    }

    return result;
}

std::string toUtf8 (const std::wstring& text)
{
    std::string result;
    result.reserve (text.size());

    for (auto wc : text)
    {
        const auto c = static_cast<char32_t> (wc);
        if (! isScalarValue (c))
            throw std::range_error ("character is not a Unicode scalar value");

        if (c < 0x80)
        {
            result.push_back (static_cast<char> (c));
        }
        else if (c < 0x800)
        {
            // Example: U+00E9 gives 0xC0 | 0x03 = C3 and 0x80 | 0x29 = A9.
            result.push_back (static_cast<char> (0xC0 | (c >> 6)));
            result.push_back (static_cast<char> (0x80 | (c & 0x3F)));
        }
        else if (c < 0x10000)
        {
            result.push_back (static_cast<char> (0xE0 | (c >> 12)));
            result.push_back (static_cast<char> (0x80 | ((c >> 6) & 0x3F)));
            result.push_back (static_cast<char> (0x80 | (c & 0x3F)));
        }
        else
        {
            result.push_back (static_cast<char> (0xF0 | (c >> 18)));
            result.push_back (static_cast<char> (0x80 | ((c >> 12) & 0x3F)));
            result.push_back (static_cast<char> (0x80 | ((c >> 6) & 0x3F)));
            result.push_back (static_cast<char> (0x80 | (c & 0x3F)));
        }
    }

    return result;
}

std::wstring toWideUpToInvalid (const std::string& utf8)
{
    std::wstring result;
    char32_t c;

    // decodeOne runs only while bytes remain, and its first failure ends the loop, dropping the
    // rest.
    for (size_t i = 0; i < utf8.size() && decodeOne (utf8, i, c);)
        result.push_back (static_cast<wchar_t> (c));

    return result;
}

std::size_t countCodePoints (const std::string& utf8)
{
    // Counts the bytes that are not continuation bytes (10xxxxxx), which is exact only for valid
    // UTF-8. Example: C3 A9 21 counts 2.
    return static_cast<std::size_t> (std::count_if (utf8.begin(), utf8.end(), [] (char byte) { return (static_cast<unsigned char> (byte) & 0xC0) != 0x80; }));
}

char32_t Utf8Decoder::decodeSequence (const std::string& utf8, std::size_t& position)
{
    char32_t c;
    if (! decodeOne (utf8, position, c))
        throw std::range_error ("invalid UTF-8 at byte " + std::to_string (position));
    return c;
}

bool isValidUtf8 (const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size();)
    {
        i += asciiRunLength (bytes, i);
        char32_t c;
        // After a run that reached the end there is nothing left to decode, and the check keeps
        // decodeOne within the text.
        if (i < bytes.size() && ! decodeOne (bytes, i, c))
            return false;
    }
    return true;
}

std::string replaceInvalidUtf8 (const std::string& bytes)
{
    // Valid text is returned as it is, without the byte-by-byte scan below.
    if (isValidUtf8 (bytes))
        return bytes;

    static const std::string replacement = "\xEF\xBF\xBD";
    std::string result;
    result.reserve (bytes.size() + 8);

    for (size_t i = 0; i < bytes.size();)
    {
        // The longest valid sequence starting here, if any.
        size_t length = 0;
        // The first length that decodes is the one sequence starting at i, since shorter
        // candidates of a multi-byte lead are cut off and fail.
        for (size_t candidate = 1; candidate <= 4 && i + candidate <= bytes.size(); ++candidate)
        {
            if (isValidUtf8 (bytes.substr (i, candidate)))
            {
                length = candidate;
                break;
            }
        }

        if (length == 0)
        {
            // Each byte that starts no valid sequence becomes one U+FFFD: E2 82 41 gives two
            // replacements, then A.
            result += replacement;
            ++i;
        }
        else
        {
            result.append (bytes, i, length);
            i += length;
        }
    }

    return result;
}

} // namespace scrivola
