/*
 * Reads the words after a mode name and the inputs, and writes the output of scrivola-cli
 * commands. Arguments removes each option as it is taken, so whatever remains is either positional
 * or an unknown option. readInput bounds and checks every input, can keep standard input for reuse
 * across runs, and records each reading while an OutputCapture lives. writeOutput and
 * OutputCapture share one mutex and its pointers, so output goes either to the captured string or
 * to stdout. After the first failed write to stdout, nothing more is written. TimeLimit runs a
 * watcher thread that ends the whole process if its time runs out first.
 */
#include "cli/Cli.h"

#include "core/OptionValues.h"
#include "core/RunRequest.h"
#include "core/TextConversion.h"
#include "platform/ProcessTree.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

namespace cli
{

Arguments::Arguments (std::vector<std::string> w) : words (std::move (w)) {}

bool Arguments::takeFlag (const std::string& name)
{
    // Only the first occurrence is removed, so a repeated flag stays in words and positionals()
    // then rejects it as an unknown option.
    const auto found = std::find (words.begin(), words.end(), name);
    if (found == words.end())
        return false;

    words.erase (found);
    return true;
}

std::optional<std::string> Arguments::takeOption (const std::string& name)
{
    const auto found = std::find (words.begin(), words.end(), name);
    if (found == words.end())
        return std::nullopt;

    // The value is taken as it stands even when it starts with '-': with "--timeout --seed", the
    // value is "--seed".
    if (found + 1 == words.end())
        throw UsageError ("option " + name + " needs a value");

    std::string value = *(found + 1);
    words.erase (found, found + 2);
    return value;
}

std::optional<unsigned int>& givenSeed()
{
    static std::optional<unsigned int> seed;
    return seed;
}

scrivola::SceneSnapshot& lastProgramScene()
{
    static scrivola::SceneSnapshot scene;
    return scene;
}

scrivola::RandomSequence startingDraws()
{
    // Without --seed, draws start from seed 1.
    return scrivola::RandomSequence (givenSeed().value_or (1));
}

std::optional<double> takeTimeout (Arguments& arguments)
{
    const auto text = arguments.takeOption ("--timeout");
    if (! text)
        return std::nullopt;

    char* end = nullptr;
    const double seconds = std::strtod (text->c_str(), &end);
    // The end check rejects trailing text, so "1.5s" is refused at 's'. The negated comparison
    // rejects both negatives and NaN. "inf" passes and is capped in TimeLimit.
    if (text->empty() || *end != '\0' || ! (seconds >= 0.0))
        throw UsageError ("--timeout takes a number of seconds, 0 or more (was: " + *text + ")");
    return seconds;
}

TimeLimit::TimeLimit (std::optional<double> seconds, std::string message)
{
    if (! seconds)
        return;

    // Capping at 1e9 seconds keeps the conversion to steady_clock's duration in range; an infinite
    // time-out becomes 1e9 seconds.
    const auto end = std::chrono::steady_clock::now()
                   + std::chrono::duration_cast<std::chrono::steady_clock::duration> (std::chrono::duration<double> (std::min (*seconds, 1.0e9)));
    // The predicate makes the wait hold through spurious wakeups. The watcher ends the process
    // only if the deadline passes before the destructor sets isFinished.
    watcher = std::thread ([this, end, message = std::move (message)]
    {
        std::unique_lock<std::mutex> guard (lock);
        if (! finished.wait_until (guard, end, [this] { return isFinished; }))
            endWithEverythingStarted (message);
    });
}

TimeLimit::~TimeLimit()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        // The flag is set under the lock so the watcher cannot miss the notification between
        // testing its predicate and starting to wait.
        isFinished = true;
    }
    finished.notify_all();
    // Joining here keeps the watcher from outliving the members it reaches through this.
    if (watcher.joinable())
        watcher.join();
}

