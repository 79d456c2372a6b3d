// The "Methods" mode: applies the text command named by the "command" parameter.
// Covered by tests/modes/MethodsRunnerTest.cpp.
#pragma once

#include "core/Runner.h"
#include "modes/Modes.h"

namespace scrivola
{

/** Transforms the input text with the command in textParameters["command"]; an absent
    or unknown command leaves it unchanged. A text too long for the commands is an error
    report with hasErrors set. The mode has no examples. */
class MethodsRunner : public Runner
{
public:
    int getMode() override { return methodsMode; }
    std::string run (RunContext* context) override;
    std::vector<Example> getExamples() override { return {}; }
    DrawFunction getDrawFunction() override { return drawResultsText(); }
    bool isAnimated() override { return true; }
    void exportTo (const std::string&) override {}
};

} // namespace scrivola
