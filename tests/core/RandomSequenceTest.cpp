// A Run's own generator gives exactly the C library's sequence for every seed, and
// travels between processes without losing its place.
#include "core/RandomSequence.h"
#include "core/RunRequest.h"

#include <gtest/gtest.h>

#include <cstdlib>

using scrivola::RandomSequence;

TEST (RandomSequence, GivesWhatRandGivesAfterSrand)
{
    // The seeds include 0 and values above the largest signed 32-bit int up to the unsigned
    // maximum, so the sequence must treat its seed as a full unsigned value.
    for (const unsigned seed : { 0u, 1u, 2u, 42u, 12345u, 2147483647u, 2147483648u, 3000000000u, 4294967295u })
    {
        std::srand (seed);
        RandomSequence sequence (seed);
        // ASSERT rather than EXPECT ends the test at the first mismatch instead of reporting up to
        // 20000 failures for one seed.
        for (int draw = 0; draw < 20000; ++draw)
            ASSERT_EQ (sequence.next(), std::rand()) << "seed " << seed << ", draw " << draw;
    }
}

TEST (RandomSequence, UnseededIsSeedOneAsForRand)
{
    // A default-built sequence must match seed 1, just as rand behaves when srand was never
    // called.
    RandomSequence unseeded, one (1);
    for (int draw = 0; draw < 100; ++draw)
        EXPECT_EQ (unseeded.next(), one.next());
}

TEST (RandomSequence, ACopyGoesOnFromTheSamePlace)
{
    RandomSequence sequence (9);
    for (int i = 0; i < 45; ++i)
        sequence.next();
    // After 45 draws, the copy and the original must go on drawing the same values, so the copy
    // keeps the original's position.
    auto copy = sequence;
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ (copy.next(), sequence.next());
}

TEST (RunRequest, CrossesAProcessWhole)
{
    auto request = scrivola::RunRequest::withDraws (scrivola::Mode::lsystem, 77u, {});
    // The explicit length keeps the embedded null and the "tail" after it, so write and read
    // cannot stop at the first zero byte.
    request.code = std::string ("a = b;\0tail", 11);
    // UTF-8 bytes above 0x7F must survive the trip unchanged.
    request.inputText = "caf\xc3\xa9";
    request.markov = { 5, 321, true, scrivola::MarkovUnit::words, 4, "the sea", 6, { "one", "two" }, { 3, 1, 2 } };
    request.lsystem = { 22.5, 0.25 };
    request.methods.command = "shuffle";
    request.grammar.startSymbol = "h\xc3\xa9ro";
    // One draw moves the generator past its seed, so the comparison at the end checks its position
    // as well as its seed.
    request.random.next();

    juce::MemoryOutputStream out;
    write (out, request);
    // The false flag makes the stream read out's buffer without copying it, so out must outlive
    // in.
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    scrivola::RunRequest read;
    ASSERT_TRUE (scrivola::read (in, read));

    EXPECT_EQ (read.mode, request.mode);
    EXPECT_EQ (read.code, request.code);
    EXPECT_EQ (read.inputText, request.inputText);
    EXPECT_EQ (read.markov.prefixLength, 5);
    EXPECT_EQ (read.markov.textLength, 321);
    EXPECT_TRUE (read.markov.reportCopying);
    EXPECT_EQ (read.markov.unit, scrivola::MarkovUnit::words);
    EXPECT_EQ (read.markov.sentences, 4);
    EXPECT_EQ (read.markov.start, "the sea");
    EXPECT_EQ (read.markov.maxCopy, 6);
    EXPECT_EQ (read.markov.moreSources, std::vector<std::string> ({ "one", "two" }));
    EXPECT_EQ (read.markov.weights, std::vector<int> ({ 3, 1, 2 }));
    EXPECT_EQ (read.lsystem.angle, 22.5);
    EXPECT_EQ (read.lsystem.deviation, 0.25);
    EXPECT_EQ (read.methods.command, "shuffle");
    EXPECT_EQ (read.grammar.startSymbol, request.grammar.startSymbol);
    // The seed passed to withDraws comes back as an engaged optional.
    EXPECT_EQ (read.seed, std::optional<unsigned int> (77u));
    EXPECT_TRUE (read.random == request.random);
}

TEST (RunRequest, DamagedMessagesAreRefused)
{
    juce::MemoryOutputStream out;
    // The request is written with neither a seed nor draws given.
    write (out, scrivola::RunRequest::withDraws (scrivola::Mode::markov, {}, {}));
    const auto* bytes = static_cast<const char*> (out.getData());

    // Cut anywhere, or with a mode that does not exist.
    for (size_t length = 0; length < out.getDataSize(); length += 7)
    {
        // Every prefix, taken at steps of 7 bytes from 0 up to the full size, must be refused
        // rather than read as a partial request.
        juce::MemoryInputStream in (bytes, length, false);
        scrivola::RunRequest read;
        EXPECT_FALSE (scrivola::read (in, read)) << "cut at " << length;
    }

    juce::MemoryOutputStream badMode;
    // Replaces the leading four bytes with the int 9 and keeps the rest, so only that value can
    // make read refuse.
    badMode.writeInt (9);
    badMode.write (bytes + 4, out.getDataSize() - 4);
    juce::MemoryInputStream in (badMode.getData(), badMode.getDataSize(), false);
    scrivola::RunRequest read;
    EXPECT_FALSE (scrivola::read (in, read));
}
