// scrivola-cli inspect: prints how an exported file was made, from what the
// export stored in it.
#include "cli/Cli.h"

#include "modes/Making.h"

#include <juce_core/juce_core.h>

#include <iostream>

namespace cli
{

int runInspect (Arguments& arguments)
{
    const auto path = arguments.takeFileArgument();
    if (path == "-")
        throw UsageError ("inspect needs the FILE of an export");
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
    if (! file.existsAsFile())
        throw UsageError ("cannot read " + path + ": no such file");

    const auto making = scrivola::readExportMaking (file.getFullPathName().toStdString());
    if (! making.has_value())
    {
        writeError (path + " holds no Scrivola making: it was not exported by Scrivola, or its text was removed\n");
        return 1;
    }

    writeOutput (scrivola::formatMaking (*making));
    return 0;
}

} // namespace cli
