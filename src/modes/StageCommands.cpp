/*
 * Turns a script message into a stage command by its address: run and stop look at no arguments,
 * key needs one whole number, and example needs a mode and an index. A key or example whose
 * arguments don't fit becomes malformed, and any field it couldn't read is 0. An address not
 * listed here leaves the command as StageCommand starts it.
 */
#include "modes/StageCommands.h"

#include "core/Runner.h"

#include <cmath>
#include <optional>

namespace scrivola
{

namespace
{
    struct ModeName
    {
        const char* name;
        RunMode mode;
    };

    const ModeName modeNames[] = {
        { "markov", markovMode },
        { "methods", methodsMode },
        { "lsystem", lsystemMode },
        { "grammar", grammarMode },
        { "program", programMode },
    };

    // Whole numbers come as 32-bit integers or as floats. A float is truncated toward zero, so 3.9
    // gives 3 and -0.5 gives 0, and the 2e9 bound keeps the cast within int.
    std::optional<int> wholeNumber (const ScriptMessage::Argument& argument)
    {
        if (const auto* number = std::get_if<std::int32_t> (&argument))
            return *number;
        if (const auto* real = std::get_if<float> (&argument))
            if (std::isfinite (*real) && std::abs (*real) < 2.0e9f)
                return (int) *real;
        return std::nullopt;
    }

    std::optional<int> modeOf (const ScriptMessage::Argument& argument)
    {
        if (const auto* text = std::get_if<std::string> (&argument))
        {
            // A name must match an entry exactly, case included.
            for (const auto& entry : modeNames)
                if (*text == entry.name)
                    return entry.mode;
            return std::nullopt;
        }
        const auto number = wholeNumber (argument);
        // A number is a mode only from grammarMode to methodsMode, both included.
        if (number && *number >= grammarMode && *number <= methodsMode)
            return number;
        return std::nullopt;
    }
}

StageCommand readStageCommand (const ScriptMessage& message)
{
    StageCommand command;
    const auto& arguments = message.arguments;

    if (message.address == "/scrivola/run")
        command.kind = StageCommand::Kind::run;
    else if (message.address == "/scrivola/stop")
        command.kind = StageCommand::Kind::stop;
    else if (message.address == "/scrivola/key")
    {
        const auto code = arguments.size() == 1 ? wholeNumber (arguments[0]) : std::nullopt;
        command.kind = code ? StageCommand::Kind::key : StageCommand::Kind::malformed;
        command.keyCode = code.value_or (0);
    }
    else if (message.address == "/scrivola/example")
    {
        const auto mode = arguments.size() == 2 ? modeOf (arguments[0]) : std::nullopt;
        const auto index = arguments.size() == 2 ? wholeNumber (arguments[1]) : std::nullopt;
        // An index of at least 0 is enough here; it is not checked against the mode's examples.
        const bool fits = mode && index && *index >= 0;
        command.kind = fits ? StageCommand::Kind::example : StageCommand::Kind::malformed;
        command.mode = mode.value_or (0);
        command.index = index.value_or (0);
    }
    return command;
}

} // namespace scrivola
