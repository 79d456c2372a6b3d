// The one way files are replaced: core/FileReplacement.h.
#include "core/FileReplacement.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Each test gets a fresh folder: createTempFile gives a unique path, SetUp creates it as a
// directory, and TearDown removes it with everything inside.
class FileReplacementTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
    void TearDown() override { folder.deleteRecursively(); }

    std::string path (const std::string& name) const { return folderPath + "/" + name; }

    /** The names in the folder, hidden ones too. */
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        // directory_iterator also lists names that start with a dot, so any temporary file left
        // beside the target would show up here.
        for (const auto& entry : std::filesystem::directory_iterator (folderPath))
            found.insert (entry.path().filename().string());
        return found;
    }

    const juce::File folder = juce::File::createTempFile ("replacement");
    const std::string folderPath = folder.getFullPathName().toStdString();
};

std::string contentOf (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile (const std::string& path, const std::string& bytes, mode_t mode = 0644)
{
    // chmod after writing gives the file the exact mode asked for, whatever the umask.
    std::ofstream (path, std::ios::binary) << bytes;
    ::chmod (path.c_str(), mode);
}

mode_t permissionsOf (const std::string& path)
{
    struct stat status {};
    ::stat (path.c_str(), &status);
    // The mask 07777 keeps the permission bits with setuid, setgid and sticky, and drops the
    // file-type bits.
    return status.st_mode & 07777;
}

/** Files may not grow beyond the limit while it lives: writes beyond it fail with
    EFBIG, as on a full disk, and they may be short first. */
class FileSizeLimit
{
public:
    // Lowers only the soft limit. SIGXFSZ is ignored because by default it would end the test
    // process; when ignored, a write past the limit fails with EFBIG instead.
    explicit FileSizeLimit (rlim_t bytes)
    {
        getrlimit (RLIMIT_FSIZE, &previous);
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        rlimit limited = previous;
        limited.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &limited);
    }

    ~FileSizeLimit()
    {
        // The limit is restored before the handler, and both go back to what they were when the
        // object was made.
        setrlimit (RLIMIT_FSIZE, &previous);
        std::signal (SIGXFSZ, previousHandler);
    }

private:
    rlimit previous {};
    void (*previousHandler) (int) = nullptr;
};
}

TEST_F (FileReplacementTest, ReplacesTheTargetWithItsPermissionBits)
{
    // Each mode the old file had is kept by its replacement, and afterwards the folder holds only
    // the target.
    for (const mode_t mode : { 0600, 0640, 0755 })
    {
        const auto target = path ("kept-mode");
        writeFile (target, "old", mode);

        scrivola::FileReplacement file (target);
        ASSERT_TRUE (file.write ("new", 3));
        ASSERT_TRUE (file.commit().wasOk()) << file.getReason();

        EXPECT_EQ (contentOf (target), "new");
        EXPECT_EQ (permissionsOf (target), mode) << std::oct << mode;
        EXPECT_EQ (names(), std::set<std::string> { "kept-mode" });
    }
}

TEST_F (FileReplacementTest, ANewFileHasThePermissionsTheUmaskLeaves)
{
    for (const mode_t mask : { 022, 077 })
    {
        const auto previous = ::umask (mask);
        const auto target = path ("new-" + std::to_string (mask));
        const auto written = scrivola::replaceFile (target, std::string ("text"));
        ::umask (previous);

        ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();
        // With umask 022 the new file is 0644; with 077 it is 0600.
        EXPECT_EQ (permissionsOf (target), 0666 & ~mask) << std::oct << mask;
    }
}

