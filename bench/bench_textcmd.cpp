// Text command speed: every command on a 1 MB text, "permutate" on its longest input.
#include "ProseSample.h"

#include "engines/textcommands/TextCommands.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace
{
constexpr std::size_t megabyte = 1 << 20;

void command (benchmark::State& state, const std::string& name, std::size_t size)
{
    const auto text = makeProseSample (size);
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
        benchmark::RegisterBenchmark (name.c_str(), command, name, size)->Unit (benchmark::kMillisecond);
    }
    return true;
}();
} // namespace

BENCHMARK_MAIN();
