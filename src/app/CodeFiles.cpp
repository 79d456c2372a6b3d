#include "CodeFiles.h"

juce::String readCodeFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};

    // Recognises UTF-16 by its byte order mark and skips a UTF-8 one.
    return juce::String::createStringFromData (bytes.getData(), static_cast<int> (bytes.getSize()));
}

juce::String withCrLfLineEnds (const juce::String& text)
{
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
}

juce::Result writeCodeFile (const juce::File& file, const juce::String& text)
{
    if (file.isDirectory())
        return juce::Result::fail ("\"" + file.getFullPathName() + "\" is a folder");

    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (out.failedToOpen())
            return juce::Result::fail (out.getStatus().getErrorMessage());

        const auto utf8 = withCrLfLineEnds (text).toUTF8();
        const auto size = utf8.sizeInBytes() - 1;
        const bool written = out.write (utf8.getAddress(), size);
        out.flush();

        if (out.getStatus().failed())
            return out.getStatus();

        // A short write (a full disk, a size limit) is not always reported as an error.
        if (! written || temporary.getFile().getSize() != static_cast<juce::int64> (size))
            return juce::Result::fail ("only part of the file could be written");
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the file could not be replaced");

    return juce::Result::ok();
}
