#include "engines/program/LuaProgram.h"

#include "core/TextConversion.h"
#include "engines/program/LuaSandbox.h"
#include "engines/program/ScriptFunctions.h"

#include <lauxlib.h>
#include <lualib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace scrivola
{

namespace
{
    // glibc's first threshold for serving blocks with mmap (M_MMAP_THRESHOLD).
    constexpr size_t largeBlockBytes = 128 * 1024;

    constexpr const char* userInterrupt = "User interrupt";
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

    setMovieOwnsSceneClock (true);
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
        resetScene (settings.backgroundColour);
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

    setMovieOwnsSceneClock (false);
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

//==============================================================================
void LuaProgram::noteWaitingOutput()
{
    const juce::uint32 sinceMs = juce::Time::getMillisecondCounter() - lastPublishMs;
    const auto dueAt = std::chrono::steady_clock::now()
                     + std::chrono::milliseconds (sinceMs < outputIntervalMs ? outputIntervalMs - sinceMs : 0);
    {
        std::lock_guard<std::mutex> guard (watcherLock);
        outputWaiting = true;
        outputDueAt = dueAt;
    }

    if (outputWatcher.joinable())
        watcherWakeUp.notify_one();
    else
        outputWatcher = std::thread ([this] { watchOutput(); });
}

void LuaProgram::watchOutput()
{
    std::unique_lock<std::mutex> lock (watcherLock);
    for (;;)
    {
        watcherWakeUp.wait (lock, [this] { return outputWaiting || watcherShouldEnd; });
        if (watcherShouldEnd)
            return;

        // True when the text was passed on before its time, or the run ends.
        if (watcherWakeUp.wait_until (lock, outputDueAt, [this] { return ! outputWaiting || watcherShouldEnd; }))
            continue;

        outputWaiting = false;
        outputDue = true;
        lock.unlock();
        requestAttention();
        lock.lock();
    }
}

void LuaProgram::endOutputWatcher()
{
    if (! outputWatcher.joinable())
        return;

    {
        std::lock_guard<std::mutex> guard (watcherLock);
        watcherShouldEnd = true;
    }
    watcherWakeUp.notify_one();
    outputWatcher.join();

    watcherShouldEnd = false;
    outputWaiting = false;
    outputDue = false;
}

void LuaProgram::screen (lua_State* L, float width, float height)
{
    if (! exporting)
    {
        if (! (std::abs (width) <= maxShowSide && std::abs (height) <= maxShowSide))
            luaL_error (L, "the show window can be at most %d pixels each way (was: %f x %f)",
                        (int) maxShowSide, (lua_Number) width, (lua_Number) height);
        if (context != nullptr)
            context->changeShowSize (width, height);
        return;
    }

    if (screenCalled)
        luaL_error (L, "command 'screen' can only be used once");
    screenCalled = true;

    // A size beyond what an int holds is refused here, with the size the script gave.
    constexpr float largestPixels = 1.0e9f;
    if (! (std::abs (width) < largestPixels && std::abs (height) < largestPixels))
    {
        if (VideoExporter::isGifPath (exportPath))
            luaL_error (L, "a GIF can be 1 to %d pixels each way (was: %f x %f)",
                        VideoExporter::maximumGifSide, (lua_Number) width, (lua_Number) height);
        luaL_error (L, "the movie size must lie between %d and %d pixels each way (was: %f x %f)",
                    VideoExporter::minimumSide, VideoExporter::maximumSide, (lua_Number) width, (lua_Number) height);
    }
    const auto toPixels = [] (float size) { return static_cast<int> (size); };

    if (! exporter->start (exportPath, toPixels (width), toPixels (height)))
    {
        movieFailureReported = true;
        luaL_error (L, "%s", exporter->getError().c_str());
    }
}

void LuaProgram::speak (const std::string& text)
{
    if (exporting)
        exporter->speak (replaceInvalidUtf8 (text), exportCarry); // the carry is time not yet in frames
    else if (context != nullptr)
        context->speak (replaceInvalidUtf8 (text));
}

void LuaProgram::wait (lua_State* L, float seconds)
{
    if (! std::isfinite (seconds))
        seconds = 0.0f;

    if (exporting)
    {
        checkMovieStarted (L);
        const auto drawFrame = [] (float step, juce::Image& frame)
        {
            updateSceneForMovie (step);
            drawSceneFrame (frame);
        };
        exportCarry = exporter->encode (drawFrame, exportCarry + seconds, [this] { return threadShouldExit(); });
        checkStop (L);

        if (exporter->hasFailed())
        {
            movieFailureReported = true;
            luaL_error (L, "%s", exporter->getError().c_str());
        }
        return;
    }

    // Steps of waitStepMs against the clock, so that long waits do not drift.
    const int steps = seconds > 0.0f ? (int) std::ceil (seconds * 1000.0f / (float) waitStepMs) : 0;
    const double startMs = juce::Time::getMillisecondCounterHiRes();

    for (int step = 1; step <= steps; ++step)
    {
        checkStop (L);
        dispatchKey (L);
        if (outputDirty)
            publishOutput();
        sleepUntil (L, startMs + step * waitStepMs);
    }
}

void LuaProgram::sleepStep (lua_State* L)
{
    if (outputDirty)
        publishOutput();
    sleepUntil (L, juce::Time::getMillisecondCounterHiRes() + waitStepMs);
}

void LuaProgram::sleepUntil (lua_State* L, double untilMs)
{
    for (;;)
    {
        checkStop (L);

        // Only the messages queued now: a flood must not keep the script here.
        for (int waiting = eventsQueued.load(); waiting > 0 && dispatchMessage (L); --waiting)
            checkStop (L);

        const double leftMs = untilMs - juce::Time::getMillisecondCounterHiRes();
        if (leftMs <= 0.0)
            return;
        // addMessage and requestStop wake this wait.
        juce::Thread::wait ((int) std::ceil (leftMs));
    }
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

//==============================================================================
void LuaProgram::enterState (lua_State* L)
{
    std::lock_guard<std::mutex> guard (hookLock);
    activeState = L;
    if (needsAttention())
        lua_sethook (L, instructionHook, LUA_MASKCOUNT, 1);
    else
        lua_sethook (L, nullptr, 0, 0);
}

void LuaProgram::updateHook (lua_State* L)
{
    // Under the lock that requestAttention takes, and after it sets its flag: a need that
    // arises meanwhile is either seen here or installs the hook afterwards.
    std::lock_guard<std::mutex> guard (hookLock);
    if (needsAttention())
        lua_sethook (L, instructionHook, LUA_MASKCOUNT, 1);
    else
        lua_sethook (L, nullptr, 0, 0);
}

bool LuaProgram::needsAttention() const
{
    return threadShouldExit() || exitRequested || outputDue || (handlerDepth == 0 && eventsQueued.load() > 0);
}

void LuaProgram::requestAttention()
{
    std::lock_guard<std::mutex> guard (hookLock);
    if (activeState != nullptr)
        lua_sethook (activeState, instructionHook, LUA_MASKCOUNT, 1);
}

void LuaProgram::instructionHook (lua_State* L, lua_Debug* event)
{
    if (event->event != LUA_HOOKCOUNT)
        return;

    auto& program = of (L);

    if (program.exitRequested)
        raiseExit (L);

    if (program.threadShouldExit())
    {
        // Level 0 is the script function that was running when the hook fired.
        luaL_where (L, 0);
        lua_pushstring (L, userInterrupt);
        lua_concat (L, 2);
        lua_error (L);
    }

    if (program.handlerDepth == 0 && ! program.dispatchKey (L))
        program.dispatchMessage (L);

    if (program.outputDue.exchange (false) && program.outputDirty)
        program.publishOutput();

    // A key handler's error asks for the end: raised at the next instruction.
    program.updateHook (L);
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
