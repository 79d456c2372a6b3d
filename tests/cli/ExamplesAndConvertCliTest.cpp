/*
 * Checks scrivola-cli's convert and examples commands end to end. Convert wraps an input in a
 * Program-mode script for each mode, or rewrites a grammar as Tracery JSON. Examples lists the
 * collections, their titles, an example's code and its parameters. Inputs come from temporary
 * files or standard input, and outputs are compared as exact text or searched for fragments. Usage
 * errors give status 2, and a grammar that Tracery cannot express gives status 1.
 */
#include "CliRunner.h"

#include <gtest/gtest.h>

TEST (CliConvert, BuildsTheScriptOfEachMode)
{
    // The axiom goes in through --text-file and the rules as the positional argument.
    const auto rules = writeTempFile ("rules.txt", "F = F+F;\n");
    const auto axiom = writeTempFile ("axiom.txt", "F");

    const auto lsystem = runCli ({ "convert", "--mode", "lsystem", "--text-file", axiom, rules });
    EXPECT_EQ (lsystem.status, 0) << lsystem.err;
    // The script must begin with a fixed header and a 1920 by 1080 screen; rfind at 0 checks only
    // the start.
    EXPECT_EQ (lsystem.out.rfind ("-- copy this to Program mode to execute there\nscreen(1920, 1080)\n", 0), 0u);
    // The rules and the text are each embedded in long brackets that open with a newline.
    EXPECT_NE (lsystem.out.find ("LSystem([[\nF = F+F;\n]], [[\nF]])\nshowAndSpeak(results, 5)"), std::string::npos);

    // "-" reads the grammar from standard input.
    const auto grammar = runCli ({ "convert", "--mode", "grammar", "-" }, "START = hi;\n");
    EXPECT_EQ (grammar.status, 0);
    EXPECT_NE (grammar.out.find ("local results = grammar [[\nSTART = hi;\n]]\n"), std::string::npos);

    // With no file, standard input is read, and each input line becomes its own show call; the
    // quotes stay unescaped inside the long brackets.
    const auto methods = runCli ({ "convert", "--mode", "methods" }, "a \"b\"\nc");
    EXPECT_EQ (methods.status, 0);
    EXPECT_NE (methods.out.find ("show([[a \"b\"]], 1)\nshow([[c]], 1)\n"), std::string::npos) << methods.out;

    // Markov has no script form, and convert without a mode is a usage error too.
    EXPECT_EQ (runCli ({ "convert", "--mode", "markov" }).status, 2);
    EXPECT_EQ (runCli ({ "convert" }).status, 2);
}

TEST (CliExamples, ListsCollectionsTitlesCodeAndParameters)
{
    const auto overview = runCli ({ "examples" });
    ASSERT_EQ (overview.status, 0);
    // A tab after each name marks a listed collection; methods must have none.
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

    // An unknown collection, an index out of range, an index that is not a number and a negative
    // index all count as usage errors.
    for (const auto& bad : std::initializer_list<std::vector<std::string>> { std::vector<std::string> { "examples", "methods" },
                                                { "examples", "lsystem", "9999" },
                                                { "examples", "lsystem", "x" },
                                                { "examples", "lsystem", "-1" } })
        EXPECT_EQ (runCli (bad).status, 2) << bad[1];
}

TEST (CliConvert, WritesAScrivolaGrammarAsTraceryThatRunsAlike)
{
    const auto path = writeTempFile ("to-tracery.grammar", "START = A + !;\nA = hi | ho;\n");
    const auto converted = runCli ({ "convert", "--to", "tracery", path });
    ASSERT_EQ (converted.status, 0) << converted.err;
    // START becomes origin, and its + joins become one Tracery string: #A# followed by a literal
    // !.
    EXPECT_EQ (converted.out, "{\n  \"origin\": [\"#A#!\"],\n  \"A\": [\"hi\", \"ho\"]\n}\n");

    const auto texts = runCli ({ "grammar", "--count", "40" }, converted.out);
    EXPECT_EQ (texts.status, 0) << texts.err;
    EXPECT_NE (texts.out.find ("hi!\n"), std::string::npos);
    EXPECT_NE (texts.out.find ("ho!\n"), std::string::npos);
    // Each of the 40 texts is three characters and a newline, such as "hi!\n", so 160 bytes in
    // all.
    EXPECT_EQ (texts.out.size(), 40u * 4u);

    // Order choices have no Tracery form. The refusal gives status 1 with nothing on standard
    // output, and it names the rule and its line.
    const auto refused = runCli ({ "convert", "--to", "tracery" }, "START = A;\nA {order} = x | y;\n");
    EXPECT_EQ (refused.status, 1);
    EXPECT_EQ (refused.out, "");
    EXPECT_EQ (refused.err, "rule \"A\" at line 2 cannot be expressed in Tracery: it uses order choices\n");

    // An unknown target format, --to combined with --mode, and --to without a value.
    for (const auto& usage : std::initializer_list<std::vector<std::string>> { std::vector<std::string> { "convert", "--to", "json", path },
                                                   { "convert", "--to", "tracery", "--mode", "grammar", path },
                                                   { "convert", "--to" } })
        EXPECT_EQ (runCli (usage).status, 2) << usage.back();
}

TEST (CliConvert, TheScriptOfATraceryGrammarRunsIt)
{
    const std::string tracery = R"({"origin": "#w.capitalize#", "w": "owl"})";
    const auto script = runCli ({ "convert", "--mode", "grammar" }, tracery);
    ASSERT_EQ (script.status, 0);
    // The Tracery input is embedded unchanged, and the closing brackets follow it directly because
    // it has no trailing newline.
    EXPECT_NE (script.out.find ("local results = grammar [[\n" + tracery + "]]\n"), std::string::npos);

    // The script calls the same grammar function; print shows what it returns.
    EXPECT_EQ (runCli ({ "program" }, "print(grammar [[\n" + tracery + "]])").out, "Owl\n");

    // An unknown symbol makes the program fail with status 1. The error carries Tracery's message
    // and the text made so far, with the symbol in double parentheses.
    const auto missing = runCli ({ "program" }, R"(print(grammar '{"origin": "#nope#"}'))");
    EXPECT_EQ (missing.status, 1);
    EXPECT_NE (missing.err.find ("grammar error: 'ERROR at origin, in rule \"#nope#\": symbol \"nope\" not found\ntext made: ((nope))\n'"),
               std::string::npos) << missing.err;
}
