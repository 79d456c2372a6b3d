// scrivola-cli inspect: prints how an exported file was made, from what the
// export stored in it.
#include "cli/Cli.h"

#include "modes/Making.h"
#include "platform/RegularFile.h"

namespace cli
{

int runInspect (Arguments& arguments)
{
    const auto path = arguments.takeFileArgument();
    // An export is read from a named file, so standard input ("-") is refused.
    if (path == "-")
        throw UsageError ("inspect needs the FILE of an export");

    scrivola::RegularFile file (path);
    if (! file.isOpen())
        throw UsageError (scrivola::escapedForTerminal (file.getProblem()));

    const auto reading = scrivola::readExportMaking (file);
    // A problem means the file could not be read; no making means it was read but holds none. Both
    // end with status 1, not the usage status 2.
    if (! reading.problem.empty())
    {
        writeError (scrivola::escapedForTerminal (path + ": " + reading.problem) + "\n");
        return 1;
    }
    if (! reading.making.has_value())
    {
        writeError (scrivola::escapedForTerminal (path) + " holds no Scrivola making: it was not exported by Scrivola, or its text was removed\n");
        return 1;
    }

    writeOutput (scrivola::formatMaking (*reading.making));
    return 0;
}

} // namespace cli
