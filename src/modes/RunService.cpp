#include "modes/RunService.h"

#include "modes/WorkerMessages.h"

#include <chrono>

namespace scrivola
{

using worker::Kind;
using Clock = std::chrono::steady_clock;

//==============================================================================
// One worker process and the work it has in hand. Its channel's threads call
// received() and ended(); they hold no reference to the session, which owns them.
struct RunService::Session
{
    enum class Work { none, run, program, exporting };

    Session (const juce::File& program, std::size_t limit) : memoryLimit (limit)
    {
        std::lock_guard<std::mutex> guard (lock);
        process = std::make_unique<WorkerProcess> (program, memoryLimit,
                                                   [this] (MessageChannel::Message&& message) { received (message); },
                                                   [this] { ended(); });
        worker = process.get();
        if (! process->isRunning())
        {
            hasEnded = true;
            exitDescription = "Scrivola could not start a worker process";
        }
    }

    ~Session()
    {
        process.reset(); // kills the worker and joins the channel's threads first
    }

    bool send (const MessageChannel::Message& message) { return process->send (message); }

    bool isIdle() const { return ! hasEnded && work == Work::none; }

    // Every message must be whole and what the work in hand expects; anything else is
    // a damaged worker, killed at once, and the work in hand ends with an error.
    void received (const MessageChannel::Message& message)
    {
        auto report = worker::readReport (message);
        std::unique_lock<std::mutex> guard (lock);
        if (! report.has_value())
            return damaged (guard);
        if (! greeted && report->kind != Kind::hello)
            return damaged (guard);

        switch (report->kind)
        {
            case Kind::hello:
                if (greeted)
                    return damaged (guard);
                greeted = true;
                break;
            case Kind::finished:
                if (work != Work::run)
                    return damaged (guard);
                result = std::move (report->result);
                work = Work::none;
                guard.unlock();
                changed.notify_all();
                break;
            case Kind::programEnded:
            {
                if (work != Work::program)
                    return damaged (guard);
                work = Work::none;
                auto* toTell = listener;
                guard.unlock();
                changed.notify_all();
                if (toTell != nullptr)
                    toTell->programEnded ({});
                break;
            }
            case Kind::messagesDropped:
            case Kind::scene:
            {
                auto* toTell = listener;
                if (toTell == nullptr)
                    return damaged (guard); // no script has run: there is no scene
                guard.unlock();
                if (report->kind == Kind::scene)
                    toTell->sceneChanged (std::move (report->scene));
                else
                    toTell->messagesDropped (report->count);
                break;
            }
            case Kind::output:
            case Kind::errors:
            case Kind::speak:
            case Kind::showSize:
            {
                if (work != Work::program)
                    return damaged (guard);
                auto* toTell = context;
                guard.unlock();
                if (toTell == nullptr)
                    break;
                if (report->kind == Kind::output)
                    toTell->changeOutput (report->text);
                else if (report->kind == Kind::errors)
                    toTell->setErrors (report->text);
                else if (report->kind == Kind::speak)
                    toTell->speak (std::move (report->text));
                else
                    toTell->changeShowSize (report->width, report->height);
                break;
            }
            case Kind::exportProgress:
            case Kind::drawingProgress:
            {
                if (work != Work::exporting)
                    return damaged (guard);
                auto progress = exportReports.progress;
                auto drawingProgress = exportReports.drawingProgress;
                guard.unlock();
                if (report->kind == Kind::exportProgress && progress != nullptr)
                    progress (report->count, report->amount);
                if (report->kind == Kind::drawingProgress && drawingProgress != nullptr)
                    drawingProgress (report->amount);
                break;
            }
            case Kind::exportEnded:
            {
                if (work != Work::exporting)
                    return damaged (guard);
                auto ended = std::move (exportReports.ended);
                exportReports = {};
                work = Work::none;
                guard.unlock();
                changed.notify_all();
                if (ended != nullptr)
                    ended (report->written, report->text);
                break;
            }
            default:
                return damaged (guard);
        }
    }

    // Ends a worker that sent what it should not have: the end of its channel then
    // reports the work in hand as ended unexpectedly, for the reason given.
    void damaged (std::unique_lock<std::mutex>& guard)
    {
        if (damage.empty())
            damage = "a damaged or unexpected message from the worker";
        guard.unlock();
        worker->kill();
    }

