// Tracery grammars: expanding the compiled rules with the Scrivola grammar's limits.
// Reading the JSON, compiling and the modifiers have files of their own.
// Covered by tests/engines/grammar/TraceryTest.cpp.
#include "engines/grammar/Tracery.h"

#include "engines/grammar/Grammar.h"
#include "engines/grammar/TraceryRules.h"

namespace scrivola
{

// The symbol generate starts from when no start is given.
const std::wstring traceryOrigin = L"origin";
const std::wstring traceryModifierRulesKey = L"scrivola:modifiers";

namespace
{
/** Definitions pushed by actions and not popped yet, over all symbols, are at most this
    many: actions that push in a loop without popping would otherwise fill memory. */
constexpr std::size_t maxPushedDefinitions = 100'000;

/** Rule texts longer than this are shortened in error lines. */
constexpr std::size_t maxQuotedRuleLength = 100;

constexpr auto npos = std::wstring::npos;
}

TraceryGrammar::TraceryGrammar() = default;
TraceryGrammar::~TraceryGrammar() = default;

//==============================================================================
// Expansion

std::wstring TraceryGrammar::generate (const std::wstring& start)
{
    // Only the symbols listed in pushedSymbols are cleared, so resetting costs as much as the last
    // text's pushes rather than a pass over every symbol.
    for (const auto number : pushedSymbols)
    {
        symbols[static_cast<std::size_t> (number)].pushed.clear();
        symbols[static_cast<std::size_t> (number)].isListedAsPushed = false;
    }

    pushedSymbols.clear();
    pushedDefinitions = 0;
    path.clear();
    nesting = 0;
    expansionCount = 0;
    producedLength = 0;
    stopped = false;
    errors.clear();
    errorCount = 0;

    // A grammar that could not be read gives an empty text and the same problem as its only error
    // line, on every call.
    if (! readingProblem.empty())
    {
        stopGeneration (readingProblem, nullptr);
        return {};
    }

    // Texts of one grammar tend to be alike in length: room for the last one's saves regrowing.
    std::wstring text;
    text.reserve (lastTextLength);
    const auto found = symbolNumbers.find (start);

    // A missing start symbol gives "((name))" and one error line; lastTextLength keeps the value
    // of the last text that was made.
    if (found == symbolNumbers.end())
    {
        report (L"symbol \"" + start + L"\" not found", nullptr);
        return L"((" + start + L"))";
    }

    expandSymbol (text, found->second, nullptr);
    lastTextLength = text.size();
    return text;
}

std::wstring TraceryGrammar::reportFor (const std::wstring& text) const
{
    // A stopped text was cut short by a limit or by too many errors, so it is left out of the
    // report.
    return stopped ? errors : errors + L"text made: " + text + L"\n";
}

void TraceryGrammar::expandSymbol (std::wstring& text, int number, const std::wstring* ruleText)
{
    if (stopped)
        return;

    // Every call counts, including those answered from a pushed stack or a missing symbol.
    if (++expansionCount > maxExpansions)
    {
        stopGeneration (L"generation stopped after " + std::to_wstring (maxExpansions)
                        + L" expansions: the grammar does too much work", ruleText);
        return;
    }

    // shouldStop is asked only when the count is a multiple of stopCheckExpansions, which spreads
    // the callback's cost.
    if (expansionCount % stopCheckExpansions == 0 && shouldStop && shouldStop())
    {
        stopGeneration (L"generation stopped: the run was stopped", ruleText);
        return;
    }

    const auto& symbol = symbols[static_cast<std::size_t> (number)];

    // Texts pushed by an action hide the symbol's rules. One text of the latest push is chosen and
    // appended as it is: it was expanded when pushed, so path does not grow.
    if (! symbol.pushed.empty())
    {
        const auto& definitions = symbol.pushed.back();
        append (text, definitions[random.nextIndex (definitions.size())], ruleText);
        return;
    }

    if (! symbol.isDefined)
    {
        report (L"symbol \"" + symbol.name + L"\" not found", ruleText);
        append (text, L"((" + symbol.name + L"))", ruleText);
        return;
    }

    // A defined symbol with no rules adds nothing and reports nothing.
    if (symbol.rules.empty())
        return;

    const auto& rule = symbol.rules[random.nextIndex (symbol.rules.size())];
    // path feeds place(): error lines made inside this rule name the chain of symbols down to
    // here.
    path.push_back (number);
    expandRule (text, rule, &rule.source);
    path.pop_back();
}

void TraceryGrammar::expandRule (std::wstring& text, const Rule& rule, const std::wstring* ruleText)
{
    // nesting counts the expandRule calls in progress, including those for push and run actions,
    // so recursion through actions is bounded too.
    if (nesting >= recursionDepthLimit)
    {
        stopGeneration (L"expansion nested " + std::to_wstring (recursionDepthLimit)
                        + L" deep: the grammar keeps expanding without end; generation stopped", ruleText);
        return;
    }

    ++nesting;

    // The compiler's complaint about the rule is reported each time the rule is expanded, and
    // expansion goes on.
    if (! rule.problem.empty())
        report (rule.problem, ruleText);

    for (const auto& piece : rule.pieces)
    {
        if (stopped)
            break;

        switch (piece.kind)
        {
            case Piece::Kind::text:
                append (text, piece.text, ruleText);
                break;

            case Piece::Kind::actions:
                for (const auto& action : piece.actions)
                    runAction (action, ruleText);
                break;

            case Piece::Kind::tag:
                expandTag (text, piece, ruleText);
                break;
        }
    }

    --nesting;
}

void TraceryGrammar::expandTag (std::wstring& text, const Piece& tag, const std::wstring* ruleText)
{
    // What the tag's own actions push holds only inside the tag.
    std::vector<int> pushedHere;
    // The tag's actions run before its symbol is expanded. runAction returns true for pops and
    // runs as well, so the kind check keeps only successful pushes to undo.
    for (const auto& action : tag.actions)
        if (runAction (action, ruleText) && action.kind == Action::Kind::push)
            pushedHere.push_back (action.symbol);

    if (tag.symbol >= 0)
    {
        // Modifiers change the tag's own text, at the end of the text.
        const auto start = text.size();
        expandSymbol (text, tag.symbol, ruleText);
        const auto expandedSize = text.size();

        for (const auto& modifier : tag.modifiers)
            if (! stopped)
                applyModifier (text, start, modifier, ruleText);

        // Only growth from modifiers is counted; shrinking is not subtracted. For example, "cat"
        // turned into "cats" counts 1 more character.
        if (text.size() > expandedSize)
            countProduced (text.size() - expandedSize, ruleText);
    }

    // Pops run in reverse push order, so a tag that pushes the same symbol twice leaves its stack
    // as it was.
    for (auto it = pushedHere.rbegin(); it != pushedHere.rend(); ++it)
        pop (*it);
}

bool TraceryGrammar::runAction (const Action& action, const std::wstring* ruleText)
{
    if (stopped)
        return false;

    // The run's output is thrown away, but its characters still count toward producedLength
    // through append.
    if (action.kind == Action::Kind::run)
    {
        std::wstring discarded;
        expandRule (discarded, action.rules.front(), ruleText);
        return true;
    }

    auto& symbol = symbols[static_cast<std::size_t> (action.symbol)];

    switch (action.kind)
    {
        case Action::Kind::run:
            break;

        case Action::Kind::pop:
            if (symbol.pushed.empty())
            {
                report (L"[" + symbol.name + L":POP] with nothing pushed to pop", ruleText);
                return false;
            }
            pop (action.symbol);
            return true;

        case Action::Kind::push:
        {
            // Every definition is expanded once, now. If a limit stops generation partway through,
            // nothing is pushed.
            std::vector<std::wstring> definitions (action.rules.size());
            for (std::size_t i = 0; i < definitions.size() && ! stopped; ++i)
                expandRule (definitions[i], action.rules[i], ruleText);

            if (stopped)
                return false;

            // One push counts as one, however many texts it holds. The counter may stay one over
            // the limit after stopping; generate resets it.
            if (++pushedDefinitions > maxPushedDefinitions)
            {
                stopGeneration (L"generation stopped: actions pushed more than " + std::to_wstring (maxPushedDefinitions)
                                + L" definitions without popping them", ruleText);
                return false;
            }

            // The flag keeps each symbol in pushedSymbols at most once.
            if (! symbol.isListedAsPushed)
            {
                symbol.isListedAsPushed = true;
                pushedSymbols.push_back (action.symbol);
            }

            symbol.pushed.push_back (std::move (definitions));
            return true;
        }
    }

    return false;
}

void TraceryGrammar::pop (int number)
{
    auto& pushed = symbols[static_cast<std::size_t> (number)].pushed;
    // Popping an empty stack changes nothing, so pushedDefinitions stays in step with the stacks.
    if (! pushed.empty())
    {
        pushed.pop_back();
        --pushedDefinitions;
    }
}

void TraceryGrammar::append (std::wstring& text, const std::wstring& piece, const std::wstring* ruleText)
{
    text += piece;
    countProduced (piece.size(), ruleText);
}

void TraceryGrammar::countProduced (std::size_t characters, const std::wstring* ruleText)
{
    // Pushed texts are counted as they are made and again where they are used: a bound on work as well as on memory.
    producedLength += characters;
    // The stopped check keeps the length error from being written once for every append that
    // follows.
    if (producedLength > maxTextLength && ! stopped)
        stopGeneration (L"generation stopped: the text grew longer than " + std::to_wstring (maxTextLength) + L" characters", ruleText);
}

//==============================================================================
// Errors

void TraceryGrammar::report (const std::wstring& message, const std::wstring* ruleText)
{
    if (stopped)
        return;

    // Past maxErrorReports, one summary line is written and generation stops. Any later report,
    // including a limit's, is dropped by the stopped check above.
    if (++errorCount > maxErrorReports)
    {
        errors += L"ERROR: more than " + std::to_wstring (maxErrorReports) + L" errors; the rest are not shown\n";
        stopped = true;
        return;
    }

    errors += L"ERROR at " + place();

    if (ruleText != nullptr)
    {
        // A 150-character rule is quoted as its first 100 characters followed by "…".
        const bool isLong = ruleText->size() > maxQuotedRuleLength;
        errors += L", in rule \"" + (isLong ? ruleText->substr (0, maxQuotedRuleLength) + L"…" : *ruleText) + L"\"";
    }

    errors += L": " + message + L"\n";
}

void TraceryGrammar::stopGeneration (const std::wstring& message, const std::wstring* ruleText)
{
    // report comes first because it drops messages once stopped is set.
    report (message, ruleText);
    stopped = true;
}

std::wstring TraceryGrammar::place() const
{
    if (path.empty())
        return L"the start";

    // A deep path keeps its first and last symbols.
    constexpr std::size_t shownAtEachEnd = 4;
    // For a path of 10 symbols, 10 > 8, so the loop appends entries 1 to 3, then " > …", then
    // jumps to 6 and appends 6 to 9: the first four names and the last four.
    const bool isShortened = path.size() > 2 * shownAtEachEnd;
    std::wstring text = symbols[static_cast<std::size_t> (path.front())].name;

    for (std::size_t i = 1; i < path.size(); ++i)
    {
        if (isShortened && i == shownAtEachEnd)
        {
            text += L" > …";
            i = path.size() - shownAtEachEnd;
        }
        text += L" > " + symbols[static_cast<std::size_t> (path[i])].name;
    }

    return text;
}

} // namespace scrivola
