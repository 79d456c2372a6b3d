// Tracery grammars: a JSON object of symbol names to rules (a string or an array
// of strings), expanded from "origin" with Tracery's tags, modifiers and actions.
// The JSON is read and compiled once; each text then starts from the grammar as
// written. Covered by tests/engines/grammar/TraceryTest.cpp.
#pragma once

#include "core/RandomSequence.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace scrivola
{

/** The symbol a Tracery grammar starts from unless told otherwise. */
extern const std::wstring traceryOrigin;

/** Brackets nested deeper than this inside one rule are read as plain text: the
    compiled rule and its expansion recurse once per level. Real rules nest two or three. */
constexpr int maxTraceryBracketNesting = 32;

/** Grammars with more symbols are refused: juce::JSON finds an object's names one by one,
    so reading takes time that grows with the square of their number (a quarter of a second
    at this size). Published grammars have hundreds. */
constexpr std::size_t maxTracerySymbols = 10'000;

/** True when the code is a Tracery grammar: its first non-blank character (after a
    byte-order mark, if any) is '{' and the whole code is one JSON object whose values are
    strings or arrays of strings (or it is a JSON object of more than maxTracerySymbols
    members, which is refused when run). */
bool isTraceryCode (const std::wstring& code);

/** Which rules the English modifiers (s, a, ed, firstS, capitalizeAll, comma) follow:
    Tracery's own, as its JavaScript library applies them ("monthes", "an user", "walk
    homed"), or Scrivola's English rules ("months", "a user", "walked home"), chosen in the
    grammar with the member "scrivola:modifiers": "english". */
enum class TraceryModifierRules { tracery, english };

/** The member of a Tracery grammar that chooses the modifier rules; it is no symbol. */
extern const std::wstring traceryModifierRulesKey;

class TraceryGrammar
{
public:
    /** The grammar of the code, or null when the code does not start as a JSON object.
        Code that does but is no Tracery grammar (see isTraceryCode) gives a grammar whose
        every text is the error that names the fault and its line. */
    static std::unique_ptr<TraceryGrammar> fromCode (const std::wstring& code);

    /** One text from the start symbol. Every text starts from the grammar as written: what
        the actions of the previous text pushed is gone, and so are its errors. A missing
        symbol gives "((name))" in the text and an error line. */
    std::wstring generate (const std::wstring& start = traceryOrigin);

    /** The report of a text that came with errors: the error lines, then, unless a limit cut
        the text short, a line "text made: " and the text with its "((name))" gaps. */
    std::wstring reportFor (const std::wstring& text) const;

    /** Error lines of the last text, "ERROR at PATH, in rule "RULE": MESSAGE", where PATH is
        the chain of symbols being expanded ("origin > story") and RULE the rule written there. */
    int errorCount = 0;
    std::wstring errors;

    /** The draws of the random choices; each text goes on from where they stand. */
    RandomSequence random;

    /** Set from the grammar's "scrivola:modifiers" member when it is read. */
    TraceryModifierRules modifierRules = TraceryModifierRules::tracery;

    /** Asked now and then during generation; once it returns true, generation stops with
        an error. Empty: never. */
    std::function<bool()> shouldStop;

    TraceryGrammar();
    ~TraceryGrammar();

private:
    // The compiled form of rules, built by TraceryCompiler in Tracery.cpp.
    struct Rule;
    struct Modifier;
    struct Action;
    struct Piece;
    struct Symbol;

    void expandSymbol (std::wstring& text, int symbol, const std::wstring* ruleText);
    void expandRule (std::wstring& text, const Rule& rule, const std::wstring* ruleText);
    void expandTag (std::wstring& text, const Piece& tag, const std::wstring* ruleText);
    bool runAction (const Action& action, const std::wstring* ruleText);
    /** Applies the modifier to the end of the text from start, the expansion of its tag. */
    void applyModifier (std::wstring& text, std::size_t start, const Modifier& modifier, const std::wstring* ruleText);
    void replaceAll (std::wstring& text, std::size_t start, const std::wstring& from, const std::wstring& to, const std::wstring* ruleText);
    void pop (int symbol);
    void append (std::wstring& text, const std::wstring& piece, const std::wstring* ruleText);
    void countProduced (std::size_t characters, const std::wstring* ruleText);
    void report (const std::wstring& message, const std::wstring* ruleText);
    void stopGeneration (const std::wstring& message, const std::wstring* ruleText);
    std::wstring place() const;

    std::wstring readingProblem; // why the grammar could not be read, reported by every text
    std::vector<Symbol> symbols;
    std::unordered_map<std::wstring, int> symbolNumbers;

    // The generation in progress.
    std::vector<int> path;          // the symbols being expanded, outermost first
    std::vector<int> pushedSymbols; // symbols whose stacks actions changed, reset by the next text
    std::size_t pushedDefinitions = 0; // over all stacks
    int nesting = 0;
    std::int64_t expansionCount = 0;
    std::size_t producedLength = 0;
    bool stopped = false;
    std::size_t lastTextLength = 0;

    friend class TraceryCompiler;

    TraceryGrammar (const TraceryGrammar&) = delete;
    TraceryGrammar& operator= (const TraceryGrammar&) = delete;
};

} // namespace scrivola
