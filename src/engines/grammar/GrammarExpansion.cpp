// Generation: expands START depth-first, picking choices with the rules' choice
// functions and evaluating head conditions and body blocks on float variables.
// Covered by tests/engines/grammar/GrammarExpansionTest.cpp.
#include "engines/grammar/Grammar.h"

#include "engines/grammar/Tracery.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <map>
#include <optional>
#include <set>

namespace scrivola
{

namespace
{
const std::wstring startName = L"START";

// What a body block whose last statement is a comparison puts into the text.
const std::wstring errorMarker = L"##ERRROR##";

LexemPtr makeBool (bool value, std::int32_t line)
{
    return std::make_shared<const Lexem> (Lexem { value ? L"true" : L"false", LexemType::Bool, line });
}

/** The most that expanding a rule can take, over every choice it may make. Sums stop
    just above the limits, as anything beyond them fails alike and must not overflow. */
struct ExpansionBounds
{
    std::int64_t depth = 0;      // nested expansions, the rule's own included
    std::int64_t expansions = 0; // expansions in all, the rule's own included
    std::int64_t length = 0;     // characters of text

    void addInSequence (const ExpansionBounds& next)
    {
        depth = std::max (depth, next.depth);
        expansions = std::min (expansions + next.expansions, maxExpansions + 1);
        length = std::min (length + next.length, static_cast<std::int64_t> (maxTextLength) + 1);
    }

    void takeLarger (const ExpansionBounds& other)
    {
        depth = std::max (depth, other.depth);
        expansions = std::max (expansions, other.expansions);
        length = std::max (length, other.length);
    }
};

/** Finds the bounds of rules in a grammar without blocks, where only the first rule
    of a name is ever used; each rule is looked at once. */
class BoundsFinder
{
public:
    explicit BoundsFinder (const Grammar& g) : grammar (g) {}

