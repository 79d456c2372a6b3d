#include "modes/LSystemRunner.h"

#include "core/TextConversion.h"
#include "engines/lsystem/LSystem.h"
#include "engines/lsystem/TextTurtleGraphics.h"
#include "modes/Examples.h"
#include "modes/Making.h"


namespace scrivola
{

LSystemRunner::LSystemRunner() : graphics (std::make_shared<TextTurtleGraphics>()) {}

std::string LSystemRunner::run (RunContext*)
{
    const auto system = LSystem::parse (toWide (code));

    if (system->errorCount < 1)
    {
        // The rules rewrite UTF-8 as it is. A text that is not UTF-8 is refused with the
        // decoder's own error, which names the byte.
        if (! isValidUtf8 (inputText))
            toWide (inputText);
        system->text = inputText;
        system->iterate();

        // The generation itself fails when the text would grow beyond its limit.
        if (system->errorCount < 1)
            return std::move (system->text);
    }

    hasErrors = true;
    return toUtf8 (system->errors);
}

std::vector<Example> LSystemRunner::getExamples()
{
    return getLSystemExamples();
}

DrawFunction LSystemRunner::getDrawFunction()
{
    // The drawing reads a copy of the parameters as they are now, so that changing them
    // never touches a drawing under way; a new drawing function brings the new ones.
    auto parameters = copyParameters();

    // The show window is closed before the runner is replaced, so this stays valid.
    return [this, parameters, drawingSeed = seed.value_or (1)] (juce::Graphics& g, int width, int height,
                                                                const std::wstring& text, double milliseconds)
    {
        {
            const std::lock_guard<std::mutex> guard (lastDrawnTextLock);
            lastDrawnText = text;
        }
        // Each drawing draws anew from the seed, so that the same drawing comes back.
        TextTurtleGraphics turtle;
        turtle.random = RandomSequence (drawingSeed);
        turtle.draw (parameters.get(), g, width, height, text, milliseconds);
    };
}

DrawingCheck LSystemRunner::getDrawingCheck()
{
    return [parameters = copyParameters(), drawingSeed = seed.value_or (1)] (int width, int height, const std::wstring& text)
    {
        TextTurtleGraphics turtle;
        turtle.random = RandomSequence (drawingSeed);
        const auto legibility = turtle.measureLegibility (parameters.get(), width, height, text);
        if (legibility.glyphs == 0 || legibility.largestGlyphPixels >= minimumShownGlyphPixels)
            return std::string();

        return "This drawing has " + std::to_string (legibility.glyphs) + " glyphs, too many for a window this size: "
               "each would be smaller than a pixel. Export the drawing to see them: as a PNG of up to 10000 pixels "
               "a side, or as an SVG or PDF to zoom into.";
    };
}

std::shared_ptr<LSystemRunner> LSystemRunner::copyParameters() const
{
    auto parameters = std::make_shared<LSystemRunner>();
    parameters->numberParameters = numberParameters;
    return parameters;
}

void LSystemRunner::exportTo (const std::string& path)
{
    // A presenter may write later: by then this runner may be gone, and with it the turtle.
    std::wstring text;
    {
        const std::lock_guard<std::mutex> guard (lastDrawnTextLock);
        text = lastDrawnText;
    }
    auto writeImage = [this, weakGraphics = std::weak_ptr<TextTurtleGraphics> (graphics), path, text = std::move (text),
                       glyphs = vectorGlyphs]
    {
        return weakGraphics.lock() != nullptr ? writeDrawing (text, path, glyphs) : juce::Result::ok();
    };

    if (exportPresenter != nullptr)
        exportPresenter (std::move (writeImage));
    else
        writeImage();
}

juce::Result LSystemRunner::writePng (const std::wstring& text, const std::string& path)
{
    Making making;
    making.mode = "lsystem";
    making.code = code;
    making.text = toUtf8 (text);
    making.angle = getNumberParameter ("angle", 0);
    making.deviation = getNumberParameter ("angleDeviation", 0);
    making.seed = seed;
    if (const auto problem = findUnstorableCharacter (making); ! problem.empty())
        return juce::Result::fail (problem);

    graphics->random = RandomSequence (seed.value_or (1));
    return graphics->writeImage (this, text, path, describeMaking (making));
}

juce::Result LSystemRunner::writeVector (const std::wstring& text, const std::string& path, VectorFormat format, GlyphStyle glyphs)
{
    graphics->random = RandomSequence (seed.value_or (1));
    return graphics->writeVector (this, text, path, format, glyphs);
}

juce::Result LSystemRunner::writeDrawing (const std::wstring& text, const std::string& path, GlyphStyle glyphs)
{
    if (const auto format = vectorFormatOf (path))
        return writeVector (text, path, *format, glyphs);
    return writePng (text, path);
}

void LSystemRunner::setExportPresenter (ExportPresenter presenter)
{
    exportPresenter = std::move (presenter);
}

} // namespace scrivola
