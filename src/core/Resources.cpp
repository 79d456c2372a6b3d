#include "core/Resources.h"

#include <juce_core/juce_core.h>

namespace scrivola
{

std::string getResourcePath (const std::string& fileName)
{
    const auto exeFolder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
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
