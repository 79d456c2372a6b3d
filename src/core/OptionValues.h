// The values that options and stored fields share: the seed, the angle and the
// deviation are read by one set of rules wherever they come from, the command
// line or an exported file. Covered by tests/cli/InspectCliTest.cpp and
// tests/modes/RestoreTest.cpp.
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

/** Seeds from first to last, both included: the seeds of a sheet of variations. */
struct SeedRange
{
    unsigned int first = 0, last = 0;

    /** How many seeds the range holds. */
    unsigned long long size() const { return (unsigned long long) last - first + 1; }

    bool operator== (const SeedRange& other) const { return first == other.first && last == other.last; }
};

/** A range written "A-B", two seeds with A no greater than B; none, with the reason
    ("NAME takes two seeds A-B, A not above B (was: TEXT)") in problem, otherwise. */
std::optional<SeedRange> readSeedRange (const std::string& text, const std::string& name, std::string& problem);

/** The range as readSeedRange reads it: "A-B". */
std::string describeSeedRange (const SeedRange& range);

/** A finite decimal number as strtod reads it, all of the text (an angle, a deviation). */
std::optional<double> readFiniteNumber (const std::string& text, const std::string& name, std::string& problem);

} // namespace scrivola
