// How the host gets the running script's attention: the instruction hook, installed
// only while something needs the script, and the output watcher, which asks for it
// once printed text is due. Covered by tests/engines/program/LuaProgramTest.cpp.
#include "engines/program/LuaProgram.h"

#include <lauxlib.h>

namespace scrivola
{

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

} // namespace scrivola
