// Outputs made with a seed stay byte for byte what they were when every draw came
// from the C library's rand(): the files under data/seeded were written by that
// version, on the examples as they stood then.
#include "CliRunner.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>


namespace
{
const juce::File seededFolder = juce::File (SCRIVOLA_TEST_DATA).getChildFile ("seeded");

struct SeededCase
{
    std::string name;                    // data/seeded/NAME.out holds the standard output
    std::vector<std::string> arguments;  // "EXAMPLE" stands for the example's code file
    std::string exampleMode;             // the example whose code is FILE, if any
    int exampleIndex = 0;
    std::string input;                   // standard input
    bool writesDrawing = false;          // "SVG" in the arguments stands for a file compared with NAME.svg
};

const std::string scriptOfDraws = "for i = 1, 12 do print(grammar('START = a | b | c | d | e | f | g;')) end\n";
const std::string textForCommands = "The sea is calm tonight. The tide is full, the moon lies fair upon the straits.";

std::vector<SeededCase> seededCases()
{
    std::vector<SeededCase> cases = {
        { "markov-0-seed-7", { "--seed", "7", "markov", "--length", "600", "EXAMPLE" }, "markov", 0, {} },
        { "markov-1-prefix-5-seed-12345", { "--seed", "12345", "markov", "--prefix", "5", "--length", "600", "EXAMPLE" }, "markov", 1, {} },
        { "markov-2-unseeded", { "markov", "--length", "400", "EXAMPLE" }, "markov", 2, {} },
        { "markov-3-prefix-0-seed-4294967295", { "--seed", "4294967295", "markov", "--prefix", "0", "--length", "200", "EXAMPLE" }, "markov", 3, {} },
        { "methods-seed-9", { "--seed", "9", "methods", "rip", "shuffle", "part", "shuffle" }, "", 0, textForCommands },
        { "methods-unseeded", { "methods", "shuffle", "rip" }, "", 0, textForCommands },
        { "program-draws-seed-21", { "--seed", "21", "program" }, "", 0, scriptOfDraws },
        { "lsystem-1-deviation-seed-5", { "--seed", "5", "lsystem", "--text", "----tree", "--generations", "2", "--angle", "22.5",
                                          "--deviation", "0.3", "--svg", "SVG", "EXAMPLE" }, "lsystem", 1, {}, true },
    };

    for (int index = 0; index < 12; ++index)
        cases.push_back ({ "grammar-" + std::to_string (index) + "-seed-" + std::to_string (index * 31 + 1),
                           { "--seed", std::to_string (index * 31 + 1), "grammar", "--count", "4", "EXAMPLE" }, "grammar", index, {} });
    return cases;
}
}

TEST (SeededOutputsCli, StayByteIdentical)
{
    for (const auto& testCase : seededCases())
    {
        SCOPED_TRACE (testCase.name);
        const juce::TemporaryFile drawing (".svg");
        auto arguments = testCase.arguments;
        for (auto& argument : arguments)
        {
            if (argument == "EXAMPLE")
            {
                const auto code = runCli ({ "examples", testCase.exampleMode, std::to_string (testCase.exampleIndex) });
                ASSERT_EQ (code.status, 0) << code.err;
                argument = writeTempFile (testCase.name + ".txt", code.out);
            }
            else if (argument == "SVG")
            {
                argument = drawing.getFile().getFullPathName().toStdString();
            }
        }

        const auto result = runCli (arguments, testCase.input);
        ASSERT_EQ (result.status, 0) << result.err;
        const auto expected = seededFolder.getChildFile (testCase.name + ".out");
        ASSERT_TRUE (expected.existsAsFile()) << expected.getFullPathName();
        EXPECT_TRUE (result.out == readWhole (expected)) << "the output differs from " << expected.getFullPathName();

        // The turtle's turns draw their deviation: the drawing shows every draw.
        if (testCase.writesDrawing)
        {
            const auto expectedDrawing = seededFolder.getChildFile (testCase.name + ".svg");
            EXPECT_TRUE (readWhole (drawing.getFile()) == readWhole (expectedDrawing))
                << "the drawing differs from " << expectedDrawing.getFullPathName();
        }
    }
}
