#include "CliRunner.h"

#include <gtest/gtest.h>

TEST (CliConvert, BuildsTheScriptOfEachMode)
{
    const auto rules = writeTempFile ("rules.txt", "F = F+F;\n");
    const auto axiom = writeTempFile ("axiom.txt", "F");

    const auto lsystem = runCli ({ "convert", "--mode", "lsystem", "--text-file", axiom, rules });
    EXPECT_EQ (lsystem.status, 0) << lsystem.err;
    EXPECT_EQ (lsystem.out.rfind ("-- copy this to Program mode to execute there\nscreen(1920, 1080)\n", 0), 0u);
    EXPECT_NE (lsystem.out.find ("LSystem([[\nF = F+F;\n]], [[\nF]])\nshowAndSpeak(results, 5)"), std::string::npos);

    const auto grammar = runCli ({ "convert", "--mode", "grammar", "-" }, "START = hi;\n");
    EXPECT_EQ (grammar.status, 0);
    EXPECT_NE (grammar.out.find ("local results = grammar [[\nSTART = hi;\n]]\n"), std::string::npos);

    const auto methods = runCli ({ "convert", "--mode", "methods" }, "a \"b\"\nc");
    EXPECT_EQ (methods.status, 0);
    EXPECT_NE (methods.out.find ("show([[a \"b\"]], 1)\nshow([[c]], 1)\n"), std::string::npos) << methods.out;

    EXPECT_EQ (runCli ({ "convert", "--mode", "markov" }).status, 2);
    EXPECT_EQ (runCli ({ "convert" }).status, 2);
}

TEST (CliExamples, ListsCollectionsTitlesCodeAndParameters)
{
    const auto overview = runCli ({ "examples" });
    ASSERT_EQ (overview.status, 0);
    for (auto mode : { "markov\t", "grammar\t", "lsystem\t", "program\t" })
        EXPECT_NE (overview.out.find (mode), std::string::npos) << mode;
    EXPECT_EQ (overview.out.find ("methods"), std::string::npos);

    const auto titles = runCli ({ "examples", "lsystem" });
    ASSERT_EQ (titles.status, 0);
    ASSERT_FALSE (titles.out.empty());

    const auto code = runCli ({ "examples", "lsystem", "0" });
    EXPECT_EQ (code.status, 0);
    EXPECT_FALSE (code.out.empty());

    const auto parameters = runCli ({ "examples", "lsystem", "0", "--parameters" });
    EXPECT_EQ (parameters.status, 0);
    EXPECT_NE (parameters.out.find ("axiom"), std::string::npos);

    for (const auto& bad : std::initializer_list<std::vector<std::string>> { std::vector<std::string> { "examples", "methods" },
                                                { "examples", "lsystem", "9999" },
                                                { "examples", "lsystem", "x" },
                                                { "examples", "lsystem", "-1" } })
        EXPECT_EQ (runCli (bad).status, 2) << bad[1];
}
