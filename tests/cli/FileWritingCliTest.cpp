// Writing files and standard output: a command that cannot write everything says so
// with status 1, and an old file stays as it was until the new one is complete.
#include "CliRunner.h"
#include "engines/program/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include <sys/stat.h>

namespace
{
const std::string oldContent = "old file";

// A script whose movie or GIF is far larger than the file-size limits below.
const std::string movingScript = "screen(320, 240) for i = 1, 30 do randomPosition() show(i, 0.1) end";

/** A fresh folder of its own, removed at the end. */
class Folder
{
public:
    Folder() { ensureEmpty(); }
    ~Folder() { std::filesystem::remove_all (path); }

    std::string operator/ (const std::string& name) const { return path + "/" + name; }

    /** Empties the folder, then puts the old file at each name. */
    void holdOldFiles (std::initializer_list<std::string> names) const
    {
        ensureEmpty();
        for (const auto& name : names)
            std::ofstream (*this / name, std::ios::binary) << oldContent;
    }

    /** The names in the folder, hidden ones too. */
    std::set<std::string> names() const
    {
        std::set<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator (path))
            found.insert (entry.path().filename().string());
        return found;
    }

    const std::string path = juce::File::createTempFile ("writing").getFullPathName().toStdString();

private:
    void ensureEmpty() const
    {
        std::filesystem::remove_all (path);
        std::filesystem::create_directory (path);
    }
};

/** The bytes of the file; its name as bytes, not taken through a UTF-8 juce::File. */
std::string contentOf (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), {} };
}

const std::string& kochRules()
{
    static const auto path = writeTempFile ("koch.txt", "F = F+F--F+F;");
    return path;
}

const std::string& movingScriptFile()
{
    static const auto path = writeTempFile ("moving.lua", movingScript);
    return path;
}

/** The arguments that write a file of each kind at the target. */
struct FileKind
{
    const char* name;
    std::vector<std::string> (*arguments) (const std::string& target);
};

const FileKind fileKinds[] = {
    { "svg", [] (const std::string& t) { return std::vector<std::string> { "lsystem", "--text", "F", "--generations", "5", "--svg", t, kochRules() }; } },
    { "pdf", [] (const std::string& t) { return std::vector<std::string> { "lsystem", "--text", "F", "--generations", "5", "--pdf", t, kochRules() }; } },
    { "png", [] (const std::string& t) { return std::vector<std::string> { "lsystem", "--text", "F", "--generations", "5", "--png", t, kochRules() }; } },
    { "mov", [] (const std::string& t) { return std::vector<std::string> { "program", "--export", t, movingScriptFile() }; } },
    { "gif", [] (const std::string& t) { return std::vector<std::string> { "program", "--export", t, movingScriptFile() }; } },
};

bool isSymbolicLink (const std::string& path)
{
    return std::filesystem::is_symlink (std::filesystem::symlink_status (path));
}
}

// The new file cut short by a file-size limit, as on a nearly full disk, never replaces the old one.
TEST (FileWritingCli, AFileCutShortKeepsTheOldOneAndLeavesNothingBehind)
{
    const Folder folder;
    for (const auto& kind : fileKinds)
    {
        const std::string name = std::string ("out.") + kind.name;
        folder.holdOldFiles ({ name });

        CliSetup limited;
        limited.fileSizeLimit = 2000;
        const auto result = runCli (kind.arguments (folder / name), {}, limited);

        EXPECT_EQ (result.status, 1) << kind.name;
        EXPECT_NE (result.err.find ("File too large"), std::string::npos) << kind.name << ": " << result.err;
        EXPECT_EQ (contentOf (folder / name), oldContent) << kind.name;
        EXPECT_EQ (folder.names(), std::set<std::string> { name }) << kind.name;
    }
}

TEST (FileWritingCli, AReplacedFileKeepsItsPermissions)
{
    const Folder folder;
    for (const auto& kind : fileKinds)
    {
        const std::string name = std::string ("private.") + kind.name;
        folder.holdOldFiles ({ name });
        ASSERT_EQ (::chmod ((folder / name).c_str(), 0600), 0);

        const auto result = runCli (kind.arguments (folder / name));

        ASSERT_EQ (result.status, 0) << kind.name << ": " << result.err;
        EXPECT_NE (contentOf (folder / name), oldContent) << kind.name;
        struct stat status {};
        ASSERT_EQ (::stat ((folder / name).c_str(), &status), 0);
        EXPECT_EQ (status.st_mode & 07777, 0600u) << kind.name;
    }
}

