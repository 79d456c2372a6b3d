// L-system rewriting: parses rewrite rules and applies one generation at a
// time to a text. Covered by tests/engines/lsystem/LSystemTest.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace scrivola
{

/** A set of context-free rewrite rules and the text they rewrite.

    Rules are written "predecessor = successor;". A predecessor is a run of
    non-blank characters, a successor runs up to the next semicolon with its
    blanks and line breaks. "#" starts a comment to the end of the line;
    a backslash escapes one character (\s space, \n line feed, \\, \=).
    Errors are collected as text, never thrown. */
class LSystem
{
public:
    struct LSystemRule
    {
        std::wstring predecessor;
        std::wstring successor;
    };

    /** Longest text a generation may produce. A few runs of a typical rule set
        multiply the text many times over; beyond this length the text can no
        longer be drawn or edited in reasonable time, and memory would run out
        soon after. */
    static constexpr size_t maxTextLength = 20'000'000;

    /** Parses the rules; the new system's text is empty. */
    static std::shared_ptr<LSystem> parse (const std::wstring& code);

    /** Replaces text by its next generation: at every position the rule with the
        longest matching predecessor (the first defined among equals) replaces its
        predecessor; other characters are copied. All predecessors are matched at
        once, in time linear in the text whatever the rules. When the result would
        be longer than maxTextLength characters, text stays unchanged and an error
        is reported. */
    void iterate();

    /** The successor of the rule that applies at the head of rest, with the length
        of its predecessor; an empty successor and length 0 when none applies.
        Tries the rules one by one. */
    std::wstring_view findRule (std::wstring_view rest, size_t& length) const;

    /** Appends a rule; it loses to earlier rules with predecessors of the same length. */
    void addRule (const std::wstring& predecessor, const std::wstring& successor);

    /** Appends "ERROR at line number <line>: <message>" and a line feed to errors. */
    void reportError (const std::wstring& message, int line);

    /** The rules in order of definition. */
    const std::vector<std::shared_ptr<const LSystemRule>>& getRules() const { return rules; }

    /** The text to rewrite, valid UTF-8: rewritten as it is, without decoding, so that a
        generation of millions of characters costs a byte each and no conversions. */
    std::string text;
    int32_t errorCount = 0;
    std::wstring errors;

private:
    std::vector<std::shared_ptr<const LSystemRule>> rules;
};

} // namespace scrivola
