// Speed of the grammar engine: parsing a large grammar, and generating from
// a grammar of 1000 rules, a deep one and a wide one (with and without weights),
// permutation rounds (with and without weights); and for the three shared
// workloads (workloads/*.grammar) the pure expansion against a batch text as
// `scrivola-cli grammar --count N` makes it (restart, generate, UTF-8).
#include "core/TextConversion.h"
#include "engines/grammar/Grammar.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
// Rules of every kind, repeated to at least 1 MB (counted in UTF-8 bytes; the text is ASCII).
std::wstring makeLargeGrammar()
{
    std::wstring code = L"# a large grammar\nSTART = R0;\n";

    for (int i = 0; code.size() < 1024 * 1024; ++i)
    {
        const auto name = L"R" + std::to_wstring (i), next = L"R" + std::to_wstring (i + 1);
        code += name + L" {order} = the quick + brown " + next + L" | 'a quoted text' 42 | {X = 3 X += 1} " + next + L";\n"
              + name + L" {COUNT_" + std::to_wstring (i) + L" ++ COUNT_" + std::to_wstring (i) + L" < 10} = jumps \\; over [" + next + L"]; # note\n";
    }

    return code;
}

// Rules R0 to R999 in a binary tree: each generation expands every rule once.
std::wstring makeTreeGrammar()
{
    std::wstring code = L"START = R0;\n";

    for (int i = 0; i < 1000; ++i)
    {
        std::wstring children;
        for (int child : { 2 * i + 1, 2 * i + 2 })
            if (child < 1000)
                children += L" R" + std::to_wstring (child);

        code += L"R" + std::to_wstring (i) + L" = a" + children + L" | b" + children + L";\n";
    }

    return code;
}

void runGeneration (benchmark::State& state, const std::wstring& code, std::int64_t expansionsPerText)
{
    scrivola::Grammar grammar (code);
    grammar.parse();

    for (auto _ : state)
        benchmark::DoNotOptimize (grammar.generate());

    if (grammar.errorCount > 0)
        state.SkipWithError ("the grammar reported errors");

    state.SetItemsProcessed (state.iterations() * expansionsPerText);
}
}

// Building and parsing; the grammar is freed outside the timing.
static void parseOneMegabyte (benchmark::State& state)
{
    const auto code = makeLargeGrammar();

    for (auto _ : state)
    {
        auto grammar = std::make_unique<scrivola::Grammar> (code);
        grammar->parse();

        state.PauseTiming();
        if (grammar->errorCount > 0)
            state.SkipWithError ("the grammar reported errors");
        grammar.reset();
        state.ResumeTiming();
    }

    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (code.size()));
}
BENCHMARK (parseOneMegabyte)->Unit (benchmark::kMillisecond);

// The same with freeing the grammar's million objects timed as well, as a run pays for it.
static void parseAndFreeOneMegabyte (benchmark::State& state)
{
    const auto code = makeLargeGrammar();

    for (auto _ : state)
    {
        scrivola::Grammar grammar (code);
        grammar.parse();
        benchmark::DoNotOptimize (grammar.rules.size());
    }

    state.SetBytesProcessed (state.iterations() * static_cast<std::int64_t> (code.size()));
}
BENCHMARK (parseAndFreeOneMegabyte)->Unit (benchmark::kMillisecond);

// Items are rule expansions: START and each of the 1000 rules once.
static void generateFromThousandRules (benchmark::State& state)
{
    runGeneration (state, makeTreeGrammar(), 1001);
}
BENCHMARK (generateFromThousandRules);

// Items: START, 400 recursive expansions of R, and the last one.
static void generateDeep (benchmark::State& state)
{
    runGeneration (state, L"START = {N = 0} R;\nR {N < 400} = {N ++} w R;\nR = end;", 402);
}
BENCHMARK (generateDeep);

// Items: START and its 1000 symbols.
static void generateWide (benchmark::State& state)
{
    std::wstring code = L"START =";
    for (int i = 0; i < 1000; ++i)
        code += L" W";
    runGeneration (state, code + L";\nW = a | b | c | d;", 1001);
}
BENCHMARK (generateWide);

// The same with weights, to compare with generateWide: the draw walks the weights.
static void generateWideWeighted (benchmark::State& state)
{
    std::wstring code = L"START =";
    for (int i = 0; i < 1000; ++i)
        code += L" W";
    runGeneration (state, code + L";\nW = a {weight 3} | b | c {weight 0.5} | d;", 1001);
}
BENCHMARK (generateWideWeighted);

// Permutation rounds of 16 choices, without and with weights.
static void generatePermutations (benchmark::State& state)
{
    std::wstring code = L"START =", choices;
    for (int i = 0; i < 1000; ++i)
        code += L" W";
    for (int i = 0; i < 16; ++i)
        choices += (i == 0 ? L"c" : L" | c") + std::to_wstring (i) + (state.range (0) != 0 ? L" {weight " + std::to_wstring (i + 1) + L"}" : L"");
    state.SetLabel (state.range (0) != 0 ? "weighted" : "unweighted");
    runGeneration (state, code + L";\nW {permutate} = " + choices + L";", 1001);
}
BENCHMARK (generatePermutations)->DenseRange (0, 1);

namespace
{
std::wstring readWorkload (const std::string& name)
{
    std::ifstream in (std::string (SCRIVOLA_BENCH_WORKLOADS) + "/" + name, std::ios::binary);
    return scrivola::toWide (std::string (std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>()));
}

// Expansions per text of each workload (its README): every rule once.
struct Workload
{
    const char* file;
    std::int64_t expansionsPerText;
};

const Workload workloads[] = { { "wide.grammar", 2001 }, { "deep.grammar", 500 }, { "tree.grammar", 1023 } };

void generateWorkload (benchmark::State& state)
{
    const auto& workload = workloads[state.range (0)];
    state.SetLabel (workload.file);
    runGeneration (state, readWorkload (workload.file), workload.expansionsPerText);
}

// One text of a batch: the grammar restarted, a text generated and turned into UTF-8.
void generateWorkloadBatchText (benchmark::State& state)
{
    const auto& workload = workloads[state.range (0)];
    state.SetLabel (workload.file);
    scrivola::Grammar grammar (readWorkload (workload.file));
    grammar.parse();

    for (auto _ : state)
    {
        grammar.restart();
        benchmark::DoNotOptimize (scrivola::toUtf8 (grammar.generate()));
    }

    if (grammar.errorCount > 0 || ! grammar.generationCannotFail())
        state.SkipWithError ("the grammar reported errors");

    state.SetItemsProcessed (state.iterations() * workload.expansionsPerText);
}
}

BENCHMARK (generateWorkload)->DenseRange (0, 2);
BENCHMARK (generateWorkloadBatchText)->DenseRange (0, 2);

BENCHMARK_MAIN();
