#include "ZubricRunner.h"

namespace lyr
{

std::string ZubricRunner::run (RunContext*)
{
    return {};
}

// The text commands have no example programs.
std::vector<Example> ZubricRunner::getExamples()
{
    return {};
}

} // namespace lyr
