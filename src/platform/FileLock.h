// An exclusive lock on a file that other processes can see: held by one process at
// a time, and released by the system when that process ends in any way, a kill
// included. Covered by tests/app/RecoveryTest.cpp.
#pragma once

#include <string>

namespace scrivola
{

/** Tries once, without waiting, to lock the file (flock), creating it when missing.
    Two locks of one file exclude each other in one process as in two. */
class FileLock
{
public:
    explicit FileLock (const std::string& path);

    /** Releases the lock; the file stays. */
    ~FileLock();

    /** True when this object holds the lock. */
    bool isLocked() const { return descriptor >= 0; }

private:
    int descriptor = -1;

    FileLock (const FileLock&) = delete;
    FileLock& operator= (const FileLock&) = delete;
};

} // namespace scrivola
