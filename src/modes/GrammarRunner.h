// The runner of the "Grammar" mode: generates one text from the code on every
// run, with a fresh grammar each time. Covered by tests/modes/GrammarRunnerTest.cpp.
#pragma once

#include "core/Runner.h"
#include "modes/Modes.h"

namespace scrivola
{

class GrammarRunner : public Runner
{
public:
    int getMode() override { return grammarMode; }

    /** The text generated from START (a Tracery grammar: from "origin", or from the symbol in
        the text parameter "start"), or the grammar's error report with hasErrors set. */
    std::string run (RunContext* context) override;

    std::vector<Example> getExamples() override;
    DrawFunction getDrawFunction() override { return drawResultsText(); }
    bool isAnimated() override { return true; }
    void exportTo (const std::string&) override {}
};

} // namespace scrivola
