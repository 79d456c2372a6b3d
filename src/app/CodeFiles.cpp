#include "app/CodeFiles.h"

#include "core/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

juce::Result readCodeFile (const juce::File& file, juce::String& text)
{
    text = {};
    const auto path = file.getFullPathName();
    const auto cannotRead = [&] (const std::string& reason)
    {
        return juce::Result::fail ("cannot read " + path + ": " + juce::String::fromUTF8 (reason.c_str()));
    };

    struct stat status;
    if (::stat (path.toRawUTF8(), &status) != 0)
        return errno == ENOENT ? juce::Result::ok() : cannotRead (std::strerror (errno));
    if (S_ISDIR (status.st_mode))
        return cannotRead ("it is a folder");
    if (! S_ISREG (status.st_mode))
        return cannotRead ("it is not a regular file");

    const int descriptor = ::open (path.toRawUTF8(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return cannotRead (std::strerror (errno));

    juce::MemoryBlock bytes;
    char buffer[1 << 16];
    for (;;)
    {
        const auto count = ::read (descriptor, buffer, sizeof (buffer));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
        {
            const int error = errno;
            ::close (descriptor);
            return cannotRead (std::strerror (error));
        }
        if (count == 0)
            break;
        bytes.append (buffer, (size_t) count);
    }
    ::close (descriptor);

    // Recognises UTF-16 by its byte order mark and skips a UTF-8 one. After a UTF-8 byte
    // order mark with nothing behind it, JUCE reads one byte past the data; a NUL behind
    // the data keeps that read inside the block.
    const auto size = bytes.getSize();
    bytes.append ("", 1);
    text = juce::String::createStringFromData (bytes.getData(), static_cast<int> (size));
    return juce::Result::ok();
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
    return scrivola::replaceFile (file.getFullPathName().toStdString(), crLfUtf8 (text));
}
