// Shared pieces of the program-mode tests: a run context that records what
// scripts report, and helpers that run a script to its end.
#pragma once

#include "engines/program/LuaProgram.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

/** Records every run context call, in order; safe on the script's worker. */
class RecordingContext : public scrivola::RunContext
{
public:
    struct Call
    {
        std::string kind; // "output", "errors", "size" or "speak"
        std::string text;
    };

    void changeOutput (const std::string& text) override;
    void setErrors (const std::string& text) override;
    void changeShowSize (float width, float height) override;
    void speak (std::string text) override;

    std::vector<Call> getCalls();

    /** The text of the last output call, or "". */
    std::string getOutput();

    /** The text of the last errors call, or "". */
    std::string getErrors();

    /** Waits until the last output contains the text; false after the time-out. */
    bool waitForOutput (const std::string& text, int timeoutMs = 5000);

private:
    void add (Call call);

    std::mutex lock;
    std::condition_variable changed;
    std::vector<Call> calls;
};

/** Starts the script on the program and waits for its end; false when it still runs
    after the time-out (it is then left running). */
bool runToEnd (scrivola::LuaProgram& program, const std::string& code, RecordingContext& context,
               int timeoutMs = 5000);

/** An export monitor that only waits; it cancels the run once the given number of
    frames has been written (never by default). */
class WaitingMonitor : public scrivola::ExportMonitor
{
public:
    explicit WaitingMonitor (long long cancelAfterFrames = -1) : cancelAfter (cancelAfterFrames) {}

    void watch (scrivola::LuaProgram& program) override;
    void exportEnded (bool movieWritten, const std::string& errors) override;

    bool hasEnded = false;
    bool movieWritten = false;
    std::string errors;

private:
    long long cancelAfter;
};

/** Runs the code in a fresh Lua state whose libraries openLibraries opens (luaL_openlibs
    for plain Lua), with a print that writes as the host's does: its values joined
    without a separator, then a newline. Returns the printed text, followed by
    "error: " and the message when the code fails. */
std::string runInState (const std::string& code, void (*openLibraries) (lua_State*));

/** The same report for a run of the code in the program host: its output, followed by
    "error: " and the error lines when it has any. */
std::string runInHost (const std::string& code);

/** A fresh path in a temporary folder of the tests. */
std::string temporaryPath (const std::string& name);

/** The path in single quotes, for a shell command. */
std::string quoted (const std::string& path);

/** What the shell command writes to standard output. */
std::string readCommand (const std::string& command);

bool fileExists (const std::string& path);

/** Exports the script to the path, a GIF at that frame rate when the path ends in .gif. */
void exportScript (const std::string& code, const std::string& path, WaitingMonitor& monitor,
                   int gifFramesPerSecond = scrivola::VideoExporter::defaultGifFramesPerSecond);
