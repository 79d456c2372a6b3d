#include "LSystemRunner.h"

#include "../examples/Examples.h"

namespace lyr
{

std::string LSystemRunner::run (RunContext*)
{
    return {};
}

std::vector<Example> LSystemRunner::getExamples()
{
    return getLSystemExamples();
}

} // namespace lyr
