// One step of the result history: the results text that a run (or another
// replacement of the results) replaced and the text it produced, each with its
// colour. The texts are shared with the results view, not copied.
#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>

class ResultsView;

class UndoableModifyResultsAction : public juce::UndoableAction
{
public:
    /** Keeps the results view alive as long as the step exists. */
    struct Results
    {
        std::shared_ptr<const std::wstring> text;
        juce::Colour colour;
    };

    UndoableModifyResultsAction (Results previous, Results produced, std::shared_ptr<ResultsView> resultsView);

    /** Puts the run's result in place: when the run is recorded and on redo. */
    bool perform() override;

    /** Puts back the text from before the run, in its colour. */
    bool undo() override;

    int getSizeInUnits() override { return 10; }

private:
    void show (const Results& results);

    Results previous, produced;
    std::shared_ptr<ResultsView> resultsView;
};
