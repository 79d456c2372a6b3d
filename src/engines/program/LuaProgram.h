// The Lua host of the program mode: runs a script on a worker thread of its
// own, with Lua's standard libraries and the script functions, and either
// reports through a run context or writes a movie of the scene.
// Covered by tests/engines/program/LuaProgramTest.cpp and
// tests/engines/program/ScriptFunctionsTest.cpp.
#pragma once

#include "core/RandomSequence.h"
#include "core/Runner.h"
#include "core/ScriptMessage.h"
#include "engines/grammar/Grammar.h"
#include "engines/grammar/Tracery.h"
#include "engines/program/Scene.h"
#include "platform/VideoExporter.h"

#include <juce_core/juce_core.h>

#include <lauxlib.h>
#include <lua.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace scrivola
{

class LuaProgram;

/** Waits on the caller's thread while an export run works: the app shows a modal
    window with Cancel, the command line prints progress. */
class ExportMonitor
{
public:
    virtual ~ExportMonitor() = default;

    /** Called once the export run has started. Returns when the run has ended, or
        after asking it to stop with LuaProgram::requestStop(). */
    virtual void watch (LuaProgram& program) = 0;

    /** Called when the run has ended. movieWritten is false when no complete movie
        was written; errors holds the run's error lines. */
    virtual void exportEnded (bool movieWritten, const std::string& errors) = 0;
};

/** The settings that every text node created afterwards copies. */
struct DrawingSettings
{
    SceneColour textColour { 0.0f, 0.0f, 0.0f, 1.0f };
    SceneColour backgroundColour { 1.0f, 1.0f, 1.0f, 1.0f };
    float textSize = 30.0f;
    float positionX = 0.0f, positionY = 0.0f; // -1..1 across the drawing area, 0 the centre
    float rotation = 0.0f;                    // degrees
    TextAlignment alignment = TextAlignment::center;
};

class LuaProgram : private juce::Thread
{
public:
    // Time-outs for stopping the worker: a second Run waits this long for the script to end.
    static constexpr int runStopTimeoutMs = 11000;

    // A script may hold at most this much memory, so that a runaway script ends with
    // "not enough memory" instead of starving the machine.
    static constexpr size_t scriptMemoryLimit = size_t (1) << 30;

    // The error of a script that was asked to stop.
    static constexpr const char* userInterrupt = "User interrupt";

    // What print collects in one run; beyond it print fails, so a printing loop cannot
    // flood the results pane.
    static constexpr size_t maxOutputBytes = size_t (4) << 20;

    // Printed text reaches the run context at most this often; text printed in between
    // follows within this time, even while the script computes.
    static constexpr juce::uint32 outputIntervalMs = 50;

    // The largest show window a script may ask for with screen; window systems refuse
    // larger ones.
    static constexpr float maxShowSide = 16384.0f;

    // Waiting, waiting for keys and forever sleep in steps of this length, noticing keys
    // and stop requests between steps.
    static constexpr int waitStepMs = 10;

    // Messages waiting for the script's message handler; beyond this the oldest are
    // dropped, so that a flood of messages cannot hold the script back for long.
    static constexpr size_t maxQueuedMessages = 1000;

    LuaProgram();

    /** The tags that an export writes into its movie (its making). */
    VideoExporter::Tags movieTags;

    /** The frame rate of an export to a GIF; movies keep their own. */
    int gifFramesPerSecond = VideoExporter::defaultGifFramesPerSecond;
    ~LuaProgram() override;

    //==============================================================================
    // Message thread

    /** The scene the script shows: what the show window and movie frames draw. Shared,
        as a draw function that keeps it may outlive the host. */
    const std::shared_ptr<Scene>& getScene() const { return scene; }

    /** Starts a run of code that reports through the context; or, while a run is still
        going, stops it (waiting up to runStopTimeoutMs) and starts nothing. Forgets the
        previous run's output, errors and keys, and its scene unless keepScene is set.
        Returns the output so far: empty. */
    std::string start (RunContext* context, bool keepScene = false);

    /** Runs code once more in export mode, writing a movie of the scene to path, and
        returns when the run has ended; the monitor watches it meanwhile. While a run is
        still going, stops it instead and exports nothing. */
    void startExport (const std::string& path, ExportMonitor& monitor);

    /** Queues a key code for the script's key handlers. */
    void addKey (int keyCode);

    //==============================================================================
    // Any thread

    /** Queues a message for the script's message handler; when maxQueuedMessages
        wait already, the oldest is dropped. */
    void addMessage (ScriptMessage message);

    /** Messages dropped from the queue in the current run. */
    long long getDroppedMessages() const { return messagesDropped.load(); }

    /** Asks the running script to end; it ends with the error "User interrupt". */
    void requestStop();

    bool isWorking() const { return isThreadRunning(); }

    /** Whether the script is asked to end: a stop request, os.exit, or an error in a key
        handler. */
    bool isStopRequested() const { return threadShouldExit() || exitRequested; }

    /** Asks the script to end and waits up to the time-out; false when it still runs. A
        program that still runs afterwards reports nothing more to its context. */
    bool stopAndWait (int timeoutMs);

    /** Waits until the worker has ended; false when it still runs after the time-out
        (-1 waits without limit). */
    bool waitForEnd (int timeoutMs) const;

    /** Waits until the script itself has ended (an export's movie may still be being
        finished); true when it has, or when nothing runs. */
    bool waitForScriptEnd (int timeoutMs) const { return scriptEnding.wait (timeoutMs); }

    int getErrorCount() const { return errorCount.load(); }
    std::string getErrors() const;

    /** Frames written by the export run so far. */
    long long getExportedFrames() const;

    /** The time those frames show, in seconds. */
    double getExportedSeconds() const;

    /** The script text, UTF-8; read by the next start or startExport. */
    std::string code;

    //==============================================================================
    // The worker: used by the script functions

    /** The host that runs the given Lua state. */
    static LuaProgram& of (lua_State* L);

    DrawingSettings settings;

    /** The draws that the next run starts from; read by start and startExport. */
    RandomSequence nextDraws;

    /** The draws of randomPosition, randomRotation and grammar in the run under way. */
    RandomSequence random;

    /** The grammar that the script's grammar(code) parsed last, restarted when it is
        called again with the same code, so that a loop parses its code once. */
    struct KeptGrammar
    {
        std::wstring code;
        std::unique_ptr<Grammar> grammar;
        bool reusable = false; // false after parse errors: such code is parsed on every call, echoing its errors
        std::unique_ptr<TraceryGrammar> tracery; // instead of grammar when the code is a Tracery grammar
    };
    KeptGrammar keptGrammar;

    bool isExporting() const { return exporting; }

    /** In an export run before screen: raises "Export must be started first with 'screen'". */
    void checkMovieStarted (lua_State* L) const;

    /** Raises "User interrupt" once a stop has been requested, or ends the script once
        os.exit was called. */
    void checkStop (lua_State* L) const;

    /** os.exit: ends the script, never the program. Status 0 ends it as its last line
        would; any other status is reported as an error. Does not return. */
    [[noreturn]] void exitScript (lua_State* L, int status);

    /** Ends the script with the error message, reported at once; from then on every
        instruction ends it again, so that no pcall can keep it going. For what a script
        cannot recover from, such as memory running out outside its own heap. Does not return. */
    [[noreturn]] void failScript (lua_State* L, const std::string& message);

    /** Adds a line to the output and passes it on to the run context. */
    void print (lua_State* L, const std::string& line);

    /** Passes printed text that still waits on to the run context now: called before the
        script writes to standard output or standard error itself, so that a terminal
        shows both in the script's order. */
    void passOnOutput();

    /** Normal run: asks for a show window of that size. Export run: starts the movie. */
    void screen (lua_State* L, float width, float height);

    /** Normal run: speaks through the run context. Export run: speaks into the movie. */
    void speak (const std::string& text);

    /** Waits in script time: real time in steps, dispatching keys, or movie frames. */
    void wait (lua_State* L, float seconds);

    /** Waits one step, or less when a stop is requested; messages that arrive
        meanwhile go to their handler at once. */
    void sleepStep (lua_State* L);

    /** Takes one queued key and runs its handler; false when no key was queued. An error
        in the handler is reported as a script error and ends the script, as an error
        anywhere else would; no pcall of the interrupted code catches it. */
    bool dispatchKey (lua_State* L);

    /** Takes one queued message and runs the message handler with it; false when no
        message was queued. Errors as in dispatchKey. */
    bool dispatchMessage (lua_State* L);

    /** Makes the function on top of the stack the handler of the key code, and pops it. */
    void setKeyHandler (lua_State* L, int keyCode);

    /** Makes the function on top of the stack the handler of every message, and pops it. */
    void setMessageHandler (lua_State* L);

    /** Tells the host which Lua state runs script code from now on (a coroutine being
        resumed, or the state it returns to), so that stop requests and keys reach it.
        Every resume of script code goes through here: the host's coroutine.resume and
        coroutine.wrap, and the key handlers. */
    void enterState (lua_State* L);

private:
    void run() override;
    void runScript (lua_State* L);
    void prepareRun (RunContext* newContext, bool exportRun, bool keepScene = false);
    void reset (bool keepScene);
    void finishMovie();
    void sleepUntil (lua_State* L, double untilMs);
    void runHandler (lua_State* L, int reference, const ScriptMessage* message);
    void addError (const std::string& message);
    void publishOutput();
    bool isPublishDue() const;
    bool stopWorker (int timeoutMs);

    // The instruction hook is installed only while something needs the script: a stop
    // request, os.exit, a queued key, or printed text due to be passed on. In between
    // scripts run with no hook, at the speed of plain Lua. The thread that learns of the
    // need installs the hook on the active state (lua_sethook may be called from any
    // thread, as Lua's own interpreter does for Ctrl+C); the hook runs at every
    // instruction until the need is met, then takes itself away.
    static void instructionHook (lua_State* L, lua_Debug* event);
    void updateHook (lua_State* L);
    void requestAttention();
    bool needsAttention() const;

    // The output watcher: a thread of the run that sleeps while printed text waits and
    // asks for the hook once the text is due, so that a script that prints and then
    // computes passes its text on without running under the hook meanwhile. Started at
    // the first text that waits; ended with the run.
    void watchOutput();
    void noteWaitingOutput();
    void endOutputWatcher();
    [[noreturn]] static void raiseExit (lua_State* L);
    static void* allocate (void* ud, void* block, size_t oldSize, size_t newSize);

    // Signalled when the worker is about to end, so that a wait for the end sleeps until
    // then instead of looking every few milliseconds, as Thread::waitForThreadToExit does.
    juce::WaitableEvent workerEnding { true };
    juce::WaitableEvent scriptEnding { true }; // signalled once the script has ended, before its movie is finished

    const std::shared_ptr<Scene> scene = std::make_shared<Scene>();

    RunContext* context = nullptr; // not owned; null in an export run
    std::atomic<bool> abandoned { false }; // the owner stopped waiting; context may be gone
    std::string runCode;           // the code of the current run

    std::atomic<int> errorCount { 0 };
    mutable std::mutex errorsLock;
    std::string errors;

    std::string output;
    bool outputDirty = false;
    juce::uint32 lastPublishMs = 0;

    std::thread outputWatcher;
    std::mutex watcherLock;
    std::condition_variable watcherWakeUp;
    bool outputWaiting = false;   // under watcherLock: printed text waits for its time
    bool watcherShouldEnd = false; // under watcherLock
    std::chrono::steady_clock::time_point outputDueAt; // under watcherLock
    std::atomic<bool> outputDue { false }; // the watcher asks for the text to be passed on

    bool exporting = false;
    bool screenCalled = false;
    bool movieFailureReported = false;
    std::shared_ptr<VideoExporter> exporter;
    std::string exportPath;
    float exportCarry = 0.0f;

    std::mutex keyLock;
    std::deque<int> keyQueue;
    std::deque<ScriptMessage> messageQueue; // under keyLock
    std::atomic<int> eventsQueued { 0 };    // keys and messages
    std::atomic<long long> messagesDropped { 0 };
    std::map<int, int> keyHandlers; // key code -> reference in the Lua registry
    int messageHandler = LUA_NOREF; // reference in the Lua registry
    int handlerDepth = 0;           // key and message handlers running now

    std::mutex hookLock;
    lua_State* activeState = nullptr; // the state running script code, under hookLock

    size_t memoryInUse = 0;

    // The script is to end without a further error line: os.exit was called, or a key
    // handler's error has been reported.
    std::atomic<bool> exitRequested { false };
    int exitStatus = 0;

    JUCE_DECLARE_NON_COPYABLE (LuaProgram)
};

/** Lua's message for code that does not compile, as a run would report it; empty when
    it compiles. Nothing of the code runs. */
std::string findCompileError (const std::string& code);

} // namespace scrivola
