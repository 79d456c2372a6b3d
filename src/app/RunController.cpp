// GCC 12 takes the iterator that juce::ListenerList::call keeps while it calls for
// a dangling pointer; it is removed before call returns. Set before the toolkit's
// headers, where the warning is placed.
#pragma GCC diagnostic ignored "-Wdangling-pointer"

#include "app/RunController.h"

#include "engines/program/LuaProgram.h"
#include "modes/PerformRun.h"

#include <algorithm>
#include <cctype>

namespace
{
    // The script error of a program stopped by Stop or for a restart.
    const std::string userInterruptMessage = "User interrupt";

    // A Run that ends within this time is handed back at once; a longer one goes on
    // in the background while the window answers, shows that it works and can be stopped.
    constexpr int inPlaceRunMs = 30;

    // How long closing waits for a Run still working on a thread: one whose worker was
    // stopped ends within the service's grace, a text command on ten million characters
    // in a few seconds.
    constexpr int jobEndTimeoutMs = 10000;

    bool endsWithInterrupt (std::string text)
    {
        while (! text.empty() && std::isspace (static_cast<unsigned char> (text.back())))
            text.pop_back();
        return text.size() >= userInterruptMessage.size()
            && text.compare (text.size() - userInterruptMessage.size(), std::string::npos, userInterruptMessage) == 0;
    }
}

// What the worker reports about the running program, on the service's threads: each
// report goes to the controller on the message thread, unless the controller is gone.
// The service holds it by reference, so it lives as long as the service does.
class RunController::Reports : public scrivola::RunContext, public scrivola::RunService::ProgramListener
{
public:
    /** Reports go to this controller from now on; set before any program starts. */
    void reportTo (RunController& owner) { controller = &owner; }

    void changeOutput (const std::string& text) override { post ([text] (RunController& c) { c.programOutput (text); }); }
    void setErrors (const std::string& text) override { post ([text] (RunController& c) { c.programErrors (text); }); }

    void changeShowSize (float width, float height) override
    {
        post ([width, height] (RunController& c)
        {
            c.listeners.call ([&] (Listener& l) { l.showSizeRequested (static_cast<int> (width), static_cast<int> (height)); });
        });
    }

    void speak (std::string text) override
    {
        post ([text = std::move (text)] (RunController& c) { c.listeners.call ([&] (Listener& l) { l.speechRequested (text); }); });
    }

    void sceneChanged (std::shared_ptr<const scrivola::SceneSnapshot> scene) override
    {
        post ([scene = std::move (scene)] (RunController& c) { c.setSceneAndTell (scene); });
    }

    void programEnded (const std::string& unexpected) override
    {
        post ([unexpected] (RunController& c) { c.programEnded (unexpected); });
    }

    void messagesDropped (long long total) override
    {
        post ([total] (RunController& c) { c.listeners.call ([&] (Listener& l) { l.messagesDropped (total); }); });
    }

private:
    void post (std::function<void (RunController&)> report)
    {
        juce::MessageManager::callAsync ([target = controller, report = std::move (report)]
        {
            if (auto* c = target.get())
                report (*c);
        });
    }

    juce::WeakReference<RunController> controller; // read on the message thread only
};

//==============================================================================
// The service and what it reports to, in one piece: whoever keeps the service (a job,
// the show window) keeps its reports too. The reports go last.
struct RunController::Worker
{
    Worker (juce::File program, std::size_t memoryLimit) : service (std::move (program), memoryLimit) {}

    Reports reports;
    scrivola::RunService service;
};

RunController::RunController (juce::File workerProgram, std::size_t memoryLimitBytes)
    : worker (std::make_shared<Worker> (std::move (workerProgram), memoryLimitBytes)),
      service (worker, &worker->service)
{
    worker->reports.reportTo (*this);
}

RunController::~RunController()
{
    stopTimer();
    masterReference.clear(); // reports that arrive from now on find no controller
    service->stop();

    // A stopped worker ends within the service's grace, and its job with it. A job that
    // outlasts the wait keeps the service (and through it nothing of this controller).
    for (auto& job : unfinishedJobs)
        job->waitFor (jobEndTimeoutMs);
}

void RunController::changed()
{
    listeners.call ([] (Listener& l) { l.runStateChanged(); });
}

//==============================================================================
void RunController::run (scrivola::RunRequest request, std::shared_ptr<const std::wstring> text,
                         juce::Range<int> selection, Finished whenDone)
{
    if (pendingJob != nullptr)
        return;

    // The text commands are bounded in time and memory: they run in this process.
    RunJob::Perform perform = performer;
    if (perform == nullptr && request.mode == scrivola::Mode::methods)
        perform = [] (const scrivola::RunRequest& r) { return scrivola::performRun (r); };
    else if (perform == nullptr)
        perform = [worker = service] (const scrivola::RunRequest& r) { return worker->perform (r); };

    auto job = std::make_shared<RunJob> (std::move (perform), std::move (request), std::move (text), selection);
    if (job->waitFor (inPlaceRunMs))
    {
        whenDone (job->getOutcome());
        return;
    }

    pendingJob = job;
    unfinishedJobs.erase (std::remove_if (unfinishedJobs.begin(), unfinishedJobs.end(),
                                          [] (const auto& unfinished) { return unfinished->waitFor (0); }),
                          unfinishedJobs.end());
    unfinishedJobs.push_back (job);
    changed();

    job->onFinished ([target = juce::WeakReference<RunController> (this), job, whenDone = std::move (whenDone)]
    {
        juce::MessageManager::callAsync ([target, job, whenDone]
        {
            auto* controller = target.get();
            if (controller == nullptr || controller->pendingJob != job)
                return; // stopped, or abandoned by a mode switch

            controller->pendingJob = nullptr;
            controller->changed();
            if (job->getOutcome().error == nullptr) // a runner that threw changes nothing
                whenDone (job->getOutcome());
        });
    });
}