std::string timedOutMessage (double seconds)
{
    char text[64];
    // %g prints 30 as "30" and 2.5 as "2.5", without trailing zeros.
    std::snprintf (text, sizeof (text), "%g", seconds);
    return "scrivola-cli: the run was ended after its time-out of " + std::string (text) + " seconds\n";
}

void endWithEverythingStarted (const std::string& message)
{
    scrivola::killDescendants();
    std::fflush (stdout);
    writeError (message);
    // _Exit skips destructors, so a call from the watcher thread never reaches ~TimeLimit and its
    // join on the same thread. The flush above has already pushed out what stdout held.
    std::_Exit (1);
}

long parseInteger (const std::string& text, const std::string& what)
{
    std::string problem;
    const auto value = scrivola::readWholeNumber (text, what, problem);
    if (! value)
        throw UsageError (problem);
    return *value;
}

long Arguments::takeInteger (const std::string& name, long defaultValue, long minimum, long maximum)
{
    const auto text = takeOption (name);
    if (! text)
        return defaultValue;

    std::string problem;
    const auto value = scrivola::readWholeNumberWithin (*text, name, minimum, maximum, problem);
    if (! value)
        throw UsageError (problem);
    return *value;
}

double Arguments::takeFiniteNumber (const std::string& name, double defaultValue)
{
    const auto text = takeOption (name);
    if (! text)
        return defaultValue;

    std::string problem;
    const auto value = scrivola::readFiniteNumber (*text, name, problem);
    if (! value)
        throw UsageError (problem);
    return *value;
}

std::vector<std::string> Arguments::positionals() const
{
    for (const auto& word : words)
        if (word.size() > 1 && word[0] == '-')
            throw UsageError ("unknown option " + word);

    return words;
}

std::string Arguments::takeFileArgument() const
{
    const auto rest = positionals();
    if (rest.size() > 1)
        throw UsageError ("too many arguments: " + rest[1]);
    // With no positional word, input comes from standard input.
    return rest.empty() ? "-" : rest.front();
}

namespace
{
// Appends the rest of the stream to bytes, a block at a time; false, with no more
// read, once bytes would grow beyond maxBytes.
bool appendAll (std::istream& in, std::string& bytes, std::size_t maxBytes)
{
    std::array<char, 1 << 16> block;
    // The last short block makes read fail, but gcount() is still above 0, so that block is
    // appended; the next pass reads 0 bytes and ends the loop.
    while (in.read (block.data(), block.size()) || in.gcount() > 0)
    {
        const auto count = static_cast<std::size_t> (in.gcount());
        // Subtracting instead of adding cannot overflow, because bytes never grows past maxBytes.
        // With maxBytes 100, 90 bytes held and a block of 20, 20 > 10 gives false.
        if (count > maxBytes - bytes.size())
            return false;
        bytes.append (block.data(), count);
    }
    return true;
}
} // namespace

namespace
{
    std::mutex outputLock; // writeOutput may be called on a script's thread
    // Set and cleared together under outputLock. A second capture replaces the first, and either
    // one's destructor clears both pointers.
    OutputCapture* activeCapture = nullptr;
    std::string* capturedOutput = nullptr;
    bool standardInputIsKept = false;
    std::optional<std::string> keptStandardInput;
}

OutputCapture::OutputCapture (std::string& output)
{
    const std::lock_guard<std::mutex> guard (outputLock);
    activeCapture = this;
    capturedOutput = &output;
}

OutputCapture::~OutputCapture()
{
    const std::lock_guard<std::mutex> guard (outputLock);
    activeCapture = nullptr;
    capturedOutput = nullptr;
}

void keepStandardInput()
{
    standardInputIsKept = true;
}

