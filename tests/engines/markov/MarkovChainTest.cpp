/*
 * Tests the character-level Markov chain: the follower tables it learns for each prefix, how
 * generation draws from them, and how it handles dead ends and sources too short to learn from. A
 * plain, slow restatement of generation built on std::rand() is the reference. With the same seed,
 * the chain must produce the same text and use exactly the same number of draws. Learning from
 * UTF-8 must match learning the decoded wide text. A source built from a fixed arithmetic sequence
 * supplies repeats at every prefix length.
 */
#include "engines/markov/MarkovChain.h"

#include "core/TextConversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <set>
#include <vector>

using scrivola::MarkovChain;

namespace
{
// The draws are those of rand() after srand (seed); random is left where they ended.
std::wstring generateWithSeed (const std::wstring& source, std::size_t prefix, std::size_t length, unsigned seed,
                               scrivola::RandomSequence&& random = {})
{
    // A fresh chain per call, so tables from one source never carry into another.
    MarkovChain chain (prefix);
    chain.learn (source);
    random.reseed (seed);
    return chain.generate (length, random);
}

std::wstring generateWithSeed (const std::wstring& source, std::size_t prefix, std::size_t length, unsigned seed,
                               scrivola::RandomSequence& random)
{
    // The rvalue overload takes a reference, so std::move here only casts. The caller keeps the
    // sequence where the draws ended, which the exactness test reads next.
    return generateWithSeed (source, prefix, length, seed, std::move (random));
}

std::map<wchar_t, int> countsOf (const scrivola::MarkovProbTable& table)
{
    // Copying into a std::map makes the comparison independent of the order in which the table
    // keeps its counts.
    return { table.counts.begin(), table.counts.end() };
}

// A text with repeats at every prefix length, line breaks, capitals, umlauts and a character beyond 16 bits.
std::wstring mixedSource()
{
    std::wstring text;
    const std::wstring words[] = { L"der ", L"Bär ", L"brummt\n", L"die ", L"Biene ", L"summt ", L"\U0001F41D ", L"Der " };
    unsigned state = 12345;
    for (int i = 0; i < 600; ++i)
    {
        // A fixed linear congruential step from a fixed seed makes the 600-word text the same on
        // every run; bits from 16 up choose one of the eight words.
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % 8];
    }
    return text;
}

// Generation as plainly written: a list of prefixes with their follower counts, in order of
// first appearance; looking up the dead end adds it to the list as an entry without followers.
std::wstring plainGenerate (const std::wstring& source, std::size_t prefix, std::size_t length)
{
    // Entries keep first-appearance order, and the random draws below index into it, so this order
    // must match the chain's own for the texts to agree.
    std::vector<std::pair<std::wstring, std::vector<std::pair<wchar_t, int>>>> entries;
    // Looking up a missing key appends it with no followers; during generation this is how a
    // dead-end context joins the list and enlarges the pool that later redraws choose from.
    auto lookUp = [&] (const std::wstring& key) -> std::size_t {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].first == key)
                return i;
        entries.push_back ({ key, {} });
        return entries.size() - 1;
    };

    // One window per character that has a follower; the final prefix-long window adds no entry
    // unless it occurred earlier.
    for (std::size_t i = 0; i + prefix < source.size(); ++i)
    {
        auto& followers = entries[lookUp (source.substr (i, prefix))].second;
        auto found = std::find_if (followers.begin(), followers.end(), [&] (auto& f) { return f.first == source[i + prefix]; });
        if (found == followers.end())
            followers.emplace_back (source[i + prefix], 1);
        else
            ++found->second;
    }

    std::wstring result;
    // A source no longer than the prefix learns nothing; returning before any rand() call keeps
    // the draw count equal to the chain's.
    if (entries.empty())
        return result;

    // The first context is drawn among learned entries only, before any dead end has been
    // appended.
    auto context = entries[static_cast<std::size_t> (std::rand()) % entries.size()].first;
    while (result.size() < length)
    {
        auto entry = lookUp (context);
        // A dead end draws a new context, possibly another dead end, until one with followers
        // comes up, so the output still reaches the full length.
        while (entries[entry].second.empty())
        {
            context = entries[static_cast<std::size_t> (std::rand()) % entries.size()].first;
            entry = lookUp (context);
        }

        int total = 0;
        for (const auto& f : entries[entry].second)
            total += f.second;

        // Weighted draw: with followers b:2 and c:1 the total is 3; c of 0 or 1 picks b, and 2
        // picks c.
        const int c = std::rand() % total;
        int sum = 0;
        for (const auto& f : entries[entry].second)
        {
            if (sum <= c && c < sum + f.second)
            {
                result += f.first;
                // Slides the window: drops its first character and appends the one drawn, keeping
                // it prefix characters long.
                context = context.substr (1) + f.first;
                break;
            }
            sum += f.second;
        }
    }
    return result;
}
} // namespace