    /** The bounds of the named rule, or nothing when expanding it can report an error:
        the name is not a rule, a choice has a block with statements, or the rule reaches itself. */
    std::optional<ExpansionBounds> find (const std::wstring& name, std::int32_t depth)
    {
        // Deeper than the limit fails anyway; stopping here also bounds this recursion.
        if (depth >= recursionDepthLimit)
            return {};

        const auto rule = grammar.rules.find (name);
        if (rule == grammar.rules.end())
            return {};

        const Rule* const key = rule->second.get();
        if (const auto known = finished.find (key); known != finished.end())
            return known->second;

        if (! inProgress.insert (key).second)
            return {};

        ExpansionBounds bounds;
        for (const auto& choice : key->choices)
        {
            ExpansionBounds sequence;
            for (const auto& element : choice->elements)
            {
                const auto lexem = element->getLexem();
                if (lexem == nullptr)
                {
                    if (! element->getOperation()->statements.empty())
                        return {}; // statements read variables, which may be undefined
                    continue;
                }

                if (lexem->type == LexemType::Symbol)
                {
                    const auto inner = find (lexem->text, depth + 1);
                    if (! inner)
                        return {};
                    sequence.addInSequence (*inner);
                }
                else
                {
                    sequence.addInSequence ({ 0, 0, static_cast<std::int64_t> (lexem->text.size()) });
                }
            }
            bounds.takeLarger (sequence);
        }

        bounds.addInSequence ({ bounds.depth + 1, 1, 0 });
        inProgress.erase (key);
        finished.emplace (key, bounds);
        return bounds;
    }

private:
    const Grammar& grammar;
    std::set<const Rule*> inProgress;
    std::map<const Rule*, ExpansionBounds> finished;
};
}

float numberValue (const std::wstring& digits)
{
    // Up to 15 digits are exact in a double, which then rounds once to a float.
    if (digits.size() <= 15)
    {
        double value = 0.0;
        for (auto c : digits)
            value = value * 10.0 + (c - L'0');
        return static_cast<float> (value);
    }

    return std::wcstof (digits.c_str(), nullptr);
}

std::wstring variableText (float value)
{
    if (value - std::trunc (value) == 0.0f)
    {
        // Whole floats beyond the 64-bit range keep all their digits rather than overflowing.
        if (std::fabs (value) < 9.2e18f)
            return std::to_wstring (static_cast<std::int64_t> (value));

        wchar_t digits[64];
        std::swprintf (digits, 64, L"%.0f", static_cast<double> (value));
        return digits;
    }

    return std::to_wstring (value); // "%f"
}

std::wstring Grammar::generate()
{
    if (errorCount > 0)
        return {};

    if (rules.find (startName) == rules.end())
    {
        reportError (L"no START symbol found", 0);
        return {};
    }

    expansionCount = 0;
    recursionErrorCount = 0;
    stopped = false;

    std::wstring text;
    expand (text, startName, 0, 0);
    return text;
}

void Grammar::restart()
{
    variables.clear();

    for (auto* function : rememberingChoiceFunctions)
        function->restart();

    errors.resize (parseErrorsLength);
    errorCount = parseErrorCount;
}

bool Grammar::generationCannotFail() const
{
    if (errorCount > 0)
        return false;

    // Heads with statements read variables, which may be undefined; a head that only
    // names the choice function ("{order}") always holds.
    for (const auto& [name, rule] : rules)
        if (rule->headOperation != nullptr && ! rule->headOperation->statements.empty())
            return false;

    const auto bounds = BoundsFinder (*this).find (startName, 0);
    return bounds && bounds->depth <= recursionDepthLimit && bounds->expansions <= maxExpansions
        && bounds->length <= static_cast<std::int64_t> (maxTextLength);
}

//==============================================================================
// The expansion appends to one text; the pieces are joined in element order, the
// separators being elements of their own.
void Grammar::expand (std::wstring& text, const std::wstring& name, std::int32_t line, std::int32_t depth)
{
    if (++expansionCount > maxExpansions)
    {
        stopGeneration (L"generation stopped after " + std::to_wstring (maxExpansions)
                        + L" expansions: the grammar does too much work", line);
        return;
    }

    if (expansionCount % stopCheckExpansions == 0 && shouldStop && shouldStop())
    {
        stopGeneration (L"generation stopped: the run was stopped", line);
        return;
    }

    if (depth >= recursionDepthLimit)
    {
        reportError (L"potential infinite recursion in rule \"" + name + L"\"", line);

        if (++recursionErrorCount >= maxRecursionErrors)
            stopGeneration (L"generation stopped after " + std::to_wstring (maxRecursionErrors)
                            + L" recursion errors", line);
        return;
    }

    const auto [first, last] = rulesNamed (name);

    if (first == last)
    {
        appendVariable (text, name, line);
        return;
    }

    for (auto it = first; it != last; ++it)
    {
        const auto& rule = *it->second;

        if (! headHolds (rule, line))
            continue;

        const auto choice = rule.choiceFunction->choose (random);

        for (const auto& element : choice->elements)
        {
            auto lexem = element->getLexem();
            if (lexem == nullptr)
                lexem = evaluateOperation (*element->getOperation(), line);

            if (lexem == nullptr)
                continue;

            if (lexem->type == LexemType::Symbol)
                expand (text, lexem->text, lexem->line, depth + 1);
            else if (lexem->type == LexemType::String || lexem->type == LexemType::Number)
                append (text, lexem->text, line);
            else
                append (text, errorMarker, line);

            if (stopped)
                return;
        }

        return; // later rules of the same name are not looked at
    }
}

const std::pair<Grammar::RuleMap::const_iterator, Grammar::RuleMap::const_iterator>& Grammar::rulesNamed (const std::wstring& name)
{
    auto found = rulesByNameAddress.find (&name);
    if (found == rulesByNameAddress.end())
        found = rulesByNameAddress.emplace (&name, rules.equal_range (name)).first;
    return found->second;
}

void Grammar::appendVariable (std::wstring& text, const std::wstring& name, std::int32_t line)
{
    const auto found = variables.find (name);

    if (found == variables.end())
        reportError (L"rule or variable \"" + name + L"\" not found", line);
    else
        append (text, variableText (found->second), line);
}

void Grammar::append (std::wstring& text, const std::wstring& piece, std::int32_t line)
{
    text += piece;

    if (text.size() > maxTextLength)
        stopGeneration (L"generation stopped: the text grew longer than "
                        + std::to_wstring (maxTextLength) + L" characters", line);
}

void Grammar::stopGeneration (const std::wstring& message, std::int32_t line)
{
    reportError (message, line);
    stopped = true;
}

//==============================================================================
bool Grammar::headHolds (const Rule& rule, std::int32_t line)
{
    if (rule.headOperation == nullptr)
        return true;

    // Statements only ever yield Bool lexems, so a result is always a comparison's.
    const auto result = evaluateOperation (*rule.headOperation, line);
    return result == nullptr || result->text == L"true";
}

LexemPtr Grammar::evaluateOperation (const RuleOperation& operation, std::int32_t line)
{
    LexemPtr result;

    for (const auto& statement : operation.statements)
        result = evaluateStatement (*statement, line);

    return result;
}

LexemPtr Grammar::evaluateStatement (const RuleOperationStatement& statement, std::int32_t line)
{
    const auto& a = *statement.operands.front();
    const auto& b = *statement.operands.back(); // the same as a for "++" and "--"

    // Both values, A first, so that undefined variables are reported in written order.
    auto values = [&]
    {
        const auto valueA = operandValue (a, line);
        return std::make_pair (valueA, operandValue (b, line));
    };

    switch (statement.operatorType)
    {
        case OperatorType::Equal:        { const auto [x, y] = values(); return makeBool (x == y, line); }
        case OperatorType::NotEqual:     { const auto [x, y] = values(); return makeBool (x != y, line); }
        case OperatorType::Less:         { const auto [x, y] = values(); return makeBool (x < y, line); }
        case OperatorType::Greater:      { const auto [x, y] = values(); return makeBool (x > y, line); }
        case OperatorType::LessEqual:    { const auto [x, y] = values(); return makeBool (x <= y, line); }
        case OperatorType::GreaterEqual: { const auto [x, y] = values(); return makeBool (x >= y, line); }

        case OperatorType::Increment:      setVariable (a, operandValue (a, line) + 1.0f, line); break;
        case OperatorType::Decrement:      setVariable (a, operandValue (a, line) - 1.0f, line); break;
        case OperatorType::Assign:         setVariable (a, operandValue (b, line), line); break;
        case OperatorType::AddAssign:      { const auto [x, y] = values(); setVariable (a, x + y, line); break; }
        case OperatorType::SubtractAssign: { const auto [x, y] = values(); setVariable (a, x - y, line); break; }
        case OperatorType::MultiplyAssign: { const auto [x, y] = values(); setVariable (a, x * y, line); break; }
        case OperatorType::DivideAssign:   { const auto [x, y] = values(); setVariable (a, x / y, line); break; }
        case OperatorType::Unknown:        break;
    }

    return {};
}

float Grammar::operandValue (const Lexem& lexem, std::int32_t line)
{
    if (lexem.type == LexemType::Symbol)
        return getVariable (lexem.text, line);

    // Operands are Symbols or Numbers. Too many digits for a float give infinity,
    // as an overflowing calculation does.
    return numberValue (lexem.text);
}

float Grammar::getVariable (const std::wstring& name, std::int32_t line)
{
    const auto found = variables.find (name);

    if (found == variables.end())
    {
        reportError (L"variable \"" + name + L"\" undefined", line);
        return 0.0f;
    }

    return found->second;
}

void Grammar::setVariable (const Lexem& lexem, float value, std::int32_t line)
{
    if (lexem.type != LexemType::Symbol)
    {
        reportError (L"unknown operand type of \"" + lexem.text + L"\"", line);
        return;
    }

    variables[lexem.text] = value;
}

//==============================================================================
const std::wstring startNeedsTracery = L"a start symbol can only be given for a Tracery grammar (a JSON object); "
                                       L"a Scrivola grammar always starts from START";

GrammarResult generateFromGrammar (const std::wstring& code, RandomSequence& random, const std::wstring& start)
{
    if (const auto tracery = TraceryGrammar::fromCode (code))
    {
        tracery->random = random;
        auto text = tracery->generate (start.empty() ? traceryOrigin : start);
        random = tracery->random;

        if (tracery->errorCount > 0)
            return { tracery->reportFor (text), true };

        return { std::move (text), false };
    }

    if (! start.empty())
        return { L"ERROR at line number 1: " + startNeedsTracery + L"\n", true };

    Grammar grammar (code);
    grammar.random = random;
    grammar.parse();
    auto text = grammar.generate();
    random = grammar.random;

    if (grammar.errorCount > 0)
        return { grammar.errors, true };

    return { std::move (text), false };
}

} // namespace scrivola
