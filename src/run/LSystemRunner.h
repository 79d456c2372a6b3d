#pragma once

#include "Runner.h"

namespace lyr
{

class LSystemRunner : public Runner
{
public:
    int getMode() override { return 1; }
    std::string run (RunContext* context) override;
    std::vector<Example> getExamples() override;
    DrawFunction getDrawFunction() override { return drawNothing(); }
    bool isAnimated() override { return false; }
    void exportTo (const std::string&) override {}
    std::string getExportWildcard() override { return "*.png"; }
};

} // namespace lyr
