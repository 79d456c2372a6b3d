// One step of the result history: the results text that a run replaced and the
// text it produced. The texts are shared with the results view, not copied.
#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <string>

class ResultsView;

class UndoableModifyResultsAction : public juce::UndoableAction
{
public:
    /** Keeps the results view alive as long as the step exists. */
    UndoableModifyResultsAction (std::shared_ptr<const std::wstring> previousText,
                                 std::shared_ptr<const std::wstring> producedText,
                                 std::shared_ptr<ResultsView> resultsView);

    /** Puts the run's result in place: when the run is recorded and on redo. */
    bool perform() override;

    /** Puts back the text from before the run. */
    bool undo() override;

    int getSizeInUnits() override { return 10; }

private:
    std::shared_ptr<const std::wstring> previousText, producedText;
    std::shared_ptr<ResultsView> resultsView;
};
