// Speed of the Tracery engine on workloads/tracery.json (1000 symbols): reading
// and compiling the JSON, and 1000 texts from one compiled grammar, as
// `scrivola-cli grammar --count 1000` makes them. bench/tracery-peer.py sets the
// second against the Tracery JavaScript library.
#include "core/TextConversion.h"
#include "engines/grammar/Tracery.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>

namespace
{
std::wstring readWorkload()
{
    std::ifstream in (std::string (SCRIVOLA_BENCH_WORKLOADS) + "/tracery.json", std::ios::binary);
    return scrivola::toWide (std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()));
}
}

static void readAndCompile (benchmark::State& state)
{
    const auto code = readWorkload();

    for (auto _ : state)
        benchmark::DoNotOptimize (scrivola::TraceryGrammar::fromCode (code));
}
BENCHMARK (readAndCompile)->Unit (benchmark::kMillisecond);

static void thousandTexts (benchmark::State& state)
{
    const auto grammar = scrivola::TraceryGrammar::fromCode (readWorkload());
    if (grammar == nullptr)
    {
        state.SkipWithError ("the workload is not a Tracery grammar");
        return;
    }

    for (auto _ : state)
    {
        std::string output;
        for (int i = 0; i < 1000; ++i)
        {
            output += scrivola::toUtf8 (grammar->generate());
            output += '\n';
        }
        benchmark::DoNotOptimize (output);
    }

    if (grammar->errorCount > 0)
        state.SkipWithError ("the grammar reported errors");
}
BENCHMARK (thousandTexts)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
