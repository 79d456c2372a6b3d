// Shared pieces of scrivola-cli: argument handling, input and output.
#pragma once

#include "core/OptionValues.h"
#include "core/RandomSequence.h"
#include "engines/program/Scene.h"

#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <stdexcept>
#include <string>
#include <vector>

namespace cli
{

/** A usage error, an unreadable file or invalid input: exit status 2 with the message. */
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** The words after the mode name, taken front to back by name. */
class Arguments
{
public:
    explicit Arguments (std::vector<std::string> words);

    /** True when the flag was given; removes it. */
    bool takeFlag (const std::string& name);

    /** The value after an option; removes both. A missing value is a usage error. */
    std::optional<std::string> takeOption (const std::string& name);

    /** An integer option within [minimum, maximum], or the default. */
    long takeInteger (const std::string& name, long defaultValue, long minimum, long maximum);

    /** A finite decimal option, or the default. */
    double takeFiniteNumber (const std::string& name, double defaultValue);

    /** What is left after the options were taken; an unknown option is a usage error. */
    std::vector<std::string> positionals() const;

    /** At most one positional word: the FILE argument, or "-" when absent. */
    std::string takeFileArgument() const;

private:
    std::vector<std::string> words;
};

/** The seed given before the mode with --seed, if any. */
std::optional<unsigned int>& givenSeed();

/** The scene a program command left when its script ended (empty before one ran, and
    after a script that drew nothing): what a sheet of Variations draws for its cell. */
scrivola::SceneSnapshot& lastProgramScene();

/** Where a command's draws start: from the --seed, else where an unseeded sequence
    starts, as every start of the app does. */
scrivola::RandomSequence startingDraws();

/** --timeout S, seconds (0 or more), if given. */
std::optional<double> takeTimeout (Arguments& arguments);

/** Ends the command, with status 1 and everything it started, once the time is up:
    what a run that cannot stop by itself (a long generation, a script in a long
    library call) gets. Without a time, does nothing. */
class TimeLimit
{
public:
    TimeLimit (std::optional<double> seconds, std::string message);
    ~TimeLimit();

private:
    std::mutex lock;
    std::condition_variable finished;
    bool isFinished = false;
    std::thread watcher;
};

/** The line that a run ended by its time-out leaves on standard error. */
std::string timedOutMessage (double seconds);

/** Ends the command at once with status 1, after the message on standard error,
    killing every process it started. */
[[noreturn]] void endWithEverythingStarted (const std::string& message);

/** Parses a whole non-negative or signed integer; a usage error names the option otherwise. */
long parseInteger (const std::string& text, const std::string& what);

/** The bytes of a file, or of standard input for "-"; must be valid UTF-8. Input of
    more than maxBytes is a usage error as soon as that much has been read. */
std::string readInput (const std::string& fileOrDash, std::size_t maxBytes = std::string().max_size());

/** The code of a Run (a grammar, rules, a script) from a file or "-": readInput within
    the bound of core/RunRequest.h. */
std::string readCode (const std::string& fileOrDash);

/** Writes the text to standard output byte for byte and flushes. A failure is kept
    for finishStandardOutput(), and nothing is written after it. */
void writeOutput (const std::string& text);

/** Flushes standard output for the last time; the system's reason why it could not
    be written completely, if it could not. */
std::optional<std::string> finishStandardOutput();

/** While it lives, what writeOutput writes is appended to the text instead of going
    to standard output, and the inputs read are recorded. Used on one thread. */
class OutputCapture
{
public:
    explicit OutputCapture (std::string& output);
    ~OutputCapture();

    /** An input read meanwhile: its file (or "-"), its bytes, and whether it was
        read as the code of a Run (readCode). */
    struct Reading
    {
        std::string file, bytes;
        bool isCode = false;
    };
    const std::vector<Reading>& getReadings() const { return readings; }

private:
    std::vector<Reading> readings;
    friend std::string readInput (const std::string&, std::size_t);
    friend std::string readCode (const std::string&);
};

/** From now on standard input is read once and kept, and every later read of "-"
    gives the same bytes: what running one command for several seeds needs. */
void keepStandardInput();

/** Writes the text to standard error byte for byte and flushes. */
void writeError (const std::string& text);

/** The names of the text commands of the methods mode, quoted, separated by ", ". */
std::string listOfCommandNames();

// The modes. Each returns the exit status; usage errors are thrown as UsageError.
int runMarkov (Arguments& arguments);
int runGrammar (Arguments& arguments);
int runLSystem (Arguments& arguments);
int runMethods (Arguments& arguments);
int runProgram (Arguments& arguments);
int runConvert (Arguments& arguments);
int runInspect (Arguments& arguments);
int runExamples (Arguments& arguments);

/** --seeds A-B: runs the mode (MODE and its words) once for every seed of the range,
    each output followed by a line feed, or with a sheet path writes them as a sheet. */
int runVariations (const std::string& modeName, int (*run) (Arguments&), scrivola::SeedRange seeds,
                   const std::optional<std::string>& sheetPath, const std::vector<std::string>& words);

} // namespace cli
