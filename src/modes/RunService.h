// The window's side of its worker process: every Run of the Markov, L-System,
// Grammar and Program modes goes to a worker, so that a Run that never ends,
// eats all memory or crashes costs the window nothing. The worker is kept
// between Runs and replaced after it ends. No call waits on the worker.
// Covered by tests/modes/RunServiceTest.cpp.
#pragma once

#include "core/RunRequest.h"
#include "core/Runner.h"
#include "core/ScriptMessage.h"
#include "engines/program/Scene.h"
#include "platform/VectorDrawing.h"
#include "platform/WorkerProcess.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace scrivola
{

class RunService
{
public:
    /** How long a worker asked to stop may take before it is killed with everything it started. */
    static constexpr int stopGraceMs = 1000;

    /** The default memory limit of a worker: what one Run may use in all. */
    static constexpr std::size_t defaultMemoryLimit = std::size_t (2) << 30;

    /** The first words of the error line of a Run whose worker ended without a result. */
    static constexpr const char* unexpectedEnd = "the Run ended unexpectedly: ";

    /** Workers are the given program (Scrivola's own) started as a worker; one is started at once. */
    RunService (juce::File workerProgram, std::size_t memoryLimitBytes = defaultMemoryLimit);

    /** Kills every worker. */
    ~RunService();

    /** Runs the request (any mode but Program) in the worker and returns its result,
        waiting on the calling thread, which must not be the message thread. A worker
        that ends without a result gives an error result naming how it ended; a Run
        that stop() ended gives an empty result with the status line "Stopped". */
    RunResult perform (const RunRequest& request);

    /** What a running program reports; called on the service's threads. */
    struct ProgramListener
    {
        virtual ~ProgramListener() = default;
        virtual void sceneChanged (std::shared_ptr<const SceneSnapshot> scene) = 0;

        /** The script ended; unexpected is empty, or how its worker ended without it
            (after a stop: "Stopped"). */
        virtual void programEnded (const std::string& unexpected) = 0;

        /** The running script's message queue has dropped this many messages in all. */
        virtual void messagesDropped (long long /*total*/) {}
    };

    /** Starts a script in the worker; it reports through the context (output, errors,
        show sizes, speech) and the listener, both of which must outlive the script or
        this service. */
    void startProgram (const RunRequest& request, RunContext& context, ProgramListener& listener);

    /** What an export reports; called on the service's threads. */
    struct ExportReports
    {
        std::function<void (long long frames, double seconds)> progress; // a movie's or GIF's, now and then
        std::function<void (bool written, const std::string& errors)> ended;
        std::function<void (double drawn)> drawingProgress;              // a drawing's: the part of its glyphs drawn
    };

    /** Writes a movie (or a GIF, when the path ends in .gif) of the request's script in
        the worker; gifFramesPerSecond applies to GIFs. stop() cancels it. */
    void exportMovie (const RunRequest& request, const std::string& path, int gifFramesPerSecond, ExportReports reports);

    /** Writes the turtle drawing of text with the request's rules, angle, deviation and
        seed in the worker: PNG, SVG or PDF as the path's extension says. */
    void exportDrawing (const RunRequest& request, const std::string& text, const std::string& path,
                        GlyphStyle glyphs, ExportReports reports);

    /** True from startProgram until the script has ended. */
    bool isProgramRunning() const;

    /** Asks the work in progress to end; a worker still working after stopGraceMs is
        killed. Returns at once. */
    void stop();

    /** A key for the running script's key handlers. */
    void sendKey (int keyCode);

    /** A message for the running script's message handler. */
    void sendMessage (const ScriptMessage& message);

    /** Ages the scene of the last script by the given seconds; the listener then hears the new scene. */
    void stepScene (float seconds);

    /** Changes the memory limit of the workers that take the next Runs. */
    void setMemoryLimit (std::size_t bytes);

    /** The process number of the current worker, or -1; for tests. */
    int getWorkerProcessId() const;

private:
    struct Session;

    std::shared_ptr<Session> startSession();
    std::shared_ptr<Session> readySession();
    void startExport (const MessageChannel::Message& message, ExportReports reports);
    void retire (std::shared_ptr<Session> session);
    void watchRetired();

    juce::File program;
    std::size_t memoryLimit;

    mutable std::mutex lock;
    std::shared_ptr<Session> current;                // the worker that takes the next Run
    std::vector<std::shared_ptr<Session>> retired;   // stopped workers, killed when their time is up
    std::condition_variable retiredChanged;
    bool isShuttingDown = false;
    std::thread retiredWatcher;

    JUCE_DECLARE_NON_COPYABLE (RunService)
};

} // namespace scrivola
