// Compiling Tracery rules once into text, tags and actions, and building a grammar
// from its JSON. Covered by tests/engines/grammar/TraceryTest.cpp.
#include "engines/grammar/TraceryJson.h"
#include "engines/grammar/TraceryRules.h"

namespace scrivola
{

namespace
{
constexpr auto npos = std::wstring::npos;

/** The position of the character that closes a tag ('#') or an action (']') whose inside
    starts at `from`, brackets in between paired; npos when there is none. */
std::size_t findClosing (const std::wstring& text, std::size_t from, std::size_t end, wchar_t closing)
{
    // Depth counts the '[' still open, so a '#' or ']' that belongs to a nested action does not
    // close the outer tag or action. In "[b:#c#]#", the '#'s around c sit at depth 1 and only the
    // last '#' is returned.
    int depth = 0;

    for (auto i = from; i < end; ++i)
    {
        const auto c = text[i];

        // The backslash skips the next character, so "\#" or "\]" never closes anything.
        if (c == L'\\')
            ++i;
        else if (c == closing && depth == 0)
            return i;
        else if (c == L'[')
            ++depth;
        else if (c == L']' && depth > 0)
            --depth;
    }

    return npos;
}

/** The first `wanted` character in [from, end) outside tags, brackets and parentheses, or npos. */
std::size_t findOutside (const std::wstring& text, std::size_t from, std::size_t end, wchar_t wanted)
{
    int depth = 0;
    // '#' toggles inTag only outside brackets. A separator between two '#' at the same level, such
    // as a ':' in "#a:b#", is therefore skipped.
    bool inTag = false;

    for (auto i = from; i < end; ++i)
    {
        const auto c = text[i];

        if (c == L'\\')
            ++i;
        else if (c == wanted && depth == 0 && ! inTag)
            return i;
        else if (c == L'[' || c == L'(')
            ++depth;
        else if ((c == L']' || c == L')') && depth > 0)
            --depth;
        else if (c == L'#' && depth == 0)
            inTag = ! inTag;
    }

    return npos;
}

/** The parts of [from, end) between the separators that findOutside finds. */
std::vector<std::pair<std::size_t, std::size_t>> splitOutside (const std::wstring& text, std::size_t from, std::size_t end, wchar_t separator)
{
    // Every call yields at least one part. An empty range or a trailing separator gives an empty
    // part: "a," splits into "a" and "".
    std::vector<std::pair<std::size_t, std::size_t>> parts;

    for (;;)
    {
        const auto found = findOutside (text, from, end, separator);
        if (found == npos)
            break;
        parts.emplace_back (from, found);
        from = found + 1;
    }

    parts.emplace_back (from, end);
    return parts;
}
}

/** Turns rule texts into Rules, numbering the symbols they name. */
class TraceryCompiler
{
public:
    // Only a reference is kept, so the grammar must outlive the compiler.
    explicit TraceryCompiler (TraceryGrammar& g) : grammar (g) {}

    int symbolNumber (const std::wstring& name)
    {
        // emplace inserts only an unseen name. A repeated name returns its first number, and a new
        // name gets the next index into symbols.
        const auto [found, isNew] = grammar.symbolNumbers.emplace (name, static_cast<int> (grammar.symbols.size()));
        if (isNew)
        {
            // The new entry's index equals the number just stored, which keeps the map and the
            // vector in step.
            grammar.symbols.emplace_back();
            grammar.symbols.back().name = name;
        }
        return found->second;
    }

