// The L-system runner: one generation per Run, errors, drawing, examples.
#include "core/TextConversion.h"
#include "engines/lsystem/LSystem.h"
#include "modes/Examples.h"
#include "modes/LSystemRunner.h"

#include <gtest/gtest.h>

#include <map>

namespace
{

std::string runOnce (scrivola::LSystemRunner& runner, const std::string& code, const std::string& input)
{
    runner.hasErrors = false;
    runner.code = code;
    runner.inputText = input;
    return runner.run (nullptr);
}

TEST (LSystemRunner, RewritesTheTextByOneGenerationPerRun)
{
    scrivola::LSystemRunner runner;
    const std::string rules = "a = ab;\nb = a;";

    EXPECT_EQ (runOnce (runner, rules, "a"), "ab");
    EXPECT_EQ (runOnce (runner, rules, "ab"), "aba");
    EXPECT_FALSE (runner.hasErrors);

    EXPECT_EQ (runOnce (runner, u8"\u00e9 = \u00e9\U0001F600;", u8"t\u00e9"), u8"t\u00e9\U0001F600");
    EXPECT_EQ (runOnce (runner, rules, ""), "");
    EXPECT_FALSE (runner.hasErrors);
}

TEST (LSystemRunner, ReportsRuleErrorsInsteadOfTheText)
{
    scrivola::LSystemRunner runner;
    EXPECT_EQ (runOnce (runner, "a = b;\nx y = z;\nq = \\q;", "abc"), "ERROR at line number 2: '=' expected\n");
    EXPECT_TRUE (runner.hasErrors);

    EXPECT_EQ (runOnce (runner, "q = \\q;", "abc"), "ERROR at line number 1: wrong escape sequence '\\q'\n");
    EXPECT_TRUE (runner.hasErrors);
}

TEST (LSystemRunner, ReportsRunawayGrowthAsAnErrorAndKeepsTheInput)
{
    scrivola::LSystemRunner runner;
    const std::string input (scrivola::LSystem::maxTextLength / 10 + 1, 'a');

    const auto result = runOnce (runner, "a = aaaaaaaaaa;", input);

    EXPECT_TRUE (runner.hasErrors);
    EXPECT_EQ (result, "ERROR: the next generation would be longer than " + std::to_string (scrivola::LSystem::maxTextLength)
                           + " characters, so it was not made\n");
    // The text the Run replaces is still there for the result history's Undo.
    EXPECT_EQ (runner.inputText, input);
}

juce::Rectangle<int> inkBounds (const juce::Image& image)
{
    juce::Rectangle<int> bounds;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != juce::Colours::white)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion ({ x, y, 1, 1 });
    return bounds;
}

juce::Image drawThrough (scrivola::Runner& runner, const std::wstring& text)
{
    juce::Image image (juce::Image::RGB, 300, 200, false);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    runner.getDrawFunction() (g, image.getWidth(), image.getHeight(), text, 0);
    return image;
}

TEST (LSystemRunner, DrawFunctionDrawsTheTurtleWithTheRunnersAngle)
{
    scrivola::LSystemRunner runner;
    const auto straight = inkBounds (drawThrough (runner, L"FF+FF")); // no angle written: turns are no-ops
    runner.numberParameters["angle"] = 90;
    const auto turned = inkBounds (drawThrough (runner, L"FF+FF"));

    ASSERT_FALSE (straight.isEmpty());
    ASSERT_FALSE (turned.isEmpty());
    EXPECT_GT (straight.getWidth(), 2 * straight.getHeight());
    EXPECT_LT (turned.getWidth(), 2 * turned.getHeight());
}

TEST (LSystemRunner, ExamplesGrowFromTheirAxioms)
{
    scrivola::loadExamples();
    scrivola::LSystemRunner runner;
    const auto examples = runner.getExamples();
    ASSERT_GE (examples.size(), 10u);

    for (const auto& example : examples)
    {
        std::map<std::wstring, std::wstring> parameters;
        for (const auto& line : example.parameters)
        {
            const auto colon = line.find (L':');
            ASSERT_NE (colon, std::wstring::npos) << example.title;
            parameters[scrivola::trim (line.substr (0, colon))] = scrivola::trim (line.substr (colon + 1));
        }

        const auto axiom = parameters[L"axiom"];
        const auto angle = parameters[L"angle"];
        ASSERT_FALSE (axiom.empty()) << example.title;
        ASSERT_FALSE (angle.empty()) << example.title;
        EXPECT_GT (std::stod (angle), 0.0) << example.title;

        // A few Runs make a picture of a good many glyphs that still draws quickly.
        auto text = scrivola::toUtf8 (axiom);
        for (int run = 0; run < 4; ++run)
        {
            const auto next = runOnce (runner, scrivola::toUtf8 (example.code), text);
            ASSERT_FALSE (runner.hasErrors) << example.title << ": " << next;
            EXPECT_GT (next.size(), text.size()) << example.title << " run " << run;
            text = next;
        }
        EXPECT_LT (scrivola::toWide (text).size(), 100'000u) << example.title;
    }
}

} // namespace
