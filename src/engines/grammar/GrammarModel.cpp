/*
 * Holds the operator table that block statements are matched against and the three ways a rule
 * picks one of its choices. A random function takes a fresh draw each time, an order function
 * steps a counter through the choices, and a permutation function takes from a pool that shrinks
 * until it is empty and is then refilled. When the rule is weighted, the random and permutation
 * draws go through one draw in proportion to the weights; otherwise they draw a single index. The
 * order and permutation functions keep state from one call to the next. A new Rule starts with a
 * random function that points back at the rule.
 */
#include "engines/grammar/GrammarModel.h"

#include <algorithm>

namespace scrivola
{

const OperatorEntry operatorTable[13] = {
    { L"=",  OperatorType::Assign,         2 },
    { L"==", OperatorType::Equal,          2 },
    { L"~=", OperatorType::NotEqual,       2 },
    { L"<",  OperatorType::Less,           2 },
    { L">",  OperatorType::Greater,        2 },
    { L">=", OperatorType::GreaterEqual,   2 },
    { L"<=", OperatorType::LessEqual,      2 },
    { L"+=", OperatorType::AddAssign,      2 },
    { L"-=", OperatorType::SubtractAssign, 2 },
    { L"*=", OperatorType::MultiplyAssign, 2 },
    { L"/=", OperatorType::DivideAssign,   2 },
    { L"++", OperatorType::Increment,      1 },
    { L"--", OperatorType::Decrement,      1 },
};

// The match is on the whole text, so "=" never matches "==" and the order of the table entries
// does not change the result.
const OperatorEntry* findOperator (const std::wstring& text)
{
    for (const auto& entry : operatorTable)
        if (text == entry.text)
            return &entry;

    return nullptr;
}

//==============================================================================
namespace
{
/** The index of one of the choices, drawn in proportion to their weights (their sum
    above zero): one draw, as a fraction of the sum. */
std::size_t weightedIndex (const std::vector<std::shared_ptr<RuleChoice>>& choices, RandomSequence& random)
{
    // The sum includes zero weights, which add nothing to it.
    double total = 0;
    for (const auto& choice : choices)
        total += choice->weight;

    // The target is a point along the summed weights. For weights 1, 0 and 3 the total is 4, and a
    // unit draw of 0.5 gives a target of 2.
    const auto target = random.nextUnit() * total;
    double reached = 0;
    std::size_t lastDrawable = 0;

    for (std::size_t i = 0; i < choices.size(); ++i)
    {
        // A choice of weight 0 has no span of its own. If it were not skipped it could still be
        // returned as lastDrawable.
        if (choices[i]->weight <= 0)
            continue;

        reached += choices[i]->weight;
        lastDrawable = i;
        // Continuing the example, reached is 1 after index 0, index 1 is skipped, and reached is 4
        // after index 2, so 2 < 4 returns index 2.
        if (target < reached)
            return i;
    }

    return lastDrawable; // rounding left the target at the very end of the sum
}
}

std::shared_ptr<RuleChoice> RandomChoiceFunction::choose (RandomSequence& random)
{
    if (rule->isWeighted)
        return rule->choices[weightedIndex (rule->choices, random)];

    return rule->choices[random.nextIndex (rule->choices.size())];
}

std::shared_ptr<RuleChoice> OrderChoiceFunction::choose (RandomSequence&)
{
    // For three choices, counter values 0, 1, 2, 3 give indices 0, 1, 2, 0.
    return rule->choices[counter++ % rule->choices.size()];
}

std::shared_ptr<RuleChoice> PermutationChoiceFunction::choose (RandomSequence& random)
{
    if (pool.empty())
    {
        pool = rule->choices;
        // Choices of weight 0 never enter the pool. An unweighted rule keeps every choice, because
        // each one has weight 1.
        pool.erase (std::remove_if (pool.begin(), pool.end(), [] (const auto& choice) { return choice->weight <= 0; }), pool.end());
    }

    const auto index = rule->isWeighted ? weightedIndex (pool, random) : random.nextIndex (pool.size());
    auto choice = pool[index];
    pool.erase (pool.begin() + static_cast<std::ptrdiff_t> (index));
    return choice;
}

//==============================================================================
Rule::Rule (std::wstring ruleName)
    : name (std::move (ruleName)),
      choiceFunction (std::make_shared<RandomChoiceFunction> (this))
{
}

} // namespace scrivola