    /** The rule written in text[begin, end), inside `nesting` brackets. */
    TraceryGrammar::Rule compileRule (const std::wstring& text, std::size_t begin, std::size_t end, int nesting)
    {
        using Piece = TraceryGrammar::Piece;

        TraceryGrammar::Rule rule;
        // The unparsed text is stored with the rule.
        rule.source = text.substr (begin, end - begin);
        std::wstring literal;

        // Gathered plain characters become one text piece before each tag or action, so pieces
        // keep their written order. A moved-from string is cleared to be sure it is empty.
        auto addLiteral = [&]
        {
            if (literal.empty())
                return;
            Piece piece;
            piece.text = std::move (literal);
            rule.pieces.push_back (std::move (piece));
            literal.clear();
        };

        for (auto i = begin; i < end; ++i)
        {
            const auto c = text[i];

            if (c == L'\\')
            {
                // A backslash as the last character of the range has nothing to escape and is kept
                // as itself.
                literal += i + 1 < end ? text[++i] : c;
                continue;
            }

            if (c != L'#' && c != L'[')
            {
                literal += c;
                continue;
            }

            const auto close = findClosing (text, i + 1, end, c == L'#' ? L'#' : L']');
            // Each recursion through compileTag or compileAction passes nesting + 1. Past
            // maxTraceryBracketNesting levels, compilation stops rather than recursing further.
            if (close == npos || nesting >= maxTraceryBracketNesting)
            {
                // The rest is written as it stands, and every use of the rule says why.
                rule.problem = close != npos ? L"brackets nested more than " + std::to_wstring (maxTraceryBracketNesting) + L" deep"
                             : c == L'#'     ? L"a # without its closing #"
                                             : L"a [ without its closing ]";
                // The unclosed or too deep part stays in the rule as plain text.
                literal += text.substr (i, end - i);
                break;
            }

            addLiteral();

            if (c == L'#')
            {
                rule.pieces.push_back (compileTag (text, i + 1, close, nesting + 1));
            }
            else
            {
                Piece piece;
                piece.kind = Piece::Kind::actions;
                piece.actions.push_back (compileAction (text, i + 1, close, nesting + 1));
                rule.pieces.push_back (std::move (piece));
            }

            // The loop's increment then moves past the closing character.
            i = close;
        }

        addLiteral();
        return rule;
    }

private:
    /** A tag's inside: its actions in brackets, then the symbol and its modifiers ("name.s.a"). */
    TraceryGrammar::Piece compileTag (const std::wstring& text, std::size_t begin, std::size_t end, int nesting)
    {
        TraceryGrammar::Piece tag;
        tag.kind = TraceryGrammar::Piece::Kind::tag;

        auto i = begin;
        // Leading actions such as "[x:y]" in "#[x:y]name#" run before the symbol is expanded.
        while (i < end && text[i] == L'[')
        {
            const auto close = findClosing (text, i + 1, end, L']');
            if (close == npos)
                break; // the rest becomes the symbol's name, which is then not found
            tag.actions.push_back (compileAction (text, i + 1, close, nesting));
            i = close + 1;
        }

        // A tag holding only actions, such as "#[x:y]#", names no symbol.
        if (i == end)
            return tag;

        // The text is split on '.' outside parentheses, so "name.s.replace(.,!)" gives the symbol
        // "name" and the modifiers "s" and "replace(.,!)".
        const auto parts = splitOutside (text, i, end, L'.');
        tag.symbol = symbolNumber (text.substr (parts.front().first, parts.front().second - parts.front().first));

        for (std::size_t p = 1; p < parts.size(); ++p)
            tag.modifiers.push_back (compileModifier (text.substr (parts[p].first, parts[p].second - parts[p].first)));

        return tag;
    }

    /** An action's inside: "name:rule", "name:a,b,c", "name:POP", or a rule run for its actions. */
    TraceryGrammar::Action compileAction (const std::wstring& text, std::size_t begin, std::size_t end, int nesting)
    {
        using Action = TraceryGrammar::Action;
        Action action;

        const auto colon = findOutside (text, begin, end, L':');
        // Without a top-level colon, the whole inside is compiled as one rule for the actions it
        // holds.
        if (colon == npos)
        {
            action.rules.push_back (compileRule (text, begin, end, nesting));
            return action;
        }

        action.symbol = symbolNumber (text.substr (begin, colon - begin));

        // compare succeeds only when the text after the colon is exactly "POP"; "POPx" is pushed
        // as a rule.
        if (text.compare (colon + 1, end - colon - 1, L"POP") == 0)
        {
            action.kind = Action::Kind::pop;
            return action;
        }

        action.kind = Action::Kind::push;
        // "name:a,b,c" pushes three rules, and "name:" pushes one empty rule.
        for (const auto& [from, to] : splitOutside (text, colon + 1, end, L','))
            action.rules.push_back (compileRule (text, from, to, nesting));

        return action;
    }

