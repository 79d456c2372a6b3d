/*
 * Turns the code in FILE into another form and prints it: with --to, a Tracery JSON grammar; with
 * --mode, the program-mode script that makeProgramText builds from rules, a text or both.
 * runConvert takes all three options first, rejects mixes of --to with --mode or --text-file, and
 * hands --to to convertToTracery. Usage mistakes throw UsageError, and a grammar Tracery cannot
 * express goes to standard error with status 1.
 */
#include "cli/Cli.h"

#include "core/ProgramText.h"
#include "core/Runner.h"
#include "core/TextConversion.h"
#include "engines/grammar/TraceryConversion.h"

namespace cli
{

namespace
{
/** convert --to tracery: the grammar as Tracery JSON, or, with status 1, the grammar's errors
    or the first rule Tracery cannot express. */
int convertToTracery (const std::string& target, const Arguments& arguments)
{
    if (target != "tracery")
        throw UsageError ("unknown --to " + target + " (tracery)");

    // An empty problem means the JSON is complete; notes are only remarks and leave the status at
    // 0.
    const auto conversion = scrivola::convertToTracery (scrivola::toWide (readCode (arguments.takeFileArgument())));
    if (! conversion.problem.empty())
    {
        writeError (scrivola::toUtf8 (conversion.problem));
        return 1;
    }

    // The notes go to standard error, so standard output holds nothing but the JSON.
    if (! conversion.notes.empty())
        writeError (scrivola::toUtf8 (conversion.notes));
    writeOutput (scrivola::toUtf8 (conversion.json));
    return 0;
}
}

int runConvert (Arguments& arguments)
{
    const auto mode = arguments.takeOption ("--mode");
    const auto target = arguments.takeOption ("--to");
    const auto textFile = arguments.takeOption ("--text-file");

    if (target)
    {
        if (mode || textFile)
            throw UsageError ("convert --to takes neither --mode nor --text-file");
        return convertToTracery (*target, arguments);
    }

    if (! mode)
        throw UsageError ("convert needs --mode grammar, lsystem or methods, or --to tracery");

    std::wstring program;

    if (*mode == "grammar")
    {
        program = scrivola::makeProgramText (scrivola::toWide (readCode (arguments.takeFileArgument())), {}, scrivola::grammarMode);
    }
    else if (*mode == "lsystem")
    {
        const auto rules = readCode (arguments.takeFileArgument());
        // Without --text-file the L-system starts from an empty text; standard input is not read
        // for it here.
        const auto text = textFile ? readInput (*textFile) : std::string();
        program = scrivola::makeProgramText (scrivola::toWide (rules), scrivola::toWide (text), scrivola::lsystemMode);
    }
    else if (*mode == "methods")
    {
        // Methods reads no code, so a FILE is refused rather than ignored.
        if (! arguments.positionals().empty())
            throw UsageError ("convert --mode methods takes no FILE; give the text with --text-file or on standard input");
        // "-" names standard input, which is the text when --text-file is not given.
        program = scrivola::makeProgramText ({}, scrivola::toWide (readInput (textFile ? *textFile : "-")), scrivola::methodsMode);
    }
    else
    {
        throw UsageError ("unknown --mode " + *mode + " (grammar, lsystem or methods)");
    }

    writeOutput (scrivola::toUtf8 (program));
    return 0;
}

} // namespace cli
