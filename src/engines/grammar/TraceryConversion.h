// Writes a Scrivola grammar as a Tracery grammar (JSON), where Tracery can express it.
// Covered by tests/engines/grammar/TraceryConversionTest.cpp.
#pragma once

#include <cstddef>
#include <string>

namespace scrivola
{

/** A Scrivola grammar in Tracery's form, or why it cannot be written so. */
struct TraceryConversion
{
    std::wstring json;    // the Tracery grammar, when problem is empty
    std::wstring problem; // the grammar's error report, or the first rule Tracery cannot express and why
    std::wstring notes;   // lines on weights that could not be written exactly
};

/** A rule whose weights would need more entries than this is not written. */
constexpr std::size_t maxTraceryEntriesPerRule = 10'000;

/** The grammar's rules as a JSON object of symbols to arrays of rule texts, in the order
    they are written, START becoming "origin". Random choices, names of rules, words,
    numbers, quotes, spaces and joins carry over; the first rule (by its line) that uses
    "order" or "permutate", a block with statements, or a name that is no rule is named
    in problem instead. Of a name defined more than once only the first definition is
    written: without a head block it is always the one used.

    Tracery draws every entry alike, so weights are written by repeating entries: whole
    weights are divided by their greatest common divisor (3 and 6 give one entry and two),
    weights with decimals are first multiplied by 10 or 100 until they are whole (3, 1 and
    0.5 give 6, 2 and 1 entries), and decimals beyond the second are rounded away, with a
    line in notes. Choices of weight 0 are left out. */
TraceryConversion convertToTracery (const std::wstring& scrivolaCode);

} // namespace scrivola