TEST (MarkovChain, AbabAtPrefixOne)
{
    MarkovChain chain (1);
    chain.learn (L"abab");

    // In abab, a is followed by b twice and b by a once; the final b has no follower, but b
    // already has a table.
    const auto a = chain.findTable (L"a");
    const auto b = chain.findTable (L"b");
    ASSERT_TRUE (a && b);
    EXPECT_EQ (countsOf (*a), (std::map<wchar_t, int> { { L'b', 2 } }));
    EXPECT_EQ (a->total, 2);
    EXPECT_EQ (countsOf (*b), (std::map<wchar_t, int> { { L'a', 1 } }));
    EXPECT_EQ (b->total, 1);
    EXPECT_EQ (chain.getNumTables(), 2u);

    // The first context is a (giving baba) or b (giving abab); both turn up.
    std::set<std::wstring> seen;
    // The set must hold both possible outcomes and nothing else.
    for (unsigned seed = 1; seed <= 20; ++seed)
        seen.insert (generateWithSeed (L"abab", 1, 4, seed));
    EXPECT_EQ (seen, (std::set<std::wstring> { L"abab", L"baba" }));
}

TEST (MarkovChain, DeadEndsDrawANewContextAndKeepTheLength)
{
    MarkovChain chain (1);
    chain.learn (L"abc");
    // c ends the source and never occurs earlier, so it has no table and only a and b are counted.
    EXPECT_FALSE (chain.findTable (L"c"));
    EXPECT_EQ (chain.getNumTables(), 2u);

    for (unsigned seed = 1; seed <= 10; ++seed)
    {
        const auto text = generateWithSeed (L"abc", 1, 200, seed);
        EXPECT_EQ (text.size(), 200u) << "seed " << seed;
        // Only followers are ever emitted, and a follows nothing, so the text holds b and c alone.
        EXPECT_EQ (text.find_first_not_of (L"bc"), std::wstring::npos) << "seed " << seed;
        EXPECT_NE (text.find (L"cb"), std::wstring::npos) << "seed " << seed; // went on after c
    }
}

TEST (MarkovChain, FollowersAreDrawnWithTheirFrequencies)
{
    // a -> {b: 2, c: 1}; the last prefix, a, also occurs earlier, so there is no dead end.
    const auto text = generateWithSeed (L"abacaba", 1, 30000, 3);
    // In the source, a is followed by b, c, b, so ab should make up two thirds of the pairs that
    // start with a.
    int ab = 0, ac = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i)
    {
        if (text.compare (i, 2, L"ab") == 0) ++ab;
        if (text.compare (i, 2, L"ac") == 0) ++ac;
    }
    EXPECT_NEAR (double (ab) / (ab + ac), 2.0 / 3.0, 0.02);
}

TEST (MarkovChain, PrefixZeroDrawsCharactersWithTheirFrequency)
{
    // Prefix 0 learns one table keyed by the empty string, holding a:2 and b:1.
    const auto text = generateWithSeed (L"aab", 0, 30000, 11);
    ASSERT_EQ (text.size(), 30000u);
    const auto as = std::count (text.begin(), text.end(), L'a');
    const auto bs = std::count (text.begin(), text.end(), L'b');
    EXPECT_EQ (as + bs, 30000);
    EXPECT_NEAR (double (as) / 30000, 2.0 / 3.0, 0.02);
}

TEST (MarkovChain, LineBreaksSpacesAndCaseAreOrdinaryCharacters)
{
    MarkovChain chain (1);
    chain.learn (L"A\na A");
    // Capital and small a get separate tables, and the line break and the space are followers like
    // any letter.
    const auto capital = chain.findTable (L"A");
    const auto small = chain.findTable (L"a");
    const auto lineBreak = chain.findTable (L"\n");
    ASSERT_TRUE (capital && small && lineBreak);
    EXPECT_EQ (countsOf (*capital), (std::map<wchar_t, int> { { L'\n', 1 } }));
    EXPECT_EQ (countsOf (*small), (std::map<wchar_t, int> { { L' ', 1 } }));
    EXPECT_EQ (countsOf (*lineBreak), (std::map<wchar_t, int> { { L'a', 1 } }));

    // Each character here has a single follower, so the text cycles A, line break, a, space, A and
    // must contain the whole source.
    const auto text = generateWithSeed (L"A\na A", 1, 100, 5);
    EXPECT_NE (text.find (L"A\na A"), std::wstring::npos);
}