    void ended()
    {
        // The channel's threads start before the constructor has set worker; its lock
        // makes them wait for it.
        WorkerProcess* exited = nullptr;
        {
            std::lock_guard<std::mutex> guard (lock);
            exited = worker;
        }
        // A channel that ends while the worker lives (a frame beyond the bound, say) ends the worker.
        exited->kill();
        const auto description = exited->waitForExit();

        std::unique_lock<std::mutex> guard (lock);
        hasEnded = true;
        exitDescription = damage.empty() ? description : damage;
        const bool programWasRunning = work == Work::program;
        auto* toTell = listener;
        auto exportEnded = std::move (exportReports.ended);
        exportReports = {};
        guard.unlock();
        changed.notify_all();

        const auto how = stopRequested ? std::string ("Stopped") : unexpectedEnd + exitDescription;
        if (programWasRunning && toTell != nullptr)
            toTell->programEnded (how);
        if (exportEnded != nullptr)
            exportEnded (false, how + "\n");
    }

    const std::size_t memoryLimit; // the worker's
    mutable std::mutex lock;
    std::condition_variable changed;
    Work work = Work::none;
    std::optional<RunResult> result; // of the Run in hand, once it has come
    bool hasEnded = false;
    std::string exitDescription;
    bool stopRequested = false;
    bool greeted = false;  // the worker's hello has come
    std::string damage;    // why the worker was killed for what it sent, if it was
    Clock::time_point killAt = Clock::time_point::max();

    ExportReports exportReports;       // of the export in hand
    RunContext* context = nullptr;     // of the script in hand (not owned)
    ProgramListener* listener = nullptr; // of the last script, which owns the scene (not owned)

    std::unique_ptr<WorkerProcess> process; // last: its threads use everything above
    WorkerProcess* worker = nullptr;        // the same, for those threads while process is being reset
};

//==============================================================================
RunService::RunService (juce::File workerProgram, std::size_t memoryLimitBytes)
    : program (std::move (workerProgram)), memoryLimit (memoryLimitBytes)
{
    current = startSession();
    retiredWatcher = std::thread ([this] { watchRetired(); });
}

RunService::~RunService()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        isShuttingDown = true;
    }
    retiredChanged.notify_all();
    retiredWatcher.join();

    // A Run still waiting on another thread holds its session: its worker is killed
    // here, so that the wait ends. Whoever listened hears nothing more.
    std::lock_guard<std::mutex> guard (lock);
    if (current != nullptr)
        retired.push_back (current);
    for (auto& session : retired)
    {
        {
            std::lock_guard<std::mutex> sessionGuard (session->lock);
            session->context = nullptr;
            session->listener = nullptr;
            session->exportReports = {};
        }
        session->process->kill();
    }
}

std::shared_ptr<RunService::Session> RunService::startSession()
{
    return std::make_shared<Session> (program, memoryLimit);
}

std::shared_ptr<RunService::Session> RunService::readySession()
{
    std::lock_guard<std::mutex> guard (lock);
    if (current != nullptr)
    {
        std::unique_lock<std::mutex> sessionGuard (current->lock);
        if (current->isIdle() && current->memoryLimit == memoryLimit)
        {
            // A stop asked of its last work is over: the next work ends on its own terms.
            current->stopRequested = false;
            current->killAt = Clock::time_point::max();
            return current;
        }
        if (current->isIdle())
        {
            // Started under another limit: a new worker takes over.
            sessionGuard.unlock();
            current->process->kill();
            current = startSession();
            return current;
        }

        // Still busy with earlier work (or gone): it is stopped, and a new worker takes over.
        if (! current->hasEnded)
        {
            current->stopRequested = true;
            current->killAt = std::min (current->killAt, Clock::now() + std::chrono::milliseconds (stopGraceMs));
            sessionGuard.unlock();
            current->send (worker::make (Kind::stop));
            retired.push_back (current);
            retiredChanged.notify_all();
        }
    }
    current = startSession();
    return current;
}

RunResult RunService::perform (const RunRequest& request)
{
    const auto session = readySession();
    std::unique_lock<std::mutex> guard (session->lock);
    session->work = Session::Work::run;
    session->result.reset();
    guard.unlock();

    session->send (worker::make (Kind::run, [&] (juce::OutputStream& out) { write (out, request); }));

    guard.lock();
    session->changed.wait (guard, [&] { return session->result.has_value() || session->hasEnded; });

    if (session->result.has_value())
        return std::move (*session->result);

    RunResult failed;
    failed.random = request.random;
    if (session->stopRequested)
    {
        failed.statusLine = "Stopped";
    }
    else
    {
        failed.hasErrors = true;
        failed.text = std::string (unexpectedEnd) + session->exitDescription + "\n";
    }
    return failed;
}

void RunService::startProgram (const RunRequest& request, RunContext& context, ProgramListener& listener)
{
    const auto session = readySession();
    {
        std::lock_guard<std::mutex> guard (session->lock);
        session->work = Session::Work::program;
        session->context = &context;
        session->listener = &listener;
    }
    session->send (worker::make (Kind::startProgram, [&] (juce::OutputStream& out) { write (out, request); }));
}

