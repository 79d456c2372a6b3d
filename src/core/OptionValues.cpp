/*
 * Reads option values from text under shared rules: each reader either returns the value or leaves
 * a message in problem naming the option and quoting the refused text, shortened by wasGiven.
 * readWholeNumber underlies the range and seed readers, and readSeedRange builds on readSeed.
 */
#include "core/OptionValues.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace scrivola
{

std::string wasGiven (const std::string& text)
{
    // Enough for any number written out; a longer value is no number anyway.
    constexpr size_t mostShownBytes = 60;
    if (text.size() <= mostShownBytes)
        return " (was: " + text + ")";

    auto end = mostShownBytes;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut falls before a character's
    // first byte: if bytes 59 and 60 form one two-byte character, 59 bytes are shown.
    while (end > 0 && (static_cast<unsigned char> (text[end]) & 0xc0) == 0x80) // not inside a character
        --end;
    return " (was: " + text.substr (0, end) + "...)";
}

std::optional<long> readWholeNumber (const std::string& text, const std::string& name, std::string& problem)
{
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so it is cleared first.
    errno = 0;
    const long value = std::strtol (text.c_str(), &end, 10);
    // An empty text would pass the end test, strtol consuming nothing, so it is refused on its
    // own.
    if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE)
    {
        problem = name + " takes a whole number" + wasGiven (text);
        return std::nullopt;
    }
    return value;
}

std::optional<long> readWholeNumberWithin (const std::string& text, const std::string& name,
                                           long minimum, long maximum, std::string& problem)
{
    const auto value = readWholeNumber (text, name, problem);
    if (value && (*value < minimum || *value > maximum))
    {
        problem = name + " must be from " + std::to_string (minimum) + " to " + std::to_string (maximum) + wasGiven (text);
        return std::nullopt;
    }
    return value;
}

std::optional<unsigned int> readSeed (const std::string& text, const std::string& name, std::string& problem)
{
    const auto value = readWholeNumber (text, name, problem);
    if (! value)
        return std::nullopt;
    if (*value < 0 || *value > maxSeed)
    {
        problem = name + " takes a non-negative whole number" + wasGiven (text);
        return std::nullopt;
    }
    return static_cast<unsigned int> (*value);
}

std::optional<SeedRange> readSeedRange (const std::string& text, const std::string& name, std::string& problem)
{
    const auto dash = text.find ('-');
    // The halves' own messages are dropped so that one message covers the whole range; the first
    // '-' splits, so a signed first half such as "-1-2" is refused.
    std::string ignored;
    const auto first = dash == std::string::npos ? std::nullopt : readSeed (text.substr (0, dash), name, ignored);
    const auto last = first ? readSeed (text.substr (dash + 1), name, ignored) : std::nullopt;
    if (! first || ! last || *first > *last)
    {
        problem = name + " takes two seeds A-B, A not above B" + wasGiven (text);
        return std::nullopt;
    }
    return SeedRange { *first, *last };
}

std::string describeSeedRange (const SeedRange& range)
{
    return std::to_string (range.first) + "-" + std::to_string (range.last);
}

std::optional<double> readFiniteNumber (const std::string& text, const std::string& name, std::string& problem)
{
    char* end = nullptr;
    // strtod reads "inf" and "nan" and gives infinity on overflow, hence the separate finite test.
    const double value = std::strtod (text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size())
    {
        problem = name + " takes a number" + wasGiven (text);
        return std::nullopt;
    }
    if (! std::isfinite (value))
    {
        problem = name + " takes a finite number" + wasGiven (text);
        return std::nullopt;
    }
    return value;
}

} // namespace scrivola
