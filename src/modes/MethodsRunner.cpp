/*
 * Applies the text command named in textParameters to the input text, passing it as wide text and
 * returning UTF-8.
 */
#include "modes/MethodsRunner.h"

#include "core/TextConversion.h"
#include "engines/textcommands/TextCommands.h"

#include <stdexcept>

namespace scrivola
{

std::string MethodsRunner::run (RunContext*)
{
    // An absent command parameter becomes the empty command.
    const auto found = textParameters.find ("command");
    const std::string command = found != textParameters.end() ? found->second : std::string();

    TextCommands commands;
    try
    {
        return toUtf8 (commands.executeCommand (command, toWide (inputText), random));
    }
    catch (const std::length_error& tooLong)
    {
        // Only a length_error becomes a report, prefixed with the quoted command name.
        hasErrors = true;
        return std::string ("\"") + command + "\": " + tooLong.what() + "\n";
    }
}

} // namespace scrivola