void RunService::exportMovie (const RunRequest& request, const std::string& path, int gifFramesPerSecond, ExportReports reports)
{
    startExport (worker::make (Kind::exportMovie, [&] (juce::OutputStream& out)
    {
        write (out, request);
        writeText (out, path);
        out.writeInt (gifFramesPerSecond);
    }), std::move (reports));
}

void RunService::exportDrawing (const RunRequest& request, const std::string& text, const std::string& path,
                                GlyphStyle glyphs, ExportReports reports)
{
    startExport (worker::make (Kind::exportDrawing, [&] (juce::OutputStream& out)
    {
        write (out, request);
        writeText (out, text);
        writeText (out, path);
        out.writeInt (static_cast<int> (glyphs));
    }), std::move (reports));
}

void RunService::startExport (const MessageChannel::Message& message, ExportReports reports)
{
    const auto session = readySession();
    {
        std::lock_guard<std::mutex> guard (session->lock);
        session->work = Session::Work::exporting;
        session->exportReports = std::move (reports);
    }
    session->send (message);
}

bool RunService::isProgramRunning() const
{
    std::lock_guard<std::mutex> guard (lock);
    if (current == nullptr)
        return false;
    std::lock_guard<std::mutex> sessionGuard (current->lock);
    return ! current->hasEnded && current->work == Session::Work::program;
}

void RunService::stop()
{
    std::lock_guard<std::mutex> guard (lock);
    if (current == nullptr)
        return;

    {
        std::lock_guard<std::mutex> sessionGuard (current->lock);
        if (current->hasEnded || current->work == Session::Work::none)
            return;
        current->stopRequested = true;
        current->killAt = Clock::now() + std::chrono::milliseconds (stopGraceMs);
    }
    current->send (worker::make (Kind::stop));

    // Watched until its work ends; it stays the current worker, with its scene, when
    // that happens in time.
    retired.push_back (current);
    retiredChanged.notify_all();
}

void RunService::sendKey (int keyCode)
{
    std::lock_guard<std::mutex> guard (lock);
    if (current != nullptr)
        current->send (worker::make (Kind::key, [&] (juce::OutputStream& out) { out.writeInt (keyCode); }));
}

void RunService::sendMessage (const ScriptMessage& message)
{
    std::lock_guard<std::mutex> guard (lock);
    if (current != nullptr)
        current->send (worker::make (Kind::message, [&] (juce::OutputStream& out) { write (out, message); }));
}

void RunService::stepScene (float seconds)
{
    std::lock_guard<std::mutex> guard (lock);
    if (current == nullptr)
        return;
    {
        std::lock_guard<std::mutex> sessionGuard (current->lock);
        if (current->listener == nullptr || current->hasEnded)
            return;
    }
    current->send (worker::make (Kind::tick, [&] (juce::OutputStream& out) { out.writeFloat (seconds); }));
}

void RunService::setMemoryLimit (std::size_t bytes)
{
    std::lock_guard<std::mutex> guard (lock);
    memoryLimit = bytes;
}

int RunService::getWorkerProcessId() const
{
    std::lock_guard<std::mutex> guard (lock);
    return current != nullptr ? current->process->getProcessId() : -1;
}

void RunService::watchRetired()
{
    std::unique_lock<std::mutex> guard (lock);
    while (! isShuttingDown)
    {
        auto nextDeadline = Clock::time_point::max();
        std::vector<std::shared_ptr<Session>> finished;

        for (auto it = retired.begin(); it != retired.end();)
        {
            auto& session = *it;
            std::unique_lock<std::mutex> sessionGuard (session->lock);
            const bool workEnded = session->hasEnded || session->work == Session::Work::none;
            if (! workEnded && Clock::now() >= session->killAt)
            {
                sessionGuard.unlock();
                session->process->kill(); // its channel then reports the end
                ++it;
                continue;
            }
            if (! workEnded)
            {
                nextDeadline = std::min (nextDeadline, session->killAt);
                ++it;
                continue;
            }
            sessionGuard.unlock();
            if (session != current || session->hasEnded)
            {
                if (session == current)
                    current = nullptr;
                finished.push_back (std::move (session));
            }
            it = retired.erase (it);
        }

        if (! finished.empty())
        {
            // Destroyed without the service's lock: that joins their channels' threads.
            guard.unlock();
            finished.clear();
            guard.lock();
            continue;
        }

        // Ends of work are not signalled here, so look again at least every few milliseconds.
        const auto wake = std::min (nextDeadline, Clock::now() + std::chrono::milliseconds (20));
        if (retired.empty())
            retiredChanged.wait (guard);
        else
            retiredChanged.wait_until (guard, wake);
    }
}

} // namespace scrivola
