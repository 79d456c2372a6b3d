/*
 * Starts scrivola-cli through the shell with its input, output and error redirected to temporary
 * files, then reads the output files back into a CliResult. Every word is single-quoted first, so
 * arguments with spaces or quotes reach the program unchanged. The working folder, a file-size
 * limit and an output path can be set through CliSetup.
 */
#include "CliRunner.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <sstream>

std::string readWhole (const juce::File& file)
{
    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

namespace
{
std::string shellQuote (const std::string& word)
{
    // Wraps the word in single quotes and writes each quote inside it as '\''; e.g. it's becomes
    // 'it'\''s'.
    std::string quoted = "'";
    for (auto c : word)
        quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return quoted + "'";
}
}

CliResult runCli (const std::vector<std::string>& arguments, const std::string& stdinText, const CliSetup& setup)
{
    // These temporary files are deleted when the objects leave scope, which happens after their
    // contents have been read below.
    const juce::TemporaryFile input, output, error;
    std::ofstream (input.getFile().getFullPathName().toStdString(), std::ios::binary) << stdinText;

    std::string command;
    if (! setup.workingFolder.empty())
        command += "cd " + shellQuote (setup.workingFolder) + " && ";
    // scrivola-cli ignores SIGXFSZ itself, so that writes beyond the limit fail with EFBIG.
    if (setup.fileSizeLimit > 0)
        command += "prlimit --fsize=" + std::to_string (setup.fileSizeLimit) + " ";
    command += shellQuote (SCRIVOLA_CLI_PATH);
    for (const auto& argument : arguments)
        command += " " + shellQuote (argument);
    const auto outputPath = setup.standardOutput.empty() ? output.getFile().getFullPathName().toStdString() : setup.standardOutput;
    command += " <" + shellQuote (input.getFile().getFullPathName().toStdString())
             + " >" + shellQuote (outputPath)
             + " 2>" + shellQuote (error.getFile().getFullPathName().toStdString());

    CliResult result;
    const int status = std::system (command.c_str());
    // A process ended by a signal reports -1.
    result.status = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    result.out = readWhole (output.getFile());
    result.err = readWhole (error.getFile());
    return result;
}

std::string writeTempFile (const std::string& name, const std::string& bytes)
{
    // One folder serves every call in the test run, and a file written again under the same name
    // is overwritten.
    static const juce::TemporaryFile folder;
    const auto directory = folder.getFile();
    directory.createDirectory();
    const auto file = directory.getChildFile (name);
    std::ofstream (file.getFullPathName().toStdString(), std::ios::binary) << bytes;
    return file.getFullPathName().toStdString();
}
