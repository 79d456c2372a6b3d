// The grammar engine: parses grammar code into rules and generates one text
// from the rule START. Parsing lives in GrammarParser.cpp, generation in
// GrammarExpansion.cpp. Covered by tests/engines/grammar/GrammarParserTest.cpp and
// tests/engines/grammar/GrammarExpansionTest.cpp.
#pragma once

#include "engines/grammar/GrammarModel.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace scrivola
{

/** An expansion this deep is reported as potential infinite recursion; this bounds the call stack. */
constexpr std::int32_t recursionDepthLimit = 501;

/** Generation stops after this many recursion reports. A rule that names itself twice would
    otherwise branch out exponentially below the depth limit, with one report per branch. */
constexpr int maxRecursionErrors = 10;

/** Generation stops after this many expansions of names: a bound on the total work of one
    text (about a second) that grammars making readable text stay far below. */
constexpr std::int64_t maxExpansions = 10'000'000;

/** Generation asks shouldStop once per this many expansions (a power of two). */
constexpr std::int64_t stopCheckExpansions = 4096;

/** Error lines beyond this many are not kept: one closing line says so and generation
    stops. A loop over an undefined name would otherwise report millions of lines. */
constexpr int maxErrorReports = 100;

/** Generation stops once the text is longer than this many characters: a bound on memory. */
constexpr std::size_t maxTextLength = 10'000'000;

/** The order of rule and variable names: that of std::less, compared inline, as lookups
    cost most of an expansion and names are short. */
struct NameOrder
{
    bool operator() (const std::wstring& a, const std::wstring& b) const noexcept
    {
        const auto length = a.size() < b.size() ? a.size() : b.size();

        for (std::size_t i = 0; i < length; ++i)
            if (a[i] != b[i])
                return a[i] < b[i];

        return a.size() < b.size();
    }
};

/** One grammar, built from code, parsed once and generated from once.

    Errors of parsing and generation are collected as lines "ERROR at line number N: message"
    in errors, counted in errorCount; when errorCount is above zero the callers show errors
    instead of the generated text.
*/
class Grammar
{
public:
    /** Keeps a copy of the code; nothing is parsed yet. */
    explicit Grammar (std::wstring code);

    /** Reads the code into rules, reporting what it cannot use. Stops at the first error
        that leaves the rest of the code unreadable. */
    void parse();

    /** Generates one text from the rule START; empty when parsing failed. */
    std::wstring generate();

    /** Forgets what generating left behind: the variables, the places in "order" and
        "permutate" cycles and the error reports of generation. The next generate() then
        gives exactly the text that a fresh grammar parsed from the same code would give
        with the same random draws, without parsing again. */
    void restart();

    /** True when no text this grammar can generate comes with an error report: parsing
        reported none, START exists, every name used is a rule, no block has a statement, no rule
        reaches itself and every possible text stays within the limits above. A caller that
        makes many texts can then pass each on as it is made, knowing none will fail. */
    bool generationCannotFail() const;

    /** Appends "ERROR at line number " + (line + 1) + ": " + message + a line feed to errors
        and counts it. */
    void reportError (const std::wstring& message, std::int32_t line);

    /** The draws of the random choices ("random" and "permutate"); each text goes on from where they stand. */
    RandomSequence random;

    /** Asked now and then during generation; once it returns true, generation stops with
        an error. Empty: never. */
    std::function<bool()> shouldStop;

    std::wstring source;
    using RuleMap = std::multimap<std::wstring, std::shared_ptr<Rule>, NameOrder>;
    RuleMap rules; // same names in definition order
    std::map<std::wstring, float, NameOrder> variables;
    std::int32_t errorCount = 0;
    std::wstring errors;

private:
    /** Appends the text of a name (a rule, else a variable) to the text; errors are
        reported with the line of the symbol that named it. */
    void expand (std::wstring& text, const std::wstring& name, std::int32_t line, std::int32_t depth);
    void appendVariable (std::wstring& text, const std::wstring& name, std::int32_t line);
    void append (std::wstring& text, const std::wstring& piece, std::int32_t line);
    void stopGeneration (const std::wstring& message, std::int32_t line);

    bool headHolds (const Rule& rule, std::int32_t line);
    LexemPtr evaluateOperation (const RuleOperation& operation, std::int32_t line);
    LexemPtr evaluateStatement (const RuleOperationStatement& statement, std::int32_t line);
    float operandValue (const Lexem& lexem, std::int32_t line);
    float getVariable (const std::wstring& name, std::int32_t line);
    void setVariable (const Lexem& lexem, float value, std::int32_t line);

    /** The rules of a name, found by comparing texts only the first time that name is
        expanded: names are the texts of the grammar's own lexems (and START), which stay
        where they are while the rules do. parse() clears it. */
    const std::pair<RuleMap::const_iterator, RuleMap::const_iterator>& rulesNamed (const std::wstring& name);
    std::unordered_map<const std::wstring*, std::pair<RuleMap::const_iterator, RuleMap::const_iterator>> rulesByNameAddress;

    // The choice functions that restart() resets, and what parsing reported.
    std::vector<ChoiceFunction*> rememberingChoiceFunctions;
    std::int32_t parseErrorCount = 0;
    std::size_t parseErrorsLength = 0;

    // Work done by the generation in progress, against the limits above.
    std::int64_t expansionCount = 0;
    int recursionErrorCount = 0;
    bool stopped = false;

    Grammar (const Grammar&) = delete;
    Grammar& operator= (const Grammar&) = delete;
};

/** Why a start symbol cannot be given for a Scrivola grammar. */
extern const std::wstring startNeedsTracery;

/** The outcome of one grammar run. */
struct GrammarResult
{
    std::wstring text;      // the generated text, or the error report when hasErrors is set
    bool hasErrors = false;
};

/** Builds a grammar from the code and generates one text: what the grammar runner does on
    Run. Code that is a Tracery grammar (see engines/grammar/Tracery.h) runs as one, from
    the start symbol, or from "origin" when start is empty; a Scrivola grammar always starts
    from START, and a start symbol given for it is an error. The draws start where random
    stands, which is left where they ended. */
GrammarResult generateFromGrammar (const std::wstring& code, RandomSequence& random, const std::wstring& start = {});

/** The value of a Number lexem (digits only) as a float, correctly rounded; too many
    digits for a float give infinity. */
float numberValue (const std::wstring& digits);

/** The text form of a variable's value: whole numbers without a decimal point ("3", "-2"),
    others with six decimals as printf's "%f" writes them ("1.500000"). */
std::wstring variableText (float value);

} // namespace scrivola