TEST (MarkovChain, NothingToDrawGivesAnEmptyTextAtOnce)
{
    struct Case { std::wstring source; std::size_t prefix, length; };
    // Each case either leaves nothing to draw or asks for nothing, and generation must return at
    // once rather than redraw dead ends forever.
    const Case cases[] = {
        { L"ab", 3, 1000 },   // shorter than the prefix
        { L"abc", 3, 1000 },  // as long as the prefix: no follower
        { L"", 3, 1000 },
        { L"", 0, 1000 },
        { L"abcd", 3, 0 },    // length 0
        { L"abcd", 0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (generateWithSeed (c.source, c.prefix, c.length, 1), L"")
            << "source \"" << std::string (c.source.begin(), c.source.end()) << "\" prefix " << c.prefix;
}

TEST (MarkovChain, TablesMatchAPlainCountAtEveryPrefixLength)
{
    const auto source = mixedSource();

    for (std::size_t prefix = 1; prefix <= 10; ++prefix)
    {
        // The reference count: every window of prefix characters that has a following character,
        // counted by that follower.
        std::map<std::wstring, std::map<wchar_t, int>> expected;
        for (std::size_t i = 0; i + prefix < source.size(); ++i)
            ++expected[source.substr (i, prefix)][source[i + prefix]];

        MarkovChain chain (prefix);
        chain.learn (source);
        // One table per distinct window that has a follower, and no more.
        ASSERT_EQ (chain.getNumTables(), expected.size()) << "prefix " << prefix;

        for (const auto& [key, counts] : expected)
        {
            const auto table = chain.findTable (key);
            ASSERT_TRUE (table) << "prefix " << prefix;
            EXPECT_EQ (countsOf (*table), counts) << "prefix " << prefix;

            int total = 0;
            for (const auto& entry : counts)
                total += entry.second;
            EXPECT_EQ (table->total, total) << "prefix " << prefix;
        }

        // No window of # exists in the source, so the lookup must find nothing rather than create
        // a table.
        EXPECT_FALSE (chain.findTable (std::wstring (prefix, L'#'))) << "prefix " << prefix; // not in the source
    }
}

TEST (MarkovChain, EveryGeneratedWindowOccursInTheSource)
{
    // Closing the text on its own beginning leaves no dead end, so every step follows the tables.
    auto source = mixedSource();
    for (std::size_t prefix : { 1u, 3u, 6u, 10u })
    {
        // Appending the first prefix characters gives the final window a follower already seen at
        // the start, so no context is a dead end.
        const auto closed = source + source.substr (0, prefix);
        const auto text = generateWithSeed (closed, prefix, 3000, 17);
        ASSERT_EQ (text.size(), 3000u);

        // Every seventh window of prefix + 1 characters is checked, so the chain never joins two
        // characters that the source does not join.
        for (std::size_t i = 0; i + prefix + 1 <= text.size(); i += 7)
            ASSERT_NE (closed.find (text.substr (i, prefix + 1)), std::wstring::npos)
                << "prefix " << prefix << " at " << i;
    }
}

TEST (MarkovChain, DrawsExactlyAsThePlainForm)
{
    struct Case { std::wstring source; std::size_t prefix; };
    std::vector<Case> cases = { { L"abc", 1 }, { L"abcab\nc", 2 }, { L"aab", 1 }, { L"xyzzyx", 3 } };
    for (std::size_t prefix = 1; prefix <= 10; ++prefix)
        cases.push_back ({ mixedSource().substr (0, 1500), prefix });

    for (const auto& c : cases)
        for (unsigned seed : { 2u, 77u })
        {
            // Reading the draw after the plain form lets the test check that the chain used
            // exactly as many draws, not just that it produced the same text.
            std::srand (seed);
            const auto expected = plainGenerate (c.source, c.prefix, 400);
            const auto drawAfterExpected = std::rand();

            scrivola::RandomSequence random;
            EXPECT_EQ (generateWithSeed (c.source, c.prefix, 400, seed, random), expected)
                << "prefix " << c.prefix << " seed " << seed << " source size " << c.source.size();
            EXPECT_EQ (random.next(), drawAfterExpected) << "prefix " << c.prefix << " seed " << seed;
        }
}

TEST (MarkovChain, LearningUtf8DrawsAsLearningTheDecodedText)
{
    // Few and more than 256 distinct characters: bytes and wider numbers for them.
    std::wstring manyCharacters;
    // 7919 shares no factor with 300, so the 3000 characters cover all 300 code points from 0x4E00
    // on, more than 256 distinct characters.
    for (int i = 0; i < 3000; ++i)
        manyCharacters += static_cast<wchar_t> (0x4E00 + (i * 7919) % 300);

    for (const auto& source : { mixedSource(), manyCharacters })
        for (const std::size_t prefix : { 0u, 1u, 3u, 10u })
        {
            const auto utf8 = scrivola::toUtf8 (source);
            MarkovChain fromUtf8 (prefix);
            // The same seed as the wide-text chain, so equal output shows that both learned the
            // same tables in the same order.
            fromUtf8.learnUtf8 (utf8);
            scrivola::RandomSequence random;
            random.reseed (5);
            EXPECT_EQ (fromUtf8.generate (500, random), generateWithSeed (source, prefix, 500, 5)) << "prefix " << prefix;
        }

    MarkovChain chain (2);
    // 0xFF is never valid in UTF-8, so learning must throw std::range_error.
    EXPECT_THROW (chain.learnUtf8 ("ab\xFF"), std::range_error);
}
