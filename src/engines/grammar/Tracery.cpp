// Tracery grammars: reading the JSON, compiling each rule once into text, tags
// and actions, and expanding them with the Scrivola grammar's limits.
// Covered by tests/engines/grammar/TraceryTest.cpp.
#include "engines/grammar/Tracery.h"

#include "engines/grammar/Grammar.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cwchar>
#include <locale.h> // newlocale: case tables independent of the process's locale
#include <optional>
#include <wctype.h> // towupper_l, towlower_l

namespace scrivola
{

const std::wstring traceryOrigin = L"origin";

namespace
{
/** Definitions pushed by actions and not popped yet, over all symbols, are at most this
    many: actions that push in a loop without popping would otherwise fill memory. */
constexpr std::size_t maxPushedDefinitions = 100'000;

/** Rule texts longer than this are shortened in error lines. */
constexpr std::size_t maxQuotedRuleLength = 100;

constexpr auto npos = std::wstring::npos;
}

//==============================================================================
// The compiled form of rules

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

TraceryGrammar::TraceryGrammar() = default;
TraceryGrammar::~TraceryGrammar() = default;

//==============================================================================
// Reading the JSON

namespace
{
bool isJsonBlank (wchar_t c)
{
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

/** The line, counted from 1, of the character at position. */
std::size_t lineAt (const std::wstring& code, std::size_t position)
{
    return 1 + static_cast<std::size_t> (std::count (code.begin(), code.begin() + static_cast<std::ptrdiff_t> (std::min (position, code.size())), L'\n'));
}

/** The shape of the text from `first` (a '{'): when it is one JSON value that nests at
    most two deep (an object of arrays) with only blanks after it, the number of its
    members, counted as its commas plus one; otherwise what is wrong, with its line.
    juce::JSON checks neither: it ignores what follows the object and recurses once per
    level of nesting. */
struct ObjectShape
{
    std::optional<std::size_t> members;
    std::wstring fault;
};

ObjectShape shallowObjectMembers (const std::wstring& code, std::size_t first)
{
    int depth = 0;
    bool inString = false;
    std::size_t members = 1;
    const auto faultAt = [&code] (std::size_t position, const std::wstring& what)
    {
        return ObjectShape { {}, L"line " + std::to_wstring (lineAt (code, position)) + L": " + what };
    };

    for (auto i = first; i < code.size(); ++i)
    {
        const auto c = code[i];

        if (inString)
        {
            if (c == L'\\')
                ++i;
            else if (c == L'"')
                inString = false;
        }
        else if (c == L'"')
        {
            inString = true;
        }
        else if (c == L',' && depth == 1)
        {
            ++members;
        }
        else if (c == L'{' || c == L'[')
        {
            if (++depth > 2)
                return faultAt (i, L"nested deeper than an object of lists of texts");
        }
        else if (c == L'}' || c == L']')
        {
            if (--depth == 0)
            {
                for (auto j = i + 1; j < code.size(); ++j)
                    if (! isJsonBlank (code[j]))
                        return faultAt (j, L"text after the object's closing brace");
                return { members, {} };
            }
        }
    }

    return faultAt (code.size(), inString ? L"a text is not closed by '\"'" : L"the object is not closed by '}'");
}

bool isRuleValue (const juce::var& value)
{
    if (value.isString())
        return true;

    if (! value.isArray())
        return false;

    for (const auto& element : *value.getArray())
        if (! element.isString())
            return false;

    return true;
}

struct GrammarObject
{
    juce::var object;        // void when the code is no Tracery grammar, or one that cannot be read
    bool isTooLarge = false; // more than maxTracerySymbols members, not read
    std::wstring fault;      // what makes code that starts as a JSON object no Tracery grammar
};

/** The byte-order mark that some editors put at the start of a UTF-8 file. */
constexpr wchar_t byteOrderMark = 0xFEFF;

GrammarObject readGrammarObject (const std::wstring& code)
{
    std::size_t first = 0;
    if (! code.empty() && code.front() == byteOrderMark)
        ++first;
    while (first < code.size() && isJsonBlank (code[first]))
        ++first;

    if (first == code.size() || code[first] != L'{')
        return {};

    const auto shape = shallowObjectMembers (code, first);
    if (! shape.members)
        return { {}, false, shape.fault };

    if (*shape.members > maxTracerySymbols)
        return { {}, true, {} };

    // juce::JSON counts lines from where it starts reading, and describes a fault as
    // "LINE:COLUMN: error: WHAT".
    juce::var parsed;
    const auto parsing = juce::JSON::parse (juce::String (code.c_str() + first), parsed);
    if (parsing.failed())
    {
        const auto description = parsing.getErrorMessage();
        const auto line = description.upToFirstOccurrenceOf (":", false, false).getIntValue();
        const auto what = description.fromFirstOccurrenceOf ("error: ", false, false);
        return { {}, false, L"line " + std::to_wstring (lineAt (code, first) - 1 + static_cast<std::size_t> (std::max (line, 1)))
                            + L": " + what.toWideCharPointer() };
    }

    for (const auto& property : parsed.getDynamicObject()->getProperties())
        if (! isRuleValue (property.value))
            return { {}, false, L"the value of \"" + std::wstring (property.name.toString().toWideCharPointer())
                                + L"\" is neither a text nor a list of texts" };

    return { parsed, false, {} };
}

std::wstring toWide (const juce::String& text)
{
    return text.toWideCharPointer();
}
}

bool isTraceryCode (const std::wstring& code)
{
    const auto read = readGrammarObject (code);
    return read.isTooLarge || ! read.object.isVoid();
}

//==============================================================================
// Compiling rules

namespace
{
/** The position of the character that closes a tag ('#') or an action (']') whose inside
    starts at `from`, brackets in between paired; npos when there is none. */
std::size_t findClosing (const std::wstring& text, std::size_t from, std::size_t end, wchar_t closing)
{
    int depth = 0;

    for (auto i = from; i < end; ++i)
    {
        const auto c = text[i];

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
    explicit TraceryCompiler (TraceryGrammar& g) : grammar (g) {}

    int symbolNumber (const std::wstring& name)
    {
        const auto [found, isNew] = grammar.symbolNumbers.emplace (name, static_cast<int> (grammar.symbols.size()));
        if (isNew)
        {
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
        rule.source = text.substr (begin, end - begin);
        std::wstring literal;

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
                literal += i + 1 < end ? text[++i] : c;
                continue;
            }

            if (c != L'#' && c != L'[')
            {
                literal += c;
                continue;
            }

            const auto close = findClosing (text, i + 1, end, c == L'#' ? L'#' : L']');
            if (close == npos || nesting >= maxTraceryBracketNesting)
            {
                // The rest is written as it stands, and every use of the rule says why.
                rule.problem = close != npos ? L"brackets nested more than " + std::to_wstring (maxTraceryBracketNesting) + L" deep"
                             : c == L'#'     ? L"a # without its closing #"
                                             : L"a [ without its closing ]";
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
        while (i < end && text[i] == L'[')
        {
            const auto close = findClosing (text, i + 1, end, L']');
            if (close == npos)
                break; // the rest becomes the symbol's name, which is then not found
            tag.actions.push_back (compileAction (text, i + 1, close, nesting));
            i = close + 1;
        }

        if (i == end)
            return tag;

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
        if (colon == npos)
        {
            action.rules.push_back (compileRule (text, begin, end, nesting));
            return action;
        }

        action.symbol = symbolNumber (text.substr (begin, colon - begin));

        if (text.compare (colon + 1, end - colon - 1, L"POP") == 0)
        {
            action.kind = Action::Kind::pop;
            return action;
        }

        action.kind = Action::Kind::push;
        for (const auto& [from, to] : splitOutside (text, colon + 1, end, L','))
            action.rules.push_back (compileRule (text, from, to, nesting));

        return action;
    }

    static TraceryGrammar::Modifier compileModifier (const std::wstring& written)
    {
        using Kind = TraceryGrammar::Modifier::Kind;
        TraceryGrammar::Modifier modifier;

        const auto open = written.find (L'(');
        const auto name = written.substr (0, open);

        static const std::pair<const wchar_t*, Kind> plainModifiers[] = {
            { L"capitalize", Kind::capitalize }, { L"capitalizeAll", Kind::capitalizeAll },
            { L"s", Kind::plural },              { L"a", Kind::article },
            { L"ed", Kind::pastTense },          { L"inQuotes", Kind::inQuotes },
            { L"comma", Kind::comma },           { L"firstS", Kind::firstPlural }
        };

        for (const auto& [plainName, kind] : plainModifiers)
            if (name == plainName)
                modifier.kind = kind;

        if (name == L"replace")
        {
            const auto close = written.size() - 1;
            const auto comma = open == npos ? npos : written.find (L',', open);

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

    if (read.object.isVoid())
        return nullptr;

    const auto& object = read.object;
    auto grammar = std::make_unique<TraceryGrammar>();
    TraceryCompiler compiler (*grammar);

    for (const auto& property : object.getDynamicObject()->getProperties())
    {
        const auto number = compiler.symbolNumber (toWide (property.name.toString()));
        std::vector<Rule> rules;

        auto addRule = [&] (const juce::var& value)
        {
            const auto text = toWide (value.toString());
            rules.push_back (compiler.compileRule (text, 0, text.size(), 0));
        };

        if (property.value.isArray())
            for (const auto& element : *property.value.getArray())
                addRule (element);
        else
            addRule (property.value);

        // Compiling may add symbols, so the symbol is looked up again afterwards.
        auto& symbol = grammar->symbols[static_cast<std::size_t> (number)];
        symbol.rules = std::move (rules);
        symbol.isDefined = true;
    }

    return grammar;
}

//==============================================================================
// The English modifiers

namespace
{
/** The case tables of all of Unicode (C.UTF-8's), whatever locale the process runs in; null
    where the system lacks them, and then the C locale's (ASCII only) serve. */
locale_t unicodeCase()
{
    static const locale_t tables = newlocale (LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t> (0));
    return tables;
}

wchar_t toLower (wchar_t c) { return static_cast<wchar_t> (unicodeCase() != nullptr ? towlower_l (static_cast<wint_t> (c), unicodeCase()) : towlower (static_cast<wint_t> (c))); }
wchar_t toUpper (wchar_t c) { return static_cast<wchar_t> (unicodeCase() != nullptr ? towupper_l (static_cast<wint_t> (c), unicodeCase()) : towupper (static_cast<wint_t> (c))); }

bool isVowel (wchar_t c)
{
    c = toLower (c);
    return c == L'a' || c == L'e' || c == L'i' || c == L'o' || c == L'u';
}

/** The word in text[start, end) made plural: "bus" → "buses", "church" → "churches",
    "city" → "cities", "key" → "keys", "cat" → "cats". */
void makePlural (std::wstring& text, std::size_t start, std::size_t end)
{
    if (end == start)
        return;

    const auto last = toLower (text[end - 1]);
    const wchar_t beforeLast = end - start >= 2 ? toLower (text[end - 2]) : 0;

    if (last == L's' || last == L'x' || last == L'z' || (last == L'h' && (beforeLast == L's' || beforeLast == L'c')))
        text.insert (end, L"es");
    else if (last == L'y' && beforeLast != 0 && ! isVowel (beforeLast))
        text.replace (end - 1, 1, L"ies");
    else
        text.insert (end, 1, L's');
}

/** The word in text[start, end) in the past tense: "walk" → "walked", "bake" → "baked",
    "cry" → "cried", "play" → "played". */
void makePastTense (std::wstring& text, std::size_t start, std::size_t end)
{
    if (end == start)
        return;

    const auto last = toLower (text[end - 1]);
    const wchar_t beforeLast = end - start >= 2 ? toLower (text[end - 2]) : 0;

    if (last == L'e')
        text.insert (end, 1, L'd');
    else if (last == L'y' && beforeLast != 0 && ! isVowel (beforeLast))
        text.replace (end - 1, 1, L"ied");
    else
        text.insert (end, L"ed");
}

/** "a " or "an " for the text from start: "an" before a vowel letter, except before words
    that sound as if they began with a consonant: those starting "uni", "use", "usu", "uti",
    "eu", "one" or "once" ("a unicorn", "a user", "a one-eyed cat"). */
const wchar_t* articleFor (const std::wstring& text, std::size_t start)
{
    if (start == text.size() || ! isVowel (text[start]))
        return L"a ";

    std::wstring opening;
    for (auto i = start; i < text.size() && i < start + 4; ++i)
        opening += toLower (text[i]);

    for (const auto* soundsLikeConsonant : { L"uni", L"use", L"usu", L"uti", L"eu", L"one", L"once" })
        if (opening.compare (0, std::wcslen (soundsLikeConsonant), soundsLikeConsonant) == 0)
            return L"a ";

    return L"an ";
}

/** Where the first word of the text from start ends: at the first space, or the end. */
std::size_t firstWordEnd (const std::wstring& text, std::size_t start)
{
    const auto space = text.find (L' ', start);
    return space == npos ? text.size() : space;
}

bool isWhitespace (wchar_t c)
{
    return juce::CharacterFunctions::isWhitespace (static_cast<juce::juce_wchar> (c));
}
}

void TraceryGrammar::applyModifier (std::wstring& text, std::size_t start, const Modifier& modifier, const std::wstring* ruleText)
{
    using Kind = Modifier::Kind;

    switch (modifier.kind)
    {
        case Kind::capitalize:
            if (start < text.size())
                text[start] = toUpper (text[start]);
            break;

        case Kind::capitalizeAll:
            for (auto i = start; i < text.size(); ++i)
                if (i == start || isWhitespace (text[i - 1]))
                    text[i] = toUpper (text[i]);
            break;

        case Kind::plural:      makePlural (text, start, text.size()); break;
        case Kind::firstPlural: makePlural (text, start, firstWordEnd (text, start)); break;
        case Kind::pastTense:   makePastTense (text, start, firstWordEnd (text, start)); break;
        case Kind::article:     text.insert (start, articleFor (text, start)); break;

        case Kind::inQuotes:
            text.insert (start, 1, L'"');
            text += L'"';
            break;

        case Kind::comma:
            if (start == text.size() || std::wstring (L",.!?;:").find (text.back()) == npos)
                text += L',';
            break;

        case Kind::replace:     replaceAll (text, start, modifier.from, modifier.to, ruleText); break;
        case Kind::faulty:      report (modifier.problem, ruleText); break;
    }
}

void TraceryGrammar::replaceAll (std::wstring& text, std::size_t start, const std::wstring& from, const std::wstring& to, const std::wstring* ruleText)
{
    if (from.empty())
        return;

    // Nested replacements can multiply a text's length: the limit is checked before it is built.
    std::size_t count = 0;
    for (auto at = text.find (from, start); at != npos; at = text.find (from, at + from.size()))
        ++count;

    if (to.size() > from.size() && (text.size() - start) + count * (to.size() - from.size()) > maxTextLength)
    {
        stopGeneration (L"generation stopped: the text grew longer than " + std::to_wstring (maxTextLength) + L" characters", ruleText);
        return;
    }

    std::wstring replaced;
    std::size_t copied = start;
    for (auto at = text.find (from, start); at != npos; at = text.find (from, at + from.size()))
    {
        replaced.append (text, copied, at - copied);
        replaced += to;
        copied = at + from.size();
    }
    replaced.append (text, copied, npos);

    text.resize (start);
    text += replaced;
}

//==============================================================================
// Expansion

std::wstring TraceryGrammar::generate (const std::wstring& start)
{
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

    if (! readingProblem.empty())
    {
        stopGeneration (readingProblem, nullptr);
        return {};
    }

    // Texts of one grammar tend to be alike in length: room for the last one's saves regrowing.
    std::wstring text;
    text.reserve (lastTextLength);
    const auto found = symbolNumbers.find (start);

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
    return stopped ? errors : errors + L"text made: " + text + L"\n";
}

void TraceryGrammar::expandSymbol (std::wstring& text, int number, const std::wstring* ruleText)
{
    if (stopped)
        return;

    if (++expansionCount > maxExpansions)
    {
        stopGeneration (L"generation stopped after " + std::to_wstring (maxExpansions)
                        + L" expansions: the grammar does too much work", ruleText);
        return;
    }

    if (expansionCount % stopCheckExpansions == 0 && shouldStop && shouldStop())
    {
        stopGeneration (L"generation stopped: the run was stopped", ruleText);
        return;
    }

    const auto& symbol = symbols[static_cast<std::size_t> (number)];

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

    if (symbol.rules.empty())
        return;

    const auto& rule = symbol.rules[random.nextIndex (symbol.rules.size())];
    path.push_back (number);
    expandRule (text, rule, &rule.source);
    path.pop_back();
}

void TraceryGrammar::expandRule (std::wstring& text, const Rule& rule, const std::wstring* ruleText)
{
    if (nesting >= recursionDepthLimit)
    {
        stopGeneration (L"expansion nested " + std::to_wstring (recursionDepthLimit)
                        + L" deep: the grammar keeps expanding without end; generation stopped", ruleText);
        return;
    }

    ++nesting;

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

        if (text.size() > expandedSize)
            countProduced (text.size() - expandedSize, ruleText);
    }

    for (auto it = pushedHere.rbegin(); it != pushedHere.rend(); ++it)
        pop (*it);
}

bool TraceryGrammar::runAction (const Action& action, const std::wstring* ruleText)
{
    if (stopped)
        return false;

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
            std::vector<std::wstring> definitions (action.rules.size());
            for (std::size_t i = 0; i < definitions.size() && ! stopped; ++i)
                expandRule (definitions[i], action.rules[i], ruleText);

            if (stopped)
                return false;

            if (++pushedDefinitions > maxPushedDefinitions)
            {
                stopGeneration (L"generation stopped: actions pushed more than " + std::to_wstring (maxPushedDefinitions)
                                + L" definitions without popping them", ruleText);
                return false;
            }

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
    if (producedLength > maxTextLength && ! stopped)
        stopGeneration (L"generation stopped: the text grew longer than " + std::to_wstring (maxTextLength) + L" characters", ruleText);
}

//==============================================================================
// Errors

void TraceryGrammar::report (const std::wstring& message, const std::wstring* ruleText)
{
    if (stopped)
        return;

    if (++errorCount > maxErrorReports)
    {
        errors += L"ERROR: more than " + std::to_wstring (maxErrorReports) + L" errors; the rest are not shown\n";
        stopped = true;
        return;
    }

    errors += L"ERROR at " + place();

    if (ruleText != nullptr)
    {
        const bool isLong = ruleText->size() > maxQuotedRuleLength;
        errors += L", in rule \"" + (isLong ? ruleText->substr (0, maxQuotedRuleLength) + L"…" : *ruleText) + L"\"";
    }

    errors += L": " + message + L"\n";
}

void TraceryGrammar::stopGeneration (const std::wstring& message, const std::wstring* ruleText)
{
    report (message, ruleText);
    stopped = true;
}

std::wstring TraceryGrammar::place() const
{
    if (path.empty())
        return L"the start";

    // A deep path keeps its first and last symbols.
    constexpr std::size_t shownAtEachEnd = 4;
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
