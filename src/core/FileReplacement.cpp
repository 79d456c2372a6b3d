#include "core/FileReplacement.h"

#include <filesystem>

namespace scrivola
{

namespace
{
    /** Buffer of the file stream: the files are written in many small pieces. */
    constexpr size_t fileBufferSize = 1 << 16;
}

bool isReplaceable (const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status (path, error);
    return ! std::filesystem::exists (status) || std::filesystem::is_regular_file (status);
}

juce::Result replaceFile (const juce::File& target, const std::function<juce::Result (juce::OutputStream&)>& writeContent)
{
    const auto cannotWrite = [&] (const juce::String& reason)
    {
        return juce::Result::fail ("cannot write " + target.getFullPathName() + ": " + reason);
    };

    if (! isReplaceable (target.getFullPathName().toStdString()))
        return cannotWrite ("it exists and is not a regular file");

    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    {
        juce::FileOutputStream out (temporary.getFile(), fileBufferSize);
        if (out.failedToOpen())
            return cannotWrite (out.getStatus().getErrorMessage());

        const auto written = writeContent (out);
        out.flush();
        if (out.getStatus().failed())
            return cannotWrite (out.getStatus().getErrorMessage());
        if (written.failed())
            return written;
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return cannotWrite ("the file could not be replaced");

    return juce::Result::ok();
}

} // namespace scrivola
