#include "app/UndoableModifyResultsAction.h"

#include "ui/ResultsPane.h"

UndoableModifyResultsAction::UndoableModifyResultsAction (std::string previous, std::shared_ptr<juce::TextEditor> editor)
    : previousText (std::move (previous)), resultsEditor (std::move (editor))
{
}

bool UndoableModifyResultsAction::perform()
{
    if (hasProducedText)
        setResultsText (*resultsEditor, juce::String::fromUTF8 (producedText.data(), static_cast<int> (producedText.size())));
    return true;
}

bool UndoableModifyResultsAction::undo()
{
    setResultsText (*resultsEditor, juce::String::fromUTF8 (previousText.data(), static_cast<int> (previousText.size())));
    return true;
}

void UndoableModifyResultsAction::setProducedText (std::string text)
{
    producedText = std::move (text);
    hasProducedText = true;
}
