/*
 * Supplies the program mode's examples from the shared example collection.
 */
#include "ProgramRunner.h"

#include "../examples/Examples.h"

namespace lyr
{

std::string ProgramRunner::run (RunContext*)
{
    return {};
}

std::vector<Example> ProgramRunner::getExamples()
{
    return getProgramExamples();
}

} // namespace lyr
