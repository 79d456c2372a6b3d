// Export speed: ten seconds of a moving scene of 20 text lines, rendered and encoded,
// as a movie at 640 × 480, 1280 × 720 and 1920 × 1080 (silent, and at 1280 × 720
// also speaking a sentence every two seconds), and as a GIF at 640 × 480 (15 frames
// per second, both passes). "fps" is frames written per second of work, "speed"
// seconds of movie or GIF per second of work.
//
// `bench_export --write-gif-frames FILE` writes instead the frames of the GIF that
// bench/whole-process.py exports, raw (blue, green, red), for FFmpeg's own GIF
// filters to take as their yardstick.
#include "engines/program/LuaProgram.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <fstream>

namespace
{
class WaitForEnd : public scrivola::ExportMonitor
{
public:
    void watch (scrivola::LuaProgram& program) override { program.waitForEnd (-1); }
    void exportEnded (bool written, const std::string& text) override
    {
        movieWritten = written;
        errors = text;
    }

    bool movieWritten = false;
    std::string errors;
};

// Every frame moves, turns and recolours all 20 lines, so that no frame repeats the last;
// a speaking script starts a new sentence every two seconds.
std::string makeScript (int width, int height, bool speaking)
{
    return "screen(" + std::to_string (width) + ", " + std::to_string (height) + ")\n"
           "background('white')\n"
           "for frame = 1, 300 do\n"
           + std::string (speaking ? "  if frame % 60 == 1 then speak('this is sentence number ' .. frame .. ' of the movie') end\n" : "") +
           "  clear()\n"
           "  for i = 1, 20 do\n"
           "    position(math.sin(frame / 30 + i) * 0.8, -0.95 + i * 0.09)\n"
           "    rotation(frame + i * 18) size(20 + i * 3)\n"
           "    color(i / 20, (frame % 30) / 30, 1 - i / 20)\n"
           "    addText('line number ' .. i .. ' of the scene')\n"
           "  end\n"
           "  wait(1 / 30)\n"
           "end\n";
}

void exportTenSeconds (benchmark::State& state, const char* extension)
{
    const int width = (int) state.range (0), height = (int) state.range (1);
    const juce::TemporaryFile target (extension);
    scrivola::LuaProgram program;
    program.code = makeScript (width, height, state.range (2) != 0);
    WaitForEnd monitor;

    for (auto _ : state)
    {
        program.startExport (target.getFile().getFullPathName().toStdString(), monitor);
        if (! monitor.movieWritten)
            state.SkipWithError (monitor.errors.c_str());
    }

    state.counters["fps"] = benchmark::Counter ((double) program.getExportedFrames() * (double) state.iterations(),
                                                benchmark::Counter::kIsRate);
    state.counters["speed"] = benchmark::Counter (program.getExportedSeconds() * (double) state.iterations(),
                                                  benchmark::Counter::kIsRate);
}

void BM_ExportTenSeconds (benchmark::State& state)
{
    exportTenSeconds (state, ".mov");
}

void BM_ExportTenSecondsGif (benchmark::State& state)
{
    exportTenSeconds (state, ".gif");
}

// Drawing alone: one frame of 20 turned lines, without encoding.
void BM_DrawSceneFrame (benchmark::State& state)
{
    scrivola::Scene scene;
    scene.reset ({ 1, 1, 1, 1 });
    for (int i = 1; i <= 20; ++i)
    {
        auto node = std::make_shared<scrivola::TextNode>();
        node->text = "line number " + juce::String (i) + " of the scene";
        node->x = 0.8f * std::sin ((float) i);
        node->y = -0.95f + (float) i * 0.09f;
        node->rotation = (float) i * 18.0f;
        node->size = 20.0f + (float) i * 3.0f;
        node->lifetime = 1.0e6f;
        scene.add (node);
    }

    juce::Image frame (juce::Image::RGB, (int) state.range (0), (int) state.range (1), false);
    for (auto _ : state)
        scene.drawFrame (frame);
}
}

BENCHMARK (BM_DrawSceneFrame)->Args ({ 1280, 720 })->Args ({ 1920, 1080 })->Unit (benchmark::kMillisecond);

BENCHMARK (BM_ExportTenSeconds)->ArgNames ({ "width", "height", "speaking" })
    ->Args ({ 640, 480, 0 })->Args ({ 1280, 720, 0 })->Args ({ 1280, 720, 1 })->Args ({ 1920, 1080, 0 })
    ->Unit (benchmark::kSecond)->UseRealTime()->Iterations (2);

BENCHMARK (BM_ExportTenSecondsGif)->ArgNames ({ "width", "height", "speaking" })->Args ({ 640, 480, 0 })->Unit (benchmark::kSecond)->UseRealTime()->Iterations (2);

namespace
{
// The scene of whole-process.py's GIF, built as its script builds it: 150 frames of
// 640 × 480 at 15 per second, each drawn after the scene has aged by one frame.
void writeGifFrames (const char* path)
{
    const int width = 640, height = 480, frames = 150;
    const float frameStep = 1.0f / 15.0f;
    scrivola::Scene scene;
    scene.reset ({ 1, 1, 1, 1 });
    scene.setMovieOwnsClock (true);
    juce::Image frame (juce::Image::RGB, width, height, true);
    std::ofstream out (path, std::ios::binary);

    for (int number = 1; number <= frames; ++number)
    {
        scene.clear();
        for (int i = 1; i <= 20; ++i)
        {
            auto node = std::make_shared<scrivola::TextNode>();
            node->text = "line number " + juce::String (i) + " of the scene";
            node->x = (float) (std::sin (number / 30.0 + i) * 0.8);
            node->y = (float) (-0.95 + i * 0.09);
            node->rotation = (float) (number + i * 18);
            node->size = (float) (20 + i * 3);
            node->colour = { (float) (i / 20.0), (float) ((number % 30) / 30.0), (float) (1 - i / 20.0), 1.0f };
            node->lifetime = 100000000.0f; // addText's
            scene.add (node);
        }
        scene.updateForMovie (frameStep);
        scene.drawFrame (frame);

        const juce::Image::BitmapData pixels (frame, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < height; ++y)
            out.write (reinterpret_cast<const char*> (pixels.getLinePointer (y)), width * 3);
    }
}
}

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "--write-gif-frames") == 0)
    {
        writeGifFrames (argv[2]);
        return 0;
    }

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
