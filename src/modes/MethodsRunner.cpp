#include "modes/MethodsRunner.h"

#include "core/TextConversion.h"
#include "engines/textcommands/TextCommands.h"

namespace scrivola
{

std::string MethodsRunner::run (RunContext*)
{
    const auto found = textParameters.find ("command");
    const std::string command = found != textParameters.end() ? found->second : std::string();

    TextCommands commands;
    return toUtf8 (commands.executeCommand (command, toWide (inputText)));
}

} // namespace scrivola
