// Each text command on arbitrary bytes that pass the UTF-8 check, as the methods runner
// hands them over; the first byte picks the command.
#include "FuzzInput.h"

#include "engines/textcommands/TextCommands.h"

#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    fuzz::Input input (data, size);
    const auto& names = scrivola::TextCommands::commandNames();
    const auto& command = names[input.takeByte() % names.size()];
    const auto text = input.takeRest();
    if (! scrivola::isValidUtf8 (text))
        return 0;

    scrivola::RandomSequence random;
    scrivola::TextCommands commands;
    try
    {
        scrivola::toUtf8 (commands.executeCommand (command, scrivola::toWide (text), random));
    }
    catch (const std::length_error&) {} // a text beyond the commands' limit
    return 0;
}
