// The character chain draws from every Markov example, at every prefix length, exactly
// what the chain of hash tables before it drew: the files under data/markov-examples
// were written by that version with tools/markov-example-draws.
#include "CliRunner.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

TEST (MarkovExamplesCli, DrawAsTheHashTableChainDid)
{
    const auto folder = juce::File (SCRIVOLA_TEST_DATA).getChildFile ("markov-examples");
    const auto examples = runCli ({ "examples", "markov" });
    ASSERT_EQ (examples.status, 0) << examples.err;
    const auto count = std::count (examples.out.begin(), examples.out.end(), '\n');
    ASSERT_GT (count, 0);

    for (int index = 0; index < count; ++index)
    {
        SCOPED_TRACE ("example " + std::to_string (index));
        const auto code = runCli ({ "examples", "markov", std::to_string (index) });
        ASSERT_EQ (code.status, 0) << code.err;
        const auto source = writeTempFile ("example-" + std::to_string (index) + ".txt", code.out);

        // As the tool writes them: a heading, the text, the report of copying.
        std::string draws;
        for (int prefix = 0; prefix <= 10; ++prefix)
        {
            const auto seed = std::to_string (index * 100 + prefix);
            const auto result = runCli ({ "--seed", seed, "markov", "--report-copying", "--prefix", std::to_string (prefix), "--length", "400", source });
            ASSERT_EQ (result.status, 0) << result.err;
            draws += "== prefix " + std::to_string (prefix) + " seed " + seed + "\n" + result.out + result.err;
        }

        const auto expected = folder.getChildFile ("example-" + std::to_string (index) + ".out");
        ASSERT_TRUE (expected.existsAsFile()) << expected.getFullPathName();
        EXPECT_TRUE (draws == readWhole (expected)) << "the draws differ from " << expected.getFullPathName();
    }
}