// The link stays a link; the file it points to, in another folder, is replaced.
TEST_F (FileReplacementTest, ASymbolicLinkTargetReplacesTheFileItPointsTo)
{
    const auto elsewhere = path ("elsewhere");
    ASSERT_EQ (::mkdir (elsewhere.c_str(), 0700), 0);
    writeFile (elsewhere + "/real", "old", 0600);
    const auto link = path ("link");
    // The link's target is relative, so it resolves against the folder that holds the link.
    ASSERT_EQ (::symlink ("elsewhere/real", link.c_str()), 0);

    ASSERT_TRUE (scrivola::replaceFile (link, std::string ("new")).wasOk());

    struct stat status {};
    ASSERT_EQ (::lstat (link.c_str(), &status), 0);
    EXPECT_TRUE (S_ISLNK (status.st_mode));
    EXPECT_EQ (contentOf (elsewhere + "/real"), "new");
    EXPECT_EQ (permissionsOf (elsewhere + "/real"), 0600u);
    EXPECT_EQ (names(), (std::set<std::string> { "elsewhere", "link" }));
    EXPECT_EQ (std::filesystem::directory_iterator (elsewhere)->path().filename(), "real");
}

// Every failure keeps the old file and leaves nothing beside it, and names the reason.
TEST_F (FileReplacementTest, AFailureKeepsTheOldFileAndLeavesNothing)
{
    const auto target = path ("precious");
    // 5000 bytes against a limit of 1000 bytes, so every write-based case overflows.
    const std::string large (5000, 'x');

    struct Case
    {
        const char* name;
        std::function<juce::Result (const std::string&)> replace;
        std::string reason;
    };
    // Each case returns its result; the expected message is "cannot write <target>: " followed by
    // the reason.
    const Case cases[] = {
        // 1000 bytes fit: the first write is short, the next one fails.
        { "size limit", [&] (const std::string& path)
          {
              const FileSizeLimit limit (1000);
              return scrivola::replaceFile (path, large);
          }, "File too large" },
        // A stream writer that never looks at its writes: the unit looks.
        { "stream past the limit", [&] (const std::string& path)
          {
              const FileSizeLimit limit (1000);
              // The writer ignores what each write returns and reports success, so the EFBIG
              // failure can only come from the replacement checking its own stream.
              return scrivola::replaceFile (path, [&] (juce::OutputStream& out)
              {
                  for (int i = 0; i < 100; ++i)
                      out.write (large.data(), 100);
                  return juce::Result::ok();
              });
          }, "File too large" },
        { "the writer's own failure", [] (const std::string& path)
          {
              return scrivola::replaceFile (path, [&] (juce::OutputStream& out)
              {
                  out.writeString ("half");
                  return juce::Result::fail ("cannot write " + juce::String (path) + ": the drawing failed");
              });
          }, "the drawing failed" },
        { "a library's failure", [] (const std::string& path)
          {
              scrivola::FileReplacement file (path);
              file.write ("half", 4);
              // fail records a reason that commit then returns, and the target stays as it was.
              file.fail ("No space left on device");
              return file.commit();
          }, "No space left on device" },
        { "never committed", [] (const std::string& path)
          {
              // The replacement is destroyed without commit; the old file must be untouched and
              // nothing left beside it.
              scrivola::FileReplacement file (path);
              file.write ("half", 4);
              return juce::Result::fail ("cannot write " + juce::String (path) + ": not committed");
          }, "not committed" },
    };

    for (const auto& test : cases)
    {
        // The target is reset to "old" before every case, so each one starts from the same file.
        writeFile (target, "old");
        const auto result = test.replace (target);
        EXPECT_EQ (result.getErrorMessage().toStdString(), "cannot write " + target + ": " + test.reason) << test.name;
        EXPECT_EQ (contentOf (target), "old") << test.name;
        EXPECT_EQ (names(), std::set<std::string> { "precious" }) << test.name;
    }
}

