#include "platform/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace scrivola
{

namespace
{
    // A file removed by its holder between our open and our lock is tried again, as
    // a new file, this many times.
    constexpr int maxAttempts = 3;

    /** True when the path still names the file that the descriptor has open. */
    bool pathNamesDescriptor (const std::string& path, int descriptor)
    {
        struct stat byPath {}, byDescriptor {};
        return ::stat (path.c_str(), &byPath) == 0 && ::fstat (descriptor, &byDescriptor) == 0
            && byPath.st_dev == byDescriptor.st_dev && byPath.st_ino == byDescriptor.st_ino;
    }
}

FileLock::FileLock (const std::string& path)
{
    for (int attempt = 0; attempt < maxAttempts; ++attempt)
    {
        const int opened = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (opened < 0)
            return;
        if (::flock (opened, LOCK_EX | LOCK_NB) != 0)
        {
            ::close (opened);
            return;
        }
        if (pathNamesDescriptor (path, opened))
        {
            descriptor = opened;
            return;
        }
        ::close (opened); // its holder removed it: a lock on it would guard nothing
    }
}

FileLock::~FileLock()
{
    if (descriptor >= 0)
        ::close (descriptor); // closing the only descriptor releases the lock
}

} // namespace scrivola
