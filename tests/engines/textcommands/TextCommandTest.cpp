/*
 * Tests the text commands run by TextCommands::executeCommand on wide strings. Commands that use
 * no draws are checked against fixed outputs. The random ones (shuffle, part, rip) are seeded
 * through a RandomSequence and then checked either by properties of the result or by an exact
 * replay built on std::rand. Helpers run a command with a given seed, print wide text as ASCII,
 * and rebuild the reference shuffle. Later tests use GraphemeClusters to check that a
 * user-perceived character moves as one unit, and that permutate refuses output beyond a length
 * limit.
 */
#include "engines/textcommands/TextCommands.h"

#include "core/GraphemeClusters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using scrivola::TextCommands;

namespace
{
// The draws are those of rand() after srand (seed); random is left where they ended.
std::wstring executeWithSeed (const std::string& command, const std::wstring& text, unsigned seed,
                              scrivola::RandomSequence&& random = {})
{
    // Reseeding right before the call makes the output depend only on seed. With this overload
    // callers may omit the sequence, and the temporary is dropped afterwards.
    random.reseed (seed);
    return TextCommands().executeCommand (command, text, random);
}

// This overload lets a test keep the sequence and read its next draw afterwards, which shows how
// many draws the command consumed.
std::wstring executeWithSeed (const std::string& command, const std::wstring& text, unsigned seed,
                              scrivola::RandomSequence& random)
{
    random.reseed (seed);
    return TextCommands().executeCommand (command, text, random);
}

std::wstring execute (const std::string& command, const std::wstring& text)
{
    // Seed 1 is enough for commands whose output does not depend on draws.
    return executeWithSeed (command, text, 1);
}

std::string printable (const std::wstring& text)
{
    std::string out;
    for (auto c : text)
        out += c < 128 ? std::string (1, static_cast<char> (c)) : "<" + std::to_string (c) + ">";
    return out;
}

// "shuffle" as plainly written: take the i-th character out of a shrinking working copy.
std::wstring quadraticShuffle (std::wstring copy)
{
    std::wstring result;
    while (! copy.empty())
    {
        // Each draw is taken modulo the remaining size, so a text of n characters uses exactly n
        // draws; for "abc" the draws are reduced modulo 3, then 2, then 1.
        const auto i = static_cast<std::size_t> (std::rand()) % copy.size();
        result += copy[i];
        copy.erase (i, 1);
    }
    return result;
}

std::wstring withoutLineBreaks (std::wstring text)
{
    // Both CR and LF are erased so that texts can be compared with their line breaks ignored.
    text.erase (std::remove_if (text.begin(), text.end(), [] (wchar_t c) { return c == L'\n' || c == L'\r'; }), text.end());
    return text;
}

// True when the characters of part appear in whole in the same order, not necessarily adjacent;
// greedy matching suffices, e.g. "ac" in "abc" advances i on a and on c and ends at 2.
bool isSubsequence (const std::wstring& part, const std::wstring& whole)
{
    std::size_t i = 0;
    for (auto c : whole)
        if (i < part.size() && part[i] == c)
            ++i;
    return i == part.size();
}

// Mixes umlauts, sharp s, CR LF, an empty line and a code point outside the Basic Multilingual
// Plane, for tests where any text should pass through unchanged.
const std::wstring sample = L"Die B\u00e4ume rauschen,\r\nder Flu\u00df zieht.\n\nAbends \U0001F319 still.";
} // namespace

