#include "engines/grammar/GrammarModel.h"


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

const OperatorEntry* findOperator (const std::wstring& text)
{
    for (const auto& entry : operatorTable)
        if (text == entry.text)
            return &entry;

    return nullptr;
}

//==============================================================================
std::shared_ptr<RuleChoice> RandomChoiceFunction::choose (RandomSequence& random)
{
    return rule->choices[random.nextIndex (rule->choices.size())];
}

std::shared_ptr<RuleChoice> OrderChoiceFunction::choose (RandomSequence&)
{
    return rule->choices[counter++ % rule->choices.size()];
}

std::shared_ptr<RuleChoice> PermutationChoiceFunction::choose (RandomSequence& random)
{
    if (pool.empty())
        pool = rule->choices;

    const auto index = random.nextIndex (pool.size());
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
