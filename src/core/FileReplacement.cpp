#include "core/FileReplacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

namespace scrivola
{

namespace
{
    /** Buffer of the stream of replaceFile: drawings are written in many small pieces. */
    constexpr size_t streamBufferSize = 1 << 16;

    /** Symbolic links followed from a target before giving up, as the kernel's own limit. */
    constexpr int maxLinksFollowed = 40;

    /** Tries at a unique hidden name before giving up: a clash is already rare. */
    constexpr int maxNameAttempts = 100;

    /** The longest part of a target's name kept in a hidden name, leaving room for
        the dot, the random part and ".part" within a file system's 255 bytes. */
    constexpr size_t maxNameStemBytes = 200;

    std::string systemReason (int error)
    {
        return std::generic_category().message (error);
    }

    /** The folder of a path, "." for a bare name. */
    std::string folderOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        if (slash == std::string::npos)
            return ".";
        return slash == 0 ? "/" : path.substr (0, slash);
    }

    /** The file that a path names once every symbolic link on its end is followed;
        a link that leads nowhere gives the path where its file would be. */
    std::string followLinks (const std::string& path)
    {
        auto current = path;
        for (int followed = 0; followed < maxLinksFollowed; ++followed)
        {
            struct stat status;
            if (::lstat (current.c_str(), &status) != 0 || ! S_ISLNK (status.st_mode))
                return current;

            std::vector<char> link ((size_t) PATH_MAX + 1);
            const auto length = ::readlink (current.c_str(), link.data(), link.size() - 1);
            if (length <= 0)
                return current;

            const std::string destination (link.data(), (size_t) length);
            current = destination.front() == '/' ? destination : folderOf (current) + "/" + destination;
        }
        return current;
    }

    /** A hidden name beside the path that is unlikely to exist: ".NAME.RANDOM.part". */
    std::string hiddenNameBeside (const std::string& path)
    {
        static thread_local std::mt19937_64 draws { std::random_device {}() };
        const auto slash = path.find_last_of ('/');
        const auto name = slash == std::string::npos ? path : path.substr (slash + 1);
        char random[17];
        std::snprintf (random, sizeof (random), "%016llx", (unsigned long long) draws());
        return folderOf (path) + "/." + name.substr (0, maxNameStemBytes) + "." + random + ".part";
    }

    /** O_TMPFILE files get their name through /proc when they are linked in. */
    bool canOpenUnnamedFiles()
    {
        static const bool procIsThere = ::access ("/proc/self/fd", X_OK) == 0;
        return procIsThere;
    }

    std::string descriptorPath (int descriptor)
    {
        return "/proc/self/fd/" + std::to_string (descriptor);
    }

