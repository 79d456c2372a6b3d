#include "core/TextConversion.h"

#include <gtest/gtest.h>

#include <stdexcept>

using scrivola::toUtf8;
using scrivola::toWide;

TEST (TextConversion, EmptyTextStaysEmpty)
{
    EXPECT_EQ (toWide (""), L"");
    EXPECT_EQ (toUtf8 (L""), "");
}

TEST (TextConversion, CharacterOutsideBmpIsOneWideCharacterAndRoundTrips)
{
    const std::string text = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z"; // a ä € 😀 z
    const auto wide = toWide (text);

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
        EXPECT_THROW (toWide (bytes), std::range_error) << "input: " << testing::PrintToString (std::string (bytes));

    EXPECT_THROW (toUtf8 (std::wstring (1, static_cast<wchar_t> (0xD800))), std::range_error);
    EXPECT_THROW (toUtf8 (std::wstring (1, static_cast<wchar_t> (0x110000))), std::range_error);
}
