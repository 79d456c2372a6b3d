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
        out.write (utf8.getAddress(), utf8.sizeInBytes() - 1);
        out.flush();

        if (out.getStatus().failed())
            return out.getStatus();
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("the file could not be replaced");

    return juce::Result::ok();
}
