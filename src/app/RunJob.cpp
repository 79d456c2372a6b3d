/*
 * Runs a request on a detached thread that writes its outcome into the shared State under a lock.
 * waitFor blocks on a condition until the outcome is done. onFinished either stores a callback for
 * the thread to call once it finishes, or calls it at once when the outcome is already done.
 * runHere feeds the selected part of the old text to perform and splices the result back in its
 * place.
 */
#include "app/RunJob.h"

#include "core/TextConversion.h"

#include <chrono>
#include <thread>

RunJob::RunJob (Perform perform, scrivola::RunRequest request,
                std::shared_ptr<const std::wstring> oldText, juce::Range<int> selection)
{
    // Detached: a stopped run ends once its worker is stopped, and what it still holds
    // (the request, the old text) lives as long as it needs them.
    std::thread (work, state, std::move (perform), std::move (request), std::move (oldText), selection).detach();
}

RunJob::Outcome RunJob::runHere (const Perform& perform, scrivola::RunRequest request,
                                 const std::wstring& oldText, juce::Range<int> selection)
{
    Outcome outcome;
    try
    {
        const auto start = static_cast<size_t> (selection.getStart());
        const auto length = static_cast<size_t> (selection.getLength());
        // An empty selection sends the whole text; otherwise only the covered part is sent, so
        // start 4 with length 3 sends characters 4 to 6.
        request.inputText = scrivola::toUtf8 (selection.isEmpty() ? oldText : oldText.substr (start, length));

        auto run = perform (request);
        auto result = scrivola::toWide (run.text);
        outcome.hasErrors = run.hasErrors;
        outcome.statusLine = std::move (run.statusLine);
        outcome.random = run.random;
        outcome.resultLength = static_cast<int> (result.size());

        if (selection.isEmpty())
        {
            outcome.newText = std::make_shared<const std::wstring> (std::move (result));
        }
        else
        {
            auto whole = std::make_shared<std::wstring>();
            whole->reserve (oldText.size() - length + result.size());
            // Old text of 10 characters, selection 4 to 7 and a result of 5 characters give 4 + 5
            // + 3 = 12 characters, the size reserved above.
            whole->append (oldText, 0, start).append (result).append (oldText, start + length, std::wstring::npos);
            outcome.newText = std::move (whole);
        }
    }
    catch (...)
    {
        // Any exception from the conversions or from perform clears the fields already filled, so
        // the outcome carries only the error.
        outcome = {};
        outcome.error = std::current_exception();
    }
    return outcome;
}

void RunJob::work (std::shared_ptr<State> state, Perform perform, scrivola::RunRequest request,
                   std::shared_ptr<const std::wstring> oldText, juce::Range<int> selection)
{
    auto outcome = runHere (perform, std::move (request), *oldText, selection);

    std::function<void()> whenDone;
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        state->outcome = std::move (outcome);
        state->done = true;
        // The callback is taken out under the same lock that onFinished checks done with, so a
        // callback is either stored before this point or called by onFinished itself. It is called
        // only after the lock is released, so it may call waitFor.
        whenDone = std::move (state->whenDone);
    }
    state->ended.notify_all();

    if (whenDone != nullptr)
        whenDone();
}

bool RunJob::waitFor (int milliseconds)
{
    std::unique_lock<std::mutex> guard (state->lock);
    // The predicate covers spurious wakeups and a job already done. A timeout returns false, and
    // waitFor (0) just tests done.
    return state->ended.wait_for (guard, std::chrono::milliseconds (milliseconds), [this] { return state->done; });
}

void RunJob::onFinished (std::function<void()> whenDone)
{
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        if (! state->done)
        {
            state->whenDone = std::move (whenDone);
            return;
        }
    }
    // The job is already done, so the callback runs here on the caller's thread, outside the lock.
    whenDone();
}
