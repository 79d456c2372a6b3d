// Writing a file so that a failure never costs the file that was there. Every writer
// of the app and of scrivola-cli (code files, results, drawings, movies, GIFs) puts
// its file in place through this unit. Covered by tests/core/FileReplacementTest.cpp.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <string>

namespace scrivola
{

/** Whether a new file may take the path's place: nothing is there, or a regular file
    (a symbolic link counts as what it points to). A rename into place would replace
    a folder or a device as readily as a file. */
bool isReplaceable (const std::string& path);

/** The message of a failure to write the path: "cannot write PATH: reason". */
juce::String cannotWrite (const std::string& path, const std::string& reason);

/** A new file for a target path, written beside the target and put in its place by
    commit(). Until then, and after any failure, the target stays as it was and the
    new file leaves no trace in the folder.

    The new file is created exclusively and never through a symbolic link: unnamed
    (O_TMPFILE) where the file system allows, else under a unique hidden name. It
    takes the old file's permission bits, or those of any new file (0666 less the
    umask). A target that is a symbolic link stays one: the file it points to is
    replaced. Paths are bytes, as the system takes them. */
class FileReplacement
{
public:
    /** Creates the new file; getStatus() tells whether that worked. A target that
        exists and is not a regular file is refused. */
    explicit FileReplacement (const std::string& targetPath);

    /** Removes the new file unless it was committed. */
    ~FileReplacement();

    /** Writes all the bytes at the end of what was written, or records why it cannot. */
    bool write (const void* data, size_t size);

    /** A name under which a library that opens files itself reaches the new file
        ("/proc/self/fd/N"); it is valid while this object lives. */
    std::string getDescriptorPath() const;

    /** Records a failure found by such a library; the first one recorded counts. */
    void fail (const std::string& reason);

    /** Writes the new file to the disk and renames it over the target, then writes
        the folder to the disk. Fails, keeping the target, after any earlier failure. */
    juce::Result commit();

    /** The first failure as "cannot write PATH: reason"; ok while there is none. */
    juce::Result getStatus() const;

    /** The system's reason for the first failure; empty while there is none. */
    const std::string& getReason() const { return reason; }

    const std::string& getTargetPath() const { return target; }

private:
    void failWithSystemError (int error);
    void discard();

    std::string target;       // the path as given: the one errors name
    std::string resolved;     // the file a symbolic link target points to, else the target
    std::string namedPath;    // the new file's hidden name, when it has one
    int descriptor = -1;
    std::string reason;
    bool committed = false;

    JUCE_DECLARE_NON_COPYABLE (FileReplacement)
};

/** Writes the content through a buffered stream into a FileReplacement of the path.
    A content writer reports its own failures; write failures of the stream are
    found here. Errors read "cannot write PATH: reason". */
juce::Result replaceFile (const std::string& path, const std::function<juce::Result (juce::OutputStream&)>& writeContent);

/** Writes the bytes into a FileReplacement of the path. */
juce::Result replaceFile (const std::string& path, const std::string& bytes);

/** Writes all the bytes to the descriptor, again after a short write; false with the
    system's reason when they cannot all be written. */
bool writeAll (int descriptor, const void* data, size_t size, std::string& reason);

/** An unnamed file in the folder of the path, open for reading and writing, for data
    needed only while that file is made (the frames of a GIF): it is gone once closed,
    even after a kill. Returns the descriptor, or -1 with the system's reason. */
int createScratchFileBeside (const std::string& path, std::string& reason);

} // namespace scrivola
