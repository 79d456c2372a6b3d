// One step of the result history: the results text that a run replaced.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>

class UndoableModifyResultsAction : public juce::UndoableAction
{
public:
    /** Keeps the results pane alive as long as the step exists. */
    UndoableModifyResultsAction (std::string previousText, std::shared_ptr<juce::TextEditor> resultsEditor);

    /** Recording does not touch the pane; a redo puts back the run's result. */
    bool perform() override;

    /** Puts back the text from before the run. */
    bool undo() override;

    int getSizeInUnits() override { return 10; }

    /** The whole results text that the run produced, for redo. */
    void setProducedText (std::string text);

private:
    std::string previousText;
    std::shared_ptr<juce::TextEditor> resultsEditor;
    std::string producedText;
    bool hasProducedText = false;
};