    /** Opens an unnamed file in the folder; -1 with errno when it cannot, EOPNOTSUPP
        where the file system has no unnamed files. */
    int openUnnamedFile (const std::string& folder)
    {
        if (! canOpenUnnamedFiles())
        {
            errno = EOPNOTSUPP;
            return -1;
        }
        return ::open (folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    }

    bool lacksUnnamedFiles (int error)
    {
        // Older kernels answer EISDIR, file systems without support EOPNOTSUPP.
        return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
    }

    /** Creates a new file under a hidden name beside the path, exclusively: never an
        existing file, never through a symbolic link. -1 with errno when it cannot. */
    int createNamedFile (const std::string& path, std::string& name)
    {
        for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
        {
            name = hiddenNameBeside (path);
            const int descriptor = ::open (name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (descriptor >= 0 || errno != EEXIST)
                return descriptor;
        }
        errno = EEXIST;
        return -1;
    }

    /** Gives an unnamed file a hidden name beside the path. */
    bool linkUnderHiddenName (int descriptor, const std::string& path, std::string& name)
    {
        for (int attempt = 0; attempt < maxNameAttempts; ++attempt)
        {
            name = hiddenNameBeside (path);
            if (::linkat (AT_FDCWD, descriptorPath (descriptor).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                return true;
            if (errno != EEXIST)
                break;
        }
        name.clear();
        return false;
    }

    /** Writes the folder's entries to the disk, so that the rename survives a power cut.
        The file is in place by then: a folder that cannot be synced changes nothing. */
    void syncFolderOf (const std::string& path)
    {
        const int folder = ::open (folderOf (path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folder < 0)
            return;
        ::fsync (folder);
        ::close (folder);
    }

    /** A buffered stream into a FileReplacement. */
    class ReplacementStream : public juce::OutputStream
    {
    public:
        explicit ReplacementStream (FileReplacement& target) : file (target) { buffer.reserve (streamBufferSize); }
        ~ReplacementStream() override { flush(); }

        void flush() override
        {
            if (! buffer.empty())
                file.write (buffer.data(), buffer.size());
            buffer.clear();
        }

        juce::int64 getPosition() override { return position; }
        bool setPosition (juce::int64) override { return false; }

        bool write (const void* data, size_t size) override
        {
            position += (juce::int64) size;
            if (buffer.size() + size > streamBufferSize)
            {
                flush();
                if (size >= streamBufferSize)
                    return file.write (data, size);
            }
            const auto* bytes = static_cast<const char*> (data);
            buffer.insert (buffer.end(), bytes, bytes + size);
            return file.getReason().empty();
        }

    private:
        FileReplacement& file;
        std::vector<char> buffer;
        juce::int64 position = 0;
    };
}

juce::String cannotWrite (const std::string& path, const std::string& reason)
{
    return juce::String::fromUTF8 (("cannot write " + path + ": " + reason).c_str());
}

bool writeAll (int descriptor, const void* data, size_t size, std::string& reason)
{
    const auto* bytes = static_cast<const char*> (data);
    while (size > 0)
    {
        const auto written = ::write (descriptor, bytes, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            // A write that takes nothing without an error has met a full disk.
            reason = systemReason (written < 0 ? errno : ENOSPC);
            return false;
        }
        bytes += written;
        size -= (size_t) written;
    }
    return true;
}

bool isReplaceable (const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status (path, error);
    return ! std::filesystem::exists (status) || std::filesystem::is_regular_file (status);
}

//==============================================================================
FileReplacement::FileReplacement (const std::string& targetPath)
    : target (targetPath), resolved (followLinks (targetPath))
{
    struct stat old;
    const bool exists = ::stat (resolved.c_str(), &old) == 0;
    if (! exists && errno != ENOENT)
    {
        // A link that leads back to itself, or a path that cannot be looked at: replacing
        // what stands there would put a file in place of the link.
        failWithSystemError (errno);
        return;
    }
    if (exists && ! S_ISREG (old.st_mode))
    {
        fail ("it exists and is not a regular file");
        return;
    }

    descriptor = openUnnamedFile (folderOf (resolved));
    if (descriptor < 0 && lacksUnnamedFiles (errno))
        descriptor = createNamedFile (resolved, namedPath);

    if (descriptor < 0)
    {
        namedPath.clear();
        failWithSystemError (errno);
        return;
    }

    if (exists && ::fchmod (descriptor, old.st_mode & 07777) != 0)
        failWithSystemError (errno);
}

FileReplacement::~FileReplacement()
{
    discard();
}

bool FileReplacement::write (const void* data, size_t size)
{
    return reason.empty() && writeAll (descriptor, data, size, reason);
}

std::string FileReplacement::getDescriptorPath() const
{
    return descriptorPath (descriptor);
}

void FileReplacement::fail (const std::string& why)
{
    if (reason.empty())
        reason = why.empty() ? "the write failed" : why;
}

void FileReplacement::failWithSystemError (int error)
{
    fail (systemReason (error));
}

juce::Result FileReplacement::commit()
{
    if (reason.empty() && ::fsync (descriptor) != 0)
        failWithSystemError (errno);

    // What is at the target now decides, not what was there when writing began.
    if (reason.empty() && ! isReplaceable (resolved))
        fail ("it exists and is not a regular file");

    if (reason.empty() && namedPath.empty() && ! linkUnderHiddenName (descriptor, resolved, namedPath))
        failWithSystemError (errno);

    if (reason.empty())
    {
        // Some file systems report a failed write only when the file is closed.
        const int closed = ::close (descriptor);
        descriptor = -1;
        if (closed != 0)
            failWithSystemError (errno);
    }

    if (reason.empty() && ::rename (namedPath.c_str(), resolved.c_str()) != 0)
        failWithSystemError (errno);

    if (! reason.empty())
    {
        discard();
        return getStatus();
    }

    namedPath.clear();
    committed = true;
    syncFolderOf (resolved);
    return juce::Result::ok();
}

juce::Result FileReplacement::getStatus() const
{
    if (reason.empty())
        return juce::Result::ok();
    return juce::Result::fail (cannotWrite (target, reason));
}

void FileReplacement::discard()
{
    if (descriptor >= 0)
        ::close (descriptor);
    descriptor = -1;

    if (! committed && ! namedPath.empty())
        ::unlink (namedPath.c_str());
    namedPath.clear();
}

//==============================================================================
juce::Result replaceFile (const std::string& path, const std::function<juce::Result (juce::OutputStream&)>& writeContent)
{
    FileReplacement file (path);
    if (file.getStatus().failed())
        return file.getStatus();

    juce::Result written = juce::Result::ok();
    {
        ReplacementStream out (file);
        written = writeContent (out);
    }

    // The system's reason says more than a writer that only saw its write fail.
    if (file.getStatus().failed())
        return file.getStatus();
    if (written.failed())
        return written;

    return file.commit();
}

juce::Result replaceFile (const std::string& path, const std::string& bytes)
{
    FileReplacement file (path);
    file.write (bytes.data(), bytes.size());
    return file.commit();
}

int createScratchFileBeside (const std::string& path, std::string& reason)
{
    const auto folder = folderOf (path);
    int descriptor = openUnnamedFile (folder);
    if (descriptor < 0 && lacksUnnamedFiles (errno))
    {
        // A named file, unlinked at once, is as nameless from then on.
        std::string name;
        descriptor = createNamedFile (path, name);
        if (descriptor >= 0)
            ::unlink (name.c_str());
    }

    if (descriptor < 0)
        reason = systemReason (errno);
    return descriptor;
}

} // namespace scrivola
