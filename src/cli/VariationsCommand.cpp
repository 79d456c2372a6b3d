// scrivola-cli --seeds A-B: a mode's outcomes for every seed of a range, each what
// --seed of that seed gives, one after another, or side by side on a sheet (--sheet).
#include "cli/Cli.h"

#include "modes/VariationSheet.h"

#include <algorithm>
#include <memory>

namespace cli
{

namespace
{
    /** The value after an option among the words, if it is there. */
    std::optional<std::string> optionValue (const std::vector<std::string>& words, const std::string& name)
    {
        const auto found = std::find (words.begin(), words.end(), name);
        return found != words.end() && found + 1 != words.end() ? std::optional (*(found + 1)) : std::nullopt;
    }

    /** A number option among the words, as the mode read it, or the default. */
    double numberOption (const std::vector<std::string>& words, const std::string& name, double defaultValue)
    {
        std::string problem;
        const auto text = optionValue (words, name);
        return text ? scrivola::readFiniteNumber (*text, name, problem).value_or (defaultValue) : defaultValue;
    }

    /** How the first seed's run was made, from its words and the inputs it read: the
        code (for methods, its commands, one a line), the text and the drawing's angles. */
    scrivola::Making makingOf (const std::string& modeName, const std::vector<std::string>& words,
                               const std::vector<OutputCapture::Reading>& readings)
    {
        scrivola::Making making;
        making.mode = modeName;
        const auto code = std::find_if (readings.begin(), readings.end(), [] (const auto& reading) { return reading.isCode; });

        if (modeName == "methods")
        {
            for (const auto& command : words)
                making.code += command + "\n";
            making.text = readings.empty() ? std::string() : readings.front().bytes;
        }
        else if (modeName == "markov")
            making.code = readings.empty() ? std::string() : readings.front().bytes;
        else if (code != readings.end())
            making.code = code->bytes;

        if (modeName == "lsystem")
        {
            const auto text = std::find_if (readings.begin(), readings.end(), [] (const auto& reading) { return ! reading.isCode; });
            making.text = text != readings.end() ? text->bytes : optionValue (words, "--text").value_or ("");
            making.angle = numberOption (words, "--angle", 60.0);
            making.deviation = numberOption (words, "--deviation", 0.0);
        }
        return making;
    }
}

int runVariations (const std::string& modeName, int (*run) (Arguments&), scrivola::SeedRange seeds,
                   const std::optional<std::string>& sheetPath, const std::vector<std::string>& words)
{
    if (sheetPath && seeds.size() > (unsigned long long) scrivola::maxSheetCells)
        throw UsageError ("--sheet draws at most " + std::to_string (scrivola::maxSheetCells) + " seeds (was: "
                          + scrivola::describeSeedRange (seeds) + ")");

    keepStandardInput();
    scrivola::VariationSheet sheet;
    sheet.making.seeds = seeds;

    for (auto seed = seeds.first;; ++seed)
    {
        givenSeed() = seed;
        Arguments arguments (words);
        if (! sheetPath)
        {
            if (const int status = run (arguments); status != 0)
                return status;
            writeOutput ("\n");
        }
        else
        {
            scrivola::SheetCell cell;
            cell.seed = seed;
            std::vector<OutputCapture::Reading> readings;
            {
                OutputCapture capture (cell.text);
                if (const int status = run (arguments); status != 0)
                    return status;
                readings = capture.getReadings();
            }
            if (seed == seeds.first)
            {
                sheet.making = makingOf (modeName, words, readings);
                sheet.making.seeds = seeds;
            }
            if (modeName == "lsystem")
                cell.drawing = scrivola::turtleDrawing (sheet.making, seed, cell.text);
            else if (modeName == "program" && ! lastProgramScene().nodes.empty())
                cell.drawing = scrivola::sceneDrawing (std::make_shared<scrivola::SceneSnapshot> (lastProgramScene()));
            sheet.cells.push_back (std::move (cell));
        }
        if (seed == seeds.last)
            break;
    }

    if (sheetPath)
    {
        if (const auto written = scrivola::writeSheet (sheet, *sheetPath); written.failed())
        {
            writeError (written.getErrorMessage().toStdString() + "\n");
            return 1;
        }
    }
    return 0;
}

} // namespace cli
