#include "UndoableModifyResultsAction.h"

UndoableModifyResultsAction::UndoableModifyResultsAction (std::string previous, std::shared_ptr<juce::TextEditor> editor)
    : previousText (std::move (previous)), resultsEditor (std::move (editor))
{
}

bool UndoableModifyResultsAction::perform()
{
    if (hasProducedText)
        resultsEditor->setText (juce::String::fromUTF8 (producedText.data(), static_cast<int> (producedText.size())), true);
    return true;
}

bool UndoableModifyResultsAction::undo()
{
    resultsEditor->setText (juce::String::fromUTF8 (previousText.data(), static_cast<int> (previousText.size())), true);
    return true;
}

void UndoableModifyResultsAction::setProducedText (std::string text)
{
    producedText = std::move (text);
    hasProducedText = true;
}
