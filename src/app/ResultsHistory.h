// The result history: every replacement of the results text (a Run, an axiom,
// a conversion) is one step that Undo takes back and Redo brings again. The
// texts are shared with the results pane, not copied, and the history keeps
// within a memory budget by dropping its oldest steps.
// Covered by tests/app/MainContentComponentTest.cpp.
#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ResultsHistory
{
public:
    /** A results text with the colour it is shown in and the status line about it. */
    struct Results
    {
        std::shared_ptr<const std::wstring> text;
        juce::Colour colour;
        juce::String status;
    };

    /** The budget when the settings name none: 1 GB. */
    static constexpr std::size_t defaultBudgetBytes = std::size_t (1) << 30;

    /** show puts a text in the results pane; the history calls it on every step. */
    explicit ResultsHistory (std::function<void (const Results&)> show);

    /** Shows produced in place of previous as a new step, forgetting the steps that
        were undone. Returns how many of the oldest steps were dropped to keep the
        history within its budget. */
    int record (Results previous, Results produced);

    /** Puts back the text from before the last step; false when there is none. */
    bool undo();

    /** Brings back the text of the step undone last; false when there is none. */
    bool redo();

    bool canUndo() const { return position > 0; }
    bool canRedo() const { return position < steps.size(); }

    /** How many steps Undo can take back. */
    int getNumUndoableSteps() const { return static_cast<int> (position); }

    /** Changes the budget; returns how many of the oldest steps were dropped to keep within it. */
    int setBudget (std::size_t bytes);
    std::size_t getBudget() const { return budget; }

    /** The memory of the texts that the steps hold, each shared text counted once. */
    std::size_t getBytesHeld() const;

private:
    struct Step
    {
        Results previous, produced;
    };

    /** Drops the oldest steps while the texts pass the budget; the newest step always stays. */
    int dropOldestOverBudget();

    std::function<void (const Results&)> show;
    std::vector<Step> steps;
    std::size_t position = 0; // steps before it are done, steps from it on are undone
    std::size_t budget = defaultBudgetBytes;
};