// Links planted at the names that temporary files once had are not followed: their
// targets stay as they were, and the export is a regular file. A target that is itself
// a link stays one, and the file it points to is replaced.
TEST (FileWritingCli, LinksBesideOrAtTheTargetAreHandledSafely)
{
    const Folder folder, elsewhere;
    for (const auto& kind : fileKinds)
    {
        const std::string name = std::string ("out.") + kind.name;
        folder.holdOldFiles ({});
        elsewhere.holdOldFiles ({ "victim", "real" });
        for (const std::string suffix : { ".part", ".frames", ".sound.part" })
            ASSERT_EQ (::symlink ((elsewhere / "victim").c_str(), (folder / ("." + name + suffix)).c_str()), 0);

        const auto beside = runCli (kind.arguments (folder / name));
        ASSERT_EQ (beside.status, 0) << kind.name << ": " << beside.err;
        EXPECT_TRUE (std::filesystem::is_regular_file (std::filesystem::symlink_status (folder / name))) << kind.name;
        EXPECT_EQ (contentOf (elsewhere / "victim"), oldContent) << kind.name;

        const auto link = folder / ("link." + std::string (kind.name));
        ASSERT_EQ (::symlink ((elsewhere / "real").c_str(), link.c_str()), 0);
        const auto through = runCli (kind.arguments (link));
        ASSERT_EQ (through.status, 0) << kind.name << ": " << through.err;
        EXPECT_TRUE (isSymbolicLink (link)) << kind.name;
        EXPECT_NE (contentOf (elsewhere / "real"), oldContent) << kind.name;
        EXPECT_EQ (elsewhere.names(), (std::set<std::string> { "real", "victim" })) << kind.name;
    }
}

// FFmpeg is given a file it cannot take for a URL of another protocol, and names are
// bytes: a folder whose name is not UTF-8 is as good as any.
TEST (FileWritingCli, NamesWithAColonOrNotInUtf8AreWritten)
{
    const Folder folder;
    for (const auto& [kind, name] : { std::pair { 3, std::string ("take:2.mov") }, std::pair { 4, std::string ("a:b.gif") } })
    {
        CliSetup inFolder;
        inFolder.workingFolder = folder.path;
        const auto result = runCli (fileKinds[kind].arguments (name), {}, inFolder);
        EXPECT_EQ (result.status, 0) << name << ": " << result.err;
        EXPECT_GT (contentOf (folder / name).size(), 1000u) << name;
    }

    const auto notUtf8 = folder / "drawings-\xff\xfe";
    ASSERT_EQ (::mkdir (notUtf8.c_str(), 0700), 0);
    for (const auto& kind : fileKinds)
    {
        const auto target = notUtf8 + "/drawing." + kind.name;
        const auto result = runCli (kind.arguments (target));
        EXPECT_EQ (result.status, 0) << kind.name << ": " << result.err;
        EXPECT_GT (contentOf (target).size(), 100u) << kind.name;
    }
}

// Two exports to one target at once each write a file of their own: the one put in
// place last is whole, as one export alone makes it.
TEST (FileWritingCli, TwoExportsToOneTargetEachWriteTheirOwnFile)
{
    const Folder folder;
    const auto frameCount = [] (const std::string& path)
    {
        return readCommand ("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "
                            + quoted (path) + " 2>&1");
    };
    for (const std::string name : { "both.mov", "both.gif" })
    {
        const auto exportTo = [] (const std::string& target)
        {
            return quoted (SCRIVOLA_CLI_PATH) + " program --export " + quoted (target) + " " + quoted (movingScriptFile()) + " 2>/dev/null";
        };
        ASSERT_EQ (std::system (exportTo (folder / ("alone-" + name)).c_str()), 0);
        const auto both = exportTo (folder / name) + " & " + exportTo (folder / name) + "; first=$?; wait $!; exit $((first | $?))";
        EXPECT_EQ (std::system (both.c_str()), 0) << name;

        EXPECT_EQ (frameCount (folder / name), frameCount (folder / ("alone-" + name))) << name;
        EXPECT_EQ (readCommand ("ffmpeg -v error -i " + quoted (folder / name) + " -f null - 2>&1"), "") << name;
        EXPECT_EQ (folder.names(), (std::set<std::string> { name, "alone-" + name })) << name;
        folder.holdOldFiles ({});
    }
}

