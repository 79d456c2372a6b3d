#include "app/CodeFiles.h"

juce::String readCodeFile (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
        return {};

    // Recognises UTF-16 by its byte order mark and skips a UTF-8 one. After a UTF-8 byte
    // order mark with nothing behind it, JUCE reads one byte past the data; a NUL behind
    // the data keeps that read inside the block.
    const auto size = bytes.getSize();
    bytes.append ("", 1);
    return juce::String::createStringFromData (bytes.getData(), static_cast<int> (size));
}

namespace
{
    // The text as UTF-8 with every line break as CR LF (a lone line feed becomes
    // CR LF), in one pass so that large files convert in linear time.
    std::string crLfUtf8 (const juce::String& text)
    {
        const auto utf8 = text.toStdString();
        std::string converted;
        converted.reserve (utf8.size() + utf8.size() / 16);

        for (size_t i = 0; i < utf8.size(); ++i)
        {
            if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r'))
                converted += '\r';
            converted += utf8[i];
        }
        return converted;
    }
}

juce::Result writeCodeFile (const juce::File& file, const juce::String& text)
{
    return writeFileAtomically (file, crLfUtf8 (text));
}

juce::Result writeFileAtomically (const juce::File& file, const std::string& bytes)
{
    if (file.isDirectory())
        return juce::Result::fail ("\"" + file.getFullPathName() + "\" is a folder");

    juce::TemporaryFile temporary (file);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (out.failedToOpen())
            return juce::Result::fail (out.getStatus().getErrorMessage());

        const auto size = bytes.size();
        const bool written = out.write (bytes.data(), size);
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
