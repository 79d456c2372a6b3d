// Speed of the L-system mode: one generation of a long text, the turtle drawing
// of a long text, the PNG export, and the PNG writer against JUCE's own.
#include "core/TextConversion.h"
#include "engines/lsystem/LSystem.h"
#include "engines/lsystem/PngWriter.h"
#include "engines/lsystem/TextTurtleGraphics.h"
#include "modes/LSystemRunner.h"

#include <benchmark/benchmark.h>
#include <juce_graphics/juce_graphics.h>

namespace
{

std::string repeatTo (const std::string& pattern, size_t length)
{
    std::string text;
    text.reserve (length);
    while (text.size() < length)
        text += pattern;
    text.resize (length);
    return text;
}

/** The dragon curve, cut after the given number of characters: a long path that
    folds into a compact picture, about half of it glyphs and half turns. */
std::wstring dragon (size_t length)
{
    auto system = scrivola::LSystem::parse (L"F = F+G; G = F-G;");
    system->text = "F";
    while (system->text.size() < length)
        system->iterate();
    return scrivola::toWide (system->text.substr (0, length));
}

/** The dragon curve cut after the given number of glyphs. */
std::wstring dragonWithGlyphs (size_t glyphs)
{
    auto text = dragon (4 * glyphs);
    size_t end = 0;
    for (size_t drawn = 0; drawn < glyphs; ++end)
        drawn += (text[end] != L'+' && text[end] != L'-') ? 1 : 0;
    return text.substr (0, end);
}

constexpr size_t generationLength = 10'000'000;

// Two rules that match often; the text grows by a quarter.
const std::wstring twoRules = L"F = FG;\nG = F-;\n";

void generate (benchmark::State& state, const std::wstring& rules)
{
    const auto text = repeatTo ("F+G-[F]G", generationLength);
    const auto system = scrivola::LSystem::parse (rules);

    for (auto _ : state)
    {
        state.PauseTiming();
        system->text = text;
        state.ResumeTiming();
        system->iterate();
        benchmark::DoNotOptimize (system->text.data());
    }

    state.SetItemsProcessed (static_cast<int64_t> (state.iterations() * generationLength));
}

void BM_Generation_2Rules (benchmark::State& state)
{
    generate (state, twoRules);
}
BENCHMARK (BM_Generation_2Rules)->Unit (benchmark::kMillisecond);

void BM_Generation_50Rules (benchmark::State& state)
{
    // 48 more rules whose predecessors cannot match anywhere in the text.
    auto rules = twoRules;
    for (wchar_t c = L'a'; c <= L'z'; ++c)
        rules += std::wstring (1, c) + L"x = y;\n";
    for (wchar_t c = L'H'; c <= L'Z'; ++c)
        rules += std::wstring (1, c) + L" = yy;\n";
    for (wchar_t c = L'0'; c <= L'2'; ++c)
        rules += std::wstring (1, c) + L" = yy;\n";

    generate (state, rules);
}
BENCHMARK (BM_Generation_50Rules)->Unit (benchmark::kMillisecond);

/** Rules that all but match everywhere: 1,400 predecessors of 700 characters, each
    699 times "a" and then a character of its own, which a text of "a" never has.
    About a megabyte of code, the largest rule set a Run takes; every position of
    the text starts a walk along all of them. The yardstick: one second per
    million characters. */
void BM_Generation_1400NearMissRules (benchmark::State& state)
{
    constexpr size_t ruleCount = 1400, predecessorLength = 700;
    std::wstring rules;
    for (size_t i = 0; i < ruleCount; ++i)
        rules += std::wstring (predecessorLength - 1, L'a') + static_cast<wchar_t> (L'b' + i) + L" = x;\n";

    const auto system = scrivola::LSystem::parse (rules);
    const auto length = static_cast<size_t> (state.range (0));
    const std::string text (length, 'a');

    for (auto _ : state)
    {
        system->text = text;
        system->iterate();
        benchmark::DoNotOptimize (system->text.data());
    }

    state.SetItemsProcessed (static_cast<int64_t> (state.iterations() * length));
    state.counters["s per M characters"] = benchmark::Counter (static_cast<double> (state.iterations() * length) / 1.0e6,
                                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_Generation_1400NearMissRules)->Arg (10'000)->Arg (1'000'000)->Unit (benchmark::kMillisecond);

void BM_Draw100kGlyphs (benchmark::State& state)
{
    const auto text = dragonWithGlyphs (100'000);
    scrivola::LSystemRunner runner;
    runner.numberParameters["angle"] = 90;
    juce::Image image (juce::Image::RGB, 1000, 1000, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        runner.getGraphics().draw (&runner, g, 1000, 1000, text, 0);
    }

    state.SetItemsProcessed (static_cast<int64_t> (state.iterations() * 100'000));
}
BENCHMARK (BM_Draw100kGlyphs)->Unit (benchmark::kMillisecond);

// The show window's check before a drawing: one pass that measures, beside the drawing above.
void BM_CheckLegibility100kGlyphs (benchmark::State& state)
{
    const auto text = dragonWithGlyphs (100'000);
    scrivola::LSystemRunner runner;
    runner.numberParameters["angle"] = 90;
    const auto check = runner.getDrawingCheck();

    for (auto _ : state)
        benchmark::DoNotOptimize (check (1000, 1000, text));

    state.SetItemsProcessed (static_cast<int64_t> (state.iterations() * 100'000));
}
BENCHMARK (BM_CheckLegibility100kGlyphs)->Unit (benchmark::kMillisecond);

void BM_ExportPng10kCharacters (benchmark::State& state)
{
    const auto text = dragon (10'000);
    scrivola::LSystemRunner runner;
    runner.numberParameters["angle"] = 90;
    const juce::TemporaryFile file (".png");

    for (auto _ : state)
        if (runner.getGraphics().writeImage (&runner, text, file.getFile().getFullPathName().toStdString()).failed())
            state.SkipWithError ("export failed");
}
BENCHMARK (BM_ExportPng10kCharacters)->Unit (benchmark::kMillisecond)->Iterations (3);

/** A drawing the size of a large export: white, with a tangle of thin black lines. */
juce::Image drawingOfLines()
{
    constexpr int side = 5000;
    juce::Image image (juce::Image::RGB, side, side, false);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::black);
    juce::Random random (1);
    for (int i = 0; i < 2000; ++i)
        g.drawLine (random.nextFloat() * side, random.nextFloat() * side, random.nextFloat() * side, random.nextFloat() * side);
    return image;
}

void BM_WritePng5000Square (benchmark::State& state)
{
    const auto image = drawingOfLines();
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        if (! scrivola::writePng (image, out))
            state.SkipWithError ("write failed");
    }
}
BENCHMARK (BM_WritePng5000Square)->Unit (benchmark::kMillisecond)->Iterations (3);

/** The baseline: JUCE's PNG format at its settings (default level, adaptive filters). */
void BM_JucePngFormat5000Square (benchmark::State& state)
{
    const auto image = drawingOfLines();
    for (auto _ : state)
    {
        juce::MemoryOutputStream out;
        if (! juce::PNGImageFormat().writeImageToStream (image, out))
            state.SkipWithError ("write failed");
    }
}
BENCHMARK (BM_JucePngFormat5000Square)->Unit (benchmark::kMillisecond)->Iterations (3);

} // namespace

BENCHMARK_MAIN();
