/*
 * Keeps a list of steps and a position that splits done steps from undone ones. Record cuts off
 * the undone tail and appends a step. Undo and redo move the position and pass that step's text to
 * show. Each record or budget change trims the oldest steps.
 */
#include "app/ResultsHistory.h"

namespace
{
    std::size_t bytesOf (const std::shared_ptr<const std::wstring>& text)
    {
        return text != nullptr ? sizeof (std::wstring) + text->size() * sizeof (wchar_t) : 0;
    }
}

ResultsHistory::ResultsHistory (std::function<void (const Results&)> showResults) : show (std::move (showResults)) {}

int ResultsHistory::record (Results previous, Results produced)
{
    // A new step makes the undone steps from position on unreachable, so they go before the push.
    steps.erase (steps.begin() + static_cast<std::ptrdiff_t> (position), steps.end());
    steps.push_back ({ std::move (previous), std::move (produced) });
    position = steps.size();
    show (steps.back().produced);
    return dropOldestOverBudget();
}

bool ResultsHistory::undo()
{
    if (! canUndo())
        return false;
    show (steps[--position].previous);
    return true;
}

bool ResultsHistory::redo()
{
    if (! canRedo())
        return false;
    show (steps[position++].produced);
    return true;
}

int ResultsHistory::setBudget (std::size_t bytes)
{
    budget = bytes;
    return dropOldestOverBudget();
}

std::size_t ResultsHistory::getBytesHeld() const
{
    // A step's produced text is usually the next step's previous one: the same object.
    std::size_t bytes = 0;
    const std::wstring* last = nullptr;
    for (const auto& step : steps)
        for (const auto* results : { &step.previous, &step.produced })
        {
            // Only a text identical to the one just counted is skipped, so a text shared by
            // entries that aren't adjacent is counted again.
            if (results->text.get() != last)
                bytes += bytesOf (results->text);
            last = results->text.get();
        }
    return bytes;
}

int ResultsHistory::dropOldestOverBudget()
{
    int dropped = 0;
    while (steps.size() > 1 && getBytesHeld() > budget)
    {
        steps.erase (steps.begin());
        // Dropping the first step shifts every index down by one: position 3 of 5 steps becomes 2
        // of 4, and 0 stays 0.
        position = position > 0 ? position - 1 : 0;
        ++dropped;
    }
    return dropped;
}
