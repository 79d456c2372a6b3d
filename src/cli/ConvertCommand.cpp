#include "Cli.h"

#include "run/ProgramText.h"
#include "run/Runner.h"
#include "run/TextConversion.h"

namespace cli
{

int runConvert (Arguments& arguments)
{
    const auto mode = arguments.takeOption ("--mode");
    const auto textFile = arguments.takeOption ("--text-file");

    if (! mode)
        throw UsageError ("convert needs --mode grammar, lsystem or methods");

    std::wstring program;

    if (*mode == "grammar")
    {
        program = lyr::makeProgramText (lyr::toWide (readInput (arguments.takeFileArgument())), {}, lyr::grammarMode);
    }
    else if (*mode == "lsystem")
    {
        const auto rules = readInput (arguments.takeFileArgument());
        const auto text = textFile ? readInput (*textFile) : std::string();
        program = lyr::makeProgramText (lyr::toWide (rules), lyr::toWide (text), lyr::lsystemMode);
    }
    else if (*mode == "methods")
    {
        if (! arguments.positionals().empty())
            throw UsageError ("convert --mode methods takes no FILE; give the text with --text-file or on standard input");
        program = lyr::makeProgramText ({}, lyr::toWide (readInput (textFile ? *textFile : "-")), lyr::methodsMode);
    }
    else
    {
        throw UsageError ("unknown --mode " + *mode + " (grammar, lsystem or methods)");
    }

    writeOutput (lyr::toUtf8 (program));
    return 0;
}

} // namespace cli