TEST_F (FileReplacementTest, RefusesWhatIsNoRegularFileAndPathsThatCannotBeWritten)
{
    const auto inTheWay = path ("folder");
    ASSERT_EQ (::mkdir (inTheWay.c_str(), 0700), 0);
    const auto fifo = path ("fifo");
    ASSERT_EQ (::mkfifo (fifo.c_str(), 0600), 0);

    // A directory, a FIFO and /dev/null, a character device, are all refused; a missing parent
    // folder reports the system's message.
    const std::pair<std::string, std::string> cases[] = {
        { inTheWay, "it exists and is not a regular file" },
        { fifo, "it exists and is not a regular file" },
        { "/dev/null", "it exists and is not a regular file" },
        { path ("missing/x.svg"), "No such file or directory" },
    };
    for (const auto& [target, reason] : cases)
    {
        const auto result = scrivola::replaceFile (target, std::string ("new"));
        EXPECT_EQ (result.getErrorMessage().toStdString(), "cannot write " + target + ": " + reason);
    }
    EXPECT_TRUE (std::filesystem::is_directory (inTheWay));
    EXPECT_TRUE (std::filesystem::is_fifo (fifo));
    // Nothing was created, and what stood at the paths is unchanged.
    EXPECT_EQ (names(), (std::set<std::string> { "folder", "fifo" }));
}

// Two writers of one target each have a file of their own, created without following
// the links planted at the names temporary files once had; the last one in place wins whole.
TEST_F (FileReplacementTest, WritersOfOneTargetShareNothingAndFollowNoLink)
{
    const auto outside = path ("outside");
    writeFile (outside, "untouched");
    const auto target = path ("out.mov");
    // Symbolic links to an outside file stand at the names under test, so any write that follows
    // one would change that file.
    for (const char* planted : { ".out.mov.part", ".out.mov.frames", ".out.mov.sound.part" })
        ASSERT_EQ (::symlink (outside.c_str(), path (planted).c_str()), 0);
    const auto before = names();

    scrivola::FileReplacement first (target), second (target);
    ASSERT_TRUE (first.write ("first movie", 11));
    ASSERT_TRUE (second.write ("second", 6));
    // Both writers hold data, yet the listing is unchanged: their files have no name in the
    // folder.
    EXPECT_EQ (names(), before) << "a file being written has no name";

    ASSERT_TRUE (second.commit().wasOk());
    // The second writer commits first, so the first writer's commit is the last one in place and
    // its content wins whole.
    ASSERT_TRUE (first.commit().wasOk());

    EXPECT_EQ (contentOf (target), "first movie");
    // symlink_status does not follow links, so this checks that the target is now a regular file
    // and not one of the planted links.
    EXPECT_TRUE (std::filesystem::is_regular_file (std::filesystem::symlink_status (target)));
    EXPECT_EQ (contentOf (outside), "untouched");
}

// A library that opens files by name writes the new file through its descriptor's name.
TEST_F (FileReplacementTest, ALibraryWritesThroughTheDescriptorsName)
{
    const auto target = path ("by-name");
    writeFile (target, "old");

    scrivola::FileReplacement file (target);
    // The descriptor's path names the open file, so a library that only takes file names can write
    // the new content through it.
    std::ofstream (file.getDescriptorPath(), std::ios::binary | std::ios::trunc) << "written by name";
    ASSERT_TRUE (file.commit().wasOk());

    EXPECT_EQ (contentOf (target), "written by name");
}

TEST_F (FileReplacementTest, AScratchFileHasNoNameAndHoldsWhatIsWritten)
{
    std::string reason;
    // Returns a descriptor with no name in the folder, or −1 with the reason filled in.
    const int descriptor = scrivola::createScratchFileBeside (path ("out.gif"), reason);
    ASSERT_GE (descriptor, 0) << reason;

    EXPECT_EQ (::write (descriptor, "frames", 6), 6);
    char back[6] = {};
    // pread at offset 0 reads back what was written without moving the file position.
    EXPECT_EQ (::pread (descriptor, back, sizeof (back), 0), 6);
    EXPECT_EQ (std::string (back, sizeof (back)), "frames");
    EXPECT_TRUE (names().empty());
    ::close (descriptor);

    EXPECT_EQ (scrivola::createScratchFileBeside (path ("missing/out.gif"), reason), -1);
    EXPECT_EQ (reason, "No such file or directory");
}