TEST (TextCommand, DeterministicCommands)
{
    struct Case { const char* command; std::wstring input, expected; };
    // The cases pin edge behaviour. Empty input stays empty for dup and split. permutate writes
    // one separator for the single empty arrangement, lists a repeated letter's arrangements only
    // once, and returns nine characters unchanged.
    const Case cases[] = {
        { "dup", L"abc", L"abcabc" },
        { "dup", L"", L"" },
        { "reverse", L"abc", L"cba" },
        { "reverse", L"B\u00e4r\n\U0001F319", L"\U0001F319\nr\u00e4B" },
        { "sort", L"cab", L"abc" },
        { "sort", L"Zz\u00dfs", L"s\u00dfZz" }, // sharp s sorts with s; z after it
        { "split", L"abc", L"a b c " },
        { "split", L"", L"" },
        { "word lines", L"a  \tb", L"a\nb" },
        { "word lines", L" a b\r\n", L"\na\nb\n" },
        { "condense", L"a  \tb", L"a b" },
        { "condense", L"a\r\n\r\nb  ", L"a\r\nb " }, // CR LF is one character
        { "stretch", L"Haus", L"HHaauuss" },
        { "stretch", L"Tag", L"Taag" },
        { "stretch", L"\u00c4pfel y", L"\u00c4\u00c4pffeell yy" },
        { "vowels only", L"B\u00e4ume", L"\u00e4ue" },
        { "vowels only", L"Yy\u00d6", L"\u00d6" },
        { "cons only", L"B\u00e4ume", L"Bm" },
        { "cons only", L"yes", L"s" },
        { "cons only", L"Stra\u00dfe", L"Str\u00df" },
        { "plosives only", L"Kopf", L"Kp" },
        { "fricatives only", L"Kopf", L"f" },
        { "permutate", L"abc", L"abc acb bac bca cab cba " },
        { "permutate", L"aab", L"aab aba baa " },
        { "permutate", L"", L" " },
        { "permutate", L"abcdefghi", L"abcdefghi" },
        { "convert to program", L"say \"hi\"\nbye",
          L"-- copy this to Program mode to execute there\nscreen(1920, 1080)\ncolor(\"black\")\n"
          L"background(\"white\")\nsize(30)\ncenter()\nshow([[say \"hi\"]], 1)\nshow([[bye]], 1)\n" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (execute (c.command, c.input), c.expected) << c.command << " on \"" << printable (c.input) << "\"";
}

// Only the order of a and ä among themselves is left open; both must come before B, although plain
// code-unit order would put ä (228) after B (66).
TEST (TextCommand, SortFoldsUmlautsOntoTheirLetters)
{
    const auto sorted = execute ("sort", L"B\u00e4a");
    ASSERT_EQ (sorted.size(), 3u);
    EXPECT_EQ (std::wstring (sorted, 0, 2) == L"a\u00e4" || std::wstring (sorted, 0, 2) == L"\u00e4a", true)
        << printable (sorted);
    EXPECT_EQ (sorted[2], L'B');
}

// 8! = 40320 arrangements, each followed by a space, give 40320 * 9 characters; they run in sorted
// order from the sorted letters to their reverse, whatever the input order.
TEST (TextCommand, PermutateWritesEveryArrangementOfEightCharacters)
{
    const auto result = execute ("permutate", L"hgfedcba");
    EXPECT_EQ (result.size(), 40320u * 9u);
    EXPECT_EQ (result.substr (0, 9), L"abcdefgh ");
    EXPECT_EQ (result.substr (result.size() - 9), L"hgfedcba ");
}

// Names are matched exactly: a different case, surrounding spaces or a partial name all fall
// through to returning the input as it is.
TEST (TextCommand, UnknownOrMistypedNamesLeaveTheTextUnchanged)
{
    for (auto command : { "", "Dup", "dup ", " dup", "DUP", "vowels", "convert to Program", "nonsense" })
        EXPECT_EQ (execute (command, sample), sample) << "\"" << command << "\"";
}

// Sorting both sides checks that shuffle is a permutation of the input; EXPECT_NE also requires
// that none of seeds 1 to 5 returns the sample itself.
TEST (TextCommand, ShuffleKeepsTheCharacters)
{
    for (unsigned seed = 1; seed <= 5; ++seed)
    {
        auto shuffled = executeWithSeed ("shuffle", sample, seed);
        EXPECT_NE (shuffled, sample) << "seed " << seed;
        auto expected = sample;
        std::sort (shuffled.begin(), shuffled.end());
        std::sort (expected.begin(), expected.end());
        EXPECT_EQ (shuffled, expected) << "seed " << seed;
    }
}

// Replays shuffle exactly. The reference consumes std::rand after srand(seed), and the command
// must give the same text and leave the sequence at the same next draw, i.e. one draw per
// character in the same order, for lengths from 0 to 4097.
TEST (TextCommand, ShuffleDrawsAsTheWorkingCopyForm)
{
    std::wstring text;
    for (std::size_t length : { 0u, 1u, 2u, 3u, 7u, 64u, 100u, 1000u, 4097u })
    {
        text.clear();
        for (std::size_t i = 0; i < length; ++i)
            text += static_cast<wchar_t> (L'a' + (i * 7) % 26);

        for (unsigned seed : { 1u, 42u, 9999u })
        {
            std::srand (seed);
            const auto expected = quadraticShuffle (text);
            // This is the first draw after the reference shuffle, compared below with
            // random.next().
            const auto drawAfterExpected = std::rand();

            scrivola::RandomSequence random;
            EXPECT_EQ (executeWithSeed ("shuffle", text, seed, random), expected) << "length " << length << " seed " << seed;
            EXPECT_EQ (random.next(), drawAfterExpected) << "length " << length << " seed " << seed; // same number of draws
        }
    }
}

// part cuts the text into pieces of 1 to 5 characters, each followed by a space; taking out the
// spaces must give back the input, including its trailing newline.
TEST (TextCommand, PartCutsIntoPiecesOfOneToFive)
{
    EXPECT_EQ (execute ("part", L""), L"");

    const std::wstring text = L"Wortlos\u00e4hnlichschweigend\n";
    for (unsigned seed = 1; seed <= 10; ++seed)
    {
        const auto result = executeWithSeed ("part", text, seed);
        ASSERT_FALSE (result.empty());
        EXPECT_EQ (result.back(), L' ') << "seed " << seed;

        std::wstring joined;
        std::size_t start = 0;
        // start points just past the previous space, so space - start is the length of the piece
        // between them.
        for (auto space = result.find (L' '); space != std::wstring::npos; space = result.find (L' ', start))
        {
            const auto piece = space - start;
            EXPECT_TRUE (piece >= 1 && piece <= 5) << "seed " << seed << ": " << printable (result);
            joined += result.substr (start, piece);
            start = space + 1;
        }
        EXPECT_EQ (joined, text) << "seed " << seed;
    }
}

// rip must keep the line breaks exactly as in the input and keep the other characters in order
// with extras inserted, and the extras may only be characters that occur in the text.
TEST (TextCommand, RipKeepsEveryLineBreakOnceAndTearsInCharactersOfTheText)
{
    EXPECT_EQ (execute ("rip", L""), L"");
    EXPECT_EQ (execute ("rip", L"\n\r\n"), L"\n\r\n");

    const std::wstring text = L"ab\ncd\r\nef\n\nghij\n";
    for (unsigned seed = 1; seed <= 10; ++seed)
    {
        const auto result = executeWithSeed ("rip", text, seed);
        std::wstring lineBreaks;
        std::copy_if (result.begin(), result.end(), std::back_inserter (lineBreaks), [] (wchar_t c) { return c == L'\n' || c == L'\r'; });
        // "\r\n" counts as CR then LF here, so the five breaks of the input give these six code
        // units.
        EXPECT_EQ (lineBreaks, L"\n\r\n\n\n\n") << "seed " << seed;
        EXPECT_TRUE (isSubsequence (withoutLineBreaks (text), withoutLineBreaks (result))) << "seed " << seed;
        // With the whole text as the set, find_first_not_of finds any character that does not
        // occur in the input.
        EXPECT_EQ (result.find_first_not_of (text), std::wstring::npos) << "seed " << seed;
    }

    // A seventh of the characters gain two (torn-in and repeated), a seventh gain one.
    const std::wstring longText (7000, L'x');
    const auto ripped = executeWithSeed ("rip", longText, 3);
    // For 7000 characters the expected growth is 7000 * (2/7 + 1/7) = 3000; the tolerance of 300
    // leaves room for the particular draws of seed 3.
    EXPECT_NEAR (double (ripped.size() - longText.size()), 7000.0 * 3.0 / 7.0, 300.0);
}

// commandNames holds sixteen commands, from dup to convert to program. Each of them must change a
// text with a double blank, vowels and consonants.
TEST (TextCommand, CommandNamesAreTheSixteenButtonCaptions)
{
    const auto& names = TextCommands::commandNames();
    ASSERT_EQ (names.size(), 16u);
    EXPECT_EQ (names.front(), "dup");
    EXPECT_EQ (names.back(), "convert to program");

    // Every listed name is a command: each of them changes this text.
    const std::wstring text = L"Haus  Ta";
    for (const auto& name : names)
        EXPECT_NE (executeWithSeed (name, text, 1), text) << name;
}

namespace
{
// e + combining acute, the flag of France, b.
const std::wstring accentFlagB = L"e\u0301\U0001F1EB\U0001F1F7b";
const std::wstring namaste = L"\u0928\u092E\u0938\u094D\u0924\u0947"; // न म स्ते

// Splits the text into grapheme clusters and sorts them, so two texts can be compared as multisets
// of clusters.
std::vector<std::wstring> sortedClusters (const std::wstring& text)
{
    std::vector<std::wstring> list;
    for (auto cluster : scrivola::GraphemeClusters (text))
        list.emplace_back (cluster);
    std::sort (list.begin(), list.end());
    return list;
}
} // namespace

// Each of these counts as one character for the commands: a letter with a combining mark, a
// regional-indicator pair, an emoji sequence with a joiner or a skin tone, a Devanagari conjunct,
// or a Thai letter with its vowel sign. Two equal flags therefore give a single arrangement.
TEST (TextCommand, AUserPerceivedCharacterIsOneCharacter)
{
    struct Case { const char* command; std::wstring input, expected; };
    const Case cases[] = {
        { "reverse", accentFlagB, L"b\U0001F1EB\U0001F1F7e\u0301" },
        { "reverse", L"\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA", L"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7" },
        { "reverse", L"\U0001F469\u200D\U0001F4BBx\U0001F44D\U0001F3FD", L"\U0001F44D\U0001F3FDx\U0001F469\u200D\U0001F4BB" },
        { "reverse", namaste, L"\u0938\u094D\u0924\u0947\u092E\u0928" },
        { "reverse", L"\u0915\u094D\u0937\u093E \u0645\u064E\u0631", L"\u0631\u0645\u064E \u0915\u094D\u0937\u093E" }, // क्षा and مَر
        { "reverse", L"\u0E01\u0E34\u0E19", L"\u0E19\u0E01\u0E34" },
        { "sort", accentFlagB, L"be\u0301\U0001F1EB\U0001F1F7" }, // a letter sorts by its base
        { "split", accentFlagB, L"e\u0301 \U0001F1EB\U0001F1F7 b " },
        { "split", namaste, L"\u0928 \u092E \u0938\u094D\u0924\u0947 " },
        { "stretch", accentFlagB, L"e\u0301e\u0301\U0001F1EB\U0001F1F7b" },
        { "vowels only", accentFlagB, L"e\u0301" },
        { "cons only", accentFlagB, L"b" },
        { "plosives only", L"p\u0303a\u0301", L"p\u0303" },
        { "fricatives only", L"s\u030Cu", L"s\u030C" },
        { "word lines", L"a\u0301  b \u0301c", L"a\u0301\nb \u0301c" }, // a space with a mark on it is no blank
        { "condense", L"x\u0301  \n\ny", L"x\u0301 y" },
        { "permutate", L"e\u0301a", L"ae\u0301 e\u0301a " },
        { "permutate", L"\U0001F1EB\U0001F1F7\U0001F1EB\U0001F1F7", L"\U0001F1EB\U0001F1F7\U0001F1EB\U0001F1F7 " },
        { "dup", accentFlagB, accentFlagB + accentFlagB },
    };
    for (const auto& c : cases)
        EXPECT_EQ (execute (c.command, c.input), c.expected) << c.command << " on \"" << printable (c.input) << "\"";
}

// shuffle must keep the multiset of clusters, part may only put spaces between clusters, and rip
// may only add clusters found in the input; a cluster split apart would show up as a cluster not
// in the list.
TEST (TextCommand, RandomCommandsMoveWholeClusters)
{
    const auto text = accentFlagB + namaste + L"\U0001F469\u200D\U0001F4BB\n" + L"\u0915\u094D\u0937";
    const auto clusters = sortedClusters (text);
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        EXPECT_EQ (sortedClusters (executeWithSeed ("shuffle", text, seed)), clusters) << "seed " << seed;

        auto parted = executeWithSeed ("part", text, seed);
        parted.erase (std::remove (parted.begin(), parted.end(), L' '), parted.end());
        EXPECT_EQ (parted, text) << "seed " << seed;

        for (const auto& cluster : sortedClusters (executeWithSeed ("rip", text, seed)))
            EXPECT_TRUE (std::binary_search (clusters.begin(), clusters.end(), cluster)) << "seed " << seed << ": " << printable (cluster);
    }
}

TEST (TextCommand, ClustersOfOneCodePointDrawAsCodePoints)
{
    // Greek and Chinese letters are clusters of one code point each: the draws are the plain ones.
    const std::wstring text = L"\u03B1\u03B2\u03B3\u03B4 \u4E2D\u6587\u5B57 \u03C9\u03C8";
    for (unsigned seed : { 1u, 42u })
    {
        std::srand (seed);
        const auto expected = quadraticShuffle (text);
        const auto drawAfterExpected = std::rand();
        scrivola::RandomSequence random;
        EXPECT_EQ (executeWithSeed ("shuffle", text, seed, random), expected);
        // Equal next draws show that the command made one draw per single-code-point cluster.
        EXPECT_EQ (random.next(), drawAfterExpected);
    }
}

TEST (TextCommand, PermutateOfLongClustersStopsAtTheLengthLimit)
{
    // Eight clusters of a letter with 200000 marks each: 40320 arrangements would need 64 billion characters.
    std::wstring text;
    // Each letter is followed by 200000 combining acute accents, so each of the eight clusters is
    // 200001 code units long.
    for (wchar_t letter = L'a'; letter < L'a' + 8; ++letter)
        text += letter + std::wstring (200000, L'\u0301');
    scrivola::RandomSequence random;
    // The command must report the oversized result as std::length_error instead of building it.
    EXPECT_THROW (TextCommands().executeCommand ("permutate", text, random), std::length_error);
}
