// Writes a Scrivola grammar as a Tracery grammar: each rule's choices become an
// array of Tracery rule texts. Covered by tests/engines/grammar/TraceryConversionTest.cpp.
#include "engines/grammar/TraceryConversion.h"

#include "engines/grammar/Grammar.h"
#include "engines/grammar/Tracery.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <numeric>
#include <vector>

namespace scrivola
{

namespace
{
std::wstring traceryName (const std::wstring& name)
{
    return name == L"START" ? traceryOrigin : name;
}

/** Text that Tracery writes as it stands: a backslash goes before the characters of its tags,
    actions and escapes. */
std::wstring escapedForTracery (const std::wstring& text)
{
    std::wstring escaped;
    for (const auto c : text)
    {
        if (c == L'\\' || c == L'#' || c == L'[' || c == L']')
            escaped += L'\\';
        escaped += c;
    }
    return escaped;
}

std::wstring jsonString (const std::wstring& text)
{
    std::wstring json = L"\"";
    for (const auto c : text)
    {
        switch (c)
        {
            case L'"':  json += L"\\\""; break;
            case L'\\': json += L"\\\\"; break;
            case L'\n': json += L"\\n"; break;
            case L'\r': json += L"\\r"; break;
            case L'\t': json += L"\\t"; break;
            default:
                if (c < 0x20)
                {
                    wchar_t escape[8];
                    std::swprintf (escape, 8, L"\\u%04x", static_cast<unsigned> (c));
                    json += escape;
                }
                else
                {
                    json += c;
                }
        }
    }
    return json + L"\"";
}

/** How many times each choice is written, so that Tracery's even draws among the entries
    follow the weights; empty when the entries would be more than maxTraceryEntriesPerRule.
    isExact is cleared when decimals had to be rounded away. */
bool isWhole (double value)
{
    return std::abs (value - std::round (value)) <= 1e-9 * std::max (1.0, value);
}

std::vector<std::uint64_t> entryCounts (const Rule& rule, bool& isExact)
{
    // The smallest scale, 1, 10 or 100, that makes every weight whole; 100 and rounding otherwise.
    double scale = 1;
    for (const auto& choice : rule.choices)
        while (scale < 100 && ! isWhole (choice->weight * scale))
            scale *= 10;

    std::vector<std::uint64_t> counts;
    std::uint64_t divisor = 0;
    isExact = true;

    for (const auto& choice : rule.choices)
    {
        const auto scaled = choice->weight * scale;
        isExact = isExact && isWhole (scaled);
        counts.push_back (static_cast<std::uint64_t> (std::llround (scaled)));
        divisor = std::gcd (divisor, counts.back());
    }

    std::uint64_t total = 0;
    for (auto& count : counts)
        total += count /= std::max<std::uint64_t> (divisor, 1);

    if (total > maxTraceryEntriesPerRule)
        counts.clear();
    return counts;
}

/** The rule's choices as Tracery rule texts; why Tracery cannot express the rule, in
    why, when it cannot (the first reason found). */
std::vector<std::wstring> choiceTexts (const Rule& rule, const Grammar& grammar, std::wstring& why)
{
    auto refuse = [&why] (const std::wstring& reason)
    {
        if (why.empty())
            why = reason;
    };

    if (rule.headOperation != nullptr && ! rule.headOperation->statements.empty())
        refuse (L"its head block has statements (a condition or variables)");
    if (dynamic_cast<const OrderChoiceFunction*> (rule.choiceFunction.get()) != nullptr)
        refuse (L"it uses order choices");
    if (dynamic_cast<const PermutationChoiceFunction*> (rule.choiceFunction.get()) != nullptr)
        refuse (L"it uses permutate choices");

    std::vector<std::wstring> texts;
    for (const auto& choice : rule.choices)
    {
        std::wstring text;
        for (const auto& element : choice->elements)
        {
            const auto lexem = element->getLexem();

            if (lexem == nullptr)
            {
                if (! element->getOperation()->statements.empty())
                    refuse (L"a block among its choices has statements (variables)");
            }
            else if (lexem->type == LexemType::Symbol)
            {
                if (grammar.rules.find (lexem->text) == grammar.rules.end())
                    refuse (L"it uses \"" + lexem->text + L"\", which is no rule (a variable, or not defined)");
                text += L"#" + traceryName (lexem->text) + L"#";
            }
            else if (lexem->type == LexemType::String || lexem->type == LexemType::Number)
            {
                text += escapedForTracery (lexem->text);
            }
            else
            {
                refuse (L"it holds an item Tracery cannot write: " + lexem->text);
            }
        }
        texts.push_back (std::move (text));
    }

    return texts;
}
}

TraceryConversion convertToTracery (const std::wstring& scrivolaCode)
{
    Grammar grammar (scrivolaCode);
    grammar.parse();

    if (grammar.errorCount > 0)
        return { {}, grammar.errors, {} };

    // The first definition of each name, the only one used when it has no head block.
    std::vector<const Rule*> rules;
    for (auto it = grammar.rules.begin(); it != grammar.rules.end(); it = grammar.rules.upper_bound (it->first))
        rules.push_back (it->second.get());

    std::stable_sort (rules.begin(), rules.end(), [] (const Rule* a, const Rule* b) { return a->line < b->line; });

    std::wstring json = L"{", notes;
    for (const auto* rule : rules)
    {
        std::wstring why;
        const auto texts = choiceTexts (*rule, grammar, why);

        if (! why.empty())
            return { {}, L"rule \"" + rule->name + L"\" at line " + std::to_wstring (rule->line + 1)
                             + L" cannot be expressed in Tracery: " + why + L"\n", {} };

        std::vector<std::uint64_t> counts (texts.size(), 1);
        if (rule->isWeighted)
        {
            bool isExact = true;
            counts = entryCounts (*rule, isExact);

            if (counts.empty())
                return { {}, L"rule \"" + rule->name + L"\" at line " + std::to_wstring (rule->line + 1)
                                 + L" cannot be expressed in Tracery: its weights would need more than "
                                 + std::to_wstring (maxTraceryEntriesPerRule) + L" repeated entries\n", {} };
            if (! isExact)
                notes += L"rule \"" + rule->name + L"\" at line " + std::to_wstring (rule->line + 1)
                       + L": weights rounded to two decimals to be written as repeated entries\n";
        }

        json += (json.size() > 1 ? L",\n  " : L"\n  ") + jsonString (traceryName (rule->name)) + L": [";
        bool isFirst = true;
        for (std::size_t i = 0; i < texts.size(); ++i)
            for (std::uint64_t n = 0; n < counts[i]; ++n, isFirst = false)
                json += (isFirst ? L"" : L", ") + jsonString (texts[i]);
        json += L"]";
    }

    return { json + L"\n}\n", {}, notes };
}

} // namespace scrivola
