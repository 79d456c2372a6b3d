#include "modes/RunWorker.h"

#include "core/TextConversion.h"
#include "engines/lsystem/TextTurtleGraphics.h"
#include "engines/program/LuaProgram.h"
#include "modes/LSystemRunner.h"
#include "modes/PerformRun.h"
#include "modes/ProgramRunner.h"
#include "modes/WorkerMessages.h"
#include "platform/ProcessTree.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace scrivola
{

namespace
{
using worker::Kind;

// One request for the work thread.
struct Job
{
    Kind kind = Kind::run;
    RunRequest request;
    std::string text, path;        // an export's drawn text and file
    int gifFramesPerSecond = 0;    // 0: the default
    GlyphStyle glyphs = GlyphStyle::text;
};

// How often an export's progress goes to the window.
constexpr auto progressInterval = std::chrono::milliseconds (100);

// Watches an export run on the work thread: reports its progress, and cancels it
// once the window asks.
class ReportingExportMonitor : public ExportMonitor
{
public:
    ReportingExportMonitor (MessageChannel& channelToUse, std::atomic<bool>& cancelled)
        : channel (channelToUse), cancelRequested (cancelled) {}

    void watch (LuaProgram& program) override
    {
        while (! program.waitForEnd (static_cast<int> (progressInterval.count())))
        {
            if (cancelRequested)
                program.requestStop();
            const auto frames = program.getExportedFrames();
            const auto seconds = program.getExportedSeconds();
            channel.send (worker::make (Kind::exportProgress, [&] (juce::OutputStream& out)
            {
                out.writeInt64 (frames);
                out.writeDouble (seconds);
            }));
        }
    }

    void exportEnded (bool movieWritten, const std::string& errors) override
    {
        channel.send (worker::make (Kind::exportEnded, [&] (juce::OutputStream& out)
        {
            out.writeBool (movieWritten);
            writeText (out, errors);
        }));
    }

private:
    MessageChannel& channel;
    std::atomic<bool>& cancelRequested;
};

// Runs what the window asks for, one request at a time on the work thread; stop,
// keys and scene steps are handled at once on the channel's reading thread, so
// they reach a script while it runs.
class Worker : private RunContext
{
public:
    explicit Worker (int socket)
        : channel (socket, [this] (MessageChannel::Message&& message) { receive (message); },
                   [] { killDescendants(); std::_Exit (0); }) // the window has gone: so does everything of this process
    {
        channel.send (worker::makeHello());
    }

    [[noreturn]] void work()
    {
        for (;;)
        {
            Job job;
            {
                std::unique_lock<std::mutex> guard (lock);
                jobAdded.wait (guard, [this] { return ! jobs.empty(); });
                job = std::move (jobs.front());
                jobs.pop_front();
            }

            stopRequested = false;
            switch (job.kind)
            {
                case Kind::run:           send (Kind::finished, runSafely (job.request)); break;
                case Kind::startProgram:  runProgram (job.request); break;
                case Kind::exportMovie:   exportMovie (job); break;
                case Kind::exportDrawing: exportDrawing (job); break;
                default: break;
            }

            // What a stopped Run started while it was being stopped ends with it too.
            if (stopRequested)
                killDescendants();

            // The orphans this process adopted and that have ended are reaped: no command
            // of the Run runs now, so no status is taken from a wait for one.
            while (::waitpid (-1, nullptr, WNOHANG) > 0)
            {
            }
        }
    }

private:
    void receive (const MessageChannel::Message& message)
    {
        worker::Reader reader (message);
        switch (reader.kind)
        {
            case Kind::run:
            case Kind::startProgram:
            case Kind::exportMovie:
            case Kind::exportDrawing:
            {
                Job job;
                job.kind = reader.kind;
                bool isWhole = read (reader.in, job.request);
                if (reader.kind == Kind::exportMovie)
                {
                    isWhole = isWhole && readText (reader.in, job.path);
                    job.gifFramesPerSecond = reader.in.readInt();
                }
                else if (reader.kind == Kind::exportDrawing)
                {
                    isWhole = isWhole && readText (reader.in, job.text) && readText (reader.in, job.path);
                    job.glyphs = reader.in.readInt() == static_cast<int> (GlyphStyle::outlines) ? GlyphStyle::outlines : GlyphStyle::text;
                }
                if (! isWhole)
                    std::_Exit (3); // a damaged message: the window starts another worker
                {
                    std::lock_guard<std::mutex> guard (lock);
                    jobs.push_back (std::move (job));
                }
                jobAdded.notify_one();
                break;
            }
            case Kind::stop:
            {
                // Once the script is asked to stop, the commands the Run started end, so
                // that a script waiting for one reaches its next step, where it stops.
                stopRequested = true;
                exportCancelled = true;
                {
                    std::lock_guard<std::mutex> guard (programLock);
                    program.stop();
                }
                killDescendants();
                break;
            }
            case Kind::key:
            {
                std::lock_guard<std::mutex> guard (programLock);
                program.keyPressed (reader.in.readInt());
                break;
            }
            case Kind::message:
            {
                ScriptMessage scriptMessage;
                if (read (reader.in, scriptMessage))
                {
                    std::lock_guard<std::mutex> guard (programLock);
                    program.messageReceived (std::move (scriptMessage));
                }
                break;
            }
            case Kind::tick:
            {
                const float seconds = reader.in.readFloat();
                SceneSnapshot snapshot;
                {
                    std::lock_guard<std::mutex> guard (programLock);
                    program.stepAnimation (seconds);
                    snapshot = program.takeSceneSnapshot();
                }
                channel.send (worker::make (Kind::scene, [&] (juce::OutputStream& out) { write (out, snapshot); }));
                reportDroppedMessages();
                break;
            }
            default:
                break;
        }
    }

    static RunResult runSafely (const RunRequest& request)
    {
        RunResult result;
        try
        {
            return performRun (request);
        }
        catch (const std::bad_alloc&)
        {
            result.text = "not enough memory\n";
        }
        catch (const std::exception& error)
        {
            result.text = std::string (error.what()) + "\n";
        }
        result.hasErrors = true;
        result.random = request.random;
        return result;
    }

    void runProgram (const RunRequest& request)
    {
        std::string text;
        try
        {
            LuaProgram* host = nullptr;
            {
                std::lock_guard<std::mutex> guard (programLock);
                prepareRunner (program, request);
                text = program.run (this);
                host = program.getProgram();
            }
            host->waitForEnd (-1);
        }
        catch (const std::bad_alloc&)
        {
            setErrors ("not enough memory\n");
        }
        send (Kind::programEnded, resultOf (program, std::move (text)));
    }

    void exportMovie (const Job& job)
    {
        exportCancelled = false;
        ProgramRunner exporter;
        prepareRunner (exporter, job.request);
        if (job.gifFramesPerSecond > 0)
            exporter.gifFramesPerSecond = job.gifFramesPerSecond;
        exporter.setExportMonitor (std::make_shared<ReportingExportMonitor> (channel, exportCancelled));
        try
        {
            exporter.exportTo (job.path);
        }
        catch (const std::bad_alloc&)
        {
            sendExportEnded (false, "not enough memory\n");
        }
    }

    void exportDrawing (const Job& job)
    {
        exportCancelled = false;
        LSystemRunner drawer;
        prepareRunner (drawer, job.request);
        drawer.getGraphics().shouldStop = [this] { return exportCancelled.load(); };
        auto lastReport = std::chrono::steady_clock::now();
        drawer.getGraphics().onProgress = [this, &lastReport] (double drawn)
        {
            const auto now = std::chrono::steady_clock::now();
            if (drawn < 1.0 && now - lastReport < progressInterval)
                return;
            lastReport = now;
            channel.send (worker::make (Kind::drawingProgress, [drawn] (juce::OutputStream& out) { out.writeDouble (drawn); }));
        };
        try
        {
            const auto written = drawer.writeDrawing (toWide (job.text), job.path, job.glyphs);
            sendExportEnded (written.wasOk(), written.wasOk() ? std::string() : written.getErrorMessage().toStdString() + "\n");
        }
        catch (const std::bad_alloc&)
        {
            sendExportEnded (false, "not enough memory\n");
        }
    }

    void sendExportEnded (bool written, const std::string& errors)
    {
        channel.send (worker::make (Kind::exportEnded, [&] (juce::OutputStream& out)
        {
            out.writeBool (written);
            writeText (out, errors);
        }));
    }

    // On the channel's reading thread, with every scene: a flood is reported at the
    // show window's frame rate, not once per message.
    void reportDroppedMessages()
    {
        long long dropped;
        {
            std::lock_guard<std::mutex> guard (programLock);
            dropped = program.getDroppedMessages();
        }
        if (dropped == droppedReported)
            return;
        droppedReported = dropped;
        channel.send (worker::make (Kind::messagesDropped, [dropped] (juce::OutputStream& out) { out.writeInt64 (dropped); }));
    }

    void send (Kind kind, const RunResult& result)
    {
        channel.send (worker::make (kind, [&] (juce::OutputStream& out) { write (out, result); }));
    }

    void sendText (Kind kind, const std::string& text)
    {
        channel.send (worker::make (kind, [&] (juce::OutputStream& out) { writeText (out, text); }));
    }

    // The script's reports, from its thread.
    void changeOutput (const std::string& text) override { sendText (Kind::output, text); }
    void setErrors (const std::string& text) override { sendText (Kind::errors, text); }
    void speak (std::string text) override { sendText (Kind::speak, text); }
    void changeShowSize (float width, float height) override
    {
        channel.send (worker::make (Kind::showSize, [&] (juce::OutputStream& out)
        {
            out.writeFloat (width);
            out.writeFloat (height);
        }));
    }

    std::mutex programLock; // the runner's fields, between the work thread and stop or keys
    ProgramRunner program;
    long long droppedReported = 0; // on the channel's reading thread

    std::mutex lock;
    std::condition_variable jobAdded;
    std::deque<Job> jobs;
    std::atomic<bool> exportCancelled { false };
    std::atomic<bool> stopRequested { false };

    MessageChannel channel; // last: its threads call the members above
};
} // namespace

void serveAsWorker (int socket, std::size_t memoryLimitBytes)
{
    limitOwnMemory (memoryLimitBytes);

    // This process stays as the keeper of the Run's processes; the worker goes on in
    // a child, which adopts the orphans of what it starts, so that Stop reaches them.
    keepChildTree (socket);
    adoptOrphans();

    // No command a script starts inherits the channel, nor anything the window left open.
    ::fcntl (socket, F_SETFD, FD_CLOEXEC);
    if (socket > 3)
        ::close_range (3, static_cast<unsigned> (socket) - 1, 0);
    ::close_range (static_cast<unsigned> (socket) + 1, ~0u, 0);
    endWithKeeper();
    auto* worker = new Worker (socket); // lives until the process ends
    worker->work();
}

void serveAsWorkerIfAsked (int argc, const char* const* argv)
{
    if (argc != 4 || std::strcmp (argv[1], WorkerProcess::commandLineFlag) != 0)
        return;

    const int socket = std::atoi (argv[2]);
    const auto limit = std::strtoull (argv[3], nullptr, 10);
    serveAsWorker (socket, static_cast<std::size_t> (limit));
}

} // namespace scrivola
