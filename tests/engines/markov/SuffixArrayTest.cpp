// A suffix array asked of symbols that break its promises stops the process where
// the checks are on, before induced sorting reads out of bounds.
#include "core/Preconditions.h"
#include "engines/markov/SuffixArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST (SuffixArrayDeathTest, SymbolsWithoutTheirSentinelOrBeyondTheAlphabetAreRefused)
{
    if (! scrivola::checksPreconditions)
        GTEST_SKIP() << "the release build checks no preconditions";

    GTEST_FLAG_SET (death_test_style, "threadsafe");
    struct Case { const char* what; std::vector<std::uint32_t> symbols; std::uint32_t alphabetSize; };
    const Case cases[] = {
        { "no 0 at the end", { 2, 1, 2, 1 }, 3 },
        { "a 0 before the end", { 2, 0, 1, 0 }, 3 },
        { "a symbol beyond the alphabet", { 2, 5, 1, 0 }, 3 },
    };
    for (const auto& c : cases)
        EXPECT_DEATH (scrivola::makeSuffixArray (c.symbols, c.alphabetSize), "precondition failed") << c.what;

    EXPECT_EQ (scrivola::makeSuffixArray ({ 2, 1, 2, 1, 0 }, 3), (std::vector<std::int32_t> { 4, 3, 1, 2, 0 }));
}
