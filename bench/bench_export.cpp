// Export speed: ten seconds of a scene of 20 text lines, rendered and encoded,
// at 1280 × 720 and 1920 × 1080. "fps" is movie frames written per second.
#include "program/LuaProgram.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

namespace
{
class WaitForEnd : public lyr::ExportMonitor
{
public:
    void watch (lyr::LuaProgram& program) override { program.waitForEnd (-1); }
    void exportEnded (bool written, const std::string& text) override
    {
        movieWritten = written;
        errors = text;
    }

    bool movieWritten = false;
    std::string errors;
};

std::string makeScript (int width, int height)
{
    return "screen(" + std::to_string (width) + ", " + std::to_string (height) + ")\n"
           "background('white')\n"
           "for i = 1, 20 do\n"
           "  randomPosition() randomRotation() size(20 + i * 3)\n"
           "  color(i / 20, 0.3, 1 - i / 20)\n"
           "  addText('line number ' .. i .. ' of the scene')\n"
           "end\n"
           "wait(10)\n";
}

void BM_ExportTenSeconds (benchmark::State& state)
{
    const int width = (int) state.range (0), height = (int) state.range (1);
    const juce::TemporaryFile movie (".mov");
    lyr::LuaProgram program;
    program.code = makeScript (width, height);
    WaitForEnd monitor;

    for (auto _ : state)
    {
        program.startExport (movie.getFile().getFullPathName().toStdString(), monitor);
        if (! monitor.movieWritten)
            state.SkipWithError (monitor.errors.c_str());
    }

    state.counters["fps"] = benchmark::Counter ((double) program.getExportedFrames() * (double) state.iterations(),
                                                benchmark::Counter::kIsRate);
}
}

BENCHMARK (BM_ExportTenSeconds)->Args ({ 1280, 720 })->Args ({ 1920, 1080 })
    ->Unit (benchmark::kSecond)->UseRealTime()->Iterations (2);

BENCHMARK_MAIN();
