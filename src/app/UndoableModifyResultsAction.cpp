/*
 * Switches the results view between the text and colour from before a run and those it produced;
 * perform serves both the first recording and redo, and both perform and undo always report
 * success.
 */
#include "app/UndoableModifyResultsAction.h"

#include "ui/ResultsView.h"

UndoableModifyResultsAction::UndoableModifyResultsAction (Results previousResults, Results producedResults,
                                                          std::shared_ptr<ResultsView> view)
    : previous (std::move (previousResults)), produced (std::move (producedResults)), resultsView (std::move (view))
{
}

void UndoableModifyResultsAction::show (const Results& results)
{
    // The colour is set along with the shared text, so undo brings back the earlier colour too.
    resultsView->setColour (ResultsView::textColourId, results.colour);
    resultsView->setText (results.text);
}

bool UndoableModifyResultsAction::perform()
{
    show (produced);
    return true;
}

bool UndoableModifyResultsAction::undo()
{
    show (previous);
    return true;
}
