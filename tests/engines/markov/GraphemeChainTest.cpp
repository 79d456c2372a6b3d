/*
 * Checks that a grapheme-level chain generates exactly the requested number of clusters, each one
 * taken whole from the source and none beginning with a combining mark. The helper builds a fresh
 * chain for every call, learns the source, reseeds a RandomSequence and generates with a character
 * limit too large to matter. So only the cluster count, prefix and seed vary. The tests cover
 * several scripts and emoji sequences, a prefix counted in clusters, sources that give nothing,
 * and the character limit ending generation early.
 */
#include "engines/markov/GraphemeChain.h"

#include "core/GraphemeClusters.h"

#include <gtest/gtest.h>

#include <set>

using scrivola::GraphemeChain;

namespace
{
// Collects the distinct clusters of a text; generated clusters are checked against this set, so a
// cluster split or merged differently from the source would be missing from it.
std::set<std::wstring> clusterSet (const std::wstring& text)
{
    std::set<std::wstring> set;
    for (auto cluster : scrivola::GraphemeClusters (text))
        set.emplace (cluster);
    return set;
}

// The limit of a million characters passed to generate is far above what 200 short clusters need,
// so the length comes from the cluster count alone.
std::wstring generateWithSeed (const std::wstring& source, std::size_t prefix, std::size_t length, unsigned seed)
{
    GraphemeChain chain (prefix);
    chain.learn (source);
    scrivola::RandomSequence random;
    random.reseed (seed);
    return chain.generate (length, random, 1'000'000);
}
} // namespace

TEST (GraphemeChain, GeneratesWholeClustersOfTheSourceAndNoneStartsWithAMark)
{
    const struct
    {
        const char* name;
        std::wstring source;
    } sources[] = {
        { "Hindi", L"\u0928\u092E\u0938\u094D\u0924\u0947 \u0926\u0941\u0928\u093F\u092F\u093E\u0964 \u0915\u094D\u0937\u092E\u093E \u0915\u0930\u094B\u0964 "
                   L"\u0938\u0942\u0930\u091C \u0914\u0930 \u091A\u093E\u0901\u0926\u0964\n" },
        { "combining marks", L"e\u0301te\u0301 a\u0300 la\u0302 c\u0327a o\u0308\u0301\n" },
        { "flags", L"\U0001F1EB\U0001F1F7 \U0001F1E9\U0001F1EA \U0001F1EF\U0001F1F5\U0001F1EB\U0001F1F7 " },
        { "emoji ZWJ sequences", L"\U0001F469\u200D\U0001F4BB \U0001F468\u200D\U0001F469\u200D\U0001F467 \U0001F44D\U0001F3FD! " },
        { "mixed scripts", L"\u05E9\u05B8\u05C1\u05DC\u05D5\u05B9\u05DD \u0645\u064E\u0631\u062D\u064E\u0628\u0627 \u0E01\u0E34\u0E19 \uD55C\uAE00 Gr\u00fc\u00dfe\r\n" },
        { "marks with nothing to combine with", L"\u0301\u0302ab\n\u0303cd\u200D\n\u093Eef" },
    };

    for (const auto& s : sources)
    {
        const auto sourceClusters = clusterSet (s.source);
        // Prefix 0 draws clusters by frequency alone; 1 to 3 follow contexts of that many
        // clusters.
        for (std::size_t prefix : { 0u, 1u, 2u, 3u })
            for (unsigned seed : { 1u, 7u })
            {
                const auto text = generateWithSeed (s.source, prefix, 200, seed);
                const scrivola::GraphemeClusters clusters (text);
                // Re-splitting the output must give back exactly 200 clusters, so no generated
                // cluster fuses with its neighbour.
                EXPECT_EQ (clusters.size(), 200u) << s.name << " prefix " << prefix;
                for (auto cluster : clusters)
                {
                    // Source clusters may begin with a mark, as in the last source, but no
                    // generated cluster may.
                    EXPECT_FALSE (scrivola::isCombiningMark (cluster.front())) << s.name << " prefix " << prefix;
                    EXPECT_EQ (sourceClusters.count (std::wstring (cluster)), 1u) << s.name << " prefix " << prefix;
                }
            }
    }
}

TEST (GraphemeChain, PrefixCountsClusters)
{
    // Each cluster follows one other only: at prefix 1 the text walks the source's cycle.
    const std::wstring source = L"e\u0301\U0001F1EB\U0001F1F7\u0915\u094D\u0937e\u0301";
    // Seven clusters at prefix 1 and seed 3; since each cluster has a single follower, the output
    // is a run of the cycle and must fit inside three copies of it, whichever cluster starts it.
    const auto text = generateWithSeed (source, 1, 7, 3);
    const std::wstring cycle = L"e\u0301\U0001F1EB\U0001F1F7\u0915\u094D\u0937";
    EXPECT_NE ((cycle + cycle + cycle).find (text), std::wstring::npos) << text.size();
    // Checking the count in clusters, not characters, shows that length is measured in clusters.
    EXPECT_EQ (scrivola::GraphemeClusters (text).size(), 7u);
}

TEST (GraphemeChain, EmptyOrMarkOnlySourceGivesNothing)
{
    // With nothing to draw, generation must return an empty text rather than loop.
    EXPECT_EQ (generateWithSeed (L"", 0, 10, 1), L"");
    EXPECT_EQ (generateWithSeed (L"\u0301\u0302", 0, 10, 1), L"");
}

TEST (GraphemeChain, LongClustersStopAtTheCharacterLimit)
{
    // Each cluster is 1001 characters: a base letter with 1000 marks.
    const auto longCluster = L'a' + std::wstring (1000, L'\u0301');
    GraphemeChain chain (0);
    chain.learn (longCluster + longCluster);
    scrivola::RandomSequence random;
    // Of the 100 clusters asked for, 5 fit within 5500 characters (5005); a sixth would reach
    // 6006, so generation stops at whole clusters rather than pass the limit or cut one.
    EXPECT_EQ (chain.generate (100, random, 5500).size(), 5005u);
}
