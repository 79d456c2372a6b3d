#include "cli/Cli.h"

#include "core/TextConversion.h"
#include "engines/lsystem/TextTurtleGraphics.h"
#include "modes/LSystemRunner.h"

#include <limits>

namespace cli
{

namespace
{
    scrivola::GlyphStyle takeGlyphStyle (Arguments& arguments)
    {
        const auto style = arguments.takeOption ("--glyphs").value_or ("text");
        if (style == "text")
            return scrivola::GlyphStyle::text;
        if (style == "outlines")
            return scrivola::GlyphStyle::outlines;
        throw UsageError ("--glyphs takes text or outlines");
    }

    std::string takeText (Arguments& arguments)
    {
        const auto text = arguments.takeOption ("--text");
        const auto textFile = arguments.takeOption ("--text-file");

        if (text && textFile)
            throw UsageError ("give either --text or --text-file, not both");

        if (textFile)
            return readInput (*textFile);

        if (text && ! scrivola::isValidUtf8 (*text))
            throw UsageError ("--text is not valid UTF-8");

        return text.value_or ("");
    }
}

int runLSystem (Arguments& arguments)
{
    auto text = takeText (arguments);
    const auto generations = arguments.takeInteger ("--generations", 1, 0, std::numeric_limits<int>::max());
    const auto pngPath = arguments.takeOption ("--png");
    const auto svgPath = arguments.takeOption ("--svg");
    const auto pdfPath = arguments.takeOption ("--pdf");
    const auto glyphs = takeGlyphStyle (arguments);
    const auto angle = arguments.takeFiniteNumber ("--angle", 60.0);
    const auto deviation = arguments.takeFiniteNumber ("--deviation", 0.0);
    const auto timeout = takeTimeout (arguments);

    if (arguments.positionals().empty())
        throw UsageError ("lsystem needs a RULES file");

    scrivola::LSystemRunner runner;
    runner.code = readCode (arguments.takeFileArgument());
    const TimeLimit limit (timeout, timeout ? timedOutMessage (*timeout) : std::string());

    // Each generation is one press of Run on the previous result.
    for (long generation = 0; generation < generations; ++generation)
    {
        runner.hasErrors = false;
        runner.inputText = std::move (text);
        auto result = runner.run (nullptr);

        if (runner.hasErrors)
        {
            writeError (result);
            return 1;
        }

        // Rewriting is deterministic: once a generation changes nothing, no later one will.
        const bool unchanged = result == runner.inputText;
        text = std::move (result);
        // The last generation's memory goes before the next one takes its own.
        runner.inputText.clear();
        runner.inputText.shrink_to_fit();
        if (unchanged)
            break;
    }

    runner.numberParameters["angle"] = angle;
    runner.numberParameters["angleDeviation"] = deviation;
    runner.seed = givenSeed();

    // With a deviation, the drawings agree when a seed restarts the random sequence for each.
    // Only a drawing needs the text decoded: a long text would take four bytes a character.
    std::wstring wide;
    if (pngPath || svgPath || pdfPath)
        wide = scrivola::toWide (text);
    for (const auto& [path, format] : { std::pair { pngPath, std::optional<scrivola::VectorFormat>() },
                                        std::pair { svgPath, std::optional (scrivola::VectorFormat::svg) },
                                        std::pair { pdfPath, std::optional (scrivola::VectorFormat::pdf) } })
    {
        if (! path)
            continue;

        const auto written = format ? runner.writeVector (wide, *path, *format, glyphs) : runner.writePng (wide, *path);
        if (written.failed())
        {
            writeError (written.getErrorMessage().toStdString() + "\n");
            return 1;
        }
    }

    writeOutput (text);
    return 0;
}

} // namespace cli
