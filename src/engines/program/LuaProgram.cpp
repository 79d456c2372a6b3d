#include "engines/program/LuaProgram.h"

#include "core/TextConversion.h"
#include "engines/program/LuaSandbox.h"
#include "engines/program/ScriptFunctions.h"

#include <lauxlib.h>
#include <lualib.h>

#include <cstdlib>
#include <cstring>

namespace scrivola
{

namespace
{
    // glibc's first threshold for serving blocks with mmap (M_MMAP_THRESHOLD).
    constexpr size_t largeBlockBytes = 128 * 1024;

    constexpr const char* exportNeedsScreen = "Export must be started first with 'screen'";

    std::string describeError (lua_State* L, int index)
    {
        const int type = lua_type (L, index);
        if (type == LUA_TSTRING || type == LUA_TNUMBER)
            return lua_tostring (L, index);
        return std::string ("(error object is a ") + luaL_typename (L, index) + " value)";
    }

    // The error object that os.exit raises: no script can make a value equal to it.
    const char exitMarker = 0;

    int openLibraries (lua_State* L)
    {
        openSandboxedLibraries (L);
        registerScriptFunctions (L);
        return 0;
    }
}

//==============================================================================
LuaProgram::LuaProgram() : juce::Thread ("Lua program")
{
    workerEnding.signal(); // no worker yet
    scriptEnding.signal();
}

LuaProgram::~LuaProgram()
{
    // The worker uses every field below, so it must end first.
    requestStop();
    waitForThreadToExit (-1);
}

//==============================================================================
std::string LuaProgram::start (RunContext* newContext, bool keepScene)
{
    const bool wasRunning = isThreadRunning();
    if (wasRunning && ! stopWorker (runStopTimeoutMs))
        return {}; // stuck in a long library call; the next Run asks again

    prepareRun (newContext, false, keepScene);

    // Read before the worker starts: it writes the output from then on.
    auto result = output;
    if (! wasRunning)
    {
        workerEnding.reset();
        scriptEnding.reset();
        startThread();
    }
    return result;
}

void LuaProgram::startExport (const std::string& path, ExportMonitor& monitor)
{
    const bool wasRunning = isThreadRunning();
    if (wasRunning && ! stopWorker (runStopTimeoutMs))
        return;

    prepareRun (nullptr, true);
    exporter = std::make_shared<VideoExporter>();
    exporter->setTags (movieTags);
    exporter->setGifFramesPerSecond (gifFramesPerSecond);
    exportPath = path;
    if (wasRunning)
    {
        monitor.exportEnded (false, "The running script was stopped; export again to write the movie.\n");
        return;
    }

    scene->setMovieOwnsClock (true);
    workerEnding.reset();
    scriptEnding.reset();
    startThread();
    monitor.watch (*this);

    // After a cancel the script ends at its next instruction; a library call it is in
    // must finish first, and the movie is finished after it.
    waitForEnd (-1);
    monitor.exportEnded (screenCalled && ! exporter->hasFailed(), getErrors());
}

void LuaProgram::prepareRun (RunContext* newContext, bool exportRun, bool keepScene)
{
    exporting = exportRun;
    exitRequested = false;
    exitStatus = 0;
    random = nextDraws;
    context = newContext;
    runCode = code;
    {
        std::lock_guard<std::mutex> guard (errorsLock);
        errors.clear();
        errorCount = 0;
    }
    keyHandlers.clear();
    messageHandler = LUA_NOREF;
    {
        std::lock_guard<std::mutex> guard (keyLock);
        keyQueue.clear();
        messageQueue.clear();
        eventsQueued = 0;
        messagesDropped = 0;
    }
    reset (keepScene);
}

void LuaProgram::reset (bool keepScene)
{
    output.clear();
    outputDirty = false;
    lastPublishMs = 0;
    exportCarry = 0.0f;
    screenCalled = false;
    movieFailureReported = false;
    settings = DrawingSettings();
    if (! keepScene)
        scene->reset (settings.backgroundColour);
}

void LuaProgram::addKey (int keyCode)
{
    {
        std::lock_guard<std::mutex> guard (keyLock);
        keyQueue.push_back (keyCode);
        ++eventsQueued;
    }
    requestAttention();
}

void LuaProgram::addMessage (ScriptMessage message)
{
    {
        std::lock_guard<std::mutex> guard (keyLock);
        if (messageQueue.size() >= maxQueuedMessages)
        {
            messageQueue.pop_front();
            --eventsQueued;
            ++messagesDropped;
        }
        messageQueue.push_back (std::move (message));
        ++eventsQueued;
    }
    notify();
    requestAttention();
}

void LuaProgram::requestStop()
{
    signalThreadShouldExit();
    notify();
    requestAttention();
}

bool LuaProgram::stopWorker (int timeoutMs)
{
    requestStop();
    return waitForEnd (timeoutMs);
}

bool LuaProgram::waitForEnd (int timeoutMs) const
{
    // After the signal the thread has only to return.
    return workerEnding.wait (timeoutMs) && waitForThreadToExit (timeoutMs);
}

bool LuaProgram::stopAndWait (int timeoutMs)
{
    if (stopWorker (timeoutMs))
        return true;
    abandoned = true;
    return false;
}

std::string LuaProgram::getErrors() const
{
    std::lock_guard<std::mutex> guard (errorsLock);
    return errors;
}

long long LuaProgram::getExportedFrames() const
{
    const auto current = exporter; // set only while no worker runs
    return current != nullptr ? current->getFrameCount() : 0;
}

double LuaProgram::getExportedSeconds() const
{
    const auto current = exporter;
    return current != nullptr ? (double) current->getFrameCount() / current->getFramesPerSecond() : 0.0;
}

//==============================================================================
void LuaProgram::run()
{
    memoryInUse = 0;
    lua_State* L = lua_newstate (allocate, this);

    if (L == nullptr)
    {
        addError ("not enough memory");
    }
    else
    {
        *static_cast<LuaProgram**> (lua_getextraspace (L)) = this;
        enterState (L);
        runScript (L);

        endOutputWatcher();
        {
            std::lock_guard<std::mutex> guard (hookLock);
            activeState = nullptr;
        }
        lua_close (L);
    }
    keptGrammar = {};
    scriptEnding.signal();

    if (exporting)
        finishMovie();

    if (outputDirty)
        publishOutput();

    workerEnding.signal();
}

void LuaProgram::runScript (lua_State* L)
{
    lua_pushcfunction (L, openLibraries);
    if (lua_pcall (L, 0, 0, 0) != LUA_OK)
    {
        addError (describeError (L, -1));
        return;
    }

    // With its length, so that a NUL character in the script is read as the script's own.
    if (luaL_loadbuffer (L, runCode.data(), runCode.size(), runCode.c_str()) != LUA_OK)
    {
        addError (describeError (L, -1));
        return;
    }

    if (lua_pcall (L, 0, LUA_MULTRET, 0) == LUA_OK)
        return;

    if (! exitRequested)
        addError (describeError (L, -1));
    else if (exitStatus != 0)
        addError ("the script ended with os.exit(" + std::to_string (exitStatus) + ")");
}

void LuaProgram::finishMovie()
{
    if (screenCalled)
    {
        exporter->stop();
        if (exporter->hasFailed() && ! movieFailureReported)
            addError (exporter->getError());
    }
    else
    {
        addError (exportNeedsScreen);
    }

    scene->setMovieOwnsClock (false);
}

void LuaProgram::addError (const std::string& message)
{
    // Text printed before the error reaches the context first, so the error replaces it.
    if (outputDirty)
        publishOutput();

    std::string allErrors;
    {
        std::lock_guard<std::mutex> guard (errorsLock);
        errors += replaceInvalidUtf8 (message) + "\n";
        allErrors = errors;
        ++errorCount;
    }

    if (context != nullptr && ! abandoned)
        context->setErrors (allErrors);
}

//==============================================================================
LuaProgram& LuaProgram::of (lua_State* L)
{
    return **static_cast<LuaProgram**> (lua_getextraspace (L));
}

void LuaProgram::checkMovieStarted (lua_State* L) const
{
    if (exporting && ! screenCalled)
        luaL_error (L, "%s", exportNeedsScreen);
}

void LuaProgram::checkStop (lua_State* L) const
{
    if (exitRequested)
        raiseExit (L);
    if (threadShouldExit())
        luaL_error (L, "%s", userInterrupt);
}

void LuaProgram::exitScript (lua_State* L, int status)
{
    if (! exitRequested)
        exitStatus = status;
    exitRequested = true;
    // Every instruction from now on raises the exit again, so that no pcall can keep the
    // script going.
    updateHook (L);
    raiseExit (L);
}

void LuaProgram::failScript (lua_State* L, const std::string& message)
{
    if (! exitRequested)
        addError (message);
    exitScript (L, 0);
}

void LuaProgram::raiseExit (lua_State* L)
{
    lua_pushlightuserdata (L, const_cast<char*> (&exitMarker));
    lua_error (L);
    std::abort(); // lua_error does not return
}

void LuaProgram::print (lua_State* L, const std::string& line)
{
    checkMovieStarted (L);

    if (output.size() + line.size() + 1 > maxOutputBytes)
        luaL_error (L, "the output has reached its limit of %d bytes", (int) maxOutputBytes);

    output += replaceInvalidUtf8 (line);
    output += '\n';

    if (context == nullptr)
        return;

    if (isPublishDue())
    {
        publishOutput();
    }
    else if (! outputDirty)
    {
        outputDirty = true;
        noteWaitingOutput();
    }
}

void LuaProgram::passOnOutput()
{
    if (outputDirty)
        publishOutput();
}

bool LuaProgram::isPublishDue() const
{
    return juce::Time::getMillisecondCounter() - lastPublishMs >= outputIntervalMs;
}

void LuaProgram::publishOutput()
{
    outputDirty = false;
    outputDue = false;
    {
        std::lock_guard<std::mutex> guard (watcherLock);
        outputWaiting = false;
    }
    lastPublishMs = juce::Time::getMillisecondCounter();
    if (context != nullptr && ! abandoned)
        context->changeOutput (output);
}

bool LuaProgram::dispatchKey (lua_State* L)
{
    int keyCode;
    {
        std::lock_guard<std::mutex> guard (keyLock);
        if (keyQueue.empty())
            return false;
        keyCode = keyQueue.front();
        keyQueue.pop_front();
        --eventsQueued;
    }

    const auto handler = keyHandlers.find (keyCode);
    if (handler != keyHandlers.end())
        runHandler (L, handler->second, nullptr);
    return true;
}

bool LuaProgram::dispatchMessage (lua_State* L)
{
    ScriptMessage message;
    {
        std::lock_guard<std::mutex> guard (keyLock);
        if (messageQueue.empty())
            return false;
        message = std::move (messageQueue.front());
        messageQueue.pop_front();
        --eventsQueued;
    }

    if (messageHandler != LUA_NOREF)
        runHandler (L, messageHandler, &message);
    return true;
}

void LuaProgram::runHandler (lua_State* L, int reference, const ScriptMessage* message)
{
    // The handler runs in a Lua thread of its own: there the hook may run, so a stop
    // request ends even a handler caught in a loop, and its error cannot be caught by a
    // pcall of the code it interrupted.
    lua_State* handlerState = lua_newthread (L);
    lua_rawgeti (handlerState, LUA_REGISTRYINDEX, reference);

    // A message's handler is called as handler(address, arguments...).
    int argumentCount = 0;
    if (message != nullptr)
    {
        luaL_checkstack (handlerState, (int) message->arguments.size() + 1, "too many message arguments");
        lua_pushlstring (handlerState, message->address.data(), message->address.size());
        for (const auto& argument : message->arguments)
        {
            if (const auto* number = std::get_if<std::int32_t> (&argument))
                lua_pushinteger (handlerState, *number);
            else if (const auto* real = std::get_if<float> (&argument))
                lua_pushnumber (handlerState, *real);
            else if (const auto* text = std::get_if<std::string> (&argument))
                lua_pushlstring (handlerState, text->data(), text->size());
            else
                lua_pushnil (handlerState);
        }
        argumentCount = (int) message->arguments.size() + 1;
    }

    ++handlerDepth;
    enterState (handlerState);
    const int status = lua_resume (handlerState, L, argumentCount);
    --handlerDepth;

    // A handler stopped by a stop request or os.exit leaves the report to the script,
    // which ends the same way at its next step.
    if (status != LUA_OK && status != LUA_YIELD && ! isStopRequested())
    {
        addError (describeError (handlerState, -1));
        exitRequested = true;
    }

    enterState (L);
    lua_pop (L, 1);
}

void LuaProgram::setKeyHandler (lua_State* L, int keyCode)
{
    const int reference = luaL_ref (L, LUA_REGISTRYINDEX);
    const auto [entry, isNew] = keyHandlers.emplace (keyCode, reference);
    if (! isNew)
    {
        luaL_unref (L, LUA_REGISTRYINDEX, entry->second);
        entry->second = reference;
    }
}

void LuaProgram::setMessageHandler (lua_State* L)
{
    if (messageHandler != LUA_NOREF)
        luaL_unref (L, LUA_REGISTRYINDEX, messageHandler);
    messageHandler = luaL_ref (L, LUA_REGISTRYINDEX);
}

void* LuaProgram::allocate (void* ud, void* block, size_t oldSize, size_t newSize)
{
    auto& program = *static_cast<LuaProgram*> (ud);
    const size_t previous = block != nullptr ? oldSize : 0;

    if (newSize == 0)
    {
        std::free (block);
        program.memoryInUse -= previous;
        return nullptr;
    }

    if (newSize > previous && program.memoryInUse + (newSize - previous) > scriptMemoryLimit)
        return nullptr;

    // A large block shrinks by a copy. glibc maps blocks from its threshold on with mmap
    // and keeps them mapped through realloc, so that each shrink hands pages back
    // (mremap) and each growth faults them in again, and Lua's string table halves and
    // doubles so at garbage collections. Freeing the mapped block instead raises glibc's
    // threshold, and blocks of that size come from the heap from then on.
    if (block != nullptr && newSize < previous && previous >= largeBlockBytes)
    {
        if (void* copy = std::malloc (newSize))
        {
            std::memcpy (copy, block, newSize);
            std::free (block);
            program.memoryInUse -= previous - newSize;
            return copy;
        }
    }

    void* resized = std::realloc (block, newSize);
    if (resized != nullptr)
        program.memoryInUse = program.memoryInUse - previous + newSize;
    return resized;
}

//==============================================================================
std::string findCompileError (const std::string& code)
{
    lua_State* L = luaL_newstate();
    if (L == nullptr)
        return "not enough memory";
    std::string error;
    // Named as a run names the chunk, so that the message reads the same.
    if (luaL_loadbuffer (L, code.data(), code.size(), code.c_str()) != LUA_OK)
        error = describeError (L, -1);
    lua_close (L);
    return error;
}

} // namespace scrivola
