// Markov chain speed: learning a 1 MB source and a shelf of 20 million characters, and
// generating from sources of two sizes.
#include "ProseSample.h"

#include "engines/markov/CopiedPassage.h"
#include "engines/markov/GraphemeChain.h"
#include "engines/markov/MarkovChain.h"
#include "engines/markov/WordChain.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <utility>

namespace
{
constexpr std::size_t megabyte = 1 << 20;

const std::wstring& source (std::size_t size)
{
    static const auto whole = makeProseSample (megabyte);
    static const auto small = whole.substr (0, 10000);
    return size == megabyte ? whole : small;
}

// Arguments: prefix length.
void learn (benchmark::State& state)
{
    const auto prefix = static_cast<std::size_t> (state.range (0));
    for (auto _ : state)
    {
        scrivola::MarkovChain chain (prefix);
        chain.learn (source (megabyte));
        benchmark::DoNotOptimize (chain.getNumTables());
    }
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (megabyte));
}

// The graphemes unit on the same source as learn. Arguments: prefix length.
void learnGraphemes (benchmark::State& state)
{
    const auto prefix = static_cast<std::size_t> (state.range (0));
    scrivola::RandomSequence random;
    for (auto _ : state)
    {
        scrivola::GraphemeChain chain (prefix);
        chain.learn (source (megabyte));
        benchmark::DoNotOptimize (chain.generate (1, random, 100));
    }
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (megabyte));
}

// A shelf of books: 20 million characters of prose. Arguments: prefix length. The
// rate counts characters as bytes; the copy that learn() takes over is made untimed.
void learnShelf (benchmark::State& state)
{
    static const auto shelf = makeProseSample (20'000'000);
    const auto prefix = static_cast<std::size_t> (state.range (0));
    for (auto _ : state)
    {
        state.PauseTiming();
        auto copy = shelf;
        state.ResumeTiming();

        scrivola::MarkovChain chain (prefix);
        chain.learn (std::move (copy));
        benchmark::DoNotOptimize (chain.getNumTables());
    }
    state.SetBytesProcessed (state.iterations() * static_cast<int64_t> (shelf.size()));
}

// Arguments: prefix length, source size, text length.
void generate (benchmark::State& state)
{
    const auto prefix = static_cast<std::size_t> (state.range (0));
    const auto length = static_cast<std::size_t> (state.range (2));
    scrivola::MarkovChain chain (prefix);
    chain.learn (source (static_cast<std::size_t> (state.range (1))));
    scrivola::RandomSequence random;

    for (auto _ : state)
        benchmark::DoNotOptimize (chain.generate (length, random));

    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (length));
}
} // namespace

// The longest passage a megabyte of generated text copies from a megabyte source.
void longestCopiedPassage (benchmark::State& state)
{
    const auto text = source (megabyte);
    scrivola::MarkovChain chain (3);
    chain.learn (text);
    scrivola::RandomSequence random;
    const auto generated = chain.generate (megabyte, random);

    for (auto _ : state)
        benchmark::DoNotOptimize (scrivola::longestCopiedPassage (text, generated));
}

// Words: learning a 4 MB text (tokenising included) and generating a million words from it.
const std::wstring& fourMegabytes()
{
    static const auto text = makeProseSample (4 * megabyte);
    return text;
}

std::size_t tokensOf (const std::wstring& text)
{
    static const auto count = scrivola::tokenise (text).size();
    return count;
}

// Arguments: prefix length. Learning lasts until the first word can be drawn: the chain's
// tables are built when generation starts.
void learnWords (benchmark::State& state)
{
    scrivola::RandomSequence random;
    for (auto _ : state)
    {
        scrivola::WordChain chain (static_cast<std::size_t> (state.range (0)));
        chain.learn (fourMegabytes());
        benchmark::DoNotOptimize (chain.generate ({ 1, 0, {}, {} }, random).tokens.data());
    }
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (tokensOf (fourMegabytes())));
}

// Arguments: prefix length.
void generateWords (benchmark::State& state)
{
    scrivola::WordChain chain (static_cast<std::size_t> (state.range (0)));
    chain.learn (fourMegabytes());
    scrivola::RandomSequence random;
    chain.generate ({ 1, 0, {}, {} }, random); // builds the tables, which learning times
    constexpr std::size_t words = 1000000;
    std::size_t tokens = 0;

    for (auto _ : state)
    {
        const auto generated = chain.generate ({ words, 0, {}, {} }, random);
        tokens += generated.tokens.size();
        benchmark::DoNotOptimize (generated.text.data());
    }
    state.SetItemsProcessed (static_cast<int64_t> (tokens));
}

BENCHMARK (learnWords)->ArgName ("prefix")->Arg (1)->Arg (3)->Arg (10)->Unit (benchmark::kMillisecond);
BENCHMARK (generateWords)->ArgName ("prefix")->Arg (1)->Arg (3)->Unit (benchmark::kMillisecond);

BENCHMARK (longestCopiedPassage)->Unit (benchmark::kMillisecond);

BENCHMARK (learn)->ArgName ("prefix")->Arg (3)->Arg (10)->Unit (benchmark::kMillisecond);
BENCHMARK (learnGraphemes)->ArgName ("prefix")->Arg (3)->Arg (10)->Unit (benchmark::kMillisecond);
BENCHMARK (learnShelf)->ArgName ("prefix")->Arg (1)->Arg (3)->Arg (10)->Unit (benchmark::kMillisecond);

BENCHMARK (generate)
    ->ArgNames ({ "prefix", "source", "length" })
    ->ArgsProduct ({ { 0, 3, 10 }, { 10000, megabyte }, { 10000, 1000000 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
