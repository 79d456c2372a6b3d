// Stop latency: the time from RunService::stop() to the end of the work in hand,
// for work that ends when asked (a script in a loop) and work that must be killed
// after the grace time (an L-system caught in a long generation, a script waiting
// in os.execute), with the worker process that this program serves as itself.
// Also the time a quick Run takes through the worker, start-up excluded.
#include "core/TextConversion.h"
#include "modes/RunService.h"
#include "modes/RunWorker.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <future>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

juce::File thisProgram() { return juce::File::getSpecialLocation (juce::File::currentExecutableFile); }

scrivola::RunRequest requestOf (scrivola::Mode mode, std::string code)
{
    auto request = scrivola::RunRequest::withDraws (mode, {}, {});
    request.code = std::move (code);
    return request;
}

// 1,400 rules of 700 characters that fail only at their last character.
scrivola::RunRequest stuckLSystem()
{
    std::string code;
    for (int i = 0; i < 1400; ++i)
        code += std::string (699, 'a') + scrivola::toUtf8 (std::wstring (1, static_cast<wchar_t> (0x4e00 + i))) + " = x;\n";
    auto request = requestOf (scrivola::Mode::lsystem, code);
    request.inputText = std::string (20000, 'a');
    return request;
}

struct Ending : scrivola::RunContext, scrivola::RunService::ProgramListener
{
    void changeOutput (const std::string&) override {}
    void setErrors (const std::string&) override {}
    void changeShowSize (float, float) override {}
    void speak (std::string) override {}
    void sceneChanged (std::shared_ptr<const scrivola::SceneSnapshot>) override {}
    void programEnded (const std::string&) override { ended.set_value(); }
    std::promise<void> ended;
};

void setSeconds (benchmark::State& state, Clock::duration took)
{
    state.SetIterationTime (std::chrono::duration<double> (took).count());
}

void stopAStuckRun (benchmark::State& state)
{
    for (auto _ : state)
    {
        scrivola::RunService service (thisProgram());
        auto pending = std::async (std::launch::async, [&] { return service.perform (stuckLSystem()); });
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        const auto stopped = Clock::now();
        service.stop();
        pending.wait();
        setSeconds (state, Clock::now() - stopped);
    }
}

void stopAProgram (benchmark::State& state, const std::string& script)
{
    for (auto _ : state)
    {
        scrivola::RunService service (thisProgram());
        Ending ending;
        auto ended = ending.ended.get_future();
        service.startProgram (requestOf (scrivola::Mode::program, script), ending, ending);
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
        const auto stopped = Clock::now();
        service.stop();
        ended.wait();
        setSeconds (state, Clock::now() - stopped);
    }
}

void quickRun (benchmark::State& state)
{
    scrivola::RunService service (thisProgram());
    service.perform (requestOf (scrivola::Mode::grammar, "START = warm;"));
    for (auto _ : state)
        benchmark::DoNotOptimize (service.perform (requestOf (scrivola::Mode::grammar, "START = a | b | c;")));
}
} // namespace

BENCHMARK (stopAStuckRun)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK_CAPTURE (stopAProgram, loop, std::string ("while true do end"))->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (5);
BENCHMARK_CAPTURE (stopAProgram, osExecute, std::string ("os.execute('sleep 100')"))->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (quickRun)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    scrivola::serveAsWorkerIfAsked (argc, argv);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
