// The "L-System" mode: one generation of the code's rules per Run, drawn as a
// text turtle and exported as PNG. Covered by tests/core/LSystemRunnerTest.cpp.
#pragma once

#include "Runner.h"

#include <memory>

namespace lyr
{

class TextTurtleGraphics;

class LSystemRunner : public Runner
{
public:
    LSystemRunner();

    int getMode() override { return lsystemMode; }

    /** Rewrites inputText by one generation of the rules in code; returns the new
        text, or the error lines with hasErrors set. */
    std::string run (RunContext* context) override;

    std::vector<Example> getExamples() override;

    /** Draws the text with the turtle; the function refers to this runner. */
    DrawFunction getDrawFunction() override;

    bool isAnimated() override { return false; }

    /** Saves the last drawn text as a PNG image behind the "Exporting" alert. */
    void exportTo (const std::string& path) override;

    std::string getExportWildcard() override { return "*.png"; }

    /** The turtle that draws and exports for this runner. */
    TextTurtleGraphics& getGraphics() { return *graphics; }

private:
    std::shared_ptr<TextTurtleGraphics> graphics;
};

} // namespace lyr
