// The show window's frame drawing with 200 text nodes in eleven scripts, against
// its budget of a 30th of a second (33.3 ms), beside the same number of Latin
// nodes as the baseline of the same run; and the cost of laying out a line that
// is not in the cache yet (each first drawing of a new text).
//   ./bench_text_layout
#include "engines/program/Scene.h"
#include "platform/TextLayout.h"

#include <benchmark/benchmark.h>

namespace
{
const char* const texts[] = {
    "Hello world", "Καλημέρα κόσμε", "Привет мир", "مرحبا بالعالم", "سلام دنیا", "שלום עולם",
    "नमस्ते दुनिया", "নমস্কার পৃথিবী", "สวัสดีชาวโลก", "你好世界", "안녕하세요 세계",
};

void fillScene (scrivola::Scene& scene, int nodeCount, bool mixedScripts)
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
        node->lifetime = 1.0e9f;
        node->text = mixedScripts ? juce::String::fromUTF8 (texts[i % std::size (texts)]) + " " + juce::String (i)
                                  : "text node " + juce::String (i);
        scene.add (node);
    }
}

void drawFrames (benchmark::State& state, bool mixedScripts)
{
    scrivola::Scene scene;
    fillScene (scene, static_cast<int> (state.range (0)), mixedScripts);
    juce::Image frame (juce::Image::RGB, 1920, 1080, true);
    for (auto _ : state)
    {
        juce::Graphics g (frame);
        scene.draw (g, frame.getBounds());
        benchmark::DoNotOptimize (frame.getPixelAt (960, 540));
    }
}

void BM_ShowFrameMixedScripts (benchmark::State& state) { drawFrames (state, true); }
void BM_ShowFrameLatin (benchmark::State& state) { drawFrames (state, false); }
BENCHMARK (BM_ShowFrameLatin)->Arg (200)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ShowFrameMixedScripts)->Arg (200)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_LayOutNewLine (benchmark::State& state)
{
    int serial = 0;
    for (auto _ : state)
    {
        const auto text = juce::String::fromUTF8 (texts[serial % std::size (texts)]) + " " + juce::String (serial);
        ++serial;
        benchmark::DoNotOptimize (scrivola::layOutLine (text)->width);
    }
}
BENCHMARK (BM_LayOutNewLine)->Unit (benchmark::kMicrosecond);
}

BENCHMARK_MAIN();
