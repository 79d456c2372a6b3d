#include "app/UndoableModifyResultsAction.h"

#include "ui/ResultsView.h"

UndoableModifyResultsAction::UndoableModifyResultsAction (std::shared_ptr<const std::wstring> previous,
                                                          std::shared_ptr<const std::wstring> produced,
                                                          std::shared_ptr<ResultsView> view)
    : previousText (std::move (previous)), producedText (std::move (produced)), resultsView (std::move (view))
{
}

bool UndoableModifyResultsAction::perform()
{
    resultsView->setText (producedText);
    return true;
}

bool UndoableModifyResultsAction::undo()
{
    resultsView->setText (previousText);
    return true;
}
