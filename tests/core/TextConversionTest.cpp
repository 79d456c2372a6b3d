/*
 * Checks the conversions between UTF-8 strings and wide strings. toWide, the one-at-a-time
 * Utf8Decoder, countCodePoints and isValidUtf8 must agree on valid input and must all reject the
 * same invalid input. toWide and the decoder reject it by throwing std::range_error. toUtf8 must
 * turn wide text back into the original bytes, and must reject values that are not code points.
 */
#include "core/TextConversion.h"

#include <gtest/gtest.h>

#include <stdexcept>

using scrivola::toUtf8;
using scrivola::toWide;

namespace
{
// Pulls one code point at a time until next returns false. Invalid input surfaces as
// std::range_error, as the tests below expect.
std::wstring decodeOneByOne (const std::string& utf8)
{
    std::wstring decoded;
    scrivola::Utf8Decoder decoder (utf8);
    for (char32_t c; decoder.next (c);)
        decoded += static_cast<wchar_t> (c);
    return decoded;
}
} // namespace

TEST (TextConversion, EmptyTextStaysEmpty)
{
    EXPECT_EQ (toWide (""), L"");
    EXPECT_EQ (toUtf8 (L""), "");
}

TEST (TextConversion, CharacterOutsideBmpIsOneWideCharacterAndRoundTrips)
{
    const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z"; // a ä € 😀 z
    const auto wide = toWide (text);

    // There are five characters for five code points, so the emoji is one wide character rather
    // than a surrogate pair.
    ASSERT_EQ (wide.size(), 5u);
    EXPECT_EQ (static_cast<char32_t> (wide[3]), U'\U0001F600');
    EXPECT_EQ (toUtf8 (wide), text);
}

TEST (TextConversion, InvalidInputRaisesRangeError)
{
    const char* invalidUtf8[] = {
        "\xFF",                 // never a UTF-8 byte
        "\xC3",                 // truncated sequence
        "\xC0\xAF",             // overlong encoding of '/'
        "\xED\xA0\x80",         // encoded surrogate
        "\xF4\x90\x80\x80",     // above U+10FFFF
        "ok\x80",               // stray continuation byte
    };
    for (auto bytes : invalidUtf8)
        for (const std::string before : { "", "ascii 9+", "more than sixteen ascii " })
        {
            // The prefixes are 0, 8 and 24 bytes long, so the bad bytes fall at the start, right
            // after one eight-byte block and after three blocks.
            const auto text = before + bytes;
            EXPECT_THROW (toWide (text), std::range_error) << "input: " << testing::PrintToString (text);
            EXPECT_THROW (decodeOneByOne (text), std::range_error) << "input: " << testing::PrintToString (text);
            EXPECT_FALSE (scrivola::isValidUtf8 (text)) << "input: " << testing::PrintToString (text);
        }

    // Encoding refuses a lone surrogate and a value just past U+10FFFF.
    EXPECT_THROW (toUtf8 (std::wstring (1, static_cast<wchar_t> (0xD800))), std::range_error);
    EXPECT_THROW (toUtf8 (std::wstring (1, static_cast<wchar_t> (0x110000))), std::range_error);
}

// Runs of ASCII, read eight bytes at a time, end exactly where a longer sequence begins.
TEST (TextConversion, EveryReaderDecodesAlikeAroundRunsOfAscii)
{
    const std::string sequences[] = { "\xC3\xA4", "\xE2\x82\xAC", "\xF0\x9F\x98\x80" }; // ä € 😀
    // Run lengths from 0 to 17 fall below, at and beyond 8 and 16 bytes, so multi-byte sequences
    // start at every offset within a block.
    for (std::size_t run = 0; run <= 17; ++run)
        for (const auto& sequence : sequences)
        {
            const auto ascii = std::string ("abcdefghijklmnopq").substr (0, run);
            const auto text = ascii + sequence + ascii + sequence + sequence + ascii;
            const auto wide = toWide (text);

            // Three ASCII runs plus three multi-byte characters. For example, run 5 gives 3 * 5 +
            // 3 = 18 wide characters.
            EXPECT_EQ (wide.size(), 3 * run + 3) << testing::PrintToString (text);
            EXPECT_EQ (toUtf8 (wide), text);
            EXPECT_EQ (decodeOneByOne (text), wide) << testing::PrintToString (text);
            EXPECT_EQ (scrivola::countCodePoints (text), wide.size()) << testing::PrintToString (text);
            EXPECT_TRUE (scrivola::isValidUtf8 (text)) << testing::PrintToString (text);
        }
}
