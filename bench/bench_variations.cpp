// Variations against single Runs: nine seeds of every example, as the Variations
// window runs them (workers in parallel, as many as the cores), against the same
// nine Runs one after another through one worker. Report the ratio of the two
// wall times of each mode, with the machine's load average.
#include "app/RunParameters.h"
#include "app/VariationsController.h"
#include "core/TextConversion.h"
#include "modes/Examples.h"
#include "modes/RunWorker.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
constexpr int seedsPerExample = 9;

juce::File thisProgram() { return juce::File::getSpecialLocation (juce::File::currentExecutableFile); }

/** The request of an example's Run as the window makes it after loading the example. */
scrivola::RunRequest requestOf (scrivola::Mode mode, const scrivola::Example& example)
{
    std::optional<std::wstring> axiom;
    const auto parameters = RunParameters::ofExample (example, axiom);
    auto request = scrivola::RunRequest::withDraws (mode, {}, {});
    request.code = scrivola::toUtf8 (example.code);
    request.inputText = axiom ? scrivola::toUtf8 (*axiom) : std::string();
    request.markov.prefixLength = parameters.prefix;
    request.markov.textLength = parameters.textLength;
    request.markov.unit = parameters.unit;
    request.markov.start = parameters.start;
    request.markov.maxCopy = parameters.maxCopy;
    request.lsystem.angle = parameters.angle;
    return request;
}

std::vector<scrivola::RunRequest> requestsOf (scrivola::Mode mode)
{
    std::vector<scrivola::RunRequest> requests;
    const auto examples = mode == scrivola::Mode::markov  ? scrivola::getMarkovExamples()
                        : mode == scrivola::Mode::grammar ? scrivola::getGrammarExamples()
                        : mode == scrivola::Mode::lsystem ? scrivola::getLSystemExamples()
                                                          : scrivola::getProgramExamples();
    for (const auto& example : examples)
        requests.push_back (requestOf (mode, example));
    return requests;
}

/** Nine seeds of every example of the mode, lanes Runs at a time; one lane is nine single Runs in a row. */
void nineSeedsOfEveryExample (benchmark::State& state, scrivola::Mode mode, int lanes)
{
    const auto requests = requestsOf (mode);
    int errors = 0;
    for (auto _ : state)
    {
        VariationsController controller (thisProgram(), scrivola::RunService::defaultMemoryLimit, lanes);
        for (const auto& request : requests)
        {
            controller.start (request, 1, seedsPerExample);
            while (controller.isRunning())
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
            for (const auto& cell : controller.getCells())
                errors += cell.result.hasErrors ? 1 : 0;
        }
    }
    state.counters["examples"] = (double) requests.size();
    state.counters["errors"] = errors; // Runs that reported errors: 0, or the figures measure little
    state.counters["lanes"] = VariationsController (thisProgram(), scrivola::RunService::defaultMemoryLimit, lanes).getLaneCount();
}

void registerAll()
{
    for (const auto& [name, mode] : { std::pair { "markov", scrivola::Mode::markov }, std::pair { "grammar", scrivola::Mode::grammar },
                                      std::pair { "lsystem", scrivola::Mode::lsystem }, std::pair { "program", scrivola::Mode::program } })
    {
        for (const auto& [kind, lanes] : { std::pair { "singleRunsInARow", 1 }, std::pair { "variations", 0 } })
            benchmark::RegisterBenchmark ((std::string (name) + "/" + kind).c_str(),
                                          [mode = mode, lanes = lanes] (benchmark::State& state) { nineSeedsOfEveryExample (state, mode, lanes); })
                ->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();
    }
}
}

int main (int argc, char** argv)
{
    scrivola::serveAsWorkerIfAsked (argc, argv);
    scrivola::loadExamples();
    registerAll();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
