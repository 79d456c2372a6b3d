/*
 * Applies the text commands named on the command line, in order, to the text on standard input.
 * listOfCommandNames joins the quoted command names for error messages and the main usage.
 * runMethods checks every name before reading any input, then runs one performRun per command,
 * handing each result's text and random state to the next; the first run with errors ends with
 * status 1.
 */
#include "cli/Cli.h"

#include "engines/textcommands/TextCommands.h"
#include "modes/MethodsRunner.h"
#include "modes/PerformRun.h"

#include <algorithm>

namespace cli
{

std::string listOfCommandNames()
{
    std::string list;
    for (const auto& name : scrivola::TextCommands::commandNames())
        list += (list.empty() ? "\"" : ", \"") + name + "\"";
    return list;
}

int runMethods (Arguments& arguments)
{
    const auto commands = arguments.positionals();
    const auto& names = scrivola::TextCommands::commandNames();

    if (commands.empty())
        throw UsageError ("methods needs at least one command: " + listOfCommandNames());

    for (const auto& command : commands)
        if (std::find (names.begin(), names.end(), command) == names.end())
            throw UsageError ("unknown command \"" + command + "\"; the commands are " + listOfCommandNames());

    scrivola::RunRequest request;
    request.mode = scrivola::Mode::methods;
    request.inputText = readInput ("-");
    request.seed = givenSeed();
    request.random = startingDraws();

    // Each command works on the previous one's result, as one click after another.
    for (const auto& command : commands)
    {
        request.methods.command = command;
        auto result = scrivola::performRun (request);
        if (result.hasErrors)
        {
            writeError (result.text);
            return 1;
        }
        request.inputText = std::move (result.text);
        // The random state carries over, so later commands continue the same draws instead of
        // repeating them.
        request.random = result.random;
    }

    writeOutput (request.inputText);
    return 0;
}

} // namespace cli
