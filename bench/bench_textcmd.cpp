// Text command speed: every command on a 1 MB text, "permutate" on its longest input;
// "(clusters)": on the same text with its umlauts written as letter + combining mark,
// which the commands take as grapheme clusters.
#include "ProseSample.h"

#include "engines/textcommands/TextCommands.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr std::size_t megabyte = 1 << 20;

// The umlauts as a letter and a combining diaeresis: one cluster of two code points each.
std::wstring decomposed (const std::wstring& text)
{
    std::wstring result;
    for (const auto c : text)
    {
        switch (c)
        {
            case L'\u00e4': result += L"a\u0308"; break;
            case L'\u00f6': result += L"o\u0308"; break;
            case L'\u00fc': result += L"u\u0308"; break;
            default:         result += c; break;
        }
    }
    return result;
}

void command (benchmark::State& state, const std::string& name, std::size_t size, bool clusters)
{
    const auto text = clusters ? decomposed (makeProseSample (size)) : makeProseSample (size);
    scrivola::TextCommands executor;
    scrivola::RandomSequence random;

    for (auto _ : state)
        benchmark::DoNotOptimize (executor.executeCommand (name, text, random));

    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (size));
}

const bool registered = [] {
    for (const auto& name : scrivola::TextCommands::commandNames())
    {
        const auto size = name == "permutate" ? scrivola::TextCommands::maxPermutateLength : megabyte;
        benchmark::RegisterBenchmark (name.c_str(), command, name, size, false)->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((name + " (clusters)").c_str(), command, name, size, true)->Unit (benchmark::kMillisecond);
    }
    return true;
}();
} // namespace

BENCHMARK_MAIN();
