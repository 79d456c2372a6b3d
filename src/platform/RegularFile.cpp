#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace scrivola
{

RegularFile::RegularFile (const std::string& path)
{
    // O_NONBLOCK keeps a FIFO without a writer from blocking the open; the file's
    // kind is then taken from what was opened, not from the name, which may change.
    descriptor = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0)
    {
        problem = errno == ENOENT ? "cannot read " + path + ": no such file"
                                  : "cannot read " + path + ": " + std::strerror (errno);
        return;
    }

    struct stat status {};
    if (::fstat (descriptor, &status) != 0)
        problem = "cannot read " + path + ": " + std::strerror (errno);
    else if (! S_ISREG (status.st_mode))
        problem = path + " is not a regular file";
    else
        size = status.st_size;

    if (! problem.empty())
    {
        ::close (descriptor);
        descriptor = -1;
    }
}

RegularFile::~RegularFile()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

int RegularFile::read (void* destination, int maxBytes)
{
    // Reads until the bytes asked for are there or the file ends, as readers expect.
    auto* bytes = static_cast<char*> (destination);
    int total = 0;
    while (descriptor >= 0 && total < maxBytes)
    {
        const auto got = ::pread (descriptor, bytes + total, static_cast<size_t> (maxBytes - total), position);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        position += got;
        total += static_cast<int> (got);
    }
    return total;
}

bool RegularFile::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit<juce::int64> (0, size, newPosition);
    return position == newPosition;
}

} // namespace scrivola
