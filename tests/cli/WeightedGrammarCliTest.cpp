/*
 * Tests weighted alternatives in grammars through the CLI. Converting to a program embeds the
 * grammar text unchanged, and for each seed that program prints what the grammar mode prints.
 * Converting to Tracery repeats each entry in proportion to its weight and warns when weights must
 * be rounded. A negative weight is an error.
 */
#include "CliRunner.h"

#include <gtest/gtest.h>

namespace
{
// Six picks from W, weighted 3 for sun, 0.5 for snow, and no weight for rain, which the Tracery
// output below treats as 1.
const std::string weather = "START = W W W W W W;\nW = sun {weight 3} | rain | snow {weight 0.5};\n";
}

// The script of Convert To Program hands the grammar, weights and all, to the same engine:
// with the same seed it makes the same text.
TEST (WeightedGrammarCli, TheProgramOfAWeightedGrammarMakesItsTexts)
{
    const auto script = runCli ({ "convert", "--mode", "grammar" }, weather);
    ASSERT_EQ (script.status, 0);
    EXPECT_NE (script.out.find ("local results = grammar [[\n" + weather + "]]\n"), std::string::npos) << script.out;

    for (const auto* seed : { "1", "7", "38" })
    {
        const auto text = runCli ({ "--seed", seed, "grammar" }, weather);
        ASSERT_EQ (text.status, 0) << text.err;
        // The program's output is the grammar mode's output plus one trailing newline, the one its
        // print adds.
        EXPECT_EQ (runCli ({ "--seed", seed, "program" }, "print(grammar [[\n" + weather + "]])").out, text.out + "\n") << "seed " << seed;
    }
}

TEST (WeightedGrammarCli, ConvertToTraceryRepeatsEntriesAndSaysWhatItRounded)
{
    const auto exact = runCli ({ "convert", "--to", "tracery" }, weather);
    ASSERT_EQ (exact.status, 0) << exact.err;
    EXPECT_EQ (exact.err, "");
    // The weights 3 : 1 : 0.5 are doubled to whole counts 6 : 2 : 1, so sun is repeated six times,
    // rain twice and snow once.
    EXPECT_EQ (exact.out, "{\n  \"origin\": [\"#W# #W# #W# #W# #W# #W#\"],\n"
                          "  \"W\": [\"sun\", \"sun\", \"sun\", \"sun\", \"sun\", \"sun\", \"rain\", \"rain\", \"snow\"]\n}\n");

    // 0.125 has three decimals, so it cannot be written exactly as repeated entries; the warning
    // names the rule and its line, and the run still succeeds.
    const auto rounded = runCli ({ "convert", "--to", "tracery" }, "START = x {weight 0.125} | y;\n");
    EXPECT_EQ (rounded.status, 0);
    EXPECT_EQ (rounded.err, "rule \"START\" at line 1: weights rounded to two decimals to be written as repeated entries\n");
    EXPECT_NE (rounded.out.find ("\"origin\": [\"x\""), std::string::npos) << rounded.out;

    const auto badWeight = runCli ({ "grammar" }, "START = x {weight -1} | y;\n");
    EXPECT_EQ (badWeight.status, 1);
    EXPECT_EQ (badWeight.err, "ERROR at line number 1: a weight cannot be negative\n");
}
