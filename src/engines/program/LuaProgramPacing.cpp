// What the script functions ask of the Lua host besides printing: the show window's
// size, speech, and waiting, in real time or in the movie's time during an export.
// Covered by tests/engines/program/ScriptFunctionsTest.cpp and
// tests/modes/ExportTest.cpp.
#include "engines/program/LuaProgram.h"

#include "core/TextConversion.h"

#include <lauxlib.h>

#include <cmath>

namespace scrivola
{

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
        const auto drawFrame = [this] (float step, juce::Image& frame)
        {
            scene->updateForMovie (step);
            scene->drawFrame (frame);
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

} // namespace scrivola