//==============================================================================
bool RunController::startProgram (scrivola::RunRequest request)
{
    if (program != ProgramState::idle)
        return false;
    start (std::move (request));
    return true;
}

void RunController::restartProgram (scrivola::RunRequest request)
{
    if (program == ProgramState::idle)
        return start (std::move (request));

    restartRequest = std::move (request);
    endProgramWith (ProgramState::restarting);
}

void RunController::start (scrivola::RunRequest request)
{
    program = ProgramState::running;
    printed.clear();
    listeners.call ([] (Listener& l) { l.programStarted(); });
    service->startProgram (request, worker->reports, worker->reports);
    changed();
}

void RunController::stop()
{
    restartRequest.reset();
    if (program != ProgramState::idle)
        endProgramWith (ProgramState::stopping);

    if (pendingJob != nullptr)
    {
        // The worker is stopped, killed if need be; the Run's result is dropped.
        service->stop();
        pendingJob = nullptr;
        listeners.call ([] (Listener& l) { l.statusChanged ("Stopped"); });
        changed();
    }
}

void RunController::abandon()
{
    stopTimer();
    restartRequest.reset();
    if (program != ProgramState::idle)
        endProgramWith (ProgramState::abandoned);
    if (pendingJob != nullptr)
    {
        service->stop();
        pendingJob = nullptr;
    }
    std::atomic_store (shownScene.get(), std::shared_ptr<const scrivola::SceneSnapshot>());
    changed();
}

void RunController::endProgramWith (ProgramState next)
{
    const bool alreadyAsked = program != ProgramState::running;
    program = next;
    if (! alreadyAsked)
        service->stop();
}

void RunController::programEnded (const std::string& unexpected)
{
    const auto was = program;
    program = ProgramState::idle;

    switch (was)
    {
        case ProgramState::restarting:
        {
            auto request = std::move (*restartRequest);
            restartRequest.reset();
            start (std::move (request));
            return;
        }
        case ProgramState::stopping:
        {
            auto text = printed;
            if (! text.empty() && text.back() != '\n')
                text += '\n';
            listeners.call ([&] (Listener& l) { l.programResultsChanged (text + "Stopped", false); });
            break;
        }
        case ProgramState::running:
            if (! unexpected.empty())
                listeners.call ([&] (Listener& l) { l.programResultsChanged (unexpected + "\n", true); });
            break;
        case ProgramState::abandoned:
        case ProgramState::idle:
            break;
    }
    changed();
}

void RunController::programErrors (const std::string& text)
{
    // A program asked to end reports the interrupt; its end says what it means.
    if (program == ProgramState::idle || program == ProgramState::abandoned
        || (program != ProgramState::running && endsWithInterrupt (text)))
        return;
    listeners.call ([&] (Listener& l) { l.programResultsChanged (text, true); });
}

void RunController::programOutput (const std::string& text)
{
    if (program == ProgramState::idle || program == ProgramState::abandoned)
        return;
    printed = text;
    listeners.call ([&] (Listener& l) { l.programResultsChanged (text, false); });
}

//==============================================================================
void RunController::setLive (bool shouldBeLive, std::function<scrivola::RunRequest()> currentRequest)
{
    live = shouldBeLive;
    liveRequest = live ? std::move (currentRequest) : nullptr;
    stopTimer();
}

void RunController::codeChanged()
{
    // Each change starts the delay again: typing restarts the program once it pauses.
    if (live && liveRequest != nullptr)
        startTimer (liveDelayMs);
}

void RunController::timerCallback()
{
    stopTimer();
    if (! live || liveRequest == nullptr || pendingJob != nullptr)
        return;

    auto request = liveRequest();
    if (request.mode != scrivola::Mode::program)
        return;
    const auto error = scrivola::findCompileError (request.code);
    listeners.call ([&] (Listener& l) { l.statusChanged (error.empty() ? std::string() : "Live: " + error); });
    if (! error.empty())
        return;
    request.program.keepScene = true; // on the scene the program left
    restartProgram (std::move (request));
}

//==============================================================================
std::shared_ptr<const scrivola::SceneSnapshot> RunController::getShownScene() const
{
    return std::atomic_load (shownScene.get());
}

void RunController::setSceneAndTell (std::shared_ptr<const scrivola::SceneSnapshot> scene)
{
    if (program == ProgramState::abandoned)
        return;
    std::atomic_store (shownScene.get(), std::move (scene));
    listeners.call ([] (Listener& l) { l.sceneChanged(); });
}

scrivola::DrawFunction RunController::sceneDrawFunction() const
{
    return [latest = shownScene] (juce::Graphics& g, int width, int height, const std::wstring&, double)
    {
        if (const auto scene = std::atomic_load (latest.get()))
            scene->draw (g, { 0, 0, width, height });
    };
}
