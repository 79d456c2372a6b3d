/*
 * Holds helpers shared by all runners and the factory that maps a mode number to its runner. An
 * unknown mode yields null, so a caller must check the result before using it.
 */
#include "Runner.h"

#include "AutomateRunner.h"
#include "LSystemRunner.h"
#include "MarkovRunner.h"
#include "ProgramRunner.h"
#include "ZubricRunner.h"

namespace lyr
{

double Runner::getNumberParameter (const std::string& name, float defaultValue) const
{
    const auto found = numberParameters.find (name);
    // A missing name yields the float default widened to double, so 0.1f comes back as
    // 0.100000001, not 0.1.
    return found != numberParameters.end() ? found->second : static_cast<double> (defaultValue);
}

DrawFunction drawNothing()
{
    // Modes with nothing to show use this, and it ignores every argument.
    return [] (juce::Graphics&, int, int, const std::wstring&, double) {};
}

std::shared_ptr<Runner> createRunner (int mode)
{
    switch (mode)
    {
        case grammarMode: return std::make_shared<AutomateRunner>();
        case lsystemMode: return std::make_shared<LSystemRunner>();
        case markovMode:  return std::make_shared<MarkovRunner>();
        case programMode: return std::make_shared<ProgramRunner>();
        case methodsMode: return std::make_shared<ZubricRunner>();
        default:          return nullptr;
    }
}

} // namespace lyr
