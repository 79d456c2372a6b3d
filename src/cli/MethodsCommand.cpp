#include "cli/Cli.h"

#include "engines/textcommands/TextCommands.h"
#include "modes/MethodsRunner.h"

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

    scrivola::MethodsRunner runner;
    runner.inputText = readInput ("-");

    // Each command works on the previous one's result, as one click after another.
    for (const auto& command : commands)
    {
        runner.textParameters["command"] = command;
        auto result = runner.run (nullptr);
        if (runner.hasErrors)
        {
            writeError (result);
            return 1;
        }
        runner.inputText = std::move (result);
    }

    writeOutput (runner.inputText);
    return 0;
}

} // namespace cli