    static TraceryGrammar::Modifier compileModifier (const std::wstring& written)
    {
        using Kind = TraceryGrammar::Modifier::Kind;
        TraceryGrammar::Modifier modifier;

        // Without '(', npos makes substr take the whole text as the name.
        const auto open = written.find (L'(');
        const auto name = written.substr (0, open);

        static const std::pair<const wchar_t*, Kind> plainModifiers[] = {
            { L"capitalize", Kind::capitalize }, { L"capitalizeAll", Kind::capitalizeAll },
            { L"s", Kind::plural },              { L"a", Kind::article },
            { L"ed", Kind::pastTense },          { L"inQuotes", Kind::inQuotes },
            { L"comma", Kind::comma },           { L"firstS", Kind::firstPlural }
        };

        // There is no break, but the names differ, so at most one entry matches.
        for (const auto& [plainName, kind] : plainModifiers)
            if (name == plainName)
                modifier.kind = kind;

        if (name == L"replace")
        {
            const auto close = written.size() - 1;
            const auto comma = open == npos ? npos : written.find (L',', open);

            // The text must end with ')' and hold exactly one comma after '('. For "replace(a,b)",
            // open is 7, comma is 9 and close is 11, giving from "a" and to "b".
            if (open == npos || written[close] != L')' || comma == npos || written.find (L',', comma + 1) != npos)
            {
                modifier.problem = L"replace needs two parameters, as in replace(old,new)";
            }
            else
            {
                modifier.kind = Kind::replace;
                modifier.from = written.substr (open + 1, comma - open - 1);
                modifier.to = written.substr (comma + 1, close - comma - 1);
            }
        }
        else if (modifier.kind == Kind::faulty)
        {
            modifier.problem = L"unknown modifier \"" + written + L"\"";
        }

        return modifier;
    }

    TraceryGrammar& grammar;
};

std::unique_ptr<TraceryGrammar> TraceryGrammar::fromCode (const std::wstring& code)
{
    const auto read = readGrammarObject (code);
    // A grammar that is refused is still returned, carrying its readingProblem, whereas nullptr
    // means the code is not a Tracery grammar at all.
    if (read.isTooLarge)
    {
        auto refused = std::make_unique<TraceryGrammar>();
        refused->readingProblem = L"the grammar has more than " + std::to_wstring (maxTracerySymbols) + L" symbols, more than Scrivola reads";
        return refused;
    }

    if (! read.fault.empty())
    {
        auto refused = std::make_unique<TraceryGrammar>();
        refused->readingProblem = L"the grammar starts as a JSON object but is not valid JSON: " + read.fault;
        return refused;
    }

    // A void object here means the code did not start with '{'.
    if (read.object.isVoid())
        return nullptr;

    const auto& object = read.object;
    auto grammar = std::make_unique<TraceryGrammar>();
    TraceryCompiler compiler (*grammar);

    for (const auto& property : object.getDynamicObject()->getProperties())
    {
        const auto name = toWide (property.name.toString());

        // The modifier-rules key is a setting, not a symbol. "tracery" keeps the default rules,
        // and any other value records a problem while the remaining properties are still read.
        if (name == traceryModifierRulesKey)
        {
            const auto rules = toWide (property.value.toString());
            if (rules == L"english")
                grammar->modifierRules = TraceryModifierRules::english;
            else if (rules != L"tracery")
                grammar->readingProblem = L"\"" + traceryModifierRulesKey + L"\" is \"tracery\" or \"english\", not \"" + rules + L"\"";
            continue;
        }

        // The number is taken before compiling, so the symbol gets its place ahead of the symbols
        // its rules name.
        const auto number = compiler.symbolNumber (name);
        std::vector<Rule> rules;

        auto addRule = [&] (const juce::var& value)
        {
            const auto text = toWide (value.toString());
            // Each rule text is compiled whole, from nesting 0.
            rules.push_back (compiler.compileRule (text, 0, text.size(), 0));
        };

        // readGrammarObject has already checked that each value is a string or an array of
        // strings.
        if (property.value.isArray())
            for (const auto& element : *property.value.getArray())
                addRule (element);
        else
            addRule (property.value);

        // Compiling may add symbols, so the symbol is looked up again afterwards.
        auto& symbol = grammar->symbols[static_cast<std::size_t> (number)];
        symbol.rules = std::move (rules);
        // isDefined separates symbols given rules here from symbols only named inside rules.
        symbol.isDefined = true;
    }

    return grammar;
}

} // namespace scrivola
