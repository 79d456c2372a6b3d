// The compiled form of Tracery rules: made once by TraceryCompiler, read by the
// expansion and the modifiers. Covered by tests/engines/grammar/TraceryTest.cpp.
#pragma once

#include "engines/grammar/Tracery.h"

#include <string>
#include <vector>

namespace scrivola
{

struct TraceryGrammar::Modifier
{
    enum class Kind { capitalize, capitalizeAll, plural, article, pastTense, inQuotes, comma, firstPlural, replace, faulty };

    Kind kind = Kind::faulty;
    std::wstring from, to; // replace(from,to)
    std::wstring problem;  // why a faulty modifier cannot be applied
};

struct TraceryGrammar::Action
{
    enum class Kind { push, pop, run };

    Kind kind = Kind::run;
    int symbol = -1;         // push and pop: the symbol whose stack changes
    std::vector<Rule> rules; // push: the definitions to push; run: the one rule to expand
};

struct TraceryGrammar::Piece
{
    enum class Kind { text, tag, actions };

    Kind kind = Kind::text;
    std::wstring text;               // text: written as it is
    std::vector<Action> actions;     // a tag's own actions, undone after it, or actions standing free
    int symbol = -1;                 // a tag's symbol, or -1 for a tag of actions only
    std::vector<Modifier> modifiers; // a tag's modifiers, in written order
};

struct TraceryGrammar::Rule
{
    std::wstring source; // the rule as written
    std::vector<Piece> pieces;
    std::wstring problem; // an unclosed tag or bracket, reported on every use
};

struct TraceryGrammar::Symbol
{
    std::wstring name;
    bool isDefined = false;  // named in the JSON, not only by actions
    std::vector<Rule> rules; // as written in the JSON
    std::vector<std::vector<std::wstring>> pushed; // the stack of texts that actions pushed
    bool isListedAsPushed = false;
};

} // namespace scrivola
