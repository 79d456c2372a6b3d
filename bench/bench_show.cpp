// The show window's presentation of a program scene at 1920 x 1080 with a
// hundred text nodes on screen: the cost of one animation step (the scene aged
// by 1/30 s, then the whole window painted), which must stay under the 33.3 ms
// of a frame, and the frame rate of a real animating window. Needs an X display:
//   xvfb-run -a -s "-screen 0 2560x1600x24" ./bench_show
#include "engines/program/LuaProgram.h"
#include "engines/program/Scene.h"
#include "modes/ProgramRunner.h"
#include "ui/ShowWindow.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int presentationWidth = 1920;
constexpr int presentationHeight = 1080;

// Pass for a standalone application, as the app is, so that JUCE installs its X
// error handlers: without them a window on a bare X server (no window manager,
// as under xvfb-run) ends the process on the first harmless error.
const bool passesForTheApp = [] {
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    return true;
}();

// Nodes spread over the window, turned and coloured, as a busy script leaves them.
void fillScene (scrivola::Scene& scene, int nodeCount)
{
    scene.reset ({ 1.0f, 1.0f, 1.0f, 1.0f });

    for (int i = 0; i < nodeCount; ++i)
    {
        auto node = std::make_shared<scrivola::TextNode>();
        node->x = -0.9f + 1.8f * static_cast<float> ((i * 37) % 100) / 100.0f;
        node->y = -0.9f + 1.8f * static_cast<float> ((i * 61) % 100) / 100.0f;
        node->rotation = static_cast<float> ((i * 23) % 360);
        node->colour = { static_cast<float> (i % 3) / 3.0f, static_cast<float> (i % 5) / 5.0f, 0.2f, 1.0f };
        node->size = 20.0f + static_cast<float> (i % 4) * 10.0f;
        node->lifetime = 1.0e9f; // stays for the whole run
        node->text = "text node " + juce::String (i);
        scene.add (node);
    }
}

void BM_PresentationStep (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    scrivola::ProgramRunner runner;
    ShowComponent show ("Show");
    show.setSize (presentationWidth, presentationHeight);
    show.setDrawFunction (runner.getDrawFunction());
    fillScene (*runner.getProgram()->getScene(), static_cast<int> (state.range (0)));

    // The window's own backing image: what its timer step paints into.
    juce::Image frame (juce::Image::RGB, presentationWidth, presentationHeight, true);

    for (auto _ : state)
    {
        runner.stepAnimation (1.0f / 30.0f);
        juce::Graphics g (frame);
        show.paintEntireComponent (g, false);
        benchmark::DoNotOptimize (frame.getPixelAt (presentationWidth / 2, presentationHeight / 2));
    }

    state.counters["fps"] = benchmark::Counter (static_cast<double> (state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_PresentationStep)->Arg (20)->Arg (100)->Unit (benchmark::kMillisecond)->UseRealTime();

// The whole road on an X display: an animating 1920 x 1080 window, its timer,
// the painting and the copy to the screen. Each iteration is one second of
// animation; the counter gives the frames painted in it (30 at full speed).
void BM_AnimatingWindow (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;

    // Without a display the window never paints, and a rate of 0 would read as a result.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("no display to show a window on: run under xvfb-run");
        return;
    }

    scrivola::ProgramRunner runner;
    int framesPainted = 0;
    const auto drawScene = runner.getDrawFunction();
    fillScene (*runner.getProgram()->getScene(), static_cast<int> (state.range (0)));

    ShowWindow window;
    window.setUsingNativeTitleBar (true);
    window.setBounds (showWindowMargin, showWindowMargin, presentationWidth, presentationHeight);
    window.setVisible (true);
    window.setRunnerAndText (&runner, L"");
    window.setDrawFunction ([&] (juce::Graphics& g, int width, int height, const std::wstring& text, double milliseconds)
    {
        drawScene (g, width, height, text, milliseconds);
        ++framesPainted;
    });
    window.startAnimation();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (500);

    int totalFrames = 0;
    for (auto _ : state)
    {
        framesPainted = 0;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
        totalFrames += framesPainted;
    }

    if (totalFrames == 0)
        state.SkipWithError ("the window painted no frame: the display shows nothing");
    else
        state.counters["framesPerSecond"] = static_cast<double> (totalFrames) / static_cast<double> (state.iterations());
}
BENCHMARK (BM_AnimatingWindow)->Arg (100)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
