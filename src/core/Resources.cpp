#include "core/Resources.h"

#include <juce_core/juce_core.h>

namespace scrivola
{

namespace
{
    /** The folder of the running program. JUCE takes the program's path as it was
        typed, relative to the working folder, which is wrong for a program found
        on PATH; the kernel's link gives the real path wherever it was started from. */
    juce::File executableFolder()
    {
        const juce::File link ("/proc/self/exe");
        const auto executable = link.isSymbolicLink() ? link.getLinkedTarget()
                                                      : juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        return executable.getParentDirectory();
    }
}

std::string getResourcePath (const std::string& fileName)
{
    const auto exeFolder = executableFolder();
    const auto besideExecutable = exeFolder.getChildFile (juce::String::fromUTF8 (fileName.c_str()));

    const juce::File dataFolders[] = { exeFolder.getSiblingFile ("share").getChildFile ("scrivola"),
                                       juce::File ("/usr/local/share/scrivola"),
                                       juce::File ("/usr/share/scrivola") };

    if (! besideExecutable.existsAsFile())
        for (const auto& folder : dataFolders)
            if (auto candidate = folder.getChildFile (besideExecutable.getFileName()); candidate.existsAsFile())
                return candidate.getFullPathName().toStdString();

    return besideExecutable.getFullPathName().toStdString();
}

} // namespace scrivola
