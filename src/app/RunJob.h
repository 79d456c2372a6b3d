// One Run on a thread of its own. The request goes in by value and the result
// comes back by value; the whole new results text is made there too, so that a
// huge result or a slow generation never blocks the window.
// Covered by tests/app/MainContentComponentTest.cpp.
#pragma once

#include "core/RunRequest.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class RunJob
{
public:
    /** What carries out a request: the worker process, or a runner in this process. */
    using Perform = std::function<scrivola::RunResult (const scrivola::RunRequest&)>;

    /** What a finished run gives. */
    struct Outcome
    {
        std::shared_ptr<const std::wstring> newText; // the whole results text after the run
        int resultLength = 0;                        // the characters the run put in place of the selection
        bool hasErrors = false;
        std::string statusLine;                      // the run's line about itself
        scrivola::RandomSequence random;             // where the run's draws ended
        std::exception_ptr error;                    // set when the run threw; nothing else is then
    };

    /** Runs the request here, on the calling thread, as a job does on its own. */
    static Outcome runHere (const Perform& perform, scrivola::RunRequest request,
                            const std::wstring& oldText, juce::Range<int> selection);

    /** Starts the request on the part of oldText that selection covers, or on all of
        it when the selection is empty; the job fills in the request's input text. */
    RunJob (Perform perform, scrivola::RunRequest request,
            std::shared_ptr<const std::wstring> oldText, juce::Range<int> selection);

    /** Waits up to the given time for the run to end; true when it has ended. */
    bool waitFor (int milliseconds);

    /** Calls whenDone on the worker thread once the run has ended, or at once when it
        already has. */
    void onFinished (std::function<void()> whenDone);

    /** Valid once the run has ended. */
    const Outcome& getOutcome() const { return state->outcome; }

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        std::function<void()> whenDone;
        Outcome outcome;
    };

    static void work (std::shared_ptr<State> state, Perform perform, scrivola::RunRequest request,
                      std::shared_ptr<const std::wstring> oldText, juce::Range<int> selection);

    std::shared_ptr<State> state = std::make_shared<State>();
};
