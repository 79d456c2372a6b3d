#include "app/RunJob.h"

#include "core/TextConversion.h"

#include <chrono>
#include <thread>

RunJob::RunJob (std::shared_ptr<scrivola::Runner> runner, scrivola::RunContext* context,
                std::shared_ptr<const std::wstring> text, juce::Range<int> selected)
    : oldText (std::move (text)), selection (selected)
{
    // Detached: a cancelled run is left to end on its own, and what it still holds
    // (the runner, the old text) lives as long as it needs them.
    std::thread (work, state, std::move (runner), context, oldText, selection).detach();
}

RunJob::Outcome RunJob::runHere (scrivola::Runner& runner, scrivola::RunContext* context,
                                 const std::wstring& oldText, juce::Range<int> selection)
{
    Outcome outcome;
    try
    {
        const auto start = static_cast<size_t> (selection.getStart());
        const auto length = static_cast<size_t> (selection.getLength());
        runner.inputText = scrivola::toUtf8 (selection.isEmpty() ? oldText : oldText.substr (start, length));

        auto result = scrivola::toWide (runner.run (context));
        outcome.hasErrors = runner.hasErrors;
        outcome.statusLine = runner.statusLine;
        outcome.resultLength = static_cast<int> (result.size());

        if (selection.isEmpty())
        {
            outcome.newText = std::make_shared<const std::wstring> (std::move (result));
        }
        else
        {
            auto whole = std::make_shared<std::wstring>();
            whole->reserve (oldText.size() - length + result.size());
            whole->append (oldText, 0, start).append (result).append (oldText, start + length, std::wstring::npos);
            outcome.newText = std::move (whole);
        }
    }
    catch (...)
    {
        outcome = {};
        outcome.error = std::current_exception();
    }
    return outcome;
}

void RunJob::work (std::shared_ptr<State> state, std::shared_ptr<scrivola::Runner> runner, scrivola::RunContext* context,
                   std::shared_ptr<const std::wstring> oldText, juce::Range<int> selection)
{
    auto outcome = runHere (*runner, context, *oldText, selection);

    std::function<void()> whenDone;
    {
        const std::lock_guard<std::mutex> guard (state->lock);
        state->outcome = std::move (outcome);
        state->done = true;
        whenDone = std::move (state->whenDone);
    }
    state->ended.notify_all();

    if (whenDone != nullptr)
        whenDone();
}

bool RunJob::waitFor (int milliseconds)
{
    std::unique_lock<std::mutex> guard (state->lock);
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
    whenDone();
}