// Stopped before its first frame, an export has made nothing, and replaces nothing.
TEST (FileWritingCli, AnExportStoppedBeforeItsFirstFrameKeepsTheOldFile)
{
    const Folder folder;
    for (const std::string name : { "old.mov", "old.gif" })
    {
        folder.holdOldFiles ({ name });
        const auto result = runCli ({ "program", "--timeout", "0", "--export", folder / name }, "screen(320, 240) while true do end");
        EXPECT_EQ (result.status, 1) << name;
        EXPECT_EQ (contentOf (folder / name), oldContent) << name;
        EXPECT_EQ (folder.names(), std::set<std::string> { name }) << name;
    }
}

// A killed export leaves the old file and nothing beside it: the new file has no name
// until it is complete.
TEST (FileWritingCli, AKilledExportLeavesOnlyTheOldFile)
{
    const Folder folder;
    const auto endless = writeTempFile ("endless.lua", "screen(320, 240) while true do randomPosition() show('x', 0.1) end");
    for (const std::string name : { "old.mov", "old.gif" })
    {
        folder.holdOldFiles ({ name });
        // Killed well into the export, once frames have been written.
        const std::string command = "'" SCRIVOLA_CLI_PATH "' program --export '" + folder / name + "' '" + endless
                                  + "' 2>/dev/null & sleep 2; kill -9 $!; wait $!";
        std::system (command.c_str());
        EXPECT_EQ (contentOf (folder / name), oldContent) << name;
        EXPECT_EQ (folder.names(), std::set<std::string> { name }) << name;
    }
}

// Standard output that cannot take the result is an error in every mode.
TEST (FileWritingCli, StandardOutputThatCannotBeWrittenGivesStatusOne)
{
    const Folder folder;
    const auto source = writeTempFile ("source.txt", "the cat sat on the mat and the dog sat on the log. ");
    const auto grammar = writeTempFile ("short.grammar", "START = hello;");
    ASSERT_EQ (runCli (fileKinds[2].arguments (folder / "made.png")).status, 0);

    const std::vector<std::string> commands[] = {
        { "markov", source },
        { "grammar", grammar },
        { "grammar", "--count", "3", grammar },
        { "lsystem", "--text", "F", kochRules() },
        { "methods", "dup" },
        { "program", writeTempFile ("hello.lua", "print('hi')") },
        { "convert", "--mode", "grammar", grammar },
        { "examples" },
        { "inspect", folder / "made.png" },
        { "--help" },
        { "--version" },
        { "grammar", "--help" },
    };
    CliSetup full;
    full.standardOutput = "/dev/full";
    for (const auto& arguments : commands)
    {
        const auto result = runCli (arguments, "some text", full);
        EXPECT_EQ (result.status, 1) << arguments.front() << " " << arguments.back();
        EXPECT_NE (result.err.find ("scrivola-cli: cannot write standard output: No space left on device\n"), std::string::npos)
            << arguments.front() << " " << arguments.back() << ": " << result.err;
    }

    // Cut short part of the way, as on a nearly full disk.
    CliSetup limited;
    limited.standardOutput = folder / "output.txt";
    limited.fileSizeLimit = 8192;
    for (const auto& arguments : { std::vector<std::string> { "markov", "--length", "100000", source },
                                   std::vector<std::string> { "grammar", "--count", "50000", grammar } })
    {
        const auto result = runCli (arguments, {}, limited);
        EXPECT_EQ (result.status, 1) << arguments.front();
        EXPECT_EQ (result.err, "scrivola-cli: cannot write standard output: File too large\n") << arguments.front();
        EXPECT_EQ (contentOf (limited.standardOutput).size(), 8192u) << arguments.front();
    }
}
