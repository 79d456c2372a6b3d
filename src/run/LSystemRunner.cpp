#include "LSystemRunner.h"

#include "TextConversion.h"
#include "../examples/Examples.h"
#include "../lsystem/LSystem.h"
#include "../lsystem/TextTurtleGraphics.h"

namespace lyr
{

LSystemRunner::LSystemRunner() : graphics (std::make_shared<TextTurtleGraphics>()) {}

std::string LSystemRunner::run (RunContext*)
{
    const auto system = LSystem::parse (toWide (code));

    if (system->errorCount < 1)
    {
        system->text = toWide (inputText);
        system->iterate();

        // The generation itself fails when the text would grow beyond its limit.
        if (system->errorCount < 1)
            return toUtf8 (system->text);
    }

    hasErrors = true;
    return toUtf8 (system->errors);
}

std::vector<Example> LSystemRunner::getExamples()
{
    return getLSystemExamples();
}

DrawFunction LSystemRunner::getDrawFunction()
{
    // The show window is closed before the runner is replaced, so this stays valid.
    return [this] (juce::Graphics& g, int width, int height, const std::wstring& text, double milliseconds)
    {
        graphics->draw (this, g, width, height, text, milliseconds);
    };
}

void LSystemRunner::exportTo (const std::string& path)
{
    graphics->saveAsImage (this, path);
}

} // namespace lyr
