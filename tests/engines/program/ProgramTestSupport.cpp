/*
 * Helpers shared by the program-mode tests. RecordingContext appends each run-context call to one
 * vector under a mutex and wakes a condition variable, so a test thread can wait on what the
 * script's worker reports. runToEnd and runInHost drive a LuaProgram to its end, while runInState
 * runs the same code in a bare Lua state with a matching print, so the two reports can be compared
 * string for string. WaitingMonitor polls an export and can stop it after a frame count; the
 * remaining functions handle temporary paths, shell output and file checks.
 */
#include "ProgramTestSupport.h"

#include <juce_core/juce_core.h>

#include <lauxlib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

// The guard's scope ends before notify_all, so a woken waiter can take the lock at once instead of
// blocking on it again.
void RecordingContext::add (Call call)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        calls.push_back (std::move (call));
    }
    changed.notify_all();
}

void RecordingContext::changeOutput (const std::string& text) { add ({ "output", text }); }
void RecordingContext::setErrors (const std::string& text) { add ({ "errors", text }); }
void RecordingContext::speak (std::string text) { add ({ "speak", text }); }

void RecordingContext::changeShowSize (float width, float height)
{
    add ({ "size", juce::String (width).toStdString() + " x " + juce::String (height).toStdString() });
}

// Returns a copy made under the lock, so the caller can walk it while the worker keeps adding
// calls.
std::vector<RecordingContext::Call> RecordingContext::getCalls()
{
    std::lock_guard<std::mutex> guard (lock);
    return calls;
}

std::string RecordingContext::getOutput()
{
    std::lock_guard<std::mutex> guard (lock);
    for (auto call = calls.rbegin(); call != calls.rend(); ++call)
        if (call->kind == "output")
            return call->text;
    return {};
}

std::string RecordingContext::getErrors()
{
    std::lock_guard<std::mutex> guard (lock);
    for (auto call = calls.rbegin(); call != calls.rend(); ++call)
        if (call->kind == "errors")
            return call->text;
    return {};
}

bool RecordingContext::waitForOutput (const std::string& text, int timeoutMs)
{
    std::unique_lock<std::mutex> guard (lock);
    // The predicate runs under the lock after each notify and looks only at the latest output
    // call: a text that was in an earlier output but is missing from the newest one does not
    // count. At the time-out wait_for returns the predicate's last result.
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs), [&]
    {
        for (auto call = calls.rbegin(); call != calls.rend(); ++call)
            if (call->kind == "output")
                return call->text.find (text) != std::string::npos;
        return false;
    });
}

bool runToEnd (scrivola::LuaProgram& program, const std::string& code, RecordingContext& context, int timeoutMs)
{
    program.code = code;
    program.start (&context);
    return program.waitForEnd (timeoutMs);
}

namespace
{
    /** print for runInState; upvalue 1 is the std::string that collects the text. */
    int printInto (lua_State* L)
    {
        // The light userdata points at the local string of runInState, which outlives the state
        // because lua_close runs before that function returns.
        auto& printed = *static_cast<std::string*> (lua_touserdata (L, lua_upvalueindex (1)));
        const int count = lua_gettop (L);
        for (int index = 1; index <= count; ++index)
        {
            // luaL_tolstring pushes a converted copy, which is popped at once so the stack holds
            // only the arguments; print(1, nil) thus adds "1nil\n".
            printed += luaL_tolstring (L, index, nullptr);
            lua_pop (L, 1);
        }
        printed += '\n';
        return 0;
    }
}

std::string runInState (const std::string& code, void (*openLibraries) (lua_State*))
{
    std::string printed;
    lua_State* L = luaL_newstate();
    // The libraries are opened first so that the print set below replaces theirs.
    openLibraries (L);
    lua_pushlightuserdata (L, &printed);
    lua_pushcclosure (L, printInto, 1);
    lua_setglobal (L, "print");

    if (luaL_loadstring (L, code.c_str()) != LUA_OK || lua_pcall (L, 0, 0, 0) != LUA_OK)
        printed += std::string ("error: ") + luaL_tolstring (L, -1, nullptr) + "\n";
    lua_close (L);
    return printed;
}

std::string runInHost (const std::string& code)
{
    RecordingContext context;
    scrivola::LuaProgram program;
    if (! runToEnd (program, code, context))
        return "the script did not end";
    const auto errors = program.getErrors();
    return context.getOutput() + (errors.empty() ? "" : "error: " + errors);
}

void WaitingMonitor::watch (scrivola::LuaProgram& program)
{
    // Polls every millisecond; a negative cancelAfter, the default -1, never stops the export.
    while (program.isWorking())
    {
        if (cancelAfter >= 0 && program.getExportedFrames() >= cancelAfter)
        {
            program.requestStop();
            return;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

void WaitingMonitor::exportEnded (bool written, const std::string& text)
{
    hasEnded = true;
    movieWritten = written;
    errors = text;
}

std::string temporaryPath (const std::string& name)
{
    // The static folder is made once per test process, so every path shares it; deleting the child
    // leaves a path with no file behind it.
    static const juce::TemporaryFile folder;
    const auto directory = folder.getFile();
    directory.createDirectory();
    const auto file = directory.getChildFile (name);
    file.deleteFile();
    return file.getFullPathName().toStdString();
}

std::string quoted (const std::string& path)
{
    return "'" + path + "'";
}

std::string readCommand (const std::string& command)
{
    std::string result;
    if (FILE* pipe = popen (command.c_str(), "r"))
    {
        // Reads to end of file in 64 KiB blocks; when popen fails the result stays empty.
        char buffer[65536];
        size_t count;
        while ((count = fread (buffer, 1, sizeof (buffer), pipe)) > 0)
            result.append (buffer, count);
        pclose (pipe);
    }
    return result;
}

bool fileExists (const std::string& path)
{
    return std::ifstream (path).good();
}

void exportScript (const std::string& code, const std::string& path, WaitingMonitor& monitor, int gifFramesPerSecond)
{
    scrivola::LuaProgram program;
    program.code = code;
    program.gifFramesPerSecond = gifFramesPerSecond;
    program.startExport (path, monitor);
}
