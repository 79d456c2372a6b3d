// The word-level Markov chain: what it generates is made of the source's
// sentences, as long as asked, from the given start, within the copying limit.
#include "core/TextConversion.h"
#include "engines/markov/WordChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace
{
using scrivola::toUtf8;
using Words = std::vector<std::wstring>;

// Words such as the, sea, moon and boat recur, and one sentence opens with a quote that closes
// after a comma, so both branching contexts and sentence splitting are exercised.
const std::wstring source =
    L"The sea was calm under the moon. The moon rose over the sea, and the boats came home.\n"
    L"A boat came home late. Nobody saw the boat, and nobody saw the sea!\n"
    L"The boats were calm. \"Come home,\" said the sea. Was the moon calm? The night was long.";

// Keeps only the token texts, marks included; kinds and spacing are dropped.
Words wordsOf (const std::wstring& text)
{
    Words words;
    for (const auto& token : scrivola::tokenise (text))
        words.push_back (token.text);
    return words;
}

// The source's sentences as token lists, split as the chain splits them.
std::vector<Words> sentencesOf (const std::wstring& text)
{
    // A sentence ends at an end mark, and a quote that it opened closes it.
    std::vector<Words> sentences (1);
    // ended is set after an end mark. A quote right after it that closes an open quote stays in
    // the same sentence and keeps ended set: for " Go . " Then, the sentence runs to the second
    // quote and Then starts a new one.
    bool ended = false, quoteOpen = false;
    for (const auto& token : wordsOf (text))
    {
        const bool closing = token == L"\"" && quoteOpen;
        if (ended && ! closing)
        {
            sentences.emplace_back();
            // An open quote does not carry over into the next sentence.
            quoteOpen = false;
        }
        sentences.back().push_back (token);
        quoteOpen = token == L"\"" ? ! quoteOpen : quoteOpen;
        ended = scrivola::endsSentence (token) || (ended && closing);
    }
    return sentences;
}

bool occursIn (const Words& run, const Words& words)
{
    // True when run appears contiguously in words.
    return std::search (words.begin(), words.end(), run.begin(), run.end()) != words.end();
}

bool occursInASentence (const Words& run, const std::vector<Words>& sentences)
{
    return std::any_of (sentences.begin(), sentences.end(), [&] (const Words& sentence) { return occursIn (run, sentence); });
}

scrivola::WordChain chainOf (std::size_t prefix)
{
    // Each call learns the source into a new chain, so tests share no learned state.
    scrivola::WordChain chain (prefix);
    chain.learn (source);
    return chain;
}

TEST (WordChain, EverySentenceIsMadeOfRunsOfSourceSentences)
{
    const auto sentences = sentencesOf (source);
    for (const std::size_t prefix : { 1u, 2u, 3u })
    {
        auto chain = chainOf (prefix);
        for (unsigned int seed = 0; seed < 200; ++seed)
        {
            scrivola::RandomSequence random (seed);
            // As the other tests use them, the first two fields ask for a number of words or of
            // sentences; here one sentence is asked for, with no start text and no copy limit.
            const auto generated = chain.generate ({ 0, 1, {}, {} }, random);
            const auto words = wordsOf (generated.text);
            ASSERT_FALSE (words.empty());

            // It starts as a source sentence starts, ends as one ends, and every run of
            // prefix + 1 tokens in it stands in one source sentence.
            const Words first (words.begin(), words.begin() + static_cast<std::ptrdiff_t> (std::min (prefix, words.size())));
            // The first prefix tokens must open some source sentence; the min above covers outputs
            // shorter than the prefix.
            EXPECT_TRUE (std::any_of (sentences.begin(), sentences.end(), [&] (const Words& s) { return std::equal (first.begin(), first.end(), s.begin()); }))
                << toUtf8 (generated.text);
            const Words last (words.end() - static_cast<std::ptrdiff_t> (std::min (prefix, words.size())), words.end());
            EXPECT_TRUE (std::any_of (sentences.begin(), sentences.end(), [&] (const Words& s) { return s.size() >= last.size() && std::equal (last.begin(), last.end(), s.end() - static_cast<std::ptrdiff_t> (last.size())); }))
                << toUtf8 (generated.text);
            // Each window of prefix + 1 tokens must lie inside a single source sentence, so the
            // chain never joins tokens across a sentence boundary.
            for (std::size_t i = 0; i + prefix + 1 <= words.size(); ++i)
                EXPECT_TRUE (occursInASentence (Words (words.begin() + static_cast<std::ptrdiff_t> (i), words.begin() + static_cast<std::ptrdiff_t> (i + prefix + 1)), sentences))
                    << toUtf8 (generated.text);
        }
    }
}

TEST (WordChain, MakesAsManyWordsOrSentencesAsAsked)
{
    auto chain = chainOf (2);
    for (const std::size_t count : { 1u, 7u, 50u })
    {
        scrivola::RandomSequence random (count);
        const auto byWords = wordsOf (chain.generate ({ count, 0, {}, {} }, random).text);
        // Each token is tokenised alone to read its kind, so only words count toward the requested
        // number, not marks.
        EXPECT_EQ (std::count_if (byWords.begin(), byWords.end(), [] (const std::wstring& token) { return scrivola::tokenise (token)[0].kind != scrivola::TokenKind::mark; }),
                   static_cast<std::ptrdiff_t> (count));

        // The same random sequence continues from the word run, so this draw differs from one made
        // with a fresh sequence.
        const auto bySentences = sentencesOf (chain.generate ({ 0, count, {}, {} }, random).text);
        EXPECT_EQ (bySentences.size(), count);
    }
}

TEST (WordChain, StartsWithTheGivenWordsOrRefusesThem)
{
    auto chain = chainOf (1);
    for (unsigned int seed = 0; seed < 20; ++seed)
    {
        scrivola::RandomSequence random (seed);
        const auto text = chain.generate ({ 0, 3, L"Nobody saw", {} }, random).text;
        // rfind at position 0 tests for a prefix: the text must begin with the given words and a
        // space.
        EXPECT_EQ (text.rfind (L"Nobody saw ", 0), 0u) << toUtf8 (text);
    }

    // Words that the source has, but never at a sentence start, and words it lacks.
    for (const auto* start : { L"saw the", L"whale" })
    {
        scrivola::RandomSequence random (1);
        try
        {
            // Both starts must throw std::invalid_argument with the message below; ADD_FAILURE
            // catches a call that returns instead.
            chain.generate ({ 10, 0, start, {} }, random);
            ADD_FAILURE() << toUtf8 (start);
        }
        catch (const std::invalid_argument& refused)
        {
            EXPECT_EQ (refused.what(), "no sentence of the source starts with \"" + toUtf8 (start) + "\"");
        }
    }
}

TEST (WordChain, KeepsWithinTheCopyingLimitOrSaysWhereItCouldNot)
{
    const auto sourceWords = wordsOf (source);
    auto chain = chainOf (1);
    std::size_t kept = 0;
    for (unsigned int seed = 0; seed < 100; ++seed)
    {
        scrivola::RandomSequence random (seed);
        // A limit of 3 tokens. Generations that report overlong copies are skipped, and the rest
        // must contain no 4-token run from the source's whole word list.
        const auto generated = chain.generate ({ 0, 1, {}, std::size_t (3) }, random);
        if (generated.overlongCopies > 0)
            continue;
        ++kept;
        const auto words = wordsOf (generated.text);
        for (std::size_t i = 0; i + 4 <= words.size(); ++i)
            EXPECT_FALSE (occursIn (Words (words.begin() + static_cast<std::ptrdiff_t> (i), words.begin() + static_cast<std::ptrdiff_t> (i + 4)), sourceWords))
                << toUtf8 (generated.text);
    }
    // More than half of the hundred seeds must meet the limit, so the chain does more than report
    // failure.
    EXPECT_GT (kept, 50u);

    // One sentence can only be copied: each of the sentences is reported.
    scrivola::WordChain tiny (2);
    tiny.learn (L"The cat sat on the mat.");
    scrivola::RandomSequence random (1);
    // With one source sentence and prefix 2, every sentence is a full copy longer than 2 tokens;
    // all three are still emitted, and each counts once.
    const auto generated = tiny.generate ({ 0, 3, {}, std::size_t (2) }, random);
    EXPECT_EQ (toUtf8 (generated.text), "The cat sat on the mat. The cat sat on the mat. The cat sat on the mat.");
    EXPECT_EQ (generated.overlongCopies, 3u);
}

TEST (WordChain, WeighsItsSources)
{
    scrivola::WordChain chain (1);
    // Weights 3 and 1: a one-sentence generation should be the first sentence 3 / (3 + 1) = 0.75
    // of the time.
    chain.learn (L"Cats sleep.", 3);
    chain.learn (L"Dogs run.", 1);

    scrivola::RandomSequence random (7);
    int cats = 0;
    constexpr int draws = 4000;
    for (int i = 0; i < draws; ++i)
        cats += chain.generate ({ 0, 1, {}, {} }, random).text == L"Cats sleep." ? 1 : 0;
    EXPECT_NEAR (cats / double (draws), 0.75, 0.03);
}

TEST (WordChain, MeasuresTheLongestCopiedRunInTokens)
{
    auto chain = chainOf (3);
    scrivola::RandomSequence random (5);
    const auto generated = chain.generate ({ 40, 0, {}, {} }, random);
    const auto words = wordsOf (generated.text);
    const auto sentences = sentencesOf (source);

    std::size_t longest = 0;
    // Brute force over every span of the output; the longest span that lies inside one source
    // sentence is what copiedTokens must report.
    for (std::size_t i = 0; i < words.size(); ++i)
        for (std::size_t end = i + 1; end <= words.size(); ++end)
            if (occursInASentence (Words (words.begin() + static_cast<std::ptrdiff_t> (i), words.begin() + static_cast<std::ptrdiff_t> (end)), sentences))
                longest = std::max (longest, end - i);
    EXPECT_EQ (chain.copiedTokens (generated.tokens), longest);
}

// Words that are told apart only by their letters: the n-th word learned is word (n).
std::wstring word (std::size_t n)
{
    // Base-26 digits, most significant first. The leading letter is never a, because the loop
    // stops once n reaches 0, so every n of 1 or more gets its own name: 26 gives wba and 27 gives
    // wbb.
    std::wstring letters;
    for (; n > 0; n /= 26)
        letters.insert (letters.begin(), static_cast<wchar_t> (L'a' + n % 26));
    return L"w" + letters;
}

TEST (WordChain, KeepsContextsApartWhoseWindowsShareAKey)
{
    // In a chain of one-word prefixes the contexts of the 16090th and the 94703rd word
    // share a key; each must keep its own followers.
    constexpr std::size_t first = 16090, second = 94703, numWords = 100000;
    std::wstring text;
    // 100000 distinct words, each word(n) followed by word(n + 1).
    for (std::size_t n = 1; n <= numWords; ++n)
        text += word (n) + L" ";
    // Two extra paragraphs give word(first) and word(second) one more follower each, alpha and
    // beta.
    text += L"\n\n" + word (first) + L" alpha.\n\n" + word (second) + L" beta.";

    scrivola::WordChain chain (1);
    chain.learn (text);
    for (const auto& [start, followers] : { std::pair { first, Words { word (first + 1), L"alpha" } },
                                            std::pair { second, Words { word (second + 1), L"beta" } } })
        for (unsigned int seed = 0; seed < 40; ++seed)
        {
            scrivola::RandomSequence random (seed);
            // The start word is the first of the two words asked for, so the second is a draw
            // among that word's followers only.
            const auto words = wordsOf (chain.generate ({ 2, 0, word (start), {} }, random).text);
            ASSERT_EQ (words.size(), 2u);
            // A follower from the other context would mean the two contexts' tables had been
            // merged.
            EXPECT_NE (std::find (followers.begin(), followers.end(), words[1]), followers.end()) << toUtf8 (words[1]);
        }
}

TEST (WordChain, ASourceWithoutWordsGivesNoWords)
{
    // Whitespace only, then marks only: neither has a word to start from.
    for (const auto* text : { L"  \n ", L"!!! ??? ... ,,," })
    {
        scrivola::WordChain chain (2);
        chain.learn (text);
        scrivola::RandomSequence random (1);
        EXPECT_TRUE (chain.generate ({ 10, 0, {}, {} }, random).text.empty()) << toUtf8 (text);
    }
}

// Its one word only comes with sentences that copy the source, and its sentences of
// marks alone copy nothing: the least copying sentence adds no word.
TEST (WordChain, AMaxCopyThatWordlessSentencesMeetBestStillCountsOutTheWords)
{
    scrivola::WordChain chain (2);
    // The only word is c; each sentence either copies a run containing c or consists of marks
    // alone.
    chain.learn (L" ,  ,-c ,-,\n");
    scrivola::RandomSequence random (1);
    // Asks for 63 words with a copy limit of 3 tokens.
    const auto generated = chain.generate ({ 63, 0, {}, 3 }, random);
    const auto text = generated.text;
    // Exactly 63 c's: the word count still holds when the limit is broken, as the positive
    // overlongCopies shows.
    EXPECT_EQ (std::count (text.begin(), text.end(), L'c'), 63) << toUtf8 (text);
    EXPECT_GT (generated.overlongCopies, 0u);
}
} // namespace
