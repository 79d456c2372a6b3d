/*
 * Supplies the Markov mode's examples from the shared example collection.
 */
#include "MarkovRunner.h"

#include "../examples/Examples.h"

namespace lyr
{

std::string MarkovRunner::run (RunContext*)
{
    return {};
}

std::vector<Example> MarkovRunner::getExamples()
{
    return getMarkovExamples();
}

} // namespace lyr
