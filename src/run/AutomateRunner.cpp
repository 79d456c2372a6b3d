#include "AutomateRunner.h"

#include "../examples/Examples.h"

namespace lyr
{

std::string AutomateRunner::run (RunContext*)
{
    return {};
}

std::vector<Example> AutomateRunner::getExamples()
{
    return getGrammarExamples();
}

} // namespace lyr
