/*
 * The methods-mode runner: it applies the "command" text parameter, or an empty command when
 * unset, to the input text through a new ZubricExecutor.
 */
#include "ZubricRunner.h"

#include "TextConversion.h"
#include "textcmd/ZubricExecutor.h"

namespace lyr
{

std::string ZubricRunner::run (RunContext*)
{
    const auto found = textParameters.find ("command");
    const std::string command = found != textParameters.end() ? found->second : std::string();

    ZubricExecutor executor;
    return toUtf8 (executor.executeCommand (command, toWide (inputText)));
}

} // namespace lyr
