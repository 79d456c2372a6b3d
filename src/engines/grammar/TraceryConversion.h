// Writes a Scrivola grammar as a Tracery grammar (JSON), where Tracery can express it.
// Covered by tests/engines/grammar/TraceryConversionTest.cpp.
#pragma once

#include <string>

namespace scrivola
{

/** A Scrivola grammar in Tracery's form, or why it cannot be written so. */
struct TraceryConversion
{
    std::wstring json;    // the Tracery grammar, when problem is empty
    std::wstring problem; // the grammar's error report, or the first rule Tracery cannot express and why
};

/** The grammar's rules as a JSON object of symbols to arrays of rule texts, in the order
    they are written, START becoming "origin". Random choices, names of rules, words,
    numbers, quotes, spaces and joins carry over; the first rule (by its line) that uses
    "order" or "permutate", a block with statements, or a name that is no rule is named
    in problem instead. Of a name defined more than once only the first definition is
    written: without a head block it is always the one used. */
TraceryConversion convertToTracery (const std::wstring& scrivolaCode);

} // namespace scrivola
