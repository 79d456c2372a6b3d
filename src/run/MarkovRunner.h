/*
 * The runner for the Markov mode: it draws nothing, reports itself as animated, ignores export,
 * and takes its examples from getMarkovExamples.
 */
#pragma once

#include "Runner.h"

namespace lyr
{

class MarkovRunner : public Runner
{
public:
    int getMode() override { return 2; }
    std::string run (RunContext* context) override;
    std::vector<Example> getExamples() override;
    DrawFunction getDrawFunction() override { return drawNothing(); }
    bool isAnimated() override { return true; }
    void exportTo (const std::string&) override {}
};

} // namespace lyr