std::string readInput (const std::string& fileOrDash, std::size_t maxBytes)
{
    // Once standard input is kept, "-" is answered from memory without touching std::cin. It is
    // still checked against this call's maxBytes and recorded in any capture.
    if (fileOrDash == "-" && keptStandardInput)
    {
        if (keptStandardInput->size() > maxBytes)
            throw UsageError ("standard input has more than " + std::to_string (maxBytes) + " bytes, the most it may have");
        if (activeCapture != nullptr)
            activeCapture->readings.push_back ({ fileOrDash, *keptStandardInput });
        return *keptStandardInput;
    }

    std::string bytes;
    const auto name = fileOrDash == "-" ? std::string ("standard input") : fileOrDash;
    const auto tooLarge = [&]
    {
        return UsageError (name + " has more than " + std::to_string (maxBytes) + " bytes, the most it may have");
    };

    if (fileOrDash == "-")
    {
        if (! appendAll (std::cin, bytes, maxBytes))
            throw tooLarge();
    }
    else
    {
        std::error_code error;
        if (std::filesystem::is_directory (fileOrDash, error))
            throw UsageError ("cannot read " + fileOrDash + ": it is a folder");

        std::ifstream in (fileOrDash, std::ios::binary);
        if (! in)
            throw UsageError ("cannot read " + fileOrDash);
        // A file's size, where it has one, spares the copies of a growing buffer.
        if (const auto size = std::filesystem::file_size (fileOrDash, error); ! error)
        {
            if (size > maxBytes)
                throw tooLarge();
            bytes.reserve (static_cast<std::size_t> (size));
        }
        try
        {
            if (! appendAll (in, bytes, maxBytes))
                throw tooLarge();
        }
        catch (const std::ios_base::failure&)
        {
            throw UsageError ("cannot read " + fileOrDash);
        }
        // bad() reports a read error that did not throw; eof and fail at the end of the file are
        // normal here.
        if (in.bad())
            throw UsageError ("cannot read " + fileOrDash);
    }

    if (! scrivola::isValidUtf8 (bytes))
        throw UsageError (name + " is not valid UTF-8");

    // Bytes are kept only after the UTF-8 check, so invalid standard input is never kept.
    if (fileOrDash == "-" && standardInputIsKept)
        keptStandardInput = bytes;
    if (activeCapture != nullptr)
        activeCapture->readings.push_back ({ fileOrDash, bytes });
    return bytes;
}

std::string readCode (const std::string& fileOrDash)
{
    auto code = readInput (fileOrDash, scrivola::maxCodeBytes);
    if (activeCapture != nullptr)
        activeCapture->readings.back().isCode = true;
    return code;
}

namespace
{
    std::string outputFailure; // the system's reason, once a write to standard output failed
}

void writeOutput (const std::string& text)
{
    // Through C's stdout, which a script's io.write shares, so that both keep their
    // order; flushed at once, so that every write is checked where it happens. After a
    // failure nothing more goes out: the output never has a hole in it.
    const std::lock_guard<std::mutex> guard (outputLock);
    if (capturedOutput != nullptr)
    {
        capturedOutput->append (text);
        return;
    }
    // errno is reset so that an old value is not reported; EIO stands in when the failing call
    // left errno at 0.
    errno = 0;
    if (outputFailure.empty()
        && (std::fwrite (text.data(), 1, text.size(), stdout) != text.size() || std::fflush (stdout) != 0))
        outputFailure = std::generic_category().message (errno != 0 ? errno : EIO);
}

std::optional<std::string> finishStandardOutput()
{
    // What a script wrote with io.write may still wait in the buffer, or may have failed.
    const std::lock_guard<std::mutex> guard (outputLock);
    errno = 0;
    // ferror also catches failures of earlier writes made directly to stdout, which writeOutput
    // never checked.
    if (outputFailure.empty() && (std::fflush (stdout) != 0 || std::ferror (stdout)))
        outputFailure = std::generic_category().message (errno != 0 ? errno : EIO);
    return outputFailure.empty() ? std::nullopt : std::optional (outputFailure);
}

void writeError (const std::string& text)
{
    std::cerr.write (text.data(), static_cast<std::streamsize> (text.size()));
    std::cerr.flush();
}

} // namespace cli
