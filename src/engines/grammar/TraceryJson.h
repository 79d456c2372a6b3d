// Reading a Tracery grammar's JSON: whether code is a Tracery grammar, and its
// object of symbols, checked before juce::JSON parses it.
// Covered by tests/engines/grammar/TraceryTest.cpp.
#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace scrivola
{

struct GrammarObject
{
    juce::var object;        // void when the code is no Tracery grammar, or one that cannot be read
    bool isTooLarge = false; // more than maxTracerySymbols members, not read
    std::wstring fault;      // what makes code that starts as a JSON object no Tracery grammar
};

/** The grammar object of the code, or why there is none. */
GrammarObject readGrammarObject (const std::wstring& code);

std::wstring toWide (const juce::String& text);

} // namespace scrivola
