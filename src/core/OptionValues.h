// The values that options and stored fields share: the seed, the angle and the
// deviation are read by one set of rules wherever they come from, the command
// line or an exported file. Covered by tests/core/OptionValuesTest.cpp.
#pragma once

#include <optional>
#include <string>

namespace scrivola
{

/** The largest seed: the C library's srand takes an unsigned int. */
inline constexpr long maxSeed = 4294967295L;

/** " (was: TEXT)", the text cut after its first few dozen bytes: what a message
    about a refused value shows of it. */
std::string wasGiven (const std::string& text);

/** A whole number as strtol reads it, all of the text; none, with the reason
    ("NAME takes a whole number (was: TEXT)") in problem, otherwise. */
std::optional<long> readWholeNumber (const std::string& text, const std::string& name, std::string& problem);

/** A whole number from minimum to maximum; outside them, none, with the reason
    ("NAME must be from MIN to MAX (was: TEXT)") in problem. */
std::optional<long> readWholeNumberWithin (const std::string& text, const std::string& name,
                                           long minimum, long maximum, std::string& problem);

/** A seed: a whole number from 0 to maxSeed. */
std::optional<unsigned int> readSeed (const std::string& text, const std::string& name, std::string& problem);

/** A finite decimal number as strtod reads it, all of the text (an angle, a deviation). */
std::optional<double> readFiniteNumber (const std::string& text, const std::string& name, std::string& problem);

} // namespace scrivola
