#include "modes/Modes.h"

#include "modes/GrammarRunner.h"
#include "modes/LSystemRunner.h"
#include "modes/MarkovRunner.h"
#include "modes/MethodsRunner.h"
#include "modes/ProgramRunner.h"

namespace scrivola
{

std::shared_ptr<Runner> createRunner (int mode)
{
    switch (mode)
    {
        case grammarMode: return std::make_shared<GrammarRunner>();
        case lsystemMode: return std::make_shared<LSystemRunner>();
        case markovMode:  return std::make_shared<MarkovRunner>();
        case programMode: return std::make_shared<ProgramRunner>();
        case methodsMode: return std::make_shared<MethodsRunner>();
        default:          return nullptr;
    }
}

} // namespace scrivola
