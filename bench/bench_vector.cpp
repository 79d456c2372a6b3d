// SVG and PDF exports of the text turtle: 10,000 and 100,000 glyphs, as real
// text and as outlines, from the turtle's walk to the finished file. The PNG
// export of the same drawing runs beside them as the baseline.
#include "engines/lsystem/TextTurtleGraphics.h"
#include "modes/LSystemRunner.h"

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

namespace
{

/** A drawing of `glyphs` glyphs that turns and branches, as L-system texts do. */
std::wstring drawingText (int glyphs)
{
    const std::wstring unit = L"tree+[-leaf]<bu>-"; // ten glyphs
    std::wstring text;
    for (int drawn = 0; drawn < glyphs; drawn += 10)
        text += unit;
    return text;
}

void exportDrawing (benchmark::State& state, const char* extension, scrivola::GlyphStyle glyphs)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    scrivola::LSystemRunner runner;
    runner.numberParameters["angle"] = 7;
    const auto text = drawingText (static_cast<int> (state.range (0)));
    const juce::TemporaryFile file (extension);

    for (auto _ : state)
    {
        const auto written = runner.writeDrawing (text, file.getFile().getFullPathName().toStdString(), glyphs);
        if (written.failed())
            state.SkipWithError (written.getErrorMessage().toRawUTF8());
    }
    state.counters["MB"] = static_cast<double> (file.getFile().getSize()) / 1.0e6;
}

void svgText (benchmark::State& state) { exportDrawing (state, ".svg", scrivola::GlyphStyle::text); }
void svgOutlines (benchmark::State& state) { exportDrawing (state, ".svg", scrivola::GlyphStyle::outlines); }
void pdfText (benchmark::State& state) { exportDrawing (state, ".pdf", scrivola::GlyphStyle::text); }
void pdfOutlines (benchmark::State& state) { exportDrawing (state, ".pdf", scrivola::GlyphStyle::outlines); }
void png (benchmark::State& state) { exportDrawing (state, ".png", scrivola::GlyphStyle::text); }

} // namespace

BENCHMARK (svgText)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);
BENCHMARK (svgOutlines)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);
BENCHMARK (pdfText)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);
BENCHMARK (pdfOutlines)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);
BENCHMARK (png)->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
