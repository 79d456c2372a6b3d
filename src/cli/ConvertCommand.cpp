#include "cli/Cli.h"

#include "core/ProgramText.h"
#include "core/Runner.h"
#include "core/TextConversion.h"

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
        program = scrivola::makeProgramText (scrivola::toWide (readInput (arguments.takeFileArgument())), {}, scrivola::grammarMode);
    }
    else if (*mode == "lsystem")
    {
        const auto rules = readInput (arguments.takeFileArgument());
        const auto text = textFile ? readInput (*textFile) : std::string();
        program = scrivola::makeProgramText (scrivola::toWide (rules), scrivola::toWide (text), scrivola::lsystemMode);
    }
    else if (*mode == "methods")
    {
        if (! arguments.positionals().empty())
            throw UsageError ("convert --mode methods takes no FILE; give the text with --text-file or on standard input");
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
