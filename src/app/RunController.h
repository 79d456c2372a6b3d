// The window's Runs, without the window: starts them in the worker (the text
// commands in this process), stops them, restarts a program for Live, and
// decides in one place how each Run ends and what the results then say.
// Covered by tests/app/RunControllerTest.cpp.
#pragma once

#include "app/RunJob.h"
#include "core/RunRequest.h"
#include "core/Runner.h"
#include "modes/RunService.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class RunController : private juce::Timer
{
public:
    /** What the window hears; all on the message thread. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** The running program's results changed: what it printed, its errors, or how it ended. */
        virtual void programResultsChanged (const std::string& text, bool isError) = 0;

        /** A program starts: its results start empty. */
        virtual void programStarted() {}

        /** A Run started or ended, or a program's end is awaited. */
        virtual void runStateChanged() {}

        /** A line for the status line: why Live did not restart, or that a Run was stopped. */
        virtual void statusChanged (const std::string& /*text*/) {}

        /** The script asked for a show window of this size. */
        virtual void showSizeRequested (int /*width*/, int /*height*/) {}

        /** The script's words to speak. */
        virtual void speechRequested (const std::string& /*text*/) {}

        /** The running program's scene changed (getShownScene). */
        virtual void sceneChanged() {}

        /** The running script's message queue has dropped this many messages in all. */
        virtual void messagesDropped (long long /*total*/) {}
    };

    /** Workers are the given program started as a worker, within the memory limit. */
    RunController (juce::File workerProgram, std::size_t memoryLimitBytes);

    /** Stops what runs, and waits a while for the Runs still working on threads. */
    ~RunController() override;

    void addListener (Listener& listener) { listeners.add (&listener); }
    void removeListener (Listener& listener) { listeners.remove (&listener); }

    /** Carries out the requests of Runs in every mode but Program in place of the
        worker and the text commands; for tests. */
    void setPerformer (RunJob::Perform perform) { performer = std::move (perform); }

    /** What a finished Run of a mode other than Program hands back. */
    using Finished = std::function<void (const RunJob::Outcome&)>;

    /** Runs the request (any mode but Program) on the part of text that selection
        covers. whenDone hears the outcome at once when the Run ends within a moment,
        else later on the message thread, unless the Run is stopped or abandoned first
        or threw (what a Run that ends at once threw, whenDone may throw again).
        Nothing starts while another such Run works. */
    void run (scrivola::RunRequest request, std::shared_ptr<const std::wstring> text,
              juce::Range<int> selection, Finished whenDone);

    /** Starts the request's program; false when one already runs (then Stop ends it). */
    bool startProgram (scrivola::RunRequest request);

    /** Run from afar (OSC, Live): starts the program, or stops the running one and
        starts it again once it has ended. */
    void restartProgram (scrivola::RunRequest request);

    /** Stop: ends the program (whose results then say "Stopped") or the Run working
        in the background (whose result is dropped). */
    void stop();

    /** The mode changes: what runs is stopped, and its end changes nothing on screen. */
    void abandon();

    bool isRunWorking() const { return pendingJob != nullptr; }
    bool isProgramRunning() const { return program != ProgramState::idle; }

    /** Live: while on, codeChanged starts the program again liveDelayMs after the last
        change, on the scene it left, once the code that currentRequest describes
        compiles; until it does, the program runs on and the status line says why. */
    void setLive (bool shouldBeLive, std::function<scrivola::RunRequest()> currentRequest = {});
    bool isLive() const { return live; }
    void codeChanged();
    static constexpr int liveDelayMs = 500;

    /** The running program's scene as the worker last sent it, or null. */
    std::shared_ptr<const scrivola::SceneSnapshot> getShownScene() const;

    /** What the show window draws in the Program mode: the latest scene, on any thread. */
    scrivola::DrawFunction sceneDrawFunction() const;

    /** The worker, for what goes to the running script (keys, messages, the clock)
        and for exports; shared, so that a job or a window may keep it while it works. */
    std::shared_ptr<scrivola::RunService> getService() const { return service; }

private:
    // Where a program stands. Every end of a program arrives in programEnded, which
    // reads this to know what the end means.
    enum class ProgramState
    {
        idle,       // none runs
        running,    // runs; an end now is its own (or a crash)
        stopping,   // the user stopped it: its end says "Stopped"
        restarting, // stopped to start restartRequest once it has ended
        abandoned   // stopped by a mode switch: its end changes nothing
    };

    class Reports;
    struct Worker;

    void start (scrivola::RunRequest request);
    void endProgramWith (ProgramState next);
    void programEnded (const std::string& unexpected);
    void programErrors (const std::string& text);
    void programOutput (const std::string& text);
    void setSceneAndTell (std::shared_ptr<const scrivola::SceneSnapshot> scene);
    void timerCallback() override;
    void changed();

    std::shared_ptr<Worker> worker;
    std::shared_ptr<scrivola::RunService> service; // the worker's, sharing its ownership
    juce::ListenerList<Listener> listeners;
    RunJob::Perform performer;

    ProgramState program = ProgramState::idle;
    std::optional<scrivola::RunRequest> restartRequest;
    std::string printed; // what the running program printed so far

    std::shared_ptr<RunJob> pendingJob;                  // the Run working in the background, if any
    std::vector<std::shared_ptr<RunJob>> unfinishedJobs; // Runs that went on in the background, stopped ones too

    bool live = false;
    std::function<scrivola::RunRequest()> liveRequest;

    // The running program's scene; the show window's drawing shares it and may read it
    // on another thread (a frame export): both use std::atomic_load.
    std::shared_ptr<std::shared_ptr<const scrivola::SceneSnapshot>> shownScene
        = std::make_shared<std::shared_ptr<const scrivola::SceneSnapshot>>();

    JUCE_DECLARE_WEAK_REFERENCEABLE (RunController)
    JUCE_DECLARE_NON_COPYABLE (RunController)
};
